// The command line of QuorVBoy, its usage text and the order of a run.
#pragma once

#include "run_settings.h"

#include <string>

// Applies every argument to `into`; false (after printing the message on standard error)
// at the first unknown argument.
bool parseArguments(int argc, const char* const* argv, RunSettings& into);
// Decides the conflict value after parsing and returns the number of modes chosen.
int countModes(RunSettings& parsed);
// Why the parsed command line cannot run: no mode, several modes, or settings that
// exclude each other; "" when it can.
std::string usageProblem(RunSettings& parsed);
// A usage error: its reason and where the usage is, on standard error.
void printUsageError(const std::string& reason);
// Banner, usage text and the list of output files. With mayPause, a person at a terminal
// is asked to press ENTER before the list.
void printUsage(bool mayPause);
// Exit statuses: every operation succeeded; some file operation failed (each failure
// printed with its reason); the command line could not be used.
constexpr int exitOk = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

// The whole run; the result is the exit status.
int runQuorVBoy(int argc, const char* const* argv);
