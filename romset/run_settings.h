// Every setting of one run, from the command line and the configuration file.
#pragma once

struct RunSettings {
    bool quiet = false;
    bool logmsgs = false;
};

extern RunSettings settings;
