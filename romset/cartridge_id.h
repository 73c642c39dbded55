// Which catalogued cartridge an image is, for any program that links the quor library
// (the emulator names the cartridge it loads with it): QuorVBoy's built-in catalogue and,
// when asked, the DAT imported with "QuorVBoy dat FILE". Pure functions of their
// arguments: nothing here prints, reads QuorVBoy's settings or changes its run state.
#pragma once

#include <cstddef>
#include <string>

#include "catalogue_index.h"
#include "identify.h"

// The rows compiled into QuorVBoy.
CatalogueIndex builtInCatalogue();

// Adds the images of a DAT store ("QuorVBoy.dat.db", kept beside QuorVBoy); where both
// know an image the DAT's name wins. False, with the catalogue unchanged, when the file
// is absent or damaged.
// storePath may also be a store folder (userDatStoreDirectory() in dat.h): every DAT in
// it is added, by name; false when none could be.
bool addStoredDat(CatalogueIndex& catalogue, const std::string& storePath);
// Adds every DAT QuorVBoy identifies with (storedDatFiles in dat.h: the store beside the
// program, programDir with its trailing separator, then the user's); returns how many.
int addStoredDats(CatalogueIndex& catalogue, const std::string& programDir);

struct CartridgeIdentity {
    Match match;       // how it matched (verified, CRC-only, unknown, ...), with its checksums
    std::string title; // the name it is filed under; "" unless match.known()
};

// Identifies an image by its CRC-32 and SHA-1: an exact DAT entry whatever the header and
// size (up to the 16 MiB cartridge area), else the size and header tests, then the
// checksums.
CartridgeIdentity identifyCartridge(const CatalogueIndex& catalogue, const unsigned char* bytes,
                                    std::size_t size);
