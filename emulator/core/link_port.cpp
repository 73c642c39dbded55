#include "core/link_port.h"

#include "core/console.h"
#include "core/interrupts.h"

namespace {

enum : uint32_t { kCCR = 0x00, kCCSR = 0x04, kCDTR = 0x08, kCDRR = 0x0C };

// A master with nothing answering shifts in a released data line.
constexpr uint8_t kReleasedByte = 0xFF;

bool drives(const LinkPort& l) {
    return l.CCSR & 0x02; // CC-Wr: 1 releases COMCNT
}

// Open collector: the line is high unless one side pulls it low.
bool line(const LinkPort& l) {
    return drives(l) && l.run.remoteLevel;
}

// A signal to the partner, arriving one cable delay after now on its clock (the two
// consoles' frames start together, so the time within the frame carries over). Nothing
// goes out while no partner runs.
void send(Console& c, LinkSignal signal, uint64_t end = 0) {
    Console* partner = c.link.partner;
    if (!partner || !partner->image) return;
    LinkPort& p = partner->link;
    const LinkPort& l = c.link;
    // Outside the linked frames (a reset, a state loaded since) the clock may stand before
    // the frame's start: the signal leaves at the start then. Signals arrive in the order
    // they were sent.
    const uint64_t now = c.clock.cycles > l.frameStart ? c.clock.cycles : l.frameStart;
    const uint64_t sent = p.frameStart + (now - l.frameStart); // on the partner's clock
    signal.at = sent + kLinkCableDelay;
    if (signal.kind == LinkSignal::Clock) signal.end = sent + (end - c.clock.cycles);
    if (!p.run.arriving.empty() && signal.at < p.run.arriving.back().at)
        signal.at = p.run.arriving.back().at;
    p.run.arriving.push_back(signal);
    linkReschedule(*partner);
}

void arrive(Console& c, const LinkSignal& s) {
    LinkRun& run = c.link.run;
    switch (s.kind) {
    case LinkSignal::Level: run.remoteLevel = s.value; break;
    case LinkSignal::Clock: {
        // The master's first clock edge: a waiting slave shifts with it and ends with it.
        const bool listening = run.phase == LinkPhase::SlaveWaiting;
        if (listening) {
            run.phase = LinkPhase::SlaveShifting;
            run.end = s.end;
            run.incoming = s.value;
        }
        send(c, {.kind = LinkSignal::Answer, .value = c.link.CDTR, .listening = listening});
        break;
    }
    case LinkSignal::Answer:
        if (run.phase == LinkPhase::Master) run.incoming = s.listening ? s.value : kReleasedByte;
        break;
    }
}

void finishTransfer(Console& c) {
    LinkPort& l = c.link;
    l.CDRR = l.run.incoming;
    l.run.phase = LinkPhase::Idle;
    l.run.end = kNever;
    l.run.sampled = line(l);
    if (!(l.CCR & 0x80)) l.run.request = true;
    if (!(l.CCSR & 0x80)) l.run.controlRequest = true;
    if (l.run.request || l.run.controlRequest) interruptCheck(c);
}

void startTransfer(Console& c, bool external) {
    LinkPort& l = c.link;
    l.run.request = false; // a new transfer: the last one's end no longer asks
    if (external) {
        l.run.phase = LinkPhase::SlaveWaiting;
        l.run.end = kNever;
    } else {
        l.run.phase = LinkPhase::Master;
        l.run.end = c.clock.cycles + kLinkTransferCycles;
        l.run.incoming = kReleasedByte;
        send(c, {.kind = LinkSignal::Clock, .value = l.CDTR}, l.run.end);
    }
    linkReschedule(c);
}

// What a handler sees: every signal and end up to its own clock; outside a run the port
// is already up to date.
void catchUp(Console& c) {
    if (c.clock.inInstruction && c.clock.at(c.linkEvent) <= c.clock.cycles) linkDue(c);
}

} // namespace

void linkReset(Console& c) {
    LinkPort& l = c.link;
    const bool released = drives(l);
    l.CCR = 0x6D;
    l.CCSR = 0xFF;
    l.CDTR = 0x00;
    l.CDRR = 0x00;
    const bool remote = l.run.remoteLevel;
    l.run = LinkRun{};
    l.run.remoteLevel = remote; // the partner's side of the line is its own
    if (!released) send(c, {.kind = LinkSignal::Level, .value = 1});
    linkReschedule(c);
}

void linkReschedule(Console& c) {
    const LinkRun& run = c.link.run;
    uint64_t next = run.end;
    if (!run.arriving.empty() && run.arriving.front().at < next) next = run.arriving.front().at;
    c.clock.schedule(c.linkEvent, next);
}

void linkDue(Console& c) {
    LinkRun& run = c.link.run;
    const uint64_t now = c.clock.cycles;
    for (;;) {
        // Signals first: an answer or a change of the line at the very clock of the end
        // counts for it.
        if (!run.arriving.empty() && run.arriving.front().at <= now &&
            run.arriving.front().at <= run.end) {
            const LinkSignal s = run.arriving.front();
            run.arriving.pop_front();
            arrive(c, s);
        } else if (run.end <= now) {
            finishTransfer(c);
        } else {
            break;
        }
    }
    linkReschedule(c);
}

uint8_t linkRead(Console& c, uint32_t offset) {
    catchUp(c);
    const LinkPort& l = c.link;
    switch (offset) {
    case kCCR: return l.CCR | 0x04 | (l.run.phase != LinkPhase::Idle ? 0x02 : 0x00);
    case kCCSR: return (l.CCSR & 0xFA) | (l.run.sampled ? 0x04 : 0x00) | (line(l) ? 0x01 : 0x00);
    case kCDTR: return l.CDTR;
    case kCDRR: return l.CDRR;
    default: return 0;
    }
}

void linkWrite(Console& c, uint32_t offset, uint8_t value) {
    catchUp(c);
    LinkPort& l = c.link;
    switch (offset) {
    case kCCR: {
        l.CCR = (value & 0xFD) | 0x69;
        if (value & 0x80) l.run.request = false;
        // C-Start while idle, or while a slave still waits for a clock (it may turn
        // master); a transfer that shifts runs to its end.
        const LinkPhase phase = l.run.phase;
        if ((value & 0x04) && (phase == LinkPhase::Idle || phase == LinkPhase::SlaveWaiting))
            startTransfer(c, value & 0x10);
        break;
    }
    case kCCSR: {
        const bool before = drives(l);
        l.CCSR = (value & 0xFA) | 0x60;
        if (value & 0x80) l.run.controlRequest = false;
        if (drives(l) != before) send(c, {.kind = LinkSignal::Level, .value = drives(l)});
        break;
    }
    case kCDTR: l.CDTR = value; break;
    default: break; // CDRR ignores writes
    }
}

void linkConnect(Console& a, Console& b) {
    linkDisconnect(a);
    linkDisconnect(b);
    a.link.partner = &b;
    b.link.partner = &a;
    // Each side sees the other's line as it stands now.
    a.link.run.remoteLevel = drives(b.link);
    b.link.run.remoteLevel = drives(a.link);
}

void linkDisconnect(Console& c) {
    Console* partner = c.link.partner;
    if (!partner) return;
    for (Console* side : {&c, partner}) {
        side->link.partner = nullptr;
        side->link.run.arriving.clear(); // what was on the cable is lost with it
        side->link.run.remoteLevel = true;
        linkReschedule(*side);
    }
}
