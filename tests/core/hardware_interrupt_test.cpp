#include <gtest/gtest.h>

#include "support/console_access.h"

#include <set>

#include "core/bus.h"
#include "core/hardware.h"
#include "core/processor_state.h"
#include "core/vip_registers.h"
#include "services/settings.h"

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

TEST_F(HardwareInterruptTest, TimerRequestStandsWhileTheZeroStatusDoes) {
    writeByte(0x02000018, 2); // reload 2
    writeByte(0x0200001C, 0);
    writeByte(0x02000020, 0x09); // enabled, interrupt on: TCR becomes 0xE9
    EXPECT_EQ(timer.TCR, 0xE9);
    timerStep();
    EXPECT_EQ(takenLevel(), -1);
    timerStep();
    EXPECT_EQ(takenLevel(), 1);
    EXPECT_EQ(cpu.PC, 0x07000100u);
    takeInterrupt(); // not cleared at the timer: asked again
    EXPECT_EQ(takenLevel(), 1);
    writeByte(0x02000020, 0x0D); // Z-Stat-Clr ends the request
    takeInterrupt();
    EXPECT_EQ(takenLevel(), -1);

    // Interrupt off: the zero status only; turned on later, the standing status asks.
    writeByte(0x02000020, 0x05);
    timerStep();
    timerStep();
    timerStep();
    EXPECT_TRUE(timer.TCR & 0x02);
    EXPECT_EQ(takenLevel(), -1);
    writeByte(0x02000020, 0x09);
    takeInterrupt();
    EXPECT_EQ(takenLevel(), 1);

    timeIntOff = true; // "TimeInt" holds the request back
    takeInterrupt();
    EXPECT_EQ(takenLevel(), -1);
}

// A display frame's start marks FRAMESTART and GAMESTART in INTPND; the video interrupt
// stands while an enabled bit is pending. A key going down asks once for the keypad interrupt
// unless SCR bit 7 inhibits it, whatever the video unit's INTENB.
TEST_F(HardwareInterruptTest, FrameStartRequestsVideoAndKeyPressesRequestKeypad) {
    struct Case {
        uint16_t intenb;
        bool startDown;
        uint8_t scrWrite; // 0: left at its reset value
        bool displayOff;
        bool keyOff;
        int level;
    } cases[] = {
        {0x0008, false, 0, false, false, 4},
        {0x4000, false, 0, false, false, -1}, // XPEND comes at the drawing's end, not here
        {0x0008, false, 0, true, false, -1},
        {0x0010, false, 0, false, false, 4},
        {0x0000, true, 0, false, false, 0},
        {0x0000, true, 0, false, true, -1},
        {0x0000, true, 0x80, false, false, -1}, // SCR bit 7 inhibits it
        {0x0018, true, 0, false, false, 4},     // the higher level first
    };
    for (const auto& c : cases) {
        SetUp();
        sampleKeypad(); // nothing held
        vip.INTENB = c.intenb;
        if (c.scrWrite) writeByte(0x02000028, c.scrWrite);
        displayIntOff = c.displayOff;
        keyIntOff = c.keyOff;
        hostKeyDown = c.startDown ? startHeld : nullptr;
        setKeypadButtons(console, keypadInput.held());
        beginDisplayFrame();
        takeInterrupt();
        EXPECT_EQ(takenLevel(), c.level) << std::hex << c.intenb << " " << c.startDown;
    }
}

TEST_F(HardwareInterruptTest, AKeyPressAsksOnceAndWaitsUntilTaken) {
    hostKeyDown = startHeld;
    cpu.sr[PSW] = PSW_ID; // interrupts held off
    setKeypadButtons(console, keypadInput.held());
    takeInterrupt();
    EXPECT_EQ(takenLevel(), -1);
    setKeypadButtons(console, keypadInput.held()); // still held: no new press
    cpu.sr[PSW] = 0;
    takeInterrupt();
    EXPECT_EQ(takenLevel(), 0); // the press waited
    setKeypadButtons(console, keypadInput.held());
    takeInterrupt();
    EXPECT_EQ(takenLevel(), -1); // taken once
}

} // namespace
