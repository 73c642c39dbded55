// The loaded cartridge's header fields, from the image's last 544 bytes. Every accessor
// returns the empty string while no image is loaded.
#pragma once

#include <string>

struct Console;

std::string romTitle(const Console& console);        // up to 20 bytes
std::string romManufacturer(const Console& console); // up to 2 bytes
std::string romGameCode(const Console& console);     // up to 4 bytes
std::string romVersion(const Console& console);      // "1.<version byte>"
