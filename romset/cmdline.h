// The command line of QuorVBoy, its usage text and the order of a run.
#pragma once

#include "run_settings.h"

// Applies every argument to `into`; false (after printing the message) at the first
// unknown argument.
bool parseArguments(int argc, const char* const* argv, RunSettings& into);
// Decides the conflict value after parsing and returns the number of modes chosen.
int countModes(RunSettings& parsed);
// Banner, usage text with its pause for ENTER, and the list of output files.
void printUsage();
// The whole run; the result is the exit status (always 0).
int runQuorVBoy(int argc, const char* const* argv);
