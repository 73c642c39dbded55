#include "one_game.h"

#include <algorithm>
#include <map>
#include <strings.h>
#include <tuple>

#include "catalogue.h"
#include "run_settings.h"

namespace {

struct RegionName {
    Region region;
    const char* shown;
    // Spellings a collector types or titles carry: No-Intro's names, GoodTools' letters.
    const char* spellings[3];
};

const RegionName regionNames[] = {
    {regionUsa, "USA", {"usa", "us", "u"}},
    {regionEurope, "EUR", {"eur", "europe", "e"}},
    {regionJapan, "JPN", {"jpn", "japan", "j"}},
    {regionWorld, "World", {"world", "wld", "w"}},
};

int regionOfWord(const std::string& word) {
    for (const RegionName& name : regionNames)
        for (const char* spelling : name.spellings)
            if (strcasecmp(word.c_str(), spelling) == 0) return name.region;
    return -1;
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The rows marked as other versions of a chosen one, and the number of games.
std::vector<char> others;
int games = 0;

bool goodDump(const CatalogueEntry& entry) {
    return !entry.badDump && isGoodDump(entry.title);
}

bool verifiedDump(const CatalogueEntry& entry) {
    return entry.verified || entry.title.find("[!]") != std::string::npos;
}

// Where the image stands in the order: the first listed region it is of; an image of the
// World is of every region unless the order names the World itself.
int regionRank(const CatalogueEntry& entry, const std::vector<int>& order) {
    const unsigned regions = regionsOfTitle(entry.title);
    const bool worldListed = std::find(order.begin(), order.end(), regionWorld) != order.end();
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (regions >> order[i] & 1u) return int(i);
        if (!worldListed && (regions >> regionWorld & 1u)) return int(i);
    }
    return int(order.size());
}

} // namespace

bool parseRegionOrder(const std::string& text, std::vector<int>& order, std::string& error) {
    order.clear();
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        const std::string word = trimmed(text.substr(at, comma - at));
        at = comma + 1;
        if (word.empty()) continue;
        const int region = regionOfWord(word);
        if (region < 0) {
            error = "--1g1r: '" + word + "' is no region (USA, EUR, JPN, World)";
            return false;
        }
        if (std::find(order.begin(), order.end(), region) == order.end()) order.push_back(region);
    }
    if (order.empty()) {
        error = "--1g1r needs regions in order of preference, for example USA,EUR,JPN";
        return false;
    }
    return true;
}

std::string regionOrderText(const std::vector<int>& order) {
    std::string text;
    for (int region : order)
        text += (text.empty() ? "" : ", ") + std::string(regionNames[region].shown);
    return text;
}

unsigned regionsOfTitle(const std::string& title) {
    unsigned regions = 0;
    for (std::size_t open = title.find('('); open != std::string::npos;
         open = title.find('(', open + 1)) {
        const std::size_t close = title.find(')', open);
        if (close == std::string::npos) break;
        const std::string group = title.substr(open + 1, close - open - 1);
        // No-Intro: names separated by commas, every one a region.
        unsigned named = 0;
        bool allRegions = !group.empty();
        for (std::size_t at = 0; allRegions && at <= group.size();) {
            std::size_t comma = group.find(',', at);
            if (comma == std::string::npos) comma = group.size();
            const std::string word = trimmed(group.substr(at, comma - at));
            at = comma + 1;
            const int region = word.size() > 1 ? regionOfWord(word) : -1;
            if (region < 0)
                allRegions = false;
            else
                named |= 1u << region;
        }
        if (allRegions) {
            regions |= named;
            continue;
        }
        // GoodTools: one letter a region, "(U)", "(JU)".
        unsigned letters = 0;
        bool allLetters = !group.empty() && group.size() <= 4;
        for (char c : group) {
            const int region = regionOfWord(std::string(1, c));
            if (region < 0)
                allLetters = false;
            else
                letters |= 1u << region;
        }
        if (allLetters) regions |= letters;
    }
    return regions;
}

std::string familyOfTitle(const std::string& title) {
    const std::string name = trimmed(title.substr(0, title.find_first_of("([")));
    return name.empty() ? title : name;
}

void chooseOneGamePerFamily() {
    const int rows = catalogueSize();
    others.assign(std::size_t(rows), 0);
    games = 0;
    // Every row the reports would count without 1G1R, by game.
    std::map<std::string, std::vector<int>> families;
    for (int row = 0; row < rows; ++row) {
        if (settings.datOnly && !catalogue[row].imported) continue;
        if (!settings.oneGame) {
            ++games;
            continue;
        }
        const CatalogueEntry& entry = catalogue[row];
        families[entry.family.empty() ? familyOfTitle(entry.title) : entry.family].push_back(row);
    }
    for (const auto& [family, members] : families) {
        ++games;
        auto key = [](int row) {
            const CatalogueEntry& entry = catalogue[row];
            return std::make_tuple(!goodDump(entry), regionRank(entry, settings.regionOrder),
                                   !verifiedDump(entry), row);
        };
        const int chosen = *std::min_element(members.begin(), members.end(),
                                             [&](int a, int b) { return key(a) < key(b); });
        for (int row : members)
            others[std::size_t(row)] = row != chosen;
    }
}

bool otherVersion(int row) {
    return settings.oneGame && row >= 0 && std::size_t(row) < others.size() &&
           others[std::size_t(row)] != 0;
}

int gamesChosen() {
    return games;
}
