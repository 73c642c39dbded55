#include "identify.h"

#include <cstring>
#include <zlib.h>

#include "sha1.h"

bool checkVirtualBoyFormat(const unsigned char* bytes, std::size_t size) {
    if (size >= 4 && bytes[0] == 0x60 && bytes[1] == 0xBC && bytes[2] == 0x01 && bytes[3] == 0x05)
        return true;
    if (size >= 20 && bytes[16] == 0x60 && bytes[17] == 0xBC && bytes[18] == 0x00 &&
        bytes[19] == 0x05)
        return true;
    if (size < 544) return false;
    // The cartridge header sits in the last 544 bytes; its maker/game code field
    // starts with "V" and a region letter, or with "TST" on test cartridges.
    for (std::size_t i = size - 544; i <= size - 513; ++i) {
        const unsigned char region = bytes[i + 3];
        if (bytes[i] == 'V' && (region == '-' || region == 'E' || region == 'G' || region == 'J'))
            return true;
        if (bytes[i] == 'T' && bytes[i + 1] == 'S' && bytes[i + 2] == 'T') return true;
    }
    return false;
}

ImageChecksums computeChecksums(const unsigned char* bytes, std::size_t size) {
    ImageChecksums sums;
    sums.crc = static_cast<std::uint32_t>(crc32_z(0L, bytes, size));
    Sha1Stream sha1;
    sha1.update(bytes, size);
    const Sha1Digest digest = sha1.finish();
    if (!sha1.ok()) return sums;
    sums.haveSha1 = true;
    for (int word = 0; word < 5; ++word) {
        const unsigned char* p = digest.data() + word * 4;
        sums.sha1[word] = std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 |
                          std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
    }
    return sums;
}

Match matchChecksums(const CatalogueIndex& catalogue, const ImageChecksums& sums,
                     std::uint64_t size, bool useSha1) {
    Match match;
    match.sums = sums;
    int crcOnly = -1, differs = -1;
    for (int index : catalogue.withCrc(sums.crc)) {
        const CatalogueEntry& entry = catalogue[index];
        // An entry that gives its size is that size; a CRC-32 shared by another size
        // is a different image.
        if (entry.size != 0 && size != 0 && entry.size != size) continue;
        if (!useSha1 || !sums.haveSha1 || !entry.hasSha1) {
            if (crcOnly < 0) crcOnly = index;
            if (!useSha1) break;
            continue;
        }
        if (std::memcmp(entry.sha1, sums.sha1, sizeof sums.sha1) == 0) {
            match.kind = MatchKind::verified;
            match.entry = index;
            return match;
        }
        if (differs < 0) differs = index;
    }
    if (crcOnly >= 0) {
        match.kind = MatchKind::crcOnly;
        match.entry = crcOnly;
    } else if (differs >= 0) {
        match.kind = MatchKind::sha1Differs;
        match.entry = differs;
    }
    return match;
}

bool worthReading(const CatalogueIndex& catalogue, std::uint64_t size) {
    if (size >= smallestImage && size <= largestImage) return true;
    return size <= largestCartridge && catalogue.knowsImportedSize(size);
}

namespace {

// The imported entry whose size, CRC-32 and SHA-1 are exactly these; -1 if none.
int exactDatEntry(const CatalogueIndex& catalogue, const ImageChecksums& sums, std::uint64_t size) {
    if (!sums.haveSha1) return -1;
    for (int index : catalogue.withCrc(sums.crc)) {
        const CatalogueEntry& entry = catalogue[index];
        if (entry.imported && entry.hasSha1 && entry.size == size &&
            std::memcmp(entry.sha1, sums.sha1, sizeof sums.sha1) == 0)
            return index;
    }
    return -1;
}

} // namespace

Match identifyBytes(const CatalogueIndex& catalogue, const unsigned char* bytes, std::size_t size,
                    bool useSha1) {
    Match match;
    const bool sized = size >= smallestImage && size <= largestImage;
    const bool looksLikeOne = sized && checkVirtualBoyFormat(bytes, size);
    const bool datSize = size <= largestCartridge && catalogue.knowsImportedSize(size);
    if (!looksLikeOne && !datSize) {
        match.kind = sized ? MatchKind::notAnImage : MatchKind::wrongSize;
        return match;
    }
    const ImageChecksums sums = computeChecksums(bytes, size);
    if (looksLikeOne) return matchChecksums(catalogue, sums, size, useSha1);
    // No header or no cartridge size: only an exact entry of the DAT makes it an image.
    if (const int entry = exactDatEntry(catalogue, sums, size); entry >= 0) {
        match.kind = MatchKind::verified;
        match.entry = entry;
        match.sums = sums;
        return match;
    }
    match.kind = sized ? MatchKind::notAnImage : MatchKind::wrongSize;
    return match;
}

Match identifyByCrc(const CatalogueIndex& catalogue, std::uint32_t crc, std::uint64_t size) {
    if (!worthReading(catalogue, size)) {
        Match match;
        match.kind = MatchKind::wrongSize;
        return match;
    }
    ImageChecksums sums;
    sums.crc = crc;
    return matchChecksums(catalogue, sums, size, false);
}
