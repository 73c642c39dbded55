// The optional configuration file "QuorInfo.cfg" beside the program.
#pragma once

#include <string>

struct DirPattern {
    std::string pattern;   // text before the first ':'
    std::string directory; // ends in a path separator once stored ("" when unset)
    std::string extension; // up to 5 characters, without the dot
    bool countsAsMissing = true;
};

constexpr int maxDirPatterns = 999;
extern DirPattern dirPatterns[maxDirPatterns];
extern std::string extList;    // extensions that make a file a candidate, e.g. ".vb"
extern bool configurationRead; // the file was found and read

void readConfiguration();
// The extensions the walk examines: extList, and always ".vboy" and ".bin", the names
// other tools give images (".vb.vboy.bin" by default).
const std::string& imageExtensionList();
// Index of the first pattern matching the row's file title, or -1.
int matchPattern(int row);

// Forgets everything read, so that the next readConfiguration reads the file again.
void resetConfiguration();
