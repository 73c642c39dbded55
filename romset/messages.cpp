// The message channel, the output file rule and the two directories they work from.
#include "messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "run_settings.h"

std::string startDir;
std::string programDir;

static std::FILE* messageLog = nullptr;
// Opening the message log may itself report a fallback path; that report must not
// try to open the log again.
static bool openingMessageLog = false;

void logMessage(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    if (settings.logmsgs && !openingMessageLog) {
        if (!messageLog) {
            openingMessageLog = true;
            messageLog = openReport("VBoyMsgs", "a");
            openingMessageLog = false;
        }
        if (messageLog) {
            std::fputs(text, messageLog);
            std::fflush(messageLog);
        }
    }
    if (!settings.quiet) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
}

void closeMessageLog() {
    if (messageLog) {
        std::fclose(messageLog);
        messageLog = nullptr;
    }
}

// Stands in for the root of drive C: the user's home directory.
static std::string fallbackDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "";
}

static std::string withSeparator(std::string dir) {
    if (dir.empty() || dir.back() != pathSeparator) dir += pathSeparator;
    return dir;
}

std::FILE* openReport(const char* baseName, const char* mode) {
    if (std::strstr(baseName, ".db")) return std::fopen((programDir + baseName).c_str(), mode);

    std::string name = baseName;
    if (!std::strstr(baseName, ".txt")) name += ".txt";
    if (std::FILE* file = std::fopen((withSeparator(startDir) + name).c_str(), mode)) return file;

    const std::string fallbackDir = fallbackDirectory();
    if (fallbackDir.empty()) return nullptr;
    const std::string fallback = withSeparator(fallbackDir) + name;
    std::FILE* file = std::fopen(fallback.c_str(), mode);
    if (file) logMessage("Using default log: %s\n", fallback.c_str());
    return file;
}

void printBanner(std::FILE* destination) {
    std::fprintf(destination, "%s V%s - %s ROM set manager; free software, use at your own risk\n",
                 programName, programVersion, systemName);
    std::fflush(destination);
}

std::string currentDirectory() {
    std::string dir(4096, '\0');
    while (!getcwd(dir.data(), dir.size())) {
        if (errno != ERANGE) return "";
        dir.resize(dir.size() * 2);
    }
    dir.resize(std::strlen(dir.c_str()));
    return dir;
}

std::string locateProgramDir() {
    std::string path(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return withSeparator(currentDirectory());
    path.resize(static_cast<std::size_t>(length));
    const std::size_t cut = path.rfind(pathSeparator);
    if (cut == std::string::npos) return withSeparator(currentDirectory());
    return path.substr(0, cut + 1);
}
