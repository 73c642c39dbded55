// One game, one ROM (--1g1r): the catalogue's images grouped into games (a DAT's
// parent/clone families; built-in titles by their name without region and flags), one
// image chosen per game by the collector's region order, preferring good and verified
// dumps. The reports and the fixdat count the chosen images; the others are versions a
// rename files apart.
#pragma once

#include <string>
#include <vector>

// The regions an order may name.
enum Region { regionUsa, regionEurope, regionJapan, regionWorld, regionCount };

// "USA,EUR,JPN" (names or their short forms, any case) into region numbers, each once.
// false with error set when a word names no region or the list is empty.
bool parseRegionOrder(const std::string& text, std::vector<int>& order, std::string& error);
// "USA, EUR, JPN"
std::string regionOrderText(const std::vector<int>& order);
// The regions a title names, one bit per Region: "(USA)", "(Japan, USA)", "(JU)", "(W)".
unsigned regionsOfTitle(const std::string& title);
// The game a built-in title is a version of: the title before its first "(" or "[" group.
std::string familyOfTitle(const std::string& title);

// Chooses one image per game over the catalogue as it now is, by settings.regionOrder;
// with settings.oneGame off every image counts for itself.
void chooseOneGamePerFamily();
// With --1g1r: the row is a version of a game whose chosen image is another one.
bool otherVersion(int row);
// The number of games the choice found (every image a game of its own without --1g1r).
int gamesChosen();
