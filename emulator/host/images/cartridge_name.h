// What cartridge an image is, by QuorVBoy's catalogue: its built-in rows and the DAT
// imported with "QuorVBoy dat FILE" (the same identification QuorVBoy files images by).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct CartridgeName {
    std::string name;    // the catalogue's name; empty when no catalogue knows the image
    std::string verdict; // how it matched: "verified", "CRC-32 only", "bad dump", ...
    // Said once when the image opens: a known bad or altered dump, or an unknown image
    // whose header is not a cartridge's. Empty when there is nothing to warn of.
    std::string warning;
    uint32_t crc = 0; // the image's CRC-32, by which catalogues list it
};

// The DAT store QuorVBoy keeps beside itself, when installed beside this program.
std::string defaultDatStore();

// Names the image; datStore is a "QuorVBoy.dat.db" to use beside the built-in rows (an
// absent or damaged one is left out).
CartridgeName nameCartridge(const uint8_t* bytes, size_t size, const std::string& datStore);
