// The one message channel of QuorVBoy and the one rule that places its output files.
#pragma once

#include <cstdio>
#include <string>

// printf-style; at most 511 characters reach the console and the message log.
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Opens a report or data file by the placement rule; nullptr when it cannot be opened.
std::FILE* openReport(const char* baseName, const char* mode);

extern std::string startDir;   // the directory current at program start
extern std::string programDir; // the directory of the program file, with a trailing separator

// The platform's path separator, used wherever paths are built or shown.
#ifdef _WIN32
constexpr char pathSeparator = '\\';
#else
constexpr char pathSeparator = '/';
#endif

constexpr const char* programName = "QuorVBoy";
constexpr const char* programVersion = "2.01";
constexpr const char* systemName = "Nintendo Virtual Boy";

// The one-line banner, to standard output or standard error.
void printBanner(std::FILE* destination);

// Closes the message log at the end of the run (the next message reopens it).
void closeMessageLog();

// The directory that holds the running program, with a trailing separator.
std::string locateProgramDir();
// The current directory, without a trailing separator ("" when it cannot be read).
std::string currentDirectory();
