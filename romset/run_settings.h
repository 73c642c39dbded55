// Every setting of one run, from the command line and the configuration file,
// plus the few run-wide flags the directory walk and the placement share.
#pragma once

#include <string>
#include <vector>

struct RunSettings {
    std::string section = "[VBoy]"; // configuration section this program reads

    // Modes; exactly one of list, rename (move sets it too), scan, audit, export runs.
    bool list = false;
    bool listSubdirs = false;
    bool rename = false; // also on for move, inplace and (from the scan on) list
    bool move = false;
    bool inplace = false;
    bool scan = false;
    bool scanSubdirs = false;
    bool scanNew = false;
    bool deep = false;
    bool audit = false;
    bool auditReport[6] = {}; // index 1 to 5
    bool messExport = false;
    bool messRaw = false;
    bool bannerOnly = false;

    bool useSha1 = true;
    bool oldFormat = false;
    bool logmsgs = false;
    bool quiet = false;
    bool nodb = false;
    bool dirs = false;
    bool force63 = false;
    bool forcexbox = false;
    char separator = ' '; // a space means no separator was chosen
    bool nosep = false;   // remove spaces instead of replacing them
    bool changes = false;
    bool changesOnlyNew = false;
    bool changesReversed = false;
    int conflict = 0;
    // The modes named on the command line, each once, in the order given, by the word
    // that named it first ("ren", "listd", "audit3"): a run has one.
    std::vector<std::string> modeWords;
    std::vector<std::string> modeFamilies; // beside modeWords: "rename", "list", "audit" ...
    // The have, missing and duplicate reports and the fixdat count only the images of the
    // imported DAT (--dat-only); the collection record keeps every place regardless.
    bool datOnly = false;
    // Images are filed as single-member ZIP archives (--zip).
    bool zip = false;
    // Rename, move and inplace take images from subfolders too (--recursive), all but
    // those the run files into (VBoyRen, VBoyDupes and this --tosort folder, as a path in
    // the collection; "" when it lies outside).
    bool recursive = false;
    std::string toSortDir;
    // One game, one ROM (--1g1r): the reports count one image per game, chosen by this
    // order of regions; rename, move and inplace file the other versions into VBoyOthers.
    bool oneGame = false;
    std::vector<int> regionOrder;

    // Run-wide flags shared by the walk, identification and placement.
    bool secondPass = false; // the walk that resolves "{Quor}" parked names

    // Outcome of the run: some file operation failed (its message printed); exit status 1.
    bool failed = false;
};

extern RunSettings settings;
