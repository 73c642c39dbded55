// The message channel, the output file rule and the two directories they work from.
#include "messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "fs_plan.h"
#include "output_guard.h"
#include "progress.h"
#include "run_settings.h"

std::string startDir;
std::string programDir;

static std::FILE* messageLog = nullptr;
static bool messageLogBroken = false; // could not be written: given up for this run

namespace {

// Whether the console is at the start of a line: a dry run marks each line it begins.
bool consoleLineStart = true;

void toMessageLog(const char* text) {
    if (!settings.logmsgs) return;
    if (!messageLog && !messageLogBroken) {
        messageLog = openReport("VBoyMsgs", "a");
        if (!messageLog) {
            messageLogBroken = true;
            settings.failed = true;
            std::fprintf(stderr, "Cannot write to '%s': %s\n", reportPath("VBoyMsgs").c_str(),
                         std::strerror(errno));
        }
    }
    if (messageLog && (std::fputs(text, messageLog) < 0 || std::fflush(messageLog) != 0)) {
        // Said once, outside the log, and the log is given up for this run.
        const int error = errno;
        std::fclose(messageLog);
        messageLog = nullptr;
        messageLogBroken = true;
        settings.failed = true;
        std::fprintf(stderr, "Cannot write to '%s': %s\n", reportPath("VBoyMsgs").c_str(),
                     std::strerror(error));
    }
}

// marked: each line begun gets "would: " in front (dry runs only).
void toConsole(const char* text, bool marked) {
    if (activeProgress) activeProgress->clear();
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (consoleLineStart && marked) out += "would: ";
        out += *p;
        consoleLineStart = *p == '\n';
    }
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

namespace {

// A line of the log and the console, formatted once.
struct Line {
    char text[512];
    explicit Line(const char* format, va_list args) {
        std::vsnprintf(text, sizeof text, format, args);
    }
};

} // namespace

void logMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Line line(format, args);
    va_end(args);
    toMessageLog(line.text);
    // A dry run marks only what it plans: what it reads and counts is real.
    if (!settings.quiet) toConsole(line.text, false);
}

namespace {

// A failure said to the user and kept in the message log; a planned one in a dry run reads
// "would: " on the console and on standard error.
void failure(const Line& line, bool planned) {
    const bool would = planned && fsplan::dryRun();
    settings.failed = true;
    toMessageLog(line.text);
    if (settings.quiet) {
        std::fputs(would ? (std::string("would: ") + line.text).c_str() : line.text, stderr);
        std::fflush(stderr);
    } else {
        toConsole(line.text, would);
    }
}

} // namespace

void reportFailure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Line line(format, args);
    va_end(args);
    failure(line, false);
}

void reportPlannedFailure(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Line line(format, args);
    va_end(args);
    failure(line, true);
}

void logFailureDetail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Line line(format, args);
    va_end(args);
    toMessageLog(line.text);
    if (!settings.quiet) toConsole(line.text, false);
}

void logPlannedAction(const char* format, ...) {
    if (!fsplan::dryRun()) return;
    va_list args;
    va_start(args, format);
    const Line line(format, args);
    va_end(args);
    toMessageLog(line.text);
    if (!settings.quiet) toConsole(line.text, true);
}

void closeMessageLog() {
    messageLogBroken = false;
    if (messageLog) {
        if (std::fclose(messageLog) != 0) {
            settings.failed = true;
            std::fprintf(stderr, "Cannot write to '%s': %s\n", reportPath("VBoyMsgs").c_str(),
                         std::strerror(errno));
        }
        messageLog = nullptr;
    }
}

static std::string withSeparator(std::string dir) {
    if (dir.empty() || dir.back() != pathSeparator) dir += pathSeparator;
    return dir;
}

std::string reportPath(const char* baseName) {
    std::string name = baseName;
    if (!std::strstr(baseName, ".txt") && !std::strstr(baseName, ".db")) name += ".txt";
    return withSeparator(startDir) + name;
}

// No fallback to another directory: a report found elsewhere would describe another
// collection, and one written elsewhere would be read back by a later run.
std::FILE* openReport(const char* baseName, const char* mode) {
    // A dry run writes nowhere: its reports and logs go to a file that vanishes.
    if (fsplan::dryRun() && (std::strchr(mode, 'w') || std::strchr(mode, 'a')))
        return std::tmpfile();
    return std::fopen(reportPath(baseName).c_str(), mode);
}

namespace {

// The kind of a report written whole, by its name: what an earlier one begins with.
OutputKind reportKind(const std::string& baseName) {
    if (baseName == "VBoyHave") return OutputKind::have;
    if (baseName == "VBoyMiss") return OutputKind::missing;
    if (baseName == "VBoyDupesG") return OutputKind::dupes;
    if (baseName == "VBoyScan") return OutputKind::scan;
    return OutputKind::record;
}

} // namespace

ReportWriter::ReportWriter(const char* baseName) : path_(reportPath(baseName)) {
    // A report replaces only an earlier report: a file of the user's under its name stays.
    if (const std::string why = refusalToReplace(path_, reportKind(baseName)); !why.empty()) {
        reportPlannedFailure("Cannot write '%s': %s\n", path_.c_str(), why.c_str());
        broken_ = true;
        return;
    }
    if (fsplan::dryRun()) {
        dryRunFile_ = std::tmpfile(); // written and dropped: a dry run changes no report
        broken_ = dryRunFile_ == nullptr;
        return;
    }
    std::string error;
    if (!file_.open(path_, error)) {
        reportFailure("Cannot write '%s': %s\n", path_.c_str(), error.c_str());
        broken_ = true;
    }
}

ReportWriter::~ReportWriter() {
    if (dryRunFile_) std::fclose(dryRunFile_);
}

bool ReportWriter::commit() {
    if (broken_) return false;
    if (dryRunFile_) {
        std::fclose(dryRunFile_);
        dryRunFile_ = nullptr;
        return true;
    }
    std::string error;
    if (file_.commit(error)) return true;
    broken_ = true;
    reportFailure("Cannot write '%s': %s\n", path_.c_str(), error.c_str());
    return false;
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
