#include "options.h"

const char* const runOptionsUsage =
    "dat FILE    = Import a DAT (Logiqx XML, MAME software list, clrmamepro)\n"
    "dat [clear] = Show or remove the imported DAT\n"
    "-n          = (--dry-run) Show what rename/move/inplace would do; change nothing\n"
    "--csv FILE  = Write a CSV table of every examined file; its status column says\n"
    "              verified, CRC-only match, SHA-1 differs, unknown, duplicate,\n"
    "              unreadable or symbolic link (read where it points, never moved)\n"
    "--fixdat F  = Write a Logiqx DAT of the missing good dumps\n"
    "--dat-only  = Count only the imported DAT's images in the reports and the fixdat\n"
    "--zip       = (rename/move/inplace) File each image as a single-member ZIP\n"
    "--tosort D  = (rename/move/inplace) Move files that hold no known image into D\n"
    "-q          = No progress line on the terminal\n"
    "-r          = (--recursive) rename/move/inplace take images from subfolders too\n"
    "--1g1r R    = One game, one ROM: count one image per game, chosen by the region\n"
    "              order R (USA,EUR,JPN); rename/move/inplace file the others in VBoyOthers\n"
    "--help      = This text\n"
    "--version   = Print the version and exit\n";

bool takeRunOptions(std::vector<std::string>& args, RunOptions& out, std::string& error) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i == 0 || arg.size() < 2 || arg[0] != '-') {
            kept.push_back(arg);
            continue;
        }
        if (arg == "--dry-run" || arg == "-n") {
            out.dryRun = true;
            continue;
        }
        if (arg == "-q") {
            out.noProgress = true;
            continue;
        }
        if (arg == "--dat-only") {
            out.datOnly = true;
            continue;
        }
        if (arg == "--zip") {
            out.zip = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            out.help = true;
            continue;
        }
        if (arg == "--version") {
            out.version = true;
            continue;
        }
        if (arg == "--recursive" || arg == "-r") {
            out.recursive = true;
            continue;
        }
        std::string* file = nullptr;
        std::string value;
        bool inlineValue = false;
        for (auto [name, target] :
             {std::pair{"--csv", &out.csvPath}, std::pair{"--fixdat", &out.fixdatPath},
              std::pair{"--tosort", &out.toSortDir}, std::pair{"--1g1r", &out.oneGameRegions}}) {
            const std::string option = name;
            const std::string needs =
                "Option '" + option + "' needs " +
                (target == &out.oneGameRegions
                     ? "regions (USA,EUR,JPN)"
                     : std::string("a ") + (target == &out.toSortDir ? "folder" : "file") +
                           " name");
            if (arg == option) {
                file = target;
            } else if (arg.rfind(option + "=", 0) == 0) {
                file = target;
                value = arg.substr(option.size() + 1);
                inlineValue = true;
            }
            if (file) {
                if (!inlineValue) {
                    if (i + 1 >= args.size() || args[i + 1].empty()) {
                        error = needs;
                        return false;
                    }
                    value = args[++i];
                }
                if (value.empty()) {
                    error = needs;
                    return false;
                }
                *file = value;
                break;
            }
        }
        if (!file) kept.push_back(arg);
    }
    args = std::move(kept);
    return true;
}
