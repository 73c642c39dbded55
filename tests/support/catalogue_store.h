// A DAT store of one image, as "QuorVBoy dat" would keep it, for tests of the programs
// that name cartridges by the catalogue.
#pragma once

#include <algorithm>
#include <iterator>
#include <string>

#include "dat.h"
#include "identify.h"

// Writes a store naming the image `game`; false with the reason in error.
inline bool writeCatalogueStore(const std::string& store, const std::string& game,
                                const unsigned char* image, size_t size, std::string& error) {
    const ImageChecksums sums = computeChecksums(image, size);
    DatImage entry;
    entry.game = game;
    entry.rom = game + ".vb";
    entry.size = size;
    entry.crc = sums.crc;
    entry.hasSha1 = true;
    std::copy(std::begin(sums.sha1), std::end(sums.sha1), entry.sha1);
    DatImport dat;
    dat.images.push_back(entry);
    dat.games = 1;
    return saveDatStore(store, dat, error);
}
