#include <gtest/gtest.h>

#include "core/core_access.h"
#include "support/console_access.h"

#include <vector>

#include "core/bus.h"
#include "core/hardware.h"
#include "host/runner/machine.h"
#include "test_support.h"

using namespace testing_support;

namespace {

class BusTest : public ::testing::Test, protected MachineHolder, public ConsoleAccess {
  protected:
    BusTest() : ConsoleAccess(machine) {}
    void SetUp() override {
        writeFile(dir.file("game.vb"), patternImage(1 << 20));
        ASSERT_TRUE(machine.LoadImage(dir.file("game.vb")));
    }
    TempDir dir;
};

TEST_F(BusTest, ResetAddressReadsTheImageEnd) {
    const uint8_t* image = imageBytes();
    const uint16_t expected = static_cast<uint16_t>(image[0xFFFF0] | image[0xFFFF1] << 8);
    EXPECT_EQ(readHalfword(0xFFFFFFF0), expected);
    EXPECT_EQ(readHalfword(0x07FFFFF0), expected);
    // The image mirrors every image size through its whole area.
    EXPECT_EQ(readWord(0x07100004), readWord(0x07000004));
    EXPECT_EQ(readByte(0x07000003), image[3]);
}

TEST_F(BusTest, ImageIgnoresWritesAtEveryWidth) {
    const uint32_t before = readWord(0x07000100);
    writeByte(0x07000100, 0x12);
    writeHalfword(0x07000100, 0x3456);
    writeWord(0x07000100, 0x789ABCDE);
    EXPECT_EQ(readWord(0x07000100), before);
}

TEST_F(BusTest, LittleEndianAndAlignmentMasks) {
    writeWord(0x05000003, 0x11223344); // bits 0 and 1 ignored: bytes 0 to 3
    EXPECT_EQ(readByte(0x05000000), 0x44);
    EXPECT_EQ(readByte(0x05000003), 0x11);
    EXPECT_EQ(readHalfword(0x05000001), 0x3344);
    EXPECT_EQ(readHalfword(0x05000002), 0x1122);
    writeHalfword(0x00000001, 0xBEEF);
    EXPECT_EQ(readHalfword(0x00000000), 0xBEEF);
    EXPECT_EQ(readHalfword(0x00000001), 0xBEEF);
    EXPECT_EQ(console.videoMemory[0], 0xEF);
    // Bits 27 to 31 are not decoded.
    EXPECT_EQ(readWord(0xF5000000), 0x11223344u);
}

TEST_F(BusTest, WorkAndCartridgeRamMirror) {
    writeWord(0x05000004, 0xCAFEF00D);
    EXPECT_EQ(readWord(0x05010004), 0xCAFEF00Du);
    EXPECT_EQ(readWord(0x05FF0004), 0xCAFEF00Du);
    writeByte(0x06000000, 0x5A);
    EXPECT_EQ(readByte(0x06008000), 0x5A);
    writeByte(0x06FF8001, 0xA5);
    EXPECT_EQ(readByte(0x06000001), 0xA5);
}

TEST_F(BusTest, CharacterMirrorReachesOnePlace) {
    std::vector<uint8_t> before(console.videoMemory, console.videoMemory + kVideoMemorySize);
    writeByte(0x00078000, 0x77);
    before[0x06000] = 0x77;
    EXPECT_EQ(std::vector<uint8_t>(console.videoMemory, console.videoMemory + kVideoMemorySize),
              before);
    console.videoMemory[0x0E001] = 0x42;
    EXPECT_EQ(readByte(0x0007A001), 0x42);
    console.videoMemory[0x1E000] = 0x10;
    console.videoMemory[0x1E001] = 0x20;
    EXPECT_EQ(readHalfword(0x0007E000), 0x2010);
    writeWord(0x0007DFFC, 0x01020304);
    EXPECT_EQ(load32(console.videoMemory + 0x17FFC), 0x01020304u);
}

TEST_F(BusTest, UnmappedAddressesReadZero) {
    const uint32_t holes[] = {0x00060000, 0x00077FFC, 0x00080000, 0x01000600,
                              0x03000000, 0x04FFFFFC, 0x01FFFFFC};
    for (uint32_t a : holes) {
        writeWord(a, 0xFFFFFFFF);
        writeByte(a, 0xFF);
        EXPECT_EQ(readByte(a), 0) << std::hex << a;
        EXPECT_EQ(readHalfword(a), 0) << std::hex << a;
        EXPECT_EQ(readWord(a), 0u) << std::hex << a;
    }
}

TEST_F(BusTest, HandlerSetsAnswerTheirRanges) {
    EXPECT_EQ(readByte(0x00040073), 0xFF); // video registers: a byte lane, here of no register
    // Hardware registers: wider reads are the byte read, zero-extended.
    EXPECT_EQ(readWord(0x02000020), 0xE4u);
    EXPECT_EQ(readHalfword(0x02000028), 0x4C);
    writeWord(0x02000024, 0x12345600); // only the low byte is written
    EXPECT_EQ(readByte(0x02000024), 0xFC);
}

TEST_F(BusTest, SoundBlockStoresAndProtectsWaveforms) {
    // Every byte of the 1,536-byte block is its own: no folding of 0x200-0x3FF.
    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < 32; ++i)
            writeByte(0x01000000 + 0x80 * t + 4 * i, uint8_t(t * 32 + i));
    EXPECT_EQ(readByte(0x01000200), 4 * 32);
    EXPECT_EQ(readByte(0x010002FC), 5 * 32 + 31);
    EXPECT_EQ(readByte(0x010000FC), 31 + 32);
    writeHalfword(0x0100040C, 0x1234); // a register's word keeps what was written
    EXPECT_EQ(readHalfword(0x0100040C), 0x1234);

    // While a channel plays, the waveform memories take no writes; the modulation table
    // takes them while channel 5 is silent.
    writeByte(0x01000404, 0xFF); // S1LRV
    writeByte(0x01000400, 0x80); // S1INT: channel 1 plays
    writeByte(0x01000004, 0x3F);
    writeWord(0x01000200, 0x11111111);
    EXPECT_EQ(readByte(0x01000004), 1);
    EXPECT_EQ(readByte(0x01000200), 4 * 32);
    writeByte(0x01000284, 0x7F);
    EXPECT_EQ(readByte(0x01000284), 0x7F);
    writeByte(0x01000580, 0x01); // SSTOP
    writeByte(0x01000004, 0x3F);
    EXPECT_EQ(readByte(0x01000004), 0x3F);
}

TEST(BusWithoutImage, ImageAreaReadsZero) {
    CMachine machine;
    TempDir dir;
    EXPECT_FALSE(machine.LoadImage(dir.file("missing.vb")));
    EXPECT_EQ(readWord(korrin::consoleOf(machine.core()), 0x07000000), 0u);
    EXPECT_EQ(readHalfword(korrin::consoleOf(machine.core()), 0xFFFFFFF0), 0);
}

} // namespace
