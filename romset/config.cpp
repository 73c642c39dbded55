// The configuration file: global switches, the extension list and the pattern table.
#include "config.h"
#include "scan.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "catalogue.h"
#include "messages.h"
#include "run_settings.h"

DirPattern dirPatterns[maxDirPatterns];
std::string extList;
bool configurationRead = false;

static bool configurationTried = false;

namespace {

constexpr std::size_t readSize = 254;
constexpr std::size_t maxFieldLength = 255;
constexpr std::size_t maxExtensionLength = 5;

// Cuts the text at its first byte outside printable ASCII (line ends included).
std::string printablePrefix(const char* text) {
    std::string result;
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c > 0x7F) break;
        result += *p;
    }
    return result;
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// A pattern directory names a place inside the target directory: no absolute paths,
// no drive letters and no ".." components that would climb out of it.
bool staysInside(const std::string& dir) {
    if (dir.empty()) return true;
    if (isSeparator(dir.front()) || dir.find(':') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= dir.size()) {
        std::size_t end = start;
        while (end < dir.size() && !isSeparator(dir[end]))
            ++end;
        if (dir.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

void storePattern(DirPattern& record, const char* line, const char* colon) {
    record.pattern.assign(line, colon);
    if (record.pattern.size() > maxFieldLength) record.pattern.resize(maxFieldLength);
    const std::string rest = printablePrefix(colon + 1);
    std::string dir = rest;
    if (const std::size_t semi = rest.find(';'); semi != std::string::npos) {
        dir = rest.substr(0, semi);
        std::string ext = rest.substr(semi + 1);
        if (const std::size_t second = ext.find(';'); second != std::string::npos) {
            if (second + 1 < ext.size() && (ext[second + 1] == 'N' || ext[second + 1] == 'n'))
                record.countsAsMissing = false;
            ext.resize(second);
        }
        if (ext.size() > maxExtensionLength) {
            logMessage("Extensions in .cfg file must be < 6 chars\n");
        } else if (ext.find_first_of("/\\") != std::string::npos || ext == "..") {
            logMessage("Extension \"%s\" in .cfg file ignored: no path separators allowed\n",
                       ext.c_str());
        } else {
            record.extension = ext;
        }
    }
    if (dir.size() > maxFieldLength) dir.resize(maxFieldLength);
    if (dir.find_first_not_of("/\\") == std::string::npos)
        dir.clear(); // only separators: the top of the target directory
    if (!staysInside(dir)) {
        logMessage("Directory \"%s\" in .cfg file leaves VBoyRen, using VBoyRen itself\n",
                   dir.c_str());
        dir.clear();
    }
    // Both separators are accepted in the file; paths use the platform's.
    for (char& c : dir)
        if (isSeparator(c)) c = pathSeparator;
    // An empty directory is the top of the target directory itself.
    if (!dir.empty() && dir.back() != pathSeparator) dir += pathSeparator;
    record.directory = dir;
}

} // namespace

void resetConfiguration() {
    for (DirPattern& record : dirPatterns)
        record = DirPattern{};
    extList.clear();
    configurationRead = false;
    configurationTried = false;
}

void readConfiguration() {
    if (configurationTried) return;
    configurationTried = true;
    for (DirPattern& record : dirPatterns)
        record = DirPattern{};
    extList.clear();

    const std::string path = programDir + "QuorInfo.cfg";
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        logMessage("Cannot open %s, Using Default Settings\n", path.c_str());
    } else {
        bool inSection = false;
        int stored = 0;
        char line[readSize + 1];
        while (stored < maxDirPatterns && std::fgets(line, sizeof line, file)) {
            const std::size_t length = std::strlen(line);
            if (length <= 2) continue;
            if (length >= 253) {
                logMessage("Line [%s] too long in .cfg file\n", line);
                continue;
            }
            if (line[0] == '#') continue;

            // These two switches hold anywhere in the file.
            if (strncasecmp(line, "oldformat=", 10) == 0) {
                if (line[10] == 'y' || line[10] == 'Y')
                    settings.oldFormat = true;
                else if (line[10] == 'n' || line[10] == 'N')
                    settings.oldFormat = false;
                continue;
            }
            if (strncasecmp(line, "UseSHA=", 7) == 0) {
                if (line[7] == 'y' || line[7] == 'Y')
                    settings.useSha1 = true;
                else if (line[7] == 'n' || line[7] == 'N')
                    settings.useSha1 = false;
                continue;
            }

            if (inSection) {
                const char* colon = std::strchr(line, ':');
                if (line[0] == '[' && std::strchr(line, ']') && !colon) {
                    inSection = false;
                } else if (std::strncmp(line, "EXT=", 4) == 0) {
                    std::string value = printablePrefix(line + 4);
                    if (value.empty() || value.front() != '.') value.insert(0, ".");
                    extList = value;
                } else if (colon) {
                    storePattern(dirPatterns[stored], line, colon);
                    if (++stored == maxDirPatterns)
                        logMessage("Only %d patterns allowed!\n", maxDirPatterns);
                } else {
                    logMessage("Cannot interpret \"%s\"\n", line);
                }
            }
            if (std::strncmp(line, settings.section.c_str(), settings.section.size()) == 0)
                inSection = true;
        }
        std::fclose(file);
        configurationRead = true;
    }
    if (extList.empty()) extList = ".vb";
}

const std::string& imageExtensionList() {
    static std::string list, from = "?";
    if (from == extList) return list; // callers keep the text while the list stands
    from = extList;
    list = extList.empty() ? ".vb" : extList;
    for (const char* ext : {".vboy", ".bin"}) {
        const std::string probe = std::string("x") + ext;
        if (!hasExtension(list.c_str(), probe.c_str())) list += ext;
    }
    return list;
}

int matchPattern(int row) {
    if (!configurationRead) return -1;
    const std::string title = fileTitle(row);
    for (int i = 0; i < maxDirPatterns; ++i) {
        const std::string& pattern = dirPatterns[i].pattern;
        if (pattern.empty()) break;
        if (pattern.size() > 1 && pattern.front() == '*') {
            // "*" followed by characters: the title's first letter is one of them.
            if (title.empty()) continue;
            const int first = std::toupper(static_cast<unsigned char>(title.front()));
            for (std::size_t c = 1; c < pattern.size(); ++c)
                if (std::toupper(static_cast<unsigned char>(pattern[c])) == first) return i;
            continue;
        }
        bool all = true;
        std::size_t start = 0;
        while (all) {
            const std::size_t star = pattern.find('*', start);
            const std::string part =
                pattern.substr(start, star == std::string::npos ? std::string::npos : star - start);
            all = title.find(part) != std::string::npos;
            if (star == std::string::npos) break;
            start = star + 1;
        }
        if (all) return i;
    }
    return -1;
}
