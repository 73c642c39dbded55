// Identification as a function: bytes and a catalogue in, a match out.
#include "identify.h"
#include "quor_support.h"

#include <cstring>

using namespace quortest;

namespace {

DatImage datImageOf(const std::vector<unsigned char>& bytes, const std::string& game,
                    bool withSha1 = true) {
    const ImageChecksums sums = computeChecksums(bytes.data(), bytes.size());
    DatImage image;
    image.game = game;
    image.rom = game + ".vb";
    image.size = bytes.size();
    image.crc = sums.crc;
    image.hasSha1 = withSha1;
    std::memcpy(image.sha1, sums.sha1, sizeof image.sha1);
    return image;
}

CatalogueEntry builtInOf(const std::vector<unsigned char>& bytes, const std::string& title) {
    const ImageChecksums sums = computeChecksums(bytes.data(), bytes.size());
    CatalogueEntry entry;
    entry.crc = sums.crc;
    entry.hasSha1 = true;
    std::memcpy(entry.sha1, sums.sha1, sizeof entry.sha1);
    entry.title = title;
    entry.builtIn = true;
    return entry;
}

TEST(Identify, EveryKindOfMatch) {
    const auto shared = makeImage(1), builtInOnly = makeImage(2), datOnly = makeImage(3),
               crcOnlyImage = makeImage(4), unknown = makeImage(5);
    auto altered = makeImage(6);
    forgeCrc(altered, computeChecksums(builtInOnly.data(), builtInOnly.size()).crc);
    auto otherSize = makeImage(7, 16384);
    auto sameCrcSmaller = makeImage(8);
    forgeCrc(sameCrcSmaller, computeChecksums(otherSize.data(), otherSize.size()).crc);

    CatalogueIndex catalogue;
    catalogue.add(builtInOf(shared, "Shared (U) [!]"));
    catalogue.add(builtInOf(builtInOnly, "Built In (J) [!]"));
    catalogue.addImported(
        {datImageOf(shared, "Shared (USA)"), datImageOf(datOnly, "Dat Only (USA)"),
         datImageOf(crcOnlyImage, "No Sha (USA)", false), datImageOf(otherSize, "Bigger (USA)")});
    ASSERT_EQ(catalogue.size(), 5); // the shared image is one entry, named by the DAT

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        bool useSha1;
        MatchKind kind;
        const char* title;
    };
    const Case cases[] = {
        {"both know it: the DAT's name wins", shared, true, MatchKind::verified, "Shared (USA)"},
        {"built-in only", builtInOnly, true, MatchKind::verified, "Built In (J) [!]"},
        {"DAT only", datOnly, true, MatchKind::verified, "Dat Only (USA)"},
        {"DAT gives no SHA-1", crcOnlyImage, true, MatchKind::crcOnly, "No Sha (USA)"},
        {"CRC-32 alone asked for", shared, false, MatchKind::crcOnly, "Shared (USA)"},
        {"SHA-1 differs", altered, true, MatchKind::sha1Differs, "Built In (J) [!]"},
        {"SHA-1 differs, CRC-32 trusted", altered, false, MatchKind::crcOnly, "Built In (J) [!]"},
        {"same CRC-32, another size", sameCrcSmaller, true, MatchKind::unknown, ""},
        {"unknown", unknown, true, MatchKind::unknown, ""},
        {"too small", makeImage(9, 8191), true, MatchKind::wrongSize, ""},
        {"too large", makeImage(9, 2099201), true, MatchKind::wrongSize, ""},
        {"no signature", std::vector<unsigned char>(8192, 0), true, MatchKind::notAnImage, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Match match = identifyBytes(catalogue, c.bytes.data(), c.bytes.size(), c.useSha1);
        EXPECT_EQ(match.kind, c.kind);
        if (*c.title) {
            ASSERT_GE(match.entry, 0);
            EXPECT_EQ(catalogue[match.entry].title, c.title);
        } else {
            EXPECT_EQ(match.entry, -1);
        }
    }

    // An archive's CRC-32 stands in for the bytes.
    const Match byCrc =
        identifyByCrc(catalogue, computeChecksums(datOnly.data(), datOnly.size()).crc, 8192);
    EXPECT_EQ(byCrc.kind, MatchKind::crcOnly);
    EXPECT_EQ(catalogue[byCrc.entry].title, "Dat Only (USA)");
    EXPECT_EQ(identifyByCrc(catalogue, 0x12345678, 8192).kind, MatchKind::unknown);
    EXPECT_EQ(identifyByCrc(catalogue, 0x12345678, 3000000).kind, MatchKind::wrongSize);
}

// What a DAT names exactly (size, CRC-32 and SHA-1) is that image, whatever its header
// and size within the cartridge area; the header and size tests stay for anything else.
TEST(Identify, AnExactDatEntryNeedsNoHeaderOrCartridgeSize) {
    std::vector<unsigned char> headerless(8192, 0x11), big(std::size_t(4) << 20, 0x22),
        tiny(1024, 0x33), largest(largestCartridge, 0x44), beyond(largestCartridge + 1024, 0x55);
    auto altered = headerless;
    altered[100] ^= 1;
    auto sameCrc = std::vector<unsigned char>(8192, 0x66);
    forgeCrc(sameCrc, computeChecksums(headerless.data(), headerless.size()).crc);
    const auto noSha = std::vector<unsigned char>(8192, 0x77);

    CatalogueIndex catalogue;
    catalogue.addImported({datImageOf(headerless, "Headerless (USA)"), datImageOf(big, "Big (USA)"),
                           datImageOf(tiny, "Tiny (USA)"), datImageOf(largest, "Largest (USA)"),
                           datImageOf(beyond, "Beyond (USA)"),
                           datImageOf(noSha, "No Sha (USA)", false)});
    struct Case {
        const char* what;
        const std::vector<unsigned char>& bytes;
        MatchKind kind;
        const char* title;
    };
    const Case cases[] = {
        {"no header", headerless, MatchKind::verified, "Headerless (USA)"},
        {"4 MiB", big, MatchKind::verified, "Big (USA)"},
        {"1 KiB", tiny, MatchKind::verified, "Tiny (USA)"},
        {"the whole cartridge area", largest, MatchKind::verified, "Largest (USA)"},
        {"beyond the cartridge area", beyond, MatchKind::wrongSize, ""},
        {"one bit changed", altered, MatchKind::notAnImage, ""},
        {"the CRC-32 alone", sameCrc, MatchKind::notAnImage, ""},
        {"an entry without SHA-1", noSha, MatchKind::notAnImage, ""},
    };
    for (bool useSha1 : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (useSha1 ? "" : ", CRC32"));
            const Match match = identifyBytes(catalogue, c.bytes.data(), c.bytes.size(), useSha1);
            EXPECT_EQ(match.kind, c.kind);
            if (*c.title) {
                ASSERT_GE(match.entry, 0);
                EXPECT_EQ(catalogue[match.entry].title, c.title);
            }
        }
    }
    EXPECT_TRUE(worthReading(catalogue, big.size()));
    EXPECT_FALSE(worthReading(catalogue, big.size() + 1024));
    EXPECT_FALSE(worthReading(catalogue, beyond.size()));
    EXPECT_TRUE(worthReading(catalogue, 8192));
    EXPECT_FALSE(worthReading(CatalogueIndex{}, big.size()));
}

TEST(Identify, ExactSizeLimitsAreExamined) {
    CatalogueIndex catalogue;
    for (std::size_t size : {std::size_t(8192), std::size_t(2099200)}) {
        const auto bytes = makeImage(1, size);
        EXPECT_EQ(identifyBytes(catalogue, bytes.data(), bytes.size(), true).kind,
                  MatchKind::unknown)
            << size;
    }
}

TEST(Identify, ChecksumsAreThoseOfTheCatalogueRows) {
    // The first built-in row's image is not in the repository; its checksum words are
    // checked through a known vector instead: SHA-1 of "abc" (FIPS 180-1, appendix A).
    const unsigned char abc[] = {'a', 'b', 'c'};
    const ImageChecksums sums = computeChecksums(abc, 3);
    const std::uint32_t expected[5] = {0xa9993e36, 0x4706816a, 0xba3e2571, 0x7850c26c, 0x9cd0d89d};
    EXPECT_TRUE(sums.haveSha1);
    EXPECT_EQ(0, std::memcmp(sums.sha1, expected, sizeof expected));
    EXPECT_EQ(sums.crc, 0x352441c2u); // CRC-32 of "abc"
}

} // namespace
