// Identification: from the bytes of an image (or an archive's word for its CRC-32) to a
// match in the catalogue. Nothing here reads files, prints or places anything.
#pragma once

#include <cstddef>
#include <cstdint>

#include "catalogue_index.h"

struct ImageChecksums {
    std::uint32_t crc = 0;
    bool haveSha1 = false; // false when only an archive's CRC-32 is known
    std::uint32_t sha1[5] = {};
};

enum class MatchKind {
    wrongSize,   // below 8192 or above 2099200 bytes: not examined
    notAnImage,  // no Virtual Boy signature
    unknown,     // examined, in no entry
    verified,    // CRC-32 and SHA-1 both match an entry
    crcOnly,     // the CRC-32 matches; the SHA-1 was not checked or the entry has none
    sha1Differs, // the CRC-32 matches but the SHA-1 does not: a bad or altered dump
};

struct Match {
    MatchKind kind = MatchKind::unknown;
    int entry = -1; // the catalogue entry, for verified, crcOnly and sha1Differs
    ImageChecksums sums;
    bool known() const { return kind == MatchKind::verified || kind == MatchKind::crcOnly; }
};

// What the header and size tests accept of an image no DAT knows.
constexpr std::size_t smallestImage = 8192;
constexpr std::size_t largestImage = 2099200; // 2 MiB + 2 KiB
// The cartridge area: the largest image a DAT entry can name.
constexpr std::size_t largestCartridge = std::size_t(16) << 20;

// Whether a file or member of this size can be an image of the catalogue: one the size
// test accepts, or one of an imported entry's size within the cartridge area.
bool worthReading(const CatalogueIndex& catalogue, std::uint64_t size);

bool checkVirtualBoyFormat(const unsigned char* bytes, std::size_t size);
ImageChecksums computeChecksums(const unsigned char* bytes, std::size_t size);

// The checksums against the catalogue; with useSha1 off the CRC-32 alone decides.
Match matchChecksums(const CatalogueIndex& catalogue, const ImageChecksums& sums,
                     std::uint64_t size, bool useSha1);
// An image whose size, CRC-32 and SHA-1 are those of an imported entry is that image,
// whatever its header and size; any other goes through the size and signature tests,
// then matchChecksums.
Match identifyBytes(const CatalogueIndex& catalogue, const unsigned char* bytes, std::size_t size,
                    bool useSha1);
// An archive member known by its directory CRC-32 alone, trusted without its bytes.
Match identifyByCrc(const CatalogueIndex& catalogue, std::uint32_t crc, std::uint64_t size);
