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
