#include <gtest/gtest.h>

#include "support/console_access.h"

#include <set>

#include "core/bus.h"
#include "core/hardware.h"
#include "core/vip_registers.h"
#include "services/settings.h"

namespace {

std::set<uint8_t> heldKeys;
bool fakeKeyDown(uint8_t vk) {
    return heldKeys.count(vk) != 0;
}

class HardwareTest : public ::testing::Test, protected MachineHolder, public ConsoleAccess {
  protected:
    HardwareTest() : ConsoleAccess(machine) {}
    void SetUp() override {
        resetHardwareRegisters();
        heldKeys.clear();
        hostKeyDown = fakeKeyDown;
        KeyMap map;
        for (int i = 0; i < kButtonCount; ++i)
            map.codes[i] = static_cast<uint8_t>(0x41 + i);
        setActiveKeyMap(map);
    }
    void TearDown() override { hostKeyDown = nullptr; }
    uint16_t counter() { return static_cast<uint16_t>(timer.THR * 256 + timer.TLR); }
};

TEST_F(HardwareTest, ResetValues) {
    struct Case {
        uint32_t address;
        uint8_t value;
    } cases[] = {{0x02000000, 0x6D}, {0x02000004, 0xFF}, {0x02000008, 0x00}, {0x0200000C, 0x00},
                 {0x02000010, 0x00}, {0x02000014, 0x00}, {0x02000018, 0xFF}, {0x0200001C, 0xFF},
                 {0x02000020, 0xE4}, {0x02000024, 0xFC}, {0x02000028, 0x4C}};
    for (const auto& c : cases)
        EXPECT_EQ(readByte(c.address), c.value) << std::hex << c.address;
}

TEST_F(HardwareTest, WriteMasksAndRepeat) {
    struct Case {
        uint32_t address;
        uint8_t write;
        uint8_t stored;
        uint8_t read;
    } cases[] = {
        {0x02000020, 0x19, 0xF9, 0xFD}, // TCR
        {0x02000024, 0x00, 0xFC, 0xFC}, // WCR
        {0x02000000, 0x00, 0x69, 0x6D}, // CCR
        {0x02000004, 0xFF, 0xFA, 0xFF}, // CCSR: COMCNT released reads 1 (CC-Rd, CC-Smp)
        {0x02000008, 0x5A, 0x5A, 0x5A}, // CDTR
        {0x0200000C, 0x5A, 0x00, 0x00}, // CDRR ignores writes
        {0x02000010, 0x5A, 0x00, 0x00}, // SDLR
        {0x02000014, 0x5A, 0x00, 0x00}, // SDHR
        {0x02000028, 0x05, 0x4D, 0x4D}, // SCR
        {0x02000041, 0x00, 0x69, 0x6D}, // repeats every 64 bytes; bits 0-1 ignored
    };
    // What the components hold, without the bits a read adds.
    auto stored = [&](uint32_t offset) -> uint8_t {
        const uint8_t* registers[] = {&link.CCR,  &link.CCSR,   &link.CDTR,
                                      &link.CDRR, &keypad.SDLR, &keypad.SDHR};
        switch (offset) {
        case 0x20: return timer.TCR;
        case 0x24: return waits.WCR;
        case 0x28: return keypad.SCR;
        default: return *registers[offset / 4];
        }
    };
    for (const auto& c : cases) {
        resetHardwareRegisters();
        writeByte(c.address, c.write);
        EXPECT_EQ(readByte(c.address), c.read) << std::hex << c.address;
        EXPECT_EQ(stored(c.address & 0x3C), c.stored) << std::hex << c.address;
    }
    EXPECT_EQ(readByte(0x0200002C), 0);
    EXPECT_EQ(readByte(0x0200003C), 0);
    writeByte(0x02000018, 0x42);
    EXPECT_EQ(readByte(0x02000058), 0x42);
    EXPECT_EQ(readByte(0x02FFFFD8), 0x42);
}

TEST_F(HardwareTest, TimerCountsDownAndReloads) {
    timerStep(); // disabled: nothing moves
    EXPECT_EQ(counter(), 0xFFFF);
    writeByte(0x02000018, 2); // TLR: the reload value's low byte, and the count starts over
    writeByte(0x0200001C, 0); // THR
    EXPECT_EQ(counter(), 2);
    writeByte(0x02000020, 0x01);
    timerStep();
    EXPECT_EQ(counter(), 1);
    EXPECT_FALSE(timer.TCR & 0x02);
    timerStep();
    EXPECT_EQ(counter(), 0);
    EXPECT_TRUE(timer.TCR & 0x02);
    writeByte(0x02000020, 0x01); // a TCR write without Z-Stat-Clr keeps the zero status
    EXPECT_TRUE(timer.TCR & 0x02);
    writeByte(0x02000020, 0x05); // Z-Stat-Clr
    EXPECT_FALSE(timer.TCR & 0x02);
    EXPECT_EQ(readByte(0x02000020) & 0x1F, 0x05); // bit 2 reads as set
    timerStep();                                  // the step after 0 loads the reload value
    EXPECT_EQ(counter(), 2);
    EXPECT_FALSE(timer.TCR & 0x02);
    timerStep();
    timerStep(); // zero again: every reload + 1 steps
    EXPECT_EQ(counter(), 0);
    EXPECT_TRUE(timer.TCR & 0x02);
    // A reload value of 0 reaches zero at every step.
    writeByte(0x02000018, 0);
    writeByte(0x02000020, 0x05);
    timerStep();
    EXPECT_EQ(counter(), 0);
    EXPECT_TRUE(timer.TCR & 0x02);
}

TEST_F(HardwareTest, KeypadWordFollowsTheMap) {
    EXPECT_EQ(readKeypad(), 0x0002);
    heldKeys = {0x41 + 5}; // Start
    EXPECT_EQ(readKeypad(), 0x1002);
    heldKeys.clear();
    for (int i = 0; i < kButtonCount; ++i)
        heldKeys.insert(static_cast<uint8_t>(0x41 + i));
    EXPECT_EQ(readKeypad(), 0xFFFE);
    hostKeyDown = nullptr; // no host key state: nothing held
    EXPECT_EQ(readKeypad(), 0x0002);
}

TEST_F(HardwareTest, UnmappedButtonNeverHeld) {
    KeyMap map; // all zero
    setActiveKeyMap(map);
    heldKeys = {0};
    EXPECT_EQ(readKeypad(), 0x0002);
}

TEST_F(HardwareTest, ScrWritesLatchTheKeypad) {
    heldKeys = {0x41 + 0, 0x41 + 11}; // A and DRP
    sampleKeypad();
    struct Case {
        uint8_t value;
        uint8_t stored;
        bool latches;
    } cases[] = {{0x84, 0xCC, true},
                 {0x05, 0x4D, false},
                 {0x20, 0x68, true},
                 {0x00, 0x48, false},
                 {0x25, 0x6D, false}};
    for (const auto& c : cases) {
        resetHardwareRegisters();
        writeByte(0x02000028, c.value);
        EXPECT_EQ(keypad.SCR, c.stored) << int(c.value);
        EXPECT_EQ(readByte(0x02000010), c.latches ? 0x06 : 0x00) << int(c.value);
        EXPECT_EQ(readByte(0x02000014), c.latches ? 0x80 : 0x00) << int(c.value);
    }
}

TEST_F(HardwareTest, EachFrameFlipsTheFrameParityOnce) {
    const int start = frameParity;
    runFrame();
    EXPECT_EQ(frameParity, 1 - start);
    runFrame();
    EXPECT_EQ(frameParity, start);
}

} // namespace
