#include "one_game.h"

#include <algorithm>
#include <map>

#include "catalogue.h"

namespace {

struct Region {
    const char* code;
    std::vector<const char*> names; // as No-Intro names write them
    char letter;                    // GoodTools' code letter, or 0
};

const std::vector<Region>& regionTable() {
    static const std::vector<Region> table = {
        {"USA", {"USA", "United States"}, 'U'},
        {"EUR",
         {"Europe", "Germany", "France", "Spain", "Italy", "UK", "Netherlands", "Sweden"},
         'E'},
        {"JPN", {"Japan"}, 'J'},
        {"WORLD", {"World"}, 'W'},
        {"AUS", {"Australia"}, 0},
        {"KOR", {"Korea"}, 0},
        {"CHN", {"China"}, 0},
        {"BRA", {"Brazil"}, 0},
        {"ASI", {"Asia"}, 0},
    };
    return table;
}

void addOnce(std::vector<std::string>& list, const std::string& code) {
    if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
}

} // namespace

bool isRegionCode(const std::string& code) {
    for (const Region& region : regionTable())
        if (code == region.code) return true;
    return false;
}

std::string regionCodeList() {
    std::string out;
    for (const Region& region : regionTable())
        out += (out.empty() ? "" : ", ") + std::string(region.code);
    return out;
}

std::vector<std::string> titleRegions(const std::string& title) {
    std::vector<std::string> found;
    for (std::size_t open = title.find('('); open != std::string::npos;
         open = title.find('(', open + 1)) {
        const std::size_t close = title.find(')', open);
        if (close == std::string::npos) break;
        const std::string group = title.substr(open + 1, close - open - 1);
        // "(USA, Europe)": each part a country or region by its name.
        std::size_t at = 0;
        while (at <= group.size()) {
            std::size_t comma = group.find(',', at);
            if (comma == std::string::npos) comma = group.size();
            std::string part = group.substr(at, comma - at);
            at = comma + 1;
            while (!part.empty() && part.front() == ' ')
                part.erase(0, 1);
            while (!part.empty() && part.back() == ' ')
                part.pop_back();
            for (const Region& region : regionTable())
                for (const char* name : region.names)
                    if (part == name) addOnce(found, region.code);
        }
        // "(JU)": GoodTools' letters, every one of them a region's.
        bool letters = !group.empty() && group.size() <= 4;
        for (char c : group) {
            bool known = false;
            for (const Region& region : regionTable())
                known = known || (region.letter != 0 && c == region.letter);
            letters = letters && known;
        }
        if (letters)
            for (char c : group)
                for (const Region& region : regionTable())
                    if (c == region.letter) addOnce(found, region.code);
    }
    return found;
}
