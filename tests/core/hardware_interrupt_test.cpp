#include <gtest/gtest.h>

#include "support/console_access.h"

#include <set>

#include "core/bus.h"
#include "core/hardware.h"
#include "core/processor_state.h"
#include "services/settings.h"
#include "core/vip_registers.h"

namespace {

bool startHeld(uint8_t vk) {
    return vk == 'B';
}

// Interrupt sources of the timer and the frame hook, seen through what the processor does
// with an accepted request.
class HardwareInterruptTest : public ::testing::Test,
                              protected MachineHolder,
                              public ConsoleAccess {
  protected:
    HardwareInterruptTest() : ConsoleAccess(machine) {}
    void SetUp() override {
        resetHardwareRegisters();
        cpu.sr[PSW] = 0; // interrupts enabled, mask level 0
        cpu.PC = 0x07000100;
        vip.INTENB = 0;
        vip.INTPND = 0;
        keyIntOff = timeIntOff = displayIntOff = false;
        KeyMap map;
        map.codes[5] = 'B'; // Start
        setActiveKeyMap(map);
        hostKeyDown = nullptr;
    }
    void TearDown() override {
        hostKeyDown = nullptr;
        keyIntOff = timeIntOff = displayIntOff = false;
    }
    // The level taken, or -1; the processor is made ready for the next request.
    int takenLevel() {
        const bool taken = cpu.sr[PSW] & PSW_EP;
        const int level = taken ? static_cast<int>((cpu.sr[ECR] & 0xFF) >> 4) : -1;
        cpu.sr[PSW] = 0;
        cpu.PC = 0x07000100;
        return level;
    }
};

TEST_F(HardwareInterruptTest, TimerRequestsAtZeroAndAtTheWrap) {
    hardware.THR = 0;
    hardware.TLR = 2;
    writeByte(0x02000020, 0x09); // enabled, interrupt on: TCR becomes 0xE9
    EXPECT_EQ(hardware.TCR, 0xE9);
    timerStep();
    EXPECT_EQ(takenLevel(), -1);
    timerStep();
    EXPECT_EQ(takenLevel(), 1);
    EXPECT_EQ(cpu.PC, 0x07000100u);
    timerStep(); // 0 to 0xFFFF asks again
    EXPECT_EQ(hardware.THR * 256 + hardware.TLR, 0xFFFF);
    EXPECT_EQ(takenLevel(), 1);

    hardware.THR = 0;
    hardware.TLR = 1;
    writeByte(0x02000020, 0x01); // interrupt off: the zero status only
    timerStep();
    EXPECT_TRUE(hardware.TCR & 0x02);
    EXPECT_EQ(takenLevel(), -1);

    hardware.TLR = 1;
    writeByte(0x02000020, 0x09);
    timeIntOff = true; // "TimeInt" drops the request
    timerStep();
    EXPECT_EQ(takenLevel(), -1);
}

TEST_F(HardwareInterruptTest, FrameHookRequestsVideoAndKeypad) {
    struct Case {
        uint16_t intenb;
        bool startDown;
        uint8_t scrWrite; // 0: left at its reset value
        bool displayOff;
        bool keyOff;
        int level;
    } cases[] = {
        {0x0008, false, 0, false, false, 4},
        {0x4000, false, 0, false, false, 4},
        {0x0008, false, 0, true, false, -1},
        {0x0010, false, 0, false, false, -1}, // no button down
        {0x0010, true, 0, false, false, 0},
        {0x0010, true, 0, false, true, -1},
        {0x0010, true, 0x81, false, false, -1}, // SCR bit 7 (and bit 0) block it
        {0x0010, true, 0x01, false, false, -1},
        {0x0000, true, 0, false, false, -1},
    };
    for (const auto& c : cases) {
        SetUp();
        vip.INTENB = c.intenb;
        hostKeyDown = c.startDown ? startHeld : nullptr;
        if (c.scrWrite) hardware.SCR = c.scrWrite;
        displayIntOff = c.displayOff;
        keyIntOff = c.keyOff;
        onFrame();
        EXPECT_EQ(takenLevel(), c.level) << std::hex << c.intenb << " " << c.startDown;
    }
}

TEST_F(HardwareInterruptTest, VideoRequestWinsOverKeypadInOneFrame) {
    vip.INTENB = 0x4010;
    hostKeyDown = startHeld;
    onFrame(); // the keypad request finds EP set and is lost
    EXPECT_EQ(takenLevel(), 4);
    EXPECT_EQ(vip.INTPND, 0x4010);
}

} // namespace
