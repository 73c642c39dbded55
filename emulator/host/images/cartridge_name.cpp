#include "host/images/cartridge_name.h"

#include <unistd.h>

#include <climits>

#include "cartridge_id.h"
#include "catalogue.h"
#include "dat.h"

namespace {

// The folder of the running program, with its trailing separator; "" when unknown.
std::string programFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string program(path, static_cast<size_t>(length));
    return program.substr(0, program.find_last_of('/') + 1);
}

} // namespace

std::string defaultDatStore() {
    return programFolder() + datStoreName;
}

namespace {

bool printable(uint8_t c) {
    return (c >= 0x20 && c < 0x7F) || c >= 0x80; // Shift-JIS titles use the high bytes
}
bool alphanumeric(uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A cartridge header as programs carry it in their last 544 bytes: a title of printable
// bytes (zero- or space-padded), a two-character maker code and a four-character game
// code. Junk or a file that is no program has none of it.
bool plausibleHeader(const uint8_t* bytes, size_t size) {
    if (checkVirtualBoyFormat(bytes, size)) return true;
    if (size < 0x220) return false;
    const uint8_t* header = bytes + size - 0x220;
    int titleLength = 0;
    for (int i = 0; i < 20 && header[i] != 0; ++i) {
        if (!printable(header[i])) return false;
        if (header[i] != ' ') titleLength = i + 1;
    }
    if (titleLength == 0) return false;
    for (int i = 0x19; i < 0x1F; ++i)
        if (!alphanumeric(header[i])) return false;
    return true;
}

} // namespace

CartridgeName nameCartridge(const uint8_t* bytes, size_t size, const std::string& datStore) {
    CatalogueIndex catalogue = builtInCatalogue();
    // Unless told otherwise, every DAT QuorVBoy identifies with: its per-user store and the
    // store beside the program that older installs keep.
    if (datStore == defaultDatStore())
        addStoredDats(catalogue, programFolder());
    else if (!datStore.empty())
        addStoredDat(catalogue, datStore);
    const CartridgeIdentity identity = identifyCartridge(catalogue, bytes, size);
    CartridgeName result;
    const Match& match = identity.match;
    // Images no catalogue could know are not summed by the identification.
    result.crc = match.sums.crc != 0 || match.sums.haveSha1 ? match.sums.crc
                                                            : computeChecksums(bytes, size).crc;
    switch (match.kind) {
    case MatchKind::verified:
    case MatchKind::crcOnly: {
        result.name = identity.title;
        result.verdict = match.kind == MatchKind::verified ? "verified" : "CRC-32 only";
        // Catalogued bad dumps carry [b] in their full names.
        if (catalogue[match.entry].title.find("[b") != std::string::npos) {
            result.verdict = "bad dump";
            result.warning = result.name + " is a bad dump: it may not play right";
        }
        break;
    }
    case MatchKind::sha1Differs:
        result.verdict = "SHA-1 differs from " + withoutGroups(catalogue[match.entry].title);
        result.warning = "A bad or altered dump of " + withoutGroups(catalogue[match.entry].title);
        break;
    case MatchKind::notAnImage:
    case MatchKind::wrongSize:
    case MatchKind::unknown:
        // Homebrew and test images are often smaller than any released cartridge: only
        // the header says whether this is a cartridge at all.
        if (plausibleHeader(bytes, size)) {
            result.verdict = "unknown";
        } else {
            result.verdict = "unknown, no cartridge header";
            result.warning = "Unknown image: its header is not a cartridge's";
        }
        break;
    }
    return result;
}
