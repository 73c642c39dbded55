// The command line, the usage text and the order of a run.
#include "cmdline.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "catalogue.h"
#include "collection.h"
#include "config.h"
#include "dat.h"
#include "folder_lock.h"
#include "fs_plan.h"
#include "korrin_version.h"
#include "leftovers.h"
#include "messages.h"
#include "naming.h"
#include "one_game.h"
#include "options.h"
#include "output_guard.h"
#include "reports.h"
#include "run.h"
#include "scan.h"
#include "test_stop.h"
#include <string>
#include <strings.h>
#include <vector>

namespace {

// The words of the usage text (and the few the program knows beside it), in lower case;
// an argument must be one of them in full, in any case. Telling words apart by a letter
// or two let a typo such as "ran" rename a whole collection.
struct Word {
    const char* text;
    void (*apply)(RunSettings&);
    const char* mode = nullptr; // the mode the word chooses, if it is one
};

const Word words[] = {
    {"crc32", [](RunSettings& s) { s.useSha1 = false; }},
    {"sha-1", [](RunSettings& s) { s.useSha1 = true; }},
    {"oldformat", [](RunSettings& s) { s.oldFormat = true; }},
    {"newformat", [](RunSettings& s) { s.oldFormat = false; }},
    {"logmsgs", [](RunSettings& s) { s.logmsgs = true; }},
    {"version", [](RunSettings& s) { s.bannerOnly = true; }, "version"},
    {"list", [](RunSettings& s) { s.list = true; }, "list"},
    {"listd",
     [](RunSettings& s) {
         s.list = true;
         s.listSubdirs = true;
     },
     "list"},
    {"rename", [](RunSettings& s) { s.rename = true; }, "rename"},
    {"ren", [](RunSettings& s) { s.rename = true; }, "rename"},
    {"dirs", [](RunSettings& s) { s.dirs = true; }},
    {"deep", [](RunSettings& s) { s.deep = true; }},
    {"scan", [](RunSettings& s) { s.scan = true; }, "scan"},
    {"scand",
     [](RunSettings& s) {
         s.scan = true;
         s.scanSubdirs = true;
     },
     "scan"},
    {"scannew",
     [](RunSettings& s) {
         s.scan = true;
         s.scanNew = true;
     },
     "scan"},
    {"scannewd",
     [](RunSettings& s) {
         s.scan = true;
         s.scanNew = true;
         s.scanSubdirs = true;
     },
     "scan"},
    {"quiet", [](RunSettings& s) { s.quiet = true; }},
    {"audit",
     [](RunSettings& s) {
         s.audit = true;
         s.auditReport[1] = true;
     },
     "audit"},
    {"audit1",
     [](RunSettings& s) {
         s.audit = true;
         s.auditReport[1] = true;
     },
     "audit"},
    {"audit2",
     [](RunSettings& s) {
         s.audit = true;
         s.auditReport[2] = true;
     },
     "audit"},
    {"audit3",
     [](RunSettings& s) {
         s.audit = true;
         s.auditReport[3] = true;
     },
     "audit"},
    {"audit4",
     [](RunSettings& s) {
         s.audit = true;
         s.auditReport[4] = true;
     },
     "audit"},
    {"audit5",
     [](RunSettings& s) {
         s.audit = true;
         s.auditReport[5] = true;
     },
     "audit"},
    {"nodb", [](RunSettings& s) { s.nodb = true; }},
    {"force63",
     [](RunSettings& s) {
         s.force63 = true;
         s.forcexbox = false;
     }},
    {"forcexbox",
     [](RunSettings& s) {
         s.forcexbox = true;
         s.force63 = false;
     }},
    {"xbox", // the usage line's short form of forcexbox
     [](RunSettings& s) {
         s.forcexbox = true;
         s.force63 = false;
     }},
    {"nosep", [](RunSettings& s) { s.nosep = true; }},
    {"changes", [](RunSettings& s) { s.changes = true; }},
    {"changes-",
     [](RunSettings& s) {
         s.changes = true;
         s.changesReversed = true;
     }},
    {"changesnew",
     [](RunSettings& s) {
         s.changes = true;
         s.changesOnlyNew = true;
     }},
    {"changesnew-",
     [](RunSettings& s) {
         s.changes = true;
         s.changesOnlyNew = true;
         s.changesReversed = true;
     }},
    {"move",
     [](RunSettings& s) {
         s.move = true;
         s.rename = true;
     },
     "move"},
    {"inplace",
     [](RunSettings& s) {
         s.inplace = true;
         s.rename = true;
     },
     "inplace"},
    {"mess_crcs", [](RunSettings& s) { s.messExport = true; }, "mess"},
    {"messcrc_raw",
     [](RunSettings& s) {
         s.messExport = true;
         s.messRaw = true;
     },
     "mess"},
};

std::string lowerCase(const char* text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

bool parseArguments(int argc, const char* const* argv, RunSettings& s) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const std::string word = lowerCase(arg);
        bool known = false;
        for (const Word& w : words) {
            if (word == w.text) {
                w.apply(s);
                known = true;
                const bool seen = w.mode && std::find(s.modeFamilies.begin(), s.modeFamilies.end(),
                                                      w.mode) != s.modeFamilies.end();
                if (w.mode && !seen) {
                    s.modeFamilies.push_back(w.mode);
                    s.modeWords.push_back(word);
                }
                break;
            }
        }
        if (!known && word.size() == 4 && word.rfind("sep", 0) == 0) {
            s.separator = arg[3]; // the character as typed: its case counts
            known = true;
        }
        if (!known && word == "config" && i + 1 < argc && argv[i + 1][0] != '\0') {
            s.section = std::string("[") + argv[i + 1] + "]";
            ++i;
            known = true;
        }
        if (!known) {
            std::fprintf(stderr, "Option '%s' is unknown\n", arg);
            return false;
        }
    }
    return true;
}

int countModes(RunSettings& s) {
    s.conflict = 0;
    if ((s.separator != ' ' && s.nosep) || (s.dirs && s.inplace)) s.conflict = 2;
    return int(s.modeFamilies.size());
}

std::string usageProblem(RunSettings& s) {
    const int modes = countModes(s);
    if (modes == 0) return "No mode given: choose one of rename, move, inplace, list, scan, audit";
    if (modes > 1) {
        std::string named;
        for (std::size_t i = 0; i < s.modeWords.size(); ++i)
            named += (i == 0                        ? "'"
                      : i + 1 == s.modeWords.size() ? " and '"
                                                    : ", '") +
                     s.modeWords[i] + "'";
        return "One mode a run: " + named + " cannot be combined";
    }
    if (s.separator != ' ' && s.nosep) return "'sep' and 'nosep' cannot be combined";
    if (s.dirs && s.inplace) return "'dirs' and 'inplace' cannot be combined";
    return "";
}

void printUsageError(const std::string& reason) {
    if (!reason.empty()) std::fprintf(stderr, "%s\n", reason.c_str());
    std::fprintf(stderr, "Run '%s --help' for the usage.\n", programName);
    std::fflush(stderr);
}

void printUsage(bool mayPause) {
    printBanner(stdout);
    std::FILE* out = stderr;
    std::fprintf(out, "Usage: %-8.8s\t[rename|move|scan[d]|scannew[d]|list[d]|audit[1|2|3|4|5]%s\n",
                 programName, "");
    std::fputs("       [changes[-]][changesnew[-]][quiet][dirs|inplace][sepX][config xxx]\n", out);
    std::fputs("       [deep][force63|xbox][logmsgs][[old|new]format][CRC32|SHA-1]\n\n", out);
    static const char* const lines[] = {
        "rename      = Rename Images\n",
        "move        = Move Images\n",
        "scan        = Make detailed listing all files [w/dirs]\n",
        "scannew     = Make detailed listing of unknown images [w/dirs]\n",
        "list        = Lists images you have/need without renaming [w/dirs]\n",
        "audit       = Various reports (audit1 audit2 etc)\n",
        "inplace     = Renames images in same dir, not into 'xxxxRen' dir\n",
        "changes     = Log rename/move operations (- reverses)\n",
        "changesnew  = Log rename/move operations that change a filename\n",
        "dirs        = Rename/move to dirs using Quorinfo.cfg info\n",
        "quiet       = Suppress most non-error messages\n",
        "sepX        = Replaces space in filenames with char X ('nosep' removes spaces)\n",
        "deep        = Adds more detail to SCAN command\n",
        "force63     = Force all filenames into Joliet CD format\n",
        "forcexbox   = Force all filenames into XBOX FATX format\n",
        "logmsgs     = Log all msgs to file\n",
        "oldformat   = Use old/new report format (QuorWindows compatibility)\n",
        "CRC32/SHA-1 = Use CRC-32 or SHA-1 detection method\n",
        "config xxx  = Use section [xxx] from Quorinfo.cfg (cAsE counts)\n",
    };
    for (const char* line : lines)
        std::fputs(line, out);
    // Only a person at a terminal who asked for the usage is waited for.
    if (mayPause && isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) {
        std::fputs("Hit ENTER to continue ", out);
        std::fflush(out);
        char answer[16];
        if (!std::fgets(answer, sizeof answer, stdin)) std::clearerr(stdin);
    }
    std::fputs("\n", out);
    std::fputs("Several output files are created (depending on selected options:)\n", out);
    std::fputs("\n", out);
    std::fprintf(out, "%-13s= database of scanned ROMs\n", "QuorVBoy.db");
    std::fprintf(out, "%-13s= ROMs missing (if in rename/move/list mode)\n", "VBoyMiss");
    std::fprintf(out, "%-13s= ROMS present (if in rename/move/list mode)\n", "VBoyHave");
    std::fprintf(out, "%-13s= log of 'scan' and 'scannew'\n", "VBoyScan");
    std::fprintf(out, "%-13s= log of 'changes' and 'changesnew'\n", "VBoyLog");
    std::fprintf(out, "%-13s= log of all program msgs\n", "VBoyMsgs");
    std::fprintf(out, "%-13s= log of ZIP errors\n", "Quor_ZIP");
    std::fprintf(out, "%-13s= log of RAR errors\n", "Quor_RAR");
    std::fputs("\n", out);
    // The run options after the modes and reports.
    std::fputs(runOptionsUsage, out);
    std::fputs("\n", out);
    std::fflush(out);
}

// Stands in for the notice box: one line that invites the user, and nothing to wait for.
static void showNotice() {
    std::fprintf(stderr,
                 "%s (V%s): join the Korrin team in keeping the catalogue complete - "
                 "https://korrin.invalid/quor\n",
                 programName, programVersion);
    std::fflush(stderr);
}

static void finishRun() {
    closeScanListing();
    closeMessageLog();
}

namespace {

// The outputs named on the command line, checked before anything is done: a name that
// holds something else stops the run at once.
bool outputsFree(const RunOptions& options) {
    bool free = true;
    for (const auto& [path, kind] : {std::pair{options.csvPath, OutputKind::csv},
                                     std::pair{options.fixdatPath, OutputKind::fixdat}}) {
        if (path.empty()) continue;
        if (const std::string why = refusalToReplace(path, kind); !why.empty()) {
            std::fprintf(stderr, "Cannot write '%s': %s\n", path.c_str(), why.c_str());
            free = false;
        }
    }
    return free;
}

// Options that go with some modes only; "" when the command line is fine.
std::string optionProblem(const RunOptions& options) {
    const bool tidying = settings.rename && !settings.list;
    if ((options.zip || !options.toSortDir.empty()) && !tidying)
        return "--zip and --tosort go with rename, move or inplace";
    if (options.recursive && !tidying) return "--recursive goes with rename, move or inplace";
    if (!options.oneGameRegions.empty()) {
        if (!settings.rename && !settings.list)
            return "--1g1r goes with rename, move, inplace or list";
        std::string error;
        if (!parseRegionOrder(options.oneGameRegions, settings.regionOrder, error)) return error;
    }
    if (!options.csvPath.empty() && options.csvPath == options.fixdatPath)
        return "--csv and --fixdat name the same file";
    if (!options.toSortDir.empty()) {
        // Sorting into the collection folder, or into the tidy set, would sort nothing.
        namespace fs = std::filesystem;
        std::error_code ignored;
        const fs::path here = fs::weakly_canonical(fs::current_path(ignored), ignored);
        fs::path dir = fs::weakly_canonical(here / options.toSortDir, ignored);
        if (!dir.has_filename()) dir = dir.parent_path(); // "VBoyRen/" is VBoyRen
        for (const fs::path& refused :
             {here, here / "VBoyRen", here / "VBoyDupes", here / "VBoyOthers"}) {
            if (dir == refused)
                return "--tosort " + options.toSortDir +
                       ": that is the collection folder or its VBoyRen/VBoyDupes/VBoyOthers "
                       "folder";
        }
    }
    return "";
}

} // namespace

int runQuorVBoy(int argc, const char* const* argv) {
    settings = RunSettings{};
    resetPlacement();
    alteredDumps = 0;
    fsplan::setDryRun(false);

    const bool noArguments = argc <= 1;
    std::vector<std::string> args(argv, argv + argc);
    // "dat" is a command of its own, beside the modes.
    if (args.size() >= 2 && strcasecmp(args[1].c_str(), "dat") == 0) {
        startDir = currentDirectory();
        programDir = locateProgramDir();
        const int status = runDatCommand(std::vector<std::string>(args.begin() + 2, args.end()));
        finishRun();
        return status;
    }
    RunOptions options;
    std::string optionError;
    if (!takeRunOptions(args, options, optionError)) {
        printUsageError(optionError);
        return exitUsage;
    }
    // The version alone, for scripts and packages: no banner, no file read or written.
    if (options.version) {
        std::printf("%s %s\n", programName, KORRIN_VERSION);
        return exitOk;
    }
    if (options.help) {
        settings.bannerOnly = true;
        printUsage(true);
        finishRun();
        return exitOk;
    }
    std::vector<const char*> words;
    for (const std::string& arg : args)
        words.push_back(arg.c_str());
    argc = int(words.size());
    argv = words.data();

    if (noArguments) {
        // Nothing at all asked: the usage, as for --help, but a usage error all the same.
        settings.bannerOnly = true;
        printUsage(false);
        loadKnownImages();
        printStatistics();
        finishRun();
        return exitUsage;
    }
    if (!parseArguments(argc, argv, settings)) {
        printUsageError("");
        finishRun();
        return exitUsage;
    }
    if (const std::string problem = usageProblem(settings); !problem.empty()) {
        printUsageError(problem);
        finishRun();
        return exitUsage;
    }
    if (const std::string problem = optionProblem(options); !problem.empty()) {
        printUsageError(problem);
        finishRun();
        return exitUsage;
    }

    printBanner(settings.bannerOnly ? stdout : stderr);
    if (settings.bannerOnly) {
        finishRun();
        return exitOk;
    }
    if (!outputsFree(options)) {
        finishRun();
        return exitFailed;
    }
    showNotice();

    startDir = currentDirectory();
    programDir = locateProgramDir();

    // A run that walks the folder holds it from here to its end: a second instance in the
    // same folder refuses before it reads or changes anything.
    FolderLock lock;
    const bool walks = !(settings.messExport || settings.audit);
    if (walks) {
        std::string message;
        switch (lock.acquire(startDir, message)) {
        case FolderLock::Result::taken:
            if (!message.empty()) logMessage("%s\n", message.c_str());
            break;
        case FolderLock::Result::skipped: break;
        case FolderLock::Result::busy:
        case FolderLock::Result::failed:
            std::fprintf(stderr, "%s\n", message.c_str());
            finishRun();
            return exitFailed;
        }
        testStopPoint("locked");
    }

    // Decided once, before anything is touched: a dry run changes nothing from here on.
    fsplan::setDryRun(options.dryRun);

    readConfiguration();
    loadKnownImages();
    loadImportedCatalogue();
    if (options.datOnly && !datImported()) {
        fsplan::setDryRun(false);
        lock.release();
        printUsageError(std::string("--dat-only needs an imported DAT: ") + programName +
                        " dat FILE");
        finishRun();
        return exitUsage;
    }
    settings.datOnly = options.datOnly;
    settings.zip = options.zip;
    settings.recursive = options.recursive;
    settings.oneGame = !options.oneGameRegions.empty();
    chooseOneGamePerFamily();
    if (settings.oneGame)
        logMessage("1G1R: one image for each of %d games, by region %s\n", gamesChosen(),
                   regionOrderText(settings.regionOrder).c_str());
    if (!options.toSortDir.empty() && options.toSortDir[0] != pathSeparator)
        settings.toSortDir = collectionPath(options.toSortDir);
    if (walks) removeLeftovers(options.toSortDir);
    loadCollectionState();
    printStatistics();

    if (settings.messExport || settings.audit) {
        if (settings.messExport)
            exportMessCrc();
        else
            runAudits();
    } else {
        // The command line wins over the configuration file's switches.
        parseArguments(int(words.size()), words.data(), settings);
        if (settings.list) settings.rename = true;
        runWalk(options);
    }
    fsplan::setDryRun(false);

    // The reports are written already; a start directory gone meanwhile changes nothing.
    [[maybe_unused]] const int back = chdir(startDir.c_str());
    finishRun();
    lock.release();
    return settings.failed ? exitFailed : exitOk;
}
