// The emulated console: every piece of state one machine runs on, in one object. The
// processor, the bus and the chips work on the console they are given; nothing of it is
// shared between machines.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/bus.h"
#include "core/cycles.h"
#include "core/hardware.h"
#include "core/processor_state.h"
#include "core/state_file.h"
#include "core/vip_registers.h"
#include "services/settings.h"

// The interrupt switches, the key map and the sound and palette options as taken from
// the settings when emulation starts.
struct StartOptions {
    bool keyIntOff = false;      // "KeyInt": no level-0 requests
    bool timeIntOff = false;     // "TimeInt": no level-1 requests
    bool displayIntOff = false;  // "DisplayInt": no level-4 requests
    bool soundOption = false;    // "Sound": table uploads reach the sound unit
    bool ignorePalettes = false; // "NPalette": fixed shades instead of the registers
    int cpuPriority = 2;         // "CPU": the emulation thread's priority
    bool consoleTiming = false;  // "Timing" 1: frames of 400,000 clocks in real time
    int speed = 100;             // "Speed": percent of real time under console timing, 0 unlimited
    bool saveRam = false;        // "RAM": cartridge RAM goes to the save file at the stop
    KeyMap keyMap;
};

struct Console {
    // ---- Emulated state: plain data, saved and restored as it stands ----------------------
    ProcessorState cpu{};
    FlagState pswFlags{}; // only meaningful while a batch runs
    HardwareRegisters hardware{};
    VipRegisters vip{}; // 0 at power-on; a reset leaves it alone
    int32_t frameParity = 0;
    ConsoleClock clock{}; // console time; instruction frames leave it alone
    uint8_t videoMemory[kVideoMemorySize]{};
    uint8_t soundBlock[kSoundBlockSize]{};
    uint8_t workRam[kWorkRamSize]{};
    uint8_t cartridgeRam[kCartridgeRamSize]{};

    // ---- Options taken when emulation starts ------------------------------------------
    bool keyIntOff = false;
    bool timeIntOff = false;
    bool displayIntOff = false;
    bool soundOption = false;
    bool ignorePalettes = false;
    // A table copy the game asked for while "Sound" was off, made at the next start with it on.
    bool tableCopyHeldBack = false;
    // Key codes in keypad-bit order: bit b of the keypad word follows activeKeys[b] and
    // secondKeys[b], either held (0: none).
    uint8_t activeKeys[16]{};
    uint8_t secondKeys[16]{};
    // Buttons a front-end holds directly, as keypad bits (beside the key state and pads).
    uint16_t keypadButtons = 0;

    // ---- The cartridge image: read-only, replaced only while emulation is stopped -----
    std::unique_ptr<uint8_t[]> image;
    uint32_t imageSize = 0; // whole KiB; 0 while no image is loaded
    Sha1Digest imageSha1{}; // all zero while no image is loaded
    std::string imageName;  // its file name, which save states record

    // ---- Hooks to the host ----------------------------------------------------------------
    KeyStateFunction keyDown = nullptr;    // host key state; nullptr: no key is held
    PadStateFunction padButtons = nullptr; // game controllers' keypad bits; nullptr: none
    SoundNotifications* sound = nullptr;   // the sound unit; nullptr: silent
};

// Copies the options into the console (the key map into activeKeys).
void applyStartOptions(Console& console, const StartOptions& options);

// The cartridge ROM area, 0x07000000-0x07FFFFFF: no larger image can be mapped.
inline constexpr uint32_t kMaxImageSize = 0x1000000;
// Why an image of this many bytes cannot be loaded (empty, larger than the cartridge area,
// not whole 1024-byte blocks); nullptr when it can.
const char* imageSizeError(uint64_t size);

// Memory, hardware registers and processor to their start values; cartridge RAM, the
// video registers and the image are kept.
void resetConsole(Console& console);
