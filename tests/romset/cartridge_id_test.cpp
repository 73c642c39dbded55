// The identification another program (the emulator) calls: the catalogue as a value,
// bytes in, a title out, and QuorVBoy's own run state untouched.
#include "cartridge_id.h"
#include "dat.h"
#include "quor_support.h"

using namespace quortest;

namespace {

using CartridgeId = QuorTest;

TEST_F(CartridgeId, NamesTheImageFromTheCatalogueAndAStoredDat) {
    const CatalogueIndex builtIn = builtInCatalogue();
    ASSERT_EQ(builtIn.size(), knownImageCount);
    EXPECT_EQ(builtIn[0].title, "3D Tetris (U) [!]");

    const auto abacus = makeImage(1);
    const auto homebrew = makeImage(5000);
    std::vector<unsigned char> headerless(4096, 0x42);
    settings.useSha1 = false; // QuorVBoy's settings play no part
    CartridgeIdentity id = identifyCartridge(builtIn, abacus.data(), abacus.size());
    EXPECT_EQ(id.match.kind, MatchKind::verified);
    EXPECT_EQ(id.title, "Abacus Demo by Bitsmith (PD)");
    auto altered = abacus;
    altered[200] ^= 1;
    forgeCrc(altered, crcOf(abacus));
    id = identifyCartridge(builtIn, altered.data(), altered.size());
    EXPECT_EQ(id.match.kind, MatchKind::sha1Differs); // never taken on the CRC-32 alone
    EXPECT_EQ(id.title, "");

    // The DAT store QuorVBoy keeps: its names win, and it knows images the rows do not.
    DatImport dat;
    for (const auto& [bytes, game] : {std::pair{abacus, std::string("Abacus (World)")},
                                      std::pair{homebrew, std::string("New (World)")},
                                      std::pair{headerless, std::string("Small (World)")}}) {
        const ImageChecksums sums = computeChecksums(bytes.data(), bytes.size());
        DatImage image;
        image.game = game;
        image.rom = game + ".vb";
        image.size = bytes.size();
        image.crc = sums.crc;
        image.hasSha1 = true;
        std::memcpy(image.sha1, sums.sha1, sizeof image.sha1);
        dat.images.push_back(image);
    }
    std::string error;
    ASSERT_TRUE(saveDatStore((dir_ / "store.db").string(), dat, error)) << error;
    CatalogueIndex withDat = builtInCatalogue();
    EXPECT_FALSE(addStoredDat(withDat, (dir_ / "absent.db").string()));
    writeText(dir_ / "damaged.db", "QUORDAT 1\nimage\tzz\n");
    EXPECT_FALSE(addStoredDat(withDat, (dir_ / "damaged.db").string()));
    EXPECT_EQ(withDat.size(), knownImageCount);
    ASSERT_TRUE(addStoredDat(withDat, (dir_ / "store.db").string()));
    EXPECT_EQ(identifyCartridge(withDat, abacus.data(), abacus.size()).title, "Abacus (World)");
    EXPECT_EQ(identifyCartridge(withDat, homebrew.data(), homebrew.size()).title, "New (World)");
    EXPECT_EQ(identifyCartridge(withDat, headerless.data(), headerless.size()).title,
              "Small (World)");
    EXPECT_EQ(identifyCartridge(builtIn, homebrew.data(), homebrew.size()).match.kind,
              MatchKind::unknown);

    // QuorVBoy's own catalogue and counters are not what these functions use or change.
    EXPECT_EQ(catalogueSize(), knownImageCount);
    for (const KnownImage& data : knownImageData)
        EXPECT_EQ(data.haveCount, 0);
}

} // namespace
