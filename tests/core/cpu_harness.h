// Processor tests: small assembly programs assembled into a cartridge image, loaded into a
// korrin::Core from memory and run through the real bus. Tests of the desktop's machine
// (its emulation thread, save files) load the same way from a temporary file.
#pragma once

#include <gtest/gtest.h>

#include "support/console_access.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bus.h"
#include "core/core_access.h"
#include "core/cpu.h"
#include "core/hardware.h"
#include "core/processor_state.h"
#include "core/vip_registers.h"
#include "host/runner/machine.h"
#include "services/settings.h"
#include "v810_assembler.h"

namespace cpu_test {

inline constexpr uint32_t kImageSize = 0x10000;
inline constexpr uint32_t kFlagBits = PSW_Z | PSW_S | PSW_OV | PSW_CY;

// Where a test's console lives: a core of its own, or the desktop's machine (with a
// settings store of the test's own).
struct OnCore {
    korrin::Core core;
    Console& placeConsole() { return korrin::consoleOf(core); }
    KeypadInput* placeKeypad() { return nullptr; }
    void loadImage(const std::vector<uint8_t>& bytes, const std::filesystem::path&) {
        std::string error;
        ASSERT_TRUE(core.loadImage(bytes, "program.vb", error)) << error;
    }
    void begin() {}
    void end() {}
};

struct OnMachine {
    MemorySettingsStore store;
    CMachine machine;
    Console& placeConsole() { return korrin::consoleOf(machine.core()); }
    KeypadInput* placeKeypad() { return &machine.keypad(); }
    void loadImage(const std::vector<uint8_t>& bytes, const std::filesystem::path& path) {
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        ASSERT_TRUE(machine.LoadImage(path.string()));
    }
    void begin() { setSettingsStore(&store); }
    void end() {
        machine.Stop();
        setSettingsStore(nullptr);
    }
};

template <class Place>
class CpuTestOn : public ::testing::Test, protected Place, public ConsoleAccess {
  protected:
    CpuTestOn() : ConsoleAccess(Place::placeConsole(), Place::placeKeypad()) {}
    void SetUp() override {
        Place::begin();
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korrin-cpu-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        keyIntOff = timeIntOff = displayIntOff = false;
        vip.INTENB = vip.INTPND = 0;
    }
    void TearDown() override {
        Place::end();
        keyIntOff = timeIntOff = displayIntOff = false;
        std::filesystem::remove_all(dir);
    }

    // Assembles the program into a 64 KiB image (code from 0x07000000) and loads it: the
    // console is reset, PC is at the program's first byte and PSW is 0 unless the test
    // changes it (the reset's NP bit would block interrupts and is not under test here).
    void load(const std::string& source, const std::string& entry = "") {
        v810::AssemblerOptions options;
        options.imageSize = kImageSize;
        options.entry = entry;
        program = v810::assemble(source, options);
        ASSERT_TRUE(program.ok()) << program.errorText() << source;
        Place::loadImage(program.bytes, dir / "program.vb");
        if (entry.empty()) {
            cpu.PC = 0x07000000;
            cpu.sr[PSW] = 0;
        }
    }

    uint32_t symbol(const std::string& name) const { return program.symbol(name); }

    // Steps one instruction at a time until PC reaches the label; false after limit steps.
    bool runUntil(const std::string& label, int limit = 10000) {
        const uint32_t target = symbol(label);
        for (int i = 0; i < limit; ++i) {
            if (cpu.PC == target) return true;
            stepInstructions(1);
        }
        return cpu.PC == target;
    }

    // One instruction under test: "start: <code>" followed by "end:", run to end.
    void runSnippet(const std::string& code, uint32_t r1, uint32_t r2, uint32_t psw = 0) {
        load(code + "\nend: br end\n");
        cpu.r[1] = r1;
        cpu.r[2] = r2;
        cpu.sr[PSW] = psw;
        ASSERT_TRUE(runUntil("end", 16)) << code;
    }

    uint32_t flags() const { return cpu.sr[PSW] & kFlagBits; }

    // The start-up run, then `frames` frames on the core, as a front-end runs them: the
    // keypad held as the test's key state says, the interrupt switches as the test set them.
    uint64_t runFrames(uint32_t frames, bool consoleTiming = true) {
        korrin::CoreOptions options;
        options.consoleTiming = consoleTiming;
        options.keyIntOff = keyIntOff;
        options.timeIntOff = timeIntOff;
        options.displayIntOff = displayIntOff;
        options.ignorePalettes = console.options.ignorePalettes;
        options.plainLeftEye = console.options.plainLeftEye;
        Place::core.setOptions(options);
        Place::core.beginRun();
        uint64_t instructions = 0;
        for (uint32_t frame = 0; frame <= frames; ++frame) {
            Place::core.setKeypad(keypadInput.held());
            instructions += Place::core.runFrame();
        }
        return instructions;
    }

    std::filesystem::path dir;
    v810::AssemblyResult program;
};

// The processor and the chips, on a core of the test's own.
using CpuTest = CpuTestOn<OnCore>;
// The same on the desktop's machine, for what its emulation thread and files add.
using MachineCpuTest = CpuTestOn<OnMachine>;

// Flags written as text in the tables, e.g. "Z CY".
inline uint32_t flagsFrom(const char* text) {
    uint32_t f = 0;
    std::string s(text);
    if (s.find('Z') != std::string::npos) f |= PSW_Z;
    if (s.find('S') != std::string::npos) f |= PSW_S;
    if (s.find("OV") != std::string::npos) f |= PSW_OV;
    if (s.find("CY") != std::string::npos) f |= PSW_CY;
    return f;
}

inline uint32_t floatBits(float f) {
    return v810::floatBits(f);
}

} // namespace cpu_test
