// The video register file as the processor reaches it through the bus.
#include <gtest/gtest.h>

#include "core/bus.h"
#include "core/vip_registers.h"
#include "support/console_access.h"

namespace {

class VideoRegisterFile : public ::testing::Test, protected ConsoleHolder, public ConsoleAccess {
  protected:
    VideoRegisterFile() : ConsoleAccess(*owned) {}
    void SetUp() override { vip = VipRegisters{}; }
};

struct RegisterCase {
    uint32_t offset;
    uint16_t VipRegisters::*field;
};

const RegisterCase storedRegisters[] = {
    {0x02, &VipRegisters::INTENB}, {0x22, &VipRegisters::DPCTRL}, {0x24, &VipRegisters::BRTA},
    {0x26, &VipRegisters::BRTB},   {0x28, &VipRegisters::BRTC},   {0x2A, &VipRegisters::REST},
    {0x2E, &VipRegisters::FRMCYC}, {0x30, &VipRegisters::CTA},    {0x42, &VipRegisters::XPCTRL},
    {0x44, &VipRegisters::VER},    {0x70, &VipRegisters::BKCOL},
};

TEST_F(VideoRegisterFile, StoredRegistersReadBackWhatWasWritten) {
    for (const auto& c : storedRegisters) {
        SCOPED_TRACE(c.offset);
        const uint16_t value = static_cast<uint16_t>(0xA500 + c.offset);
        writeHalfword(0x5F800 + c.offset, value);
        EXPECT_EQ(vip.*c.field, value);
        if (c.offset != 0x30) { // CTA reads the display's position in the tables
            EXPECT_EQ(readHalfword(0x5F800 + c.offset), value);
        }
    }
    // The four-register groups: SPT0..3, GPLT0..3, JPLT0..3.
    for (int i = 0; i < 4; ++i) {
        writeHalfword(0x5F848 + 2 * i, static_cast<uint16_t>(0x100 + i));
        writeHalfword(0x5F860 + 2 * i, static_cast<uint16_t>(0x200 + i));
        writeHalfword(0x5F868 + 2 * i, static_cast<uint16_t>(0x300 + i));
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(vip.SPT[i], 0x100 + i);
        EXPECT_EQ(vip.GPLT[i], 0x200 + i);
        EXPECT_EQ(vip.JPLT[i], 0x300 + i);
        EXPECT_EQ(readHalfword(0x5F848 + 2 * i), 0x100 + i);
        EXPECT_EQ(readHalfword(0x5F860 + 2 * i), 0x200 + i);
        EXPECT_EQ(readHalfword(0x5F868 + 2 * i), 0x300 + i);
    }
}

TEST_F(VideoRegisterFile, StatusAndPendingRegistersIgnoreWrites) {
    vip.INTPND = 0x1234;
    const uint16_t dpstts = readHalfword(0x5F820), xpstts = readHalfword(0x5F840);
    writeHalfword(0x5F800, 0xFFFF);
    writeHalfword(0x5F820, 0xFFFF);
    writeHalfword(0x5F840, 0xFFFF);
    EXPECT_EQ(vip.INTPND, 0x1234);
    EXPECT_EQ(readHalfword(0x5F800), 0x1234);
    EXPECT_EQ(readHalfword(0x5F820), dpstts);
    EXPECT_EQ(readHalfword(0x5F840), xpstts);
}

TEST_F(VideoRegisterFile, IntclrClearsOnlyTheWrittenBitsAndReadsZero) {
    vip.INTPND = 0xC00F;
    writeHalfword(0x5F804, 0x4000);
    EXPECT_EQ(vip.INTPND, 0x800F);
    writeHalfword(0x5F804, 0x0003);
    EXPECT_EQ(vip.INTPND, 0x800C);
    EXPECT_EQ(readHalfword(0x5F804), 0);
    EXPECT_EQ(vip.INTPND, 0x800C);
}

TEST_F(VideoRegisterFile, OffsetsWithoutARegister) {
    const uint32_t empty[] = {0x06, 0x08, 0x1E, 0x2C, 0x32, 0x3E, 0x46, 0x50, 0x5E, 0x72, 0x7E};
    for (uint32_t offset : empty) {
        SCOPED_TRACE(offset);
        writeHalfword(0x5F800 + offset, 0x1234);
        EXPECT_EQ(readHalfword(0x5F800 + offset), 0xFFFF);
        // A word is two halfword accesses; word reads ignore address bits 0 and 1.
        if (offset % 4 == 0) {
            EXPECT_EQ(readWord(0x5F800 + offset + 1),
                      0xFFFFu | uint32_t{readHalfword(0x5F800 + offset + 2)} << 16);
        }
    }
    // Nothing stored anywhere.
    EXPECT_EQ(readHalfword(0x5F870), 0);
    EXPECT_EQ(readHalfword(0x5F802), 0);
}

TEST_F(VideoRegisterFile, RegistersRepeatEvery128Bytes) {
    writeHalfword(0x40024, 0x0077);
    EXPECT_EQ(vip.BRTA, 0x0077);
    EXPECT_EQ(readHalfword(0x5F824), 0x0077);
    EXPECT_EQ(readHalfword(0x40024 + 0x80 * 37), 0x0077);
    EXPECT_EQ(readHalfword(0x5FFA4), 0x0077);
    // Bit 0 of the address is ignored for halfwords.
    EXPECT_EQ(readHalfword(0x5F825), 0x0077);
}

// A byte reaches its lane of the 16-bit register: reads show that byte; a write at the
// even address stores the byte with a zero high lane, one at the odd address nothing.
TEST_F(VideoRegisterFile, ByteAccessesUseTheirByteLane) {
    vip.BRTA = 0x1234;
    EXPECT_EQ(readByte(0x5F824), 0x34);
    EXPECT_EQ(readByte(0x5F825), 0x12);
    EXPECT_EQ(readByte(0x40024 + 0x80 * 5 + 1), 0x12); // in a mirror
    EXPECT_EQ(readByte(0x5F872), 0xFF);                // no register
    writeByte(0x5F825, 0x77);
    EXPECT_EQ(vip.BRTA, 0x1234);
    writeByte(0x5F824, 0x56);
    EXPECT_EQ(vip.BRTA, 0x0056);
    vip.INTPND = 0x00FF;
    writeByte(0x5F804, 0x0F); // INTCLR
    EXPECT_EQ(vip.INTPND, 0x00F0);
}

TEST_F(VideoRegisterFile, WordAccesses) {
    writeWord(0x5F824, 0x00550033);
    EXPECT_EQ(vip.BRTA, 0x0033);
    EXPECT_EQ(vip.BRTB, 0x0055);
    // A word read is two halfword reads: the register at its address and the next.
    EXPECT_EQ(readWord(0x5F824), 0x00550033u);
    // A word write at INTCLR clears INTPND bits with its low half; the high half lands
    // on DPSTTS's neighbour slot 0x06, which holds nothing.
    vip.INTPND = 0xFFFF;
    writeWord(0x5F804, 0x12340001);
    EXPECT_EQ(vip.INTPND, 0xFFFE);
    // Word writes ignore address bits 0 and 1.
    writeWord(0x5F86B, 0x00E400E4);
    EXPECT_EQ(vip.JPLT[0], 0x00E4);
    EXPECT_EQ(vip.JPLT[1], 0x00E4);
}

} // namespace
