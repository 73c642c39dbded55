#include "output_guard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "csv.h"

namespace {

bool startsWith(std::string_view text, std::string_view head) {
    return text.substr(0, head.size()) == head;
}

// The first line, without its line end.
std::string_view firstLine(std::string_view text) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

const char* kindName(OutputKind kind) {
    switch (kind) {
    case OutputKind::csv: return "CSV table";
    case OutputKind::fixdat: return "fixdat";
    case OutputKind::record: return "collection record";
    default: return "report";
    }
}

} // namespace

bool looksWrittenBy(OutputKind kind, std::string_view head) {
    switch (kind) {
    case OutputKind::csv: return startsWith(head, csvHeader);
    case OutputKind::fixdat:
        // The header names its author; a DAT from anyone else does not say QuorVBoy.
        return startsWith(head, "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile") &&
               head.find("\t\t<author>QuorVBoy</author>\n\t</header>") != std::string_view::npos;
    case OutputKind::have: return startsWith(head, " You have ");
    case OutputKind::missing: return startsWith(head, " You are missing ");
    case OutputKind::dupes: {
        const std::string_view line = firstLine(head);
        return line.size() > 9 && line.substr(line.size() - 8) == " copies]";
    }
    case OutputKind::scan:
        return startsWith(head, "// VBoyScan") || startsWith(head, "\"") || head.empty();
    case OutputKind::record: return startsWith(head, "QUOR");
    }
    return false;
}

std::string refusalToReplace(const std::string& path, OutputKind kind) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? "" : std::string(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return "it is a folder";
    if (S_ISLNK(info.st_mode)) return "it is a symbolic link; nothing was replaced";
    if (!S_ISREG(info.st_mode)) return "it is not a regular file";
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string("it exists and cannot be read (") + std::strerror(errno) + ")";
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    if (got < 0) return std::string("it exists and cannot be read (") + std::strerror(errno) + ")";
    if (looksWrittenBy(kind, std::string_view(buffer, std::size_t(got)))) return "";
    return std::string("it exists and is no ") + kindName(kind) +
           " QuorVBoy wrote; nothing was replaced";
}
