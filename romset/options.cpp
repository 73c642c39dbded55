#include "options.h"

#include <algorithm>
#include <cctype>

#include "one_game.h"

const char* const runOptionsUsage =
    "dat FILE    = Import a DAT (Logiqx XML, MAME software list, clrmamepro)\n"
    "dat [clear] = Show or remove the imported DAT\n"
    "-n          = (--dry-run) Show what rename/move/inplace would do; change nothing\n"
    "--csv FILE  = Write a CSV table of every examined file\n"
    "--fixdat F  = Write a Logiqx DAT of the missing good dumps\n"
    "--dat-only  = Count only the imported DAT's images in the reports and the fixdat\n"
    "--zip       = (rename/move/inplace) File each image as a single-member ZIP\n"
    "--tosort D  = (rename/move/inplace) Move files that hold no known image into D\n"
    "-q          = No progress line on the terminal\n"
    "-r          = (--recursive) rename/move/inplace take images from subfolders too\n"
    "--1g1r R,R  = One game per parent/clone family in the reports, regions in order\n"
    "              of preference (USA,EUR,JPN); --1g1r-others: rename files the other\n"
    "              members of a family in VBoyOthers\n"
    "--help      = This text\n";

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
        if (arg == "--recursive" || arg == "-r") {
            out.recursive = true;
            continue;
        }
        if (arg == "--1g1r-others") {
            out.oneGameOthers = true;
            continue;
        }
        if (arg == "--1g1r" || arg.rfind("--1g1r=", 0) == 0) {
            std::string value;
            if (arg.size() > 6) {
                value = arg.substr(7);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            }
            if (!parseRegionList(value, out.regions, error)) return false;
            continue;
        }
        std::string* file = nullptr;
        std::string value;
        bool inlineValue = false;
        for (auto [name, target] :
             {std::pair{"--csv", &out.csvPath}, std::pair{"--fixdat", &out.fixdatPath},
              std::pair{"--tosort", &out.toSortDir}}) {
            const std::string option = name;
            const std::string needs = "Option '" + option + "' needs a " +
                                      (target == &out.toSortDir ? "folder" : "file") + " name";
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

bool parseRegionList(const std::string& text, std::vector<std::string>& regions,
                     std::string& error) {
    regions.clear();
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        std::string code = text.substr(at, comma - at);
        at = comma + 1;
        for (char& c : code)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (code.empty()) continue;
        if (!isRegionCode(code)) {
            error = "Option '--1g1r': '" + code + "' is no region (" + regionCodeList() + ")";
            return false;
        }
        if (std::find(regions.begin(), regions.end(), code) == regions.end())
            regions.push_back(code);
    }
    if (regions.empty()) {
        error = "Option '--1g1r' needs a list of regions, for example USA,EUR,JPN";
        return false;
    }
    return true;
}
