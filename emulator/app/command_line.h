// korrin's command line, read before the toolkit starts: --version and --help need no
// display, and a usage error is told without opening a window.
#pragma once

#include <string>
#include <vector>

struct KorrinCommandLine {
    bool help = false;
    bool version = false;
    bool start = false;
    std::string image;
    std::string error; // why the line cannot be used; "" when it can
};

// args: the arguments after the program's name.
KorrinCommandLine parseKorrinCommandLine(const std::vector<std::string>& args);

extern const char* const korrinUsage;
