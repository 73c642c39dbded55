#include "core/console_state.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/console.h"
#include "core/hardware.h"
#include "core/link_port.h"
#include "core/state_archive.h"
#include "core/timer.h"
#include "core/vip_drawing.h"
#include "core/vip_registers.h"

namespace {

// A console frame is 400,000 cycles at 20 MHz; the timer steps every 2,000 at the most.
constexpr uint32_t kFrameCycles = kCyclesPerFrame;
constexpr uint32_t kSlowTimerCycles = kTimerCyclesSlow;

// The clock, kept relative to the end of the frame just run: frame parity, the cycles the
// last frame ran past its end and the cycles until the timer's next step.
template <class Archive> void clockFields(Archive& a, Console& c) {
    ConsoleClock& clock = c.clock;
    uint8_t parity = static_cast<uint8_t>(c.frameParity);
    uint32_t pastFrameEnd = 0;
    uint32_t toTimerStep = 0;
    if constexpr (!Archive::kReading) {
        const uint64_t frameEnd = clock.frameEnd;
        if (clock.cycles >= frameEnd)
            pastFrameEnd = static_cast<uint32_t>(
                std::min<uint64_t>(clock.cycles - frameEnd, kFrameCycles - 1));
        if (c.timer.TCR & 0x01) {
            const uint64_t toStep =
                c.timer.nextStep > clock.cycles ? c.timer.nextStep - clock.cycles : 0;
            toTimerStep = static_cast<uint32_t>(std::min<uint64_t>(toStep, timerPeriod(c)));
        }
    }
    a.u8(parity);
    a.u32(pastFrameEnd);
    a.u32(toTimerStep);
    a.check(parity <= 1,
            [&] { return "frame parity " + std::to_string(parity) + " is neither 0 nor 1"; });
    a.check(pastFrameEnd < kFrameCycles && toTimerStep <= kSlowTimerCycles,
            [] { return std::string("cycle counts out of range"); });
    // Appended later: the clocks a hardware read of the keypad still runs.
    uint32_t toKeypadReadEnd = 0;
    if constexpr (!Archive::kReading)
        if (c.keypad.readEnd > clock.cycles)
            toKeypadReadEnd = static_cast<uint32_t>(c.keypad.readEnd - clock.cycles);
    a.appended([&] {
        a.u32(toKeypadReadEnd);
        a.check(toKeypadReadEnd <= kKeypadReadCycles,
                [] { return std::string("keypad read runs too long"); });
    });
    if constexpr (Archive::kReading) {
        c.frameParity = parity;
        clock.restart();
        clock.cycles = pastFrameEnd; // the frame just run ended at cycle 0
        c.timer.nextStep = clock.cycles + toTimerStep;
        c.keypad.readEnd = clock.cycles + toKeypadReadEnd;
        timerReschedule(c);
    }
}

// A chip's running state in a section that older states lack: such a state loads the chip
// as a fresh one.
template <class Archive, class Unit>
void optionalUnitFields(Archive& a, const char* section, Unit& live) {
    Unit unit{};
    if constexpr (!Archive::kReading) unit = live;
    if (a.optionalSection(section, true)) stateFields(a, unit);
    if constexpr (Archive::kReading) live = unit;
}

// The link port's running state, with its clocks relative to the console's (which TIMING
// has set by now). An older state has none: no transfer runs and the line is released.
// Without a cable nothing is on its way and the partner's side of the line is released.
template <class Archive> void linkFields(Archive& a, Console& c) {
    LinkRun run{};
    if constexpr (!Archive::kReading) run = c.link.run;
    if (a.optionalSection("LINK", true)) linkStateFields(a, run, c.clock.cycles);
    if constexpr (Archive::kReading) {
        if (!c.link.partner) {
            run.arriving.clear();
            run.remoteLevel = true;
        }
        c.link.run = std::move(run);
        linkReschedule(c);
    }
}

// The whole console, section by section: the one list both directions use.
template <class Archive> void consoleFields(Archive& a, Console& c) {
    if (a.section("CPU")) stateFields(a, c.cpu, c.pswFlags, c.halted);
    if (a.section("HWREGS")) hardwareStateFields(a, c.link, c.keypad, c.timer, c.waits);
    if (a.section("VIPREGS")) stateFields(a, c.vip);
    if (a.section("VRAM")) a.bytes(c.videoMemory, kVideoMemorySize);
    if (a.section("WRAM")) a.bytes(c.workRam, kWorkRamSize);
    if (a.section("CARTRAM")) a.bytes(c.cartridgeRam, kCartridgeRamSize);
    if (a.section("SOUNDBLK")) a.bytes(c.soundBlock, kSoundBlockSize);
    if (a.section("TIMING")) clockFields(a, c);
    optionalUnitFields(a, "SOUNDU", c.soundUnit);
    optionalUnitFields(a, "VIPUNIT", c.video);
    if (a.optionalSection("VIPDRAW", c.video.drawing))
        vipDrawingFields(a, c.video, c.clock.frameEnd);
    linkFields(a, c);
}

// Reads a state the caller has checked into the console.
bool readConsole(const ParsedStateFile& file, Console& c, std::string& error) {
    StateReader reader(file);
    consoleFields(reader, c);
    if (reader.finish()) return true;
    error = reader.error();
    return false;
}

} // namespace

std::unique_ptr<ConsoleState> captureConsoleState(const Console& console, const Sha1Digest& image,
                                                  const std::string& imageName) {
    // The field lists serve both directions; writing only reads through them.
    Console& c = const_cast<Console&>(console);
    StateWriter writer(image);
    consoleFields(writer, c);
    if (!imageName.empty() && writer.section("IMAGE"))
        writer.bytes(const_cast<char*>(imageName.data()), imageName.size());
    auto state = std::make_unique<ConsoleState>();
    state->image = image;
    state->imageName = imageName;
    state->file = writer.finish();
    return state;
}

std::vector<uint8_t> encodeConsoleState(const ConsoleState& s) {
    return s.file;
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
    // Every field is read and checked into a console of its own, so that putting the state
    // into the real one cannot fail halfway.
    const auto scratch = std::make_unique<Console>();
    if (!readConsole(file, *scratch, error)) return nullptr;
    s->file.assign(bytes.begin(), bytes.end());
    return s;
}

void applyConsoleState(Console& c, const ConsoleState& s) {
    ParsedStateFile file;
    std::string error;
    // Checked by decodeConsoleState: neither step can fail here.
    if (parseStateFile(s.file, file, error)) readConsole(file, c, error);
}
