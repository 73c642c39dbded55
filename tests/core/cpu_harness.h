// Processor tests: small assembly programs assembled into a cartridge image, loaded with
// LoadImage from a temporary file and run through the real bus.
#pragma once

#include <gtest/gtest.h>

#include "support/console_access.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/bus.h"
#include "core/cpu.h"
#include "core/hardware.h"
#include "host/runner/machine.h"
#include "core/processor_state.h"
#include "services/settings.h"
#include "core/vip_registers.h"
#include "v810_assembler.h"

namespace cpu_test {

inline constexpr uint32_t kImageSize = 0x10000;
inline constexpr uint32_t kFlagBits = PSW_Z | PSW_S | PSW_OV | PSW_CY;

class CpuTest : public ::testing::Test, protected MachineHolder, public ConsoleAccess {
  protected:
    CpuTest() : ConsoleAccess(machine) {}
    void SetUp() override {
        setSettingsStore(&store);
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korrin-cpu-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        keyIntOff = timeIntOff = displayIntOff = false;
        vip.INTENB = vip.INTPND = 0;
    }
    void TearDown() override {
        machine.Stop();
        setSettingsStore(nullptr);
        keyIntOff = timeIntOff = displayIntOff = false;
        std::filesystem::remove_all(dir);
    }

    // Assembles the program into a 64 KiB image (code from 0x07000000) and loads it: the
    // machine is reset, PC is at the program's first byte and PSW is 0 unless the test
    // changes it (the reset's NP bit would block interrupts and is not under test here).
    void load(const std::string& source, const std::string& entry = "") {
        v810::AssemblerOptions options;
        options.imageSize = kImageSize;
        options.entry = entry;
        program = v810::assemble(source, options);
        ASSERT_TRUE(program.ok()) << program.errorText() << source;
        const std::string path = (dir / "program.vb").string();
        {
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(program.bytes.data()),
                      static_cast<std::streamsize>(program.bytes.size()));
        }
        ASSERT_TRUE(machine.LoadImage(path));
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
            executeBatch(1);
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

    MemorySettingsStore store;
    std::filesystem::path dir;
    v810::AssemblyResult program;
};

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
