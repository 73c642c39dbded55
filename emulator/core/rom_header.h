// The loaded cartridge's header fields, from the image's last 544 bytes. Every accessor
// returns the empty string while no image is loaded.
#pragma once

#include <string>

class CMachine;
struct Console;

std::string romTitle(const Console& console);
std::string romManufacturer(const Console& console);
std::string romGameCode(const Console& console);
std::string romVersion(const Console& console);

std::string romTitle(const CMachine& machine);        // up to 20 bytes
std::string romManufacturer(const CMachine& machine); // up to 2 bytes
std::string romGameCode(const CMachine& machine);     // up to 4 bytes
std::string romVersion(const CMachine& machine);      // "1.<version byte>"
