// The link port: a byte shifted out and one shifted in at the same time over the cable
// between two consoles, and COMCNT, a control line either console may pull low.
//
// Registers (virtual-boy.com forum, "Link programming", and VUEngine-Core's communication
// manager, which drives the port on hardware):
//   CCR  bit 7 C-Int-Inh: no interrupt at the end of a transfer; bit 4 C-Clk-Sel: 0 the
//        console's own clock (master), 1 the partner's (slave); bit 2 C-Start (write):
//        start, or as slave wait for the master's clock; bit 1 C-Stat (read): a transfer
//        runs or waits. Bits 6, 5, 3 and 0 read 1.
//   CCSR bit 7 CC-Int-Inh: no COMCNT interrupt; bit 2 CC-Smp (read): COMCNT as sampled at
//        the end of the last transfer; bit 1 CC-Wr: 0 pulls COMCNT low; bit 0 CC-Rd (read):
//        COMCNT now. Bits 4 and 3 keep what is written; bits 6 and 5 read 1.
//   CDTR the byte to send; CDRR the byte received at the end of a transfer.
// COMCNT and the clock are open-collector lines with pull-ups (the "fuzzy" link-port
// measurements, github.com/yupferris/fuzzy): released by both consoles, or with no cable,
// COMCNT reads 1. The master's clock shifts 8 bits at 20 us a bit (50 kHz). With nothing
// driving the data line a master shifts in 1s: 0xFF.
//
// A transfer is an event on the console's clock: nothing runs while none does. Two linked
// consoles (see linkConnect) hand each other signals that arrive kLinkCableDelay clocks
// after they were sent, on the receiver's clock: a COMCNT change, the master's clock
// starting, the slave's answer to it. Lock-step runs of kLinkCableDelay clocks at most
// (runLinkedFrames) deliver every signal before its arrival, whichever console runs first.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "core/cycles.h"

struct Console;

// 20 us a bit at 20 MHz, 8 bits a transfer.
inline constexpr uint32_t kLinkBitCycles = 400;
inline constexpr uint32_t kLinkTransferCycles = 8 * kLinkBitCycles;
// A signal reaches the partner one bit time after it was driven: the slave answers the
// master's first clock edge, and the answer is back well before the eighth.
inline constexpr uint32_t kLinkCableDelay = kLinkBitCycles;

enum class LinkPhase : uint8_t {
    Idle,
    Master,        // shifting on the console's own clock
    SlaveWaiting,  // C-Start with the partner's clock, no clock yet
    SlaveShifting, // the master's clock came
};

struct LinkSignal {
    enum Kind : uint8_t { Level, Clock, Answer };
    uint64_t at = 0;  // arrival, on the receiver's clock
    uint64_t end = 0; // Clock: the master's last bit, on the receiver's clock
    Kind kind = Level;
    uint8_t value = 0;      // Level: the sender's CC-Wr; Clock, Answer: the sender's byte
    bool listening = false; // Answer: the sender was a waiting slave
};

// The running state beside the registers, saved in a section of its own.
struct LinkRun {
    LinkPhase phase = LinkPhase::Idle;
    uint64_t end = kNever;           // the last bit of the transfer while it shifts
    uint8_t incoming = 0xFF;         // what CDRR gets at the end
    bool sampled = true;             // CC-Smp
    bool request = false;            // the transfer's end asks for the link interrupt
    bool controlRequest = false;     // COMCNT's sample asks for it
    bool remoteLevel = true;         // the partner's CC-Wr as it has arrived here
    std::deque<LinkSignal> arriving; // from the partner, by arrival
};

struct LinkPort {
    uint8_t CCR = 0x6D;  // 0x02000000 link control
    uint8_t CCSR = 0xFF; // 0x02000004 control signal
    uint8_t CDTR = 0x00; // 0x02000008 transmit data
    uint8_t CDRR = 0x00; // 0x0200000C receive data (R)
    LinkRun run;
    // The cable, which a reset or a state leaves alone: the partner's console, and where the
    // running frame started on this console's clock (the two consoles' frames start together).
    Console* partner = nullptr;
    uint64_t frameStart = 0;
};

// Start values of a reset: no transfer, the line released; the cable stays.
void linkReset(Console& console);

// The registers at their offsets in the hardware block (address AND 0x3C).
uint8_t linkRead(Console& console, uint32_t offset);
void linkWrite(Console& console, uint32_t offset, uint8_t value);

// The event: signals that have arrived and the end of a transfer.
void linkDue(Console& console);
// The event from the running state, after it was set from outside (a state loaded).
void linkReschedule(Console& console);

// Joins two consoles' ports with a cable, or takes one off its partner (both sides).
void linkConnect(Console& a, Console& b);
void linkDisconnect(Console& console);

// The running state in a state file (see state_archive.h), with clocks relative to `now`:
// phase, clocks to the last bit, the byte coming in, the flags (CC-Smp, the two requests,
// the partner's line) and the signals on their way here, which older files lack.
template <class Archive> void linkStateFields(Archive& a, LinkRun& run, uint64_t now) {
    const auto toward = [now](uint64_t at) -> uint32_t {
        return at == kNever || at <= now ? 0 : static_cast<uint32_t>(at - now);
    };
    uint8_t phase = static_cast<uint8_t>(run.phase);
    uint32_t toEnd =
        run.phase == LinkPhase::Idle || run.phase == LinkPhase::SlaveWaiting ? 0 : toward(run.end);
    uint8_t flags = static_cast<uint8_t>(run.sampled | run.request << 1 | run.controlRequest << 2 |
                                         run.remoteLevel << 3);
    uint16_t count = static_cast<uint16_t>(run.arriving.size());
    a.u8(phase);
    a.u32(toEnd);
    a.u8(run.incoming);
    a.u8(flags);
    a.u16(count);
    a.check(phase <= 3 && toEnd <= kLinkTransferCycles && flags <= 15 && count <= 4096,
            [] { return std::string("link port out of range"); });
    if constexpr (Archive::kReading) {
        run.phase = static_cast<LinkPhase>(phase);
        run.end = run.phase == LinkPhase::Master || run.phase == LinkPhase::SlaveShifting
                      ? now + toEnd
                      : kNever;
        run.sampled = flags & 1;
        run.request = flags & 2;
        run.controlRequest = flags & 4;
        run.remoteLevel = flags & 8;
        run.arriving.assign(count > 4096 ? 0 : count, LinkSignal{});
    }
    for (LinkSignal& s : run.arriving) {
        uint32_t toArrival = toward(s.at);
        uint32_t toSignalEnd = s.kind == LinkSignal::Clock ? toward(s.end) : 0;
        uint8_t kind = s.kind;
        uint8_t listening = s.listening;
        a.u32(toArrival);
        a.u32(toSignalEnd);
        a.u8(kind);
        a.u8(s.value);
        a.u8(listening);
        a.check(kind <= 2 && listening <= 1 && toArrival <= kCyclesPerFrame &&
                    toSignalEnd <= kCyclesPerFrame,
                [] { return std::string("link signal out of range"); });
        if constexpr (Archive::kReading) {
            s.at = now + toArrival;
            s.end = now + toSignalEnd;
            s.kind = static_cast<LinkSignal::Kind>(kind > 2 ? 0 : kind);
            s.listening = listening & 1;
        }
    }
}
