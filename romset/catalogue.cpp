// The catalogue of known images, identification and the collection state.
#include "catalogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cartridge_id.h"
#include "collection.h"
#include "dat.h"
#include "identify.h"
#include "messages.h"
#include "one_game.h"
#include "run_settings.h"

// Rows in the fixed order every report follows.
const char* const knownImages[knownImageCount] = {
    "bb71b522 3D Tetris (U) [!]|5177015a 91442e56 bd76af39 447bca36 5e06c272",                 // 0
    "391229d0 Abacus Demo by Bitsmith (PD)|98d31adb c197264d 0f2c0333 0704959b 9830a3c6",      // 1
    "18465e43 Bouncing Cube by Pixelwright (PD)|0dbb81af 9d8f2c15 50d5905b 00a997ac f5e88522", // 2
    "d8b823be Croach, The (PD)|562c1cbc 38ea7709 552470b9 ea3897c7 14ba8ab5",                  // 3
    "eca7cc12 Dot Maze by Redline Crew (PD)|eed1c4b9 6a1945f7 3192cbc0 e97e3121 aed2a74f",     // 4
    "a9ee08aa Flip Tiles by Bitsmith (PD)|cd2961a8 8cb1e462 d5eeea44 6d7ed03a 17116085",       // 5
    "c9710a36 Galactic Pinball (JU) [!]|93a25abf 4f86e71a 49c1c3a4 70140bb4 0cb693d6",         // 6
    "f8ec3e43 Glyph Viewer by Pixelwright (PD) [a1]|ac6ec0ab 90095acb e914cba3 b2fe3dd6 0eb5e637", // 7
    "8a787031 Gnome Run by Vectorfox (PD)|e2375b72 edc8ad90 9f37a7c9 8f5fd6f9 413c0fae",     // 8
    "2199af41 Golf (U) [!]|23ce3c17 4789cdd3 06497d86 cb2c4e76 ba8b06e5",                    // 9
    "8cd43b9a Hex Editor by Bitsmith (PD)|ddc4457f 2116d650 925ac98e 3c3849c7 2cb204a1",     // 10
    "9d4ed106 Hue Test by Redline Crew (PD)|6fd0476c 8070e058 b9dba0dd e82b47a3 d9e1a425",   // 11
    "efd0ac36 Insane Mouse Mansion (J) [!]|8bb91e68 1959207b e068796d 54012056 5c174d37",    // 12
    "cab61e8b Jack Bros (J) [!]|a9734065 90382ee5 03037271 330d68d2 834b79db",               // 13
    "a44de03c Jack Bros (U) [!]|0e086d7e f2bd8b97 31519694 3fd0b71d a07aa8f1",               // 14
    "81af4d6d Jack Bros (U) [b1]|6f0bc4b5 7a63921f f8e88dba 9ea66d57 b0333187",              // 15
    "a47de78c Mario Clash (JU) [!]|7556a778 b60490bd b81774bc baa7413f c84cb985",            // 16
    "bf0d0ab0 Mario Clash (JU) [b1]|e952331e 9b53e415 6e588d6a 7d148d0d 82d25894",           // 17
    "8138c8aa Mario Demo by Vectorfox (PD)|e2e8b057 af755640 e77e8210 d1a7675f fdd3757c",    // 18
    "5ac0d8bb Mario's Tennis (JU) [!]|c67b3be7 386f06ee ed755e2d 6b0570da 79e4d176",         // 19
    "7ce7460d Mario's Tennis (JU) [a1]|5162f7fa 9e3eae43 38c53ccb a641ba08 0c768754",        // 20
    "8c8e4693 Mines by Bitsmith (PD)|2c6bf0ee ad90f806 331ee43a 64b76e92 bf435566",          // 21
    "df4d56b4 Nester's Funky Bowling (U) [a1]|f4a4c792 8f15102c f14c90c5 f044e5f7 cc7c32f9", // 22
    "63a181af Nester's Funky Bowling (U) [b1]|00a24322 a6b3e590 ec3b422c 489e685f 3300996b", // 23
    "9c092bce Nester's Funky Bowling (U) [b2]|b95f81d3 33ddcb13 447b0357 238f0e7d 20294010", // 24
    "2f76eca9 Nester's Funky Bowling (U)|b0e0fb66 5b863532 d4adef42 7d38e46a a78c60a2",      // 25
    "1171260d Orbit by Pixelwright (PD)|fe691c3d 4908a80e b84d810b b6672c64 7343fea3",       // 26
    "40498f5e Panic Bomber (J) [!]|b8a12a96 77afa5cb ce6ed43e b0effb5a 02875534",            // 27
    "19bb2dfb Panic Bomber (U) [!]|80216b28 74cf162f 301d571b b8aebc98 d80b4f3e",            // 28
    "25fb89bb Panic Bomber (U) [b1]|df5e63d3 a55d0f58 d797c723 a021cf18 195d4e58",           // 29
    "21d224af Panic Bomber (U) [h1]|705f45fd 596d56cb 74f2672a 72df86d7 1fc2faa0",           // 30
    "c767fe4b Panic Bomber (U) [h2]|2f63b4b3 e7d7cf7b e9be1ef6 7c9ff1ac 479c2b21",           // 31
    "e6d411dc Reality Boy Demo 1 (PD)|0f28b1de afaf6e4b 5ad15ff9 3a9e41ef d6661efb",         // 32
    "dc2ec5b8 Reality Boy Demo 2 (PD)|640ce3b7 926778a9 9fb373a5 5dac15a2 418c3ea2",         // 33
    "7e85c45d Red Alarm (J) [!]|f5057fa9 bfd9d60b 9dcfc004 cfdd12aa 8eb1cb4a",               // 34
    "aa10a7b4 Red Alarm (U) [!]|494fa60c b8997880 b4e8cd32 70b21d6c 2768a48a",               // 35
    "838f4ecf Rotor Sound Test Demo 2 by Redline Crew (PD)|79973384 e0aa9002 8fb7ddce 931bb8c0 "
    "6127dbe4",                                                                            // 36
    "c9ec6bc7 Scroller by Redline Crew (PD)|b158d883 8a84d098 082b5119 97dc8242 56cabcaa", // 37
    "60895693 Space Squash (J) [!]|3f08cae2 b6f9e386 529949ff 95422086 0db1af64",          // 38
    "c2211fcc Space Squash (J) [o1]|f7863608 228b2ee8 9e67c67d 4e4b1275 efe97ed0",         // 39
    "f462357b Starfield by Bitsmith (PD)|4efe74ec b57bc7cc e9d7528c 07558bf5 5ad7427e",    // 40
    "6ba07915 T&E Virtual Golf (J) [!]|c595285d 42c69f14 b2b418c1 edfbe4a7 f9a624b6",      // 41
    "41fb63bf T&E Virtual Golf (J) [b1]|5ee29050 aedc1dd9 1f5c166c e2078987 101fee97",     // 42
    "36103000 Teleroboxer (JU) [!]|c59e020f 9674774c 5cbc0223 17ebba0e b1d744f7",          // 43
    "31221306 Teleroboxer (JU) [T+Ger.1.0_Lingua]|99b972b8 4c6c39c8 092d1e08 f7d54829 27cb28c9", // 44
    "110b85fe Tunnel Run by Vectorfox (PD)|63e49e35 55caa54d 2df5e38f b04ed5aa 594e4a53",     // 45
    "ec4229d5 Umbra by Bitsmith (PD)|65a90541 1d5ec900 44fc76a9 8b7d7b48 2af78069",           // 46
    "3ccb67ae V Tetris (J) [!]|ff7d4dfc 467e6e0d 3fe85171 02132a65 a9d17589",                 // 47
    "09dbb096 Vault by Pixelwright (PD)|d23e99a8 95323581 45b3bd79 f9233c1d dd80a17b",        // 48
    "ba17d761 Vector Demo by Redline Crew (PD)|a9b0b2ca 920d84d1 65a86202 e4619d21 82e0ab53", // 49
    "9e9b8b92 Vertical Force (J) [!]|c7204ba5 cfe7d263 94b5e22b adc580c8 ed8c0b37",           // 50
    "05d06377 Vertical Force (J) [b1]|a15b2676 e8fbcfd9 aa13de5f c9492279 94d3cd39",          // 51
    "4c32ba5e Vertical Force (U) [!]|38f9008f 60b09dee f1151d46 b905b090 a0338200",           // 52
    "dc8c0bf4 Vertical Force (U) [h1]|a9c95f87 f31268e5 4a88e6ab d1c8c5d9 37a2c983",          // 53
    "133e9372 Virtual Boy Wario Land (JU) [!]|274c328f bd904f20 e69172ab 826bf8f9 4ced1bdb",  // 54
    "526cc969 Virtual Fishing (J) [!]|583b409b 72151592 19d08e78 9db46140 062095f2",          // 55
    "45471e40 Virtual Fishing (J) [b1]|134ce148 0c927ae2 b44716b8 c576e7f4 41f0b6ed",         // 56
    "736b40d6 Virtual League Baseball (U) [a1]|266fe615 ee3df116 0a20b456 824699f1 6810fa28", // 57
    "cc62ab38 Virtual League Baseball (U) [a1][b1]|b887adff f23d53c7 fb738679 ec042981 468b570c", // 58
    "2e20b6e7 Virtual League Baseball (U)|6bc2818f b6504aab 20333c50 7c793a90 c0732c4b",    // 59
    "42e17e38 Virtual Pong (PD)|2ad39811 92e79412 f962dc76 139f0b20 71ac49bf",              // 60
    "9ba8bb5e Virtual Pro Yakyuu '95 (J) [!]|ab8fa82b 79512eef efccdcce a6768078 a374c4aa", // 61
    "ba7192cb Korrin Cursor Demo (PD) [a1]|d04af710 81ae56e9 afd18b0b 5f64be09 c2aef21b",   // 62
    "c44b6874 Korrin Cursor Demo (PD)|af91db46 e0dd3832 08d0f8d8 25dc1344 8059fc43",        // 63
    "82a95e51 Waterworld (U) [!]|dcc46484 bd0acab0 ac1ea178 f425a0f5 ccfb8dc2",             // 64
    "742298d1 Waterworld (U) [b1]|f94aeb9c 62e5951c 37c5720e 4ccca063 317fd059",            // 65
};

std::vector<KnownImage> knownImageData(knownImageCount);
CatalogueIndex catalogue;
ImageIdentity lastIdentity;
int alteredDumps = 0;
unsigned char* imageBuffer = nullptr;
std::size_t imageCapacity = 0;

namespace {

std::uint32_t parseHex(const char* text, int digits) {
    std::uint32_t value = 0;
    for (int i = 0; i < digits && text[i]; ++i) {
        const char c = text[i];
        int nibble;
        if (c >= '0' && c <= '9')
            nibble = c - '0';
        else if (c >= 'a' && c <= 'f')
            nibble = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            nibble = c - 'A' + 10;
        else
            break;
        value = value << 4 | static_cast<std::uint32_t>(nibble);
    }
    return value;
}

bool containsAny(const std::string& text, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (text.find(part) != std::string::npos) return true;
    return false;
}

} // namespace

bool allocateImageBuffer() {
    freeImageBuffer();
    imageBuffer = static_cast<unsigned char*>(std::malloc(imageBufferInitial + imageBufferSlack));
    if (!imageBuffer) return false;
    imageCapacity = imageBufferInitial;
    return true;
}

bool ensureImageBuffer(std::size_t n) {
    if (imageBuffer && n < imageCapacity) return true;
    auto* grown = static_cast<unsigned char*>(std::malloc(n + imageBufferSlack));
    if (!grown) {
        logMessage("Oops. No memory! Trying to shutdown\n");
        return false;
    }
    if (imageBuffer) {
        std::memcpy(grown, imageBuffer, imageCapacity);
        std::free(imageBuffer);
    }
    imageBuffer = grown;
    imageCapacity = n;
    return true;
}

void freeImageBuffer() {
    std::free(imageBuffer);
    imageBuffer = nullptr;
    imageCapacity = 0;
}

int catalogueSize() {
    return catalogue.size();
}

bool countedInReports(int row) {
    return (!settings.datOnly || catalogue[row].imported) && !otherVersion(row);
}

int reportedCatalogueSize() {
    int n = 0;
    for (int row = 0; row < catalogue.size(); ++row)
        n += countedInReports(row);
    return n;
}

bool isGoodDump(const std::string& title) {
    return !containsAny(title, {"[b", "[o", "[h", "[t", "[T", "Hack)"});
}

bool datImported() {
    for (int row = catalogue.size() - 1; row >= 0; --row)
        if (catalogue[row].imported) return true;
    return false;
}

namespace {

// The counters and checksums of every entry, fresh.
void resetKnownImageData() {
    resetCollection(); // places name rows, which are new
    knownImageData.assign(std::size_t(catalogue.size()), KnownImage{});
    for (int row = 0; row < catalogue.size(); ++row) {
        knownImageData[std::size_t(row)].crc = catalogue[row].crc;
        std::memcpy(knownImageData[std::size_t(row)].sha1, catalogue[row].sha1,
                    sizeof catalogue[row].sha1);
    }
    chooseOneGamePerFamily();
}

} // namespace

CatalogueIndex builtInCatalogue() {
    CatalogueIndex index;
    for (int row = 0; row < knownImageCount; ++row) {
        const char* text = knownImages[row];
        CatalogueEntry entry;
        entry.crc = parseHex(text, 8);
        const char* bar = std::strchr(text, '|');
        entry.hasSha1 = bar != nullptr;
        for (int word = 0; bar && word < 5; ++word) {
            const std::size_t offset = 1 + static_cast<std::size_t>(word) * 9;
            if (std::strlen(bar) < offset + 8) break;
            entry.sha1[word] = parseHex(bar + offset, 8);
        }
        if (std::strlen(text) >= 9) {
            const char* title = text + 9;
            const char* end = std::strchr(title, '|');
            entry.title = end ? std::string(title, end) : std::string(title);
        }
        entry.family = familyOfTitle(entry.title);
        entry.builtIn = true;
        index.add(std::move(entry));
    }
    return index;
}

void loadKnownImages() {
    catalogue = builtInCatalogue();
    resetKnownImageData();
}

bool loadImportedCatalogue() {
    bool whole = true;
    for (const std::string& store : storedDatFiles(programDir)) {
        DatImport dat;
        if (loadDatStore(store, dat) != DatStoreState::loaded) {
            reportFailure("%s is damaged and is ignored; import the DAT again or remove it "
                          "('dat remove NAME')\n",
                          store.c_str());
            whole = false;
            continue;
        }
        const std::size_t images = dat.images.size();
        catalogue.addImported(std::move(dat.images));
        if (!settings.messExport)
            logMessage("Imported DAT %s: %zu images\n", dat.source.c_str(), images);
    }
    resetKnownImageData();
    return whole;
}

std::string rowTitle(int row) {
    if (row < 0 || row >= catalogue.size()) return "";
    return catalogue[row].title;
}

std::string fileTitle(int row) {
    return withoutGroups(rowTitle(row));
}

std::string withoutGroups(const std::string& title) {
    std::string result;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        if (c == '<' || c == '{') {
            const std::size_t close = title.find_first_of(">}", i + 1);
            if (close == std::string::npos) break; // an unclosed group ends the name
            i = close;
            continue;
        }
        result += c;
    }
    return result;
}

int findKnown(std::uint32_t crc, int start) {
    if (start < 0 || start >= catalogue.size()) start = 0;
    for (int row : catalogue.withCrc(crc)) {
        if (row < start) continue;
        const CatalogueEntry& entry = catalogue[row];
        if (settings.useSha1 && entry.hasSha1 &&
            std::memcmp(entry.sha1, lastIdentity.sha1, sizeof lastIdentity.sha1) != 0)
            continue; // the built-in rows never share a CRC-32; a DAT's images may
        return row;
    }
    return -1;
}

bool checkImageFormat(const unsigned char* bytes, std::size_t size) {
    return checkVirtualBoyFormat(bytes, size);
}

void computeImageIdentity(const unsigned char* bytes, std::size_t size) {
    const ImageChecksums sums = computeChecksums(bytes, size);
    lastIdentity.crc = sums.crc;
    std::memcpy(lastIdentity.sha1, sums.sha1, sizeof lastIdentity.sha1);
}

int findCrcOnly(std::uint32_t crc) {
    const auto rows = catalogue.withCrc(crc);
    return rows.empty() ? -1 : rows.front();
}

void printStatistics() {
    int verified = 0, bad = 0, hacks = 0, unclassed = 0;
    for (int row = 0; row < knownImageCount; ++row) {
        const std::string title = rowTitle(row);
        verified += containsAny(title, {"[!]"});
        bad += containsAny(title, {"[b", "[o"});
        hacks += containsAny(title, {"[h", "[t", "Hack)", "[T"});
        unclassed += containsAny(title, {"ZZZ_"});
    }
    if (settings.messExport) return;
    char unclassedText[32] = "";
    if (unclassed > 0)
        std::snprintf(unclassedText, sizeof unclassedText, " (%d unclassed)", unclassed);
    logMessage("\nStats: %d entries%s, %d redumps, %d bad/overdumps\n       %d "
               "hacks/trainers/translations\n",
               knownImageCount, unclassedText, verified, bad, hacks);
}
