// One game, one ROM: the catalogue seen as parent/clone families (a DAT's "cloneof", else
// one title in its several releases), each counted once in the reports by the member the
// user's region order prefers.
#pragma once

#include <string>
#include <vector>

// Region codes the option takes: "USA", "EUR", "JPN", "WORLD" and a few more.
bool isRegionCode(const std::string& code);
// The codes, for a message: "USA, EUR, JPN, ...".
std::string regionCodeList();
// The regions a title names: No-Intro's "(USA, Europe)", GoodTools' "(JU)"; "WORLD" for
// a release everywhere. Empty when it names none.
std::vector<std::string> titleRegions(const std::string& title);

// How the run counts the catalogue: every row, or with --1g1r one row per family.
struct OneGameView {
    bool active = false;
    std::vector<std::string> regions; // in order of preference
    // Per row: its family (a row number standing for it) and whether it is the family's
    // row the reports count.
    std::vector<int> family;
    std::vector<bool> chosen;
};

// Groups the catalogue into families and chooses each family's row: the best row the
// collection holds (haveCount), else the best row of the family to get. Best: a good dump
// before any other, then by region order (World as the first region, no listed region
// last), then a verified dump, then catalogue order.
OneGameView decideOneGame(const std::vector<std::string>& regions);
// The family a row belongs to: the parent's name from the DAT, else the title without
// its groups "(...)" and "[...]".
std::string familyName(int row);
