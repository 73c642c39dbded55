// The built-in catalogue, identification of images and the collection state.
#include <cstring>

#include "quor_support.h"
#include "run.h"

using namespace quortest;

namespace {

using CatalogueTest = QuorTest;

TEST_F(CatalogueTest, RowsFollowTheRowGrammar) {
    std::size_t longestTitle = 0, longestRow = 0;
    for (int row = 0; row < knownImageCount; ++row) {
        const std::string text = knownImages[row];
        SCOPED_TRACE(text);
        ASSERT_GE(text.size(), 9u + 1u + 44u);
        EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), 8u);
        EXPECT_EQ(text[8], ' ');
        const std::size_t bar = text.find('|');
        ASSERT_NE(bar, std::string::npos);
        EXPECT_EQ(text.size() - bar, 45u);
        for (int word = 0; word < 5; ++word) {
            const std::string group = text.substr(bar + 1 + word * 9, 8);
            EXPECT_EQ(group.find_first_not_of("0123456789abcdef"), std::string::npos);
        }
        longestTitle = std::max(longestTitle, bar - 9);
        longestRow = std::max(longestRow, text.size());
        // Every crc is unique, so lookups are unambiguous.
        for (int other = 0; other < row; ++other)
            EXPECT_NE(knownImageData[row].crc, knownImageData[other].crc);
    }
    EXPECT_EQ(longestTitle, 44u);
    EXPECT_EQ(longestRow, 98u);
}

TEST_F(CatalogueTest, RowsParseIntoChecksums) {
    EXPECT_EQ(knownImageData[0].crc, 0xbb71b522u);
    const std::uint32_t sha0[5] = {0x5177015a, 0x91442e56, 0xbd76af39, 0x447bca36, 0x5e06c272};
    EXPECT_EQ(std::memcmp(knownImageData[0].sha1, sha0, sizeof sha0), 0);
    EXPECT_EQ(knownImageData[65].crc, 0x742298d1u);
    EXPECT_EQ(fileTitle(0), "3D Tetris (U) [!]");
    EXPECT_EQ(fileTitle(65), "Waterworld (U) [b1]");
    EXPECT_EQ(rowTitle(59), "Virtual League Baseball (U)");
    // The invented homebrew rows carry the checksums of the synthetic test images.
    for (int row : {1, 2, 4, 5, 7, 8, 10, 11, 18, 21, 26, 36, 37, 40, 44, 45, 46, 48, 49}) {
        computeImageIdentity(makeImage(row).data(), 8192);
        EXPECT_EQ(knownImageData[row].crc, lastIdentity.crc) << row;
        EXPECT_EQ(std::memcmp(knownImageData[row].sha1, lastIdentity.sha1, 20), 0) << row;
    }
}

TEST_F(CatalogueTest, StatisticsLineCountsTheTable) {
    const std::string out = stdoutOf([] { printStatistics(); });
    EXPECT_EQ(out, "\nStats: 66 entries, 22 redumps, 11 bad/overdumps\n"
                   "       4 hacks/trainers/translations\n");
    settings.messExport = true;
    EXPECT_EQ(stdoutOf([] { printStatistics(); }), "");
}

TEST_F(CatalogueTest, IdentityUsesStandardCrcAndSha1) {
    const unsigned char check[] = "123456789";
    computeImageIdentity(check, 9);
    EXPECT_EQ(lastIdentity.crc, 0xcbf43926u);
    const unsigned char abc[] = "abc";
    computeImageIdentity(abc, 3);
    const std::uint32_t expected[5] = {0xa9993e36, 0x4706816a, 0xba3e2571, 0x7850c26c, 0x9cd0d89d};
    EXPECT_EQ(std::memcmp(lastIdentity.sha1, expected, sizeof expected), 0);
}

TEST_F(CatalogueTest, FindKnownHonoursStartRowAndSha1) {
    const auto image = makeImage(4);
    computeImageIdentity(image.data(), image.size());
    EXPECT_EQ(findKnown(lastIdentity.crc, 0), 4);
    EXPECT_EQ(findKnown(lastIdentity.crc, 4), 4);
    EXPECT_EQ(findKnown(lastIdentity.crc, 5), -1);
    EXPECT_EQ(findKnown(lastIdentity.crc, -3), 4); // out of range counts as row 0
    EXPECT_EQ(findKnown(lastIdentity.crc, 66), 4);
    EXPECT_EQ(findKnown(0x12345678, 0), -1);

    // The CRC of row 0 with other bytes: unknown with SHA-1, row 0 with CRC-32 alone.
    const auto forged = imageWithCrcOf(0);
    computeImageIdentity(forged.data(), forged.size());
    EXPECT_EQ(lastIdentity.crc, 0xbb71b522u);
    settings.useSha1 = true;
    EXPECT_EQ(findKnown(lastIdentity.crc, 0), -1);
    settings.useSha1 = false;
    EXPECT_EQ(findKnown(lastIdentity.crc, 0), 0);
}

TEST_F(CatalogueTest, FileTitleDropsCommentAndStatusGroups) {
    struct Case {
        const char* title;
        const char* expected;
    } cases[] = {
        {"Plain (U) [!]", "Plain (U) [!]"}, {"Name <comment> (U)", "Name  (U)"},
        {"Name {Status} (J)", "Name  (J)"}, {"Name <mixed} end", "Name  end"},
        {"Name <never closed", "Name "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutGroups(c.title), c.expected) << c.title;
}

TEST_F(CatalogueTest, FormatTestAcceptsTheFourSignatures) {
    std::vector<unsigned char> image(8192, 0);
    EXPECT_FALSE(checkImageFormat(image.data(), image.size()));

    auto with = [&](std::size_t at, const std::string& text) {
        auto copy = image;
        std::memcpy(copy.data() + at, text.data(), text.size());
        return checkImageFormat(copy.data(), copy.size());
    };
    EXPECT_TRUE(with(0, "\x60\xBC\x01\x05"));
    EXPECT_TRUE(with(16, std::string("\x60\xBC\x00\x05", 4)));
    EXPECT_FALSE(with(16, "\x60\xBC\x01\x05"));
    // The 32-byte window ends 512 bytes before the end of the image.
    for (const char* code : {"V00J", "V00E", "V00G", "V00-"}) {
        EXPECT_TRUE(with(8192 - 544, code)) << code;
        EXPECT_TRUE(with(8192 - 513, code)) << code;
        EXPECT_FALSE(with(8192 - 545, code)) << code;
        EXPECT_FALSE(with(8192 - 512, code)) << code;
    }
    EXPECT_FALSE(with(8192 - 530, "V00U"));
    EXPECT_TRUE(with(8192 - 530, "TST"));
    EXPECT_FALSE(with(8192 - 530, "TSX"));
    // Tiny inputs never read outside their bytes.
    EXPECT_FALSE(checkImageFormat(image.data(), 3));
    EXPECT_FALSE(checkImageFormat(image.data(), 543));
}

TEST_F(CatalogueTest, IdentifyRejectsSizesOutsideTheRange) {
    settings.list = settings.rename = true;
    for (std::size_t size : {std::size_t{8191}, std::size_t{2099201}}) {
        auto image = makeImage(1, size);
        load(image);
        EXPECT_EQ(stdoutOf([&] { identifyImage(size, "x.vb", 0); }),
                  "Unrecognized image size in x.vb\n");
    }
    for (std::size_t size : {std::size_t{8192}, std::size_t{2099200}}) {
        auto image = makeImage(1, size);
        load(image);
        EXPECT_EQ(stdoutOf([&] { identifyImage(size, "x.vb", 0); }), "") << size;
        EXPECT_EQ(lastIdentity.crc, crcOf(image));
    }
    std::vector<unsigned char> plain(8192, 0x55);
    load(plain);
    EXPECT_EQ(stdoutOf([&] { identifyImage(plain.size(), "junk.vb", 0); }),
              "NOT in Nintendo Virtual Boy Format --> junk.vb\n");
}

TEST_F(CatalogueTest, IdentifyCountsKnownImagesInListRuns) {
    settings.list = settings.rename = true;
    load(makeImage(2));
    identifyImage(8192, "a.vb", 0);
    EXPECT_EQ(knownImageData[2].haveCount, 1);
    EXPECT_EQ(knownImageData[2].runCount, 1);
    // An archive's directory CRC stands in for the bytes; no format test runs.
    settings.useSha1 = false;
    std::memset(imageBuffer, 0, 8192);
    identifyImage(8192, "a.zip", knownImageData[9].crc);
    EXPECT_EQ(knownImageData[9].haveCount, 1);
    // Unknown images are not counted.
    auto unknown = makeImage(500);
    load(unknown);
    identifyImage(8192, "b.vb", 0);
    int total = 0;
    for (const KnownImage& data : knownImageData)
        total += data.haveCount;
    EXPECT_EQ(total, 2);
}

TEST_F(CatalogueTest, ImageBufferGrowsAndKeepsItsBytes) {
    ASSERT_TRUE(allocateImageBuffer());
    EXPECT_EQ(imageCapacity, imageBufferInitial);
    imageBuffer[0] = 0x5A;
    ASSERT_TRUE(ensureImageBuffer(100));
    EXPECT_EQ(imageCapacity, imageBufferInitial);
    ASSERT_TRUE(ensureImageBuffer(imageBufferInitial));
    EXPECT_EQ(imageCapacity, imageBufferInitial);
    EXPECT_EQ(imageBuffer[0], 0x5A);
    imageBuffer[imageBufferInitial + imageBufferSlack - 1] = 1; // the slack is usable
}

} // namespace
