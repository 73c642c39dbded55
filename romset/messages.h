// The one message channel of QuorVBoy and the one rule that places its output files.
#pragma once

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "atomic_file.h"
#include "run_settings.h"

// printf-style; at most 511 characters reach the console and the message log.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens a report or data file by the placement rule; nullptr when it cannot be opened.
// Reports live in the start directory and nowhere else.
std::FILE* openReport(const char* baseName, const char* mode);

// One line for a file operation that failed, naming the file, what was tried and the
// system's reason. It reaches the user even with quiet (on standard error then), a dry
// run prints it without a "would: " mark (the failure is real, not planned: a file that
// cannot be read), and it marks the run as failed (exit status 1).
void reportFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The failure of an action a dry run plans (a move whose name is taken, a folder that
// cannot be made): reportFailure, but a dry run marks it "would: " as it marks the action.
void reportPlannedFailure(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line that belongs to the report of a failure (the detail of a damaged archive): like
// logMessage, but a dry run prints it without its "would: " mark. Marks nothing failed.
void logFailureDetail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One action a dry run plans (a rename, a move, a duplicate put aside): printed as a
// "would: " line in a dry run only; a real run says what it did through the changes log.
void logPlannedAction(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends one line to a log that only grows (changes log, ZIP error log): the old lines
// are never truncated, and a write that fails is reported once per log.
inline void appendToLog(const char* baseName, const char* line) {
    std::FILE* log = openReport(baseName, "a");
    int error = 0;
    if (log == nullptr) {
        error = errno;
    } else {
        const bool written = std::fputs(line, log) >= 0 && std::fflush(log) == 0;
        if (!written) error = errno;
        if (std::fclose(log) != 0 && error == 0) error = errno;
    }
    if (error == 0) return;
    static std::string reported; // names of the logs already reported, between '|'
    const std::string key = std::string("|") + baseName + "|";
    if (reported.find(key) != std::string::npos) return;
    reported += key;
    reportFailure("Cannot write to '%s.txt': %s\n", baseName, std::strerror(error));
}

extern std::string startDir;   // the directory current at program start
extern std::string programDir; // the directory of the program file, with a trailing separator

// The platform's path separator, used wherever paths are built or shown.
constexpr char pathSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

constexpr const char* programName = "QuorVBoy";
constexpr const char* programVersion = "2.01";
constexpr const char* systemName = "Nintendo Virtual Boy";

// A report written whole (have and missing listings, duplicate listings, the collection
// file): its lines go to a temporary file beside it, which replaces the old report only
// when every write, the flush to disk and the close succeeded. Any failure is reported
// and leaves the old report as it was.
class ReportWriter {
  public:
    explicit ReportWriter(const char* baseName);
    ~ReportWriter();
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;
    // nullptr: not started
    std::FILE* file() const { return broken_ ? nullptr : dryRunFile_ ? dryRunFile_ : file_.file(); }
    // Puts the report in place; false (with a message) when it could not be written.
    bool commit();

  private:
    std::string path_;
    AtomicFile file_;
    std::FILE* dryRunFile_ = nullptr; // a dry run's report, dropped unread
    bool broken_ = false;
};

// The path a report or data file gets by the placement rule.
std::string reportPath(const char* baseName);

// The one-line banner, to standard output or standard error.
void printBanner(std::FILE* destination);

// Closes the message log at the end of the run (the next message reopens it).
void closeMessageLog();

// The directory that holds the running program, with a trailing separator.
std::string locateProgramDir();
// The current directory, without a trailing separator ("" when it cannot be read).
std::string currentDirectory();
