// Cartridge images as players keep them: plain files, or one image inside a ZIP, 7z or
// gzip file.
#pragma once

#include <string>

#include "host/runner/machine.h"

struct ImageRead {
    ImageBytes bytes;
    std::string member; // the image's own file name (inside the archive, if any)
    std::string error;  // why nothing was read
};

// Reads the image at path. An archive must hold exactly one member named .vb, .vboy or
// .bin (any case); a gzip file holds its one image. The size rules of plain images hold
// for the unpacked image, and no more than the cartridge area is ever unpacked.
bool readImage(const std::string& path, ImageRead& out);
