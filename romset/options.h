// The options of QuorVBoy that begin with "-": they sit beside the mode words and are
// taken out before those are read.
#pragma once

#include <string>
#include <vector>

struct RunOptions {
    bool dryRun = false;        // --dry-run, -n: decide everything, change nothing
    bool noProgress = false;    // -q: no progress line
    bool datOnly = false;       // --dat-only: the reports measure the set against the DAT alone
    std::string csvPath;        // --csv FILE
    std::string fixdatPath;     // --fixdat FILE
    bool zip = false;           // --zip: file each image as a single-member ZIP
    std::string toSortDir;      // --tosort DIR: where files with no known image go
    bool help = false;          // --help, -h: the usage text
    bool version = false;       // --version: the version alone
    bool recursive = false;     // --recursive, -r: rename, move and inplace take subfolders too
    std::string oneGameRegions; // --1g1r REGIONS: one game, one ROM, by this region order
};

// Removes the options it knows from args (the program name first, kept). An unknown
// word beginning with "-" is left for the mode words' parser, which reports it. false
// with error set when an option lacks its file name.
bool takeRunOptions(std::vector<std::string>& args, RunOptions& out, std::string& error);

// The lines the usage text adds for these options and for the dat command.
extern const char* const runOptionsUsage;
