// Tests reach the state and the bus of one console under the short names the tests use:
// a fixture derives from ConsoleAccess bound to its machine's console (or to a console of
// its own) and its bodies read `cpu.r[1]`, `vip.INTPND`, `readWord(a)`.
#pragma once

#include <cstdint>
#include <memory>

#include "core/bus.h"
#include "core/console.h"
#include "core/core_access.h"
#include "core/cpu.h"
#include "core/cpu_handlers.h"
#include "core/frame.h"
#include "core/hardware.h"
#include "core/interrupts.h"
#include "core/timer.h"
#include "core/vip_registers.h"
#include "core/vip_unit.h"
#include "host/runner/keypad_input.h"
#include "host/runner/machine.h"
#include "korrin/korrin.h"

class ConsoleAccess {
  public:
    // keypad: where the keypad is read from (the machine's; nullptr: one of its own).
    explicit ConsoleAccess(Console& c, KeypadInput* keypad = nullptr)
        : keypadInput(keypad ? *keypad : ownKeypad_), hostKeyDown(keypadInput.keyDown), console(c),
          cpu(c.cpu), timer(c.timer), keypad(c.keypad), link(c.link), waits(c.waits), vip(c.vip),
          keyIntOff(c.options.keyIntOff), timeIntOff(c.options.timeIntOff),
          displayIntOff(c.options.displayIntOff), frameParity(c.frameParity),
          consoleClock(c.clock) {}
    explicit ConsoleAccess(CMachine& machine)
        : ConsoleAccess(korrin::consoleOf(machine.core()), &machine.keypad()) {}
    ConsoleAccess(const ConsoleAccess&) = delete;
    ConsoleAccess& operator=(const ConsoleAccess&) = delete;

  private:
    KeypadInput ownKeypad_;

  public:
    KeypadInput& keypadInput;
    KeyStateFunction& hostKeyDown;
    Console& console;
    ProcessorState& cpu;
    Timer& timer;
    Keypad& keypad;
    LinkPort& link;
    WaitControl& waits;
    VipRegisters& vip;
    bool& keyIntOff;
    bool& timeIntOff;
    bool& displayIntOff;
    int32_t& frameParity;
    ConsoleClock& consoleClock;

    uint8_t readByte(uint32_t a) { return ::readByte(console, a); }
    uint16_t readHalfword(uint32_t a) { return ::readHalfword(console, a); }
    uint32_t readWord(uint32_t a) { return ::readWord(console, a); }
    void writeByte(uint32_t a, uint8_t v) { ::writeByte(console, a, v); }
    void writeHalfword(uint32_t a, uint16_t v) { ::writeHalfword(console, a, v); }
    void writeWord(uint32_t a, uint32_t v) { ::writeWord(console, a, v); }
    uint16_t readVideoRegister(uint32_t a) { return ::readVideoRegister(console, a); }
    void writeVideoRegister(uint32_t a, uint16_t v) { ::writeVideoRegister(console, a, v); }
    uint8_t hardwareReadByte(uint32_t a) { return ::hardwareReadByte(console, a); }
    void hardwareWriteByte(uint32_t a, uint8_t v) { ::hardwareWriteByte(console, a, v); }

    uint64_t stepInstructions(int count) { return ::stepInstructions(console, count); }
    // One long run of `clocks` clocks, as a frame runs it (the fast path).
    uint64_t runClocks(uint64_t clocks) { return ::runClocks(console, clocks); }
    uint64_t executeFrameCycles() { return ::executeFrameCycles(console); }
    // The timer's next step, as the processor loop takes it between two instructions, with
    // the flag state live as it is inside a run.
    void timerStep() {
        if (!(timer.TCR & 0x01)) return;
        consoleClock.cycles = timer.nextStep;
        ::timerDue(console);
        takeInterrupt();
    }
    // The processor looks at the requests between two instructions, with the flag state
    // live as it is inside a run.
    void takeInterrupt() {
        loadFlags(console);
        cpu.PC = ::takeInterrupt(console, cpu.PC);
        saveFlags(console);
    }
    // A request of the source of the level (0 keypad, 1 timer, 4 video), then the look.
    void requestInterrupt(int level) {
        if (level == 0) keypad.request = true;
        if (level == 1) timer.TCR |= 0x0A;
        if (level == 4) {
            vip.INTENB |= 0x0008;
            vip.INTPND |= 0x0008;
        }
        takeInterrupt();
    }
    // The keypad as a front-end hands it to the console at a frame.
    void sampleKeypad() { console.keypad.buttons = keypadInput.held(); }
    // The video unit's display frame starts now (FRAMESTART, and GAMESTART by FRMCYC).
    void beginDisplayFrame() { ::vipBeginFrame(console, consoleClock.cycles); }
    // One frame of 400,000 clocks, as a front-end runs it after the first.
    uint64_t runFrame() {
        sampleKeypad();
        return ::runFrame(console);
    }
    uint16_t readKeypad() {
        sampleKeypad();
        return ::readKeypad(console);
    }
    void setActiveKeyMap(const KeyMap& map) { keypadInput.keyMap = map; }
    void resetMachine() { resetConsole(console); }
    void resetHardwareRegisters() { ::resetHardwareRegisters(console); }
    const uint8_t* imageBytes() const { return console.image.get(); }
    uint32_t imageSize() const { return console.imageSize; }
};

// A console of the test's own, made before the ConsoleAccess that reaches it.
struct ConsoleHolder {
    std::unique_ptr<Console> owned = std::make_unique<Console>();
};

// A machine made before the ConsoleAccess that reaches its console.
struct MachineHolder {
    CMachine machine;
};
