#include "core/console_state.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/cpu_handlers.h"
#include "core/hardware.h"
#include "core/timer.h"
#include "core/vip_registers.h"

namespace {

constexpr size_t kCpuSize = (32 + 1 + 32 + 4) * 4;
constexpr size_t kHardwareCount = 11;
constexpr size_t kVipCount = 26;
constexpr size_t kSoundTableSize = 4 + 4 + kTableSamples;
constexpr size_t kTimingSize = 1 + 4 + 4;
// A console frame is 400,000 cycles at 20 MHz; the timer steps every 2,000 at the most.
constexpr uint32_t kFrameCycles = kCyclesPerFrame;
constexpr uint32_t kSlowTimerCycles = kTimerCyclesSlow;

// The console's registers in file order; the one list both directions use.
std::array<uint8_t*, kHardwareCount> hardwareFields(HardwareRegisters& hardware) {
    return {&hardware.CCR,  &hardware.CCSR, &hardware.CDTR, &hardware.CDRR,
            &hardware.SDLR, &hardware.SDHR, &hardware.TLR,  &hardware.THR,
            &hardware.TCR,  &hardware.WCR,  &hardware.SCR};
}

std::array<uint16_t*, kVipCount> vipFields(VipRegisters& vip) {
    return {&vip.INTPND,  &vip.INTENB,  &vip.DPSTTS,  &vip.DPCTRL,  &vip.BRTA,    &vip.BRTB,
            &vip.BRTC,    &vip.REST,    &vip.FRMCYC,  &vip.CTA,     &vip.XPSTTS,  &vip.XPCTRL,
            &vip.VER,     &vip.SPT[0],  &vip.SPT[1],  &vip.SPT[2],  &vip.SPT[3],  &vip.GPLT[0],
            &vip.GPLT[1], &vip.GPLT[2], &vip.GPLT[3], &vip.JPLT[0], &vip.JPLT[1], &vip.JPLT[2],
            &vip.JPLT[3], &vip.BKCOL};
}

std::string byteCount(size_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// A required section of at least `size` bytes (longer ones carry fields of a later layout).
const StateSection* required(const ParsedStateFile& file, const char* name, size_t size,
                             std::string& error) {
    const StateSection* s = file.find(name);
    if (!s) {
        error = std::string("section ") + name + " is missing";
        return nullptr;
    }
    if (s->body.size() < size) {
        error = std::string("section ") + name + " has " + byteCount(s->body.size()) +
                ", at least " + std::to_string(size) + " expected";
        return nullptr;
    }
    return s;
}

bool readMemory(const ParsedStateFile& file, const char* name, uint8_t* out, size_t size,
                std::string& error) {
    const StateSection* s = required(file, name, size, error);
    if (!s) return false;
    std::memcpy(out, s->body.data(), size);
    return true;
}

} // namespace

std::unique_ptr<ConsoleState> captureConsoleState(const Console& console, const Sha1Digest& image,
                                                  const std::string& imageName) {
    // The field lists serve both directions; capturing only reads through them.
    Console& c = const_cast<Console&>(console);
    auto state = std::make_unique<ConsoleState>();
    state->image = image;
    state->imageName = imageName;
    state->cpu = c.cpu;
    state->flags[0] = c.pswFlags.zero;
    state->flags[1] = c.pswFlags.sign;
    state->flags[2] = c.pswFlags.overflow;
    state->flags[3] = c.pswFlags.carry;
    const auto hw = hardwareFields(c.hardware);
    for (size_t i = 0; i < kHardwareCount; ++i)
        state->hardware[i] = *hw[i];
    const auto v = vipFields(c.vip);
    for (size_t i = 0; i < kVipCount; ++i)
        state->vip[i] = *v[i];
    std::memcpy(state->videoMemory, c.videoMemory, kVideoMemorySize);
    std::memcpy(state->workRam, c.workRam, kWorkRamSize);
    std::memcpy(state->cartridgeRam, c.cartridgeRam, kCartridgeRamSize);
    std::memcpy(state->soundBlock, c.soundBlock, kSoundBlockSize);
    state->frameParity = static_cast<uint8_t>(c.frameParity);
    // Console time is kept relative to the end of the frame just run; instruction frames
    // leave the clock alone, and a state of theirs loaded under console time starts a frame
    // with the timer's step at most one period away.
    const ConsoleClock& clock = c.clock;
    const uint64_t frameEnd = clock.at[kEventFrameEnd];
    if (clock.cycles >= frameEnd)
        state->cyclesPastFrameEnd =
            static_cast<uint32_t>(std::min<uint64_t>(clock.cycles - frameEnd, kFrameCycles - 1));
    if (c.hardware.TCR & 0x01) {
        const uint64_t toStep =
            clock.nextTimerStep > clock.cycles ? clock.nextTimerStep - clock.cycles : 0;
        state->cyclesToTimerStep =
            static_cast<uint32_t>(std::min<uint64_t>(toStep, timerPeriod(c)));
    }
    if (const auto* unit = dynamic_cast<const SoundUnit*>(c.sound)) {
        state->hasSoundTables = true;
        unit->saveTables(state->soundTables);
    }
    return state;
}

std::vector<uint8_t> encodeConsoleState(const ConsoleState& s) {
    StateFileBuilder b(s.image);
    b.begin("CPU");
    for (uint32_t r : s.cpu.r)
        b.put32(r);
    b.put32(s.cpu.PC);
    for (uint32_t r : s.cpu.sr)
        b.put32(r);
    for (uint32_t f : s.flags)
        b.put32(f);
    b.begin("HWREGS");
    b.putBytes(s.hardware, sizeof s.hardware);
    b.begin("VIPREGS");
    for (uint16_t r : s.vip)
        b.put16(r);
    b.begin("VRAM");
    b.putBytes(s.videoMemory, sizeof s.videoMemory);
    b.begin("WRAM");
    b.putBytes(s.workRam, sizeof s.workRam);
    b.begin("CARTRAM");
    b.putBytes(s.cartridgeRam, sizeof s.cartridgeRam);
    b.begin("SOUNDBLK");
    b.putBytes(s.soundBlock, sizeof s.soundBlock);
    b.begin("TIMING");
    b.put8(s.frameParity);
    b.put32(s.cyclesPastFrameEnd);
    b.put32(s.cyclesToTimerStep);
    if (s.hasSoundTables) {
        b.begin("SOUNDOUT");
        for (const auto& t : s.soundTables) {
            b.put32(static_cast<uint32_t>(t.countdown));
            b.put32(t.rate);
            b.putBytes(t.samples, kTableSamples);
        }
    }
    if (!s.imageName.empty()) {
        b.begin("IMAGE");
        b.putBytes(s.imageName.data(), s.imageName.size());
    }
    return b.finish();
}

std::unique_ptr<ConsoleState> decodeConsoleState(std::span<const uint8_t> bytes,
                                                 const Sha1Digest& expected, std::string& error) {
    ParsedStateFile file;
    if (!parseStateFile(bytes, file, error)) return nullptr;
    auto s = std::make_unique<ConsoleState>();
    s->image = file.image;
    if (const StateSection* name = file.find("IMAGE"))
        s->imageName.assign(reinterpret_cast<const char*>(name->body.data()), name->body.size());
    if (file.image != expected) {
        error = "made for another image (SHA-1 " + sha1Hex(file.image) +
                (s->imageName.empty() ? "" : ", \"" + s->imageName + "\"") +
                "), not for the one loaded (SHA-1 " + sha1Hex(expected) + ")";
        return nullptr;
    }

    const StateSection* cpuSection = required(file, "CPU", kCpuSize, error);
    if (!cpuSection) return nullptr;
    StateSectionReader cpuReader(cpuSection->body);
    for (uint32_t& r : s->cpu.r)
        r = cpuReader.get32();
    s->cpu.PC = cpuReader.get32();
    for (uint32_t& r : s->cpu.sr)
        r = cpuReader.get32();
    for (uint32_t& f : s->flags)
        f = cpuReader.get32();
    if (s->cpu.r[0] != 0) {
        error = "section CPU: r0 holds " + std::to_string(s->cpu.r[0]) + ", not 0";
        return nullptr;
    }

    if (!readMemory(file, "HWREGS", s->hardware, sizeof s->hardware, error)) return nullptr;
    const StateSection* vipSection = required(file, "VIPREGS", kVipCount * 2, error);
    if (!vipSection) return nullptr;
    StateSectionReader vipReader(vipSection->body);
    for (uint16_t& r : s->vip)
        r = vipReader.get16();
    if (!readMemory(file, "VRAM", s->videoMemory, kVideoMemorySize, error) ||
        !readMemory(file, "WRAM", s->workRam, kWorkRamSize, error) ||
        !readMemory(file, "CARTRAM", s->cartridgeRam, kCartridgeRamSize, error) ||
        !readMemory(file, "SOUNDBLK", s->soundBlock, kSoundBlockSize, error))
        return nullptr;

    const StateSection* timing = required(file, "TIMING", kTimingSize, error);
    if (!timing) return nullptr;
    StateSectionReader timingReader(timing->body);
    s->frameParity = timingReader.get8();
    s->cyclesPastFrameEnd = timingReader.get32();
    s->cyclesToTimerStep = timingReader.get32();
    if (s->frameParity > 1) {
        error = "section TIMING: frame parity " + std::to_string(s->frameParity) +
                " is neither 0 nor 1";
        return nullptr;
    }
    if (s->cyclesPastFrameEnd >= kFrameCycles || s->cyclesToTimerStep > kSlowTimerCycles) {
        error = "section TIMING: cycle counts out of range";
        return nullptr;
    }

    for (auto& t : s->soundTables)
        t.countdown = -1;
    if (const StateSection* sound = file.find("SOUNDOUT")) {
        if (sound->body.size() < kSoundTables * kSoundTableSize) {
            error = "section SOUNDOUT has " + byteCount(sound->body.size()) + ", at least " +
                    std::to_string(kSoundTables * kSoundTableSize) + " expected";
            return nullptr;
        }
        StateSectionReader reader(sound->body);
        for (int t = 0; t < kSoundTables; ++t) {
            auto& table = s->soundTables[t];
            table.countdown = static_cast<int32_t>(reader.get32());
            table.rate = reader.get32();
            reader.getBytes(table.samples, kTableSamples);
            // A note plays for at most 16 x 255 + 1 ticks, at 4 x 65535 samples per second.
            if (table.countdown < -1 || table.countdown > 16 * 255 || table.rate > 4 * 65535) {
                error = "section SOUNDOUT: table " + std::to_string(t) +
                        " has an impossible countdown or rate";
                return nullptr;
            }
        }
        s->hasSoundTables = true;
    }
    return s;
}

void applyConsoleState(Console& c, const ConsoleState& s) {
    c.cpu = s.cpu;
    c.pswFlags = {s.flags[0], s.flags[1], s.flags[2], s.flags[3]};
    const auto hw = hardwareFields(c.hardware);
    for (size_t i = 0; i < kHardwareCount; ++i)
        *hw[i] = s.hardware[i];
    const auto v = vipFields(c.vip);
    for (size_t i = 0; i < kVipCount; ++i)
        *v[i] = s.vip[i];
    std::memcpy(c.videoMemory, s.videoMemory, kVideoMemorySize);
    std::memcpy(c.workRam, s.workRam, kWorkRamSize);
    std::memcpy(c.cartridgeRam, s.cartridgeRam, kCartridgeRamSize);
    std::memcpy(c.soundBlock, s.soundBlock, kSoundBlockSize);
    c.frameParity = s.frameParity;
    c.clock = ConsoleClock{};
    c.clock.cycles = s.cyclesPastFrameEnd; // the frame just run ended at cycle 0
    c.clock.nextTimerStep = c.clock.cycles + s.cyclesToTimerStep;
    timerReschedule(c);
    // Without the section every table falls silent: a note of the state before must not
    // play on into the loaded one.
    if (auto* unit = dynamic_cast<SoundUnit*>(c.sound)) unit->restoreTables(s.soundTables);
}
