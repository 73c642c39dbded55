#include "core/cpu.h"

#include <algorithm>
#include <array>
#include <bit>

#include "core/bus.h"
#include "core/cpu_bit_string.h"
#include "core/cpu_handlers.h"
#include "core/cpu_integer.h"
#include "core/cpu_system.h"
#include "core/cycles.h"
#include "core/hardware.h"
#include "core/interrupts.h"
#include "core/processor_state.h"
#include "core/timer.h"

namespace {

// Decoding index by hw1 bits 9-15: the branch group uses all seven, the rest the top six.
constexpr std::array<uint8_t, 128> kIndex = [] {
    std::array<uint8_t, 128> index{};
    for (uint32_t i = 0; i < 128; ++i)
        index[i] = static_cast<uint8_t>(opcodeIndex(i << 9));
    return index;
}();

// Floating-point sub-opcodes 16-63 and bit-string sub-opcodes 16-31 have no instruction.
uint32_t FPP(Console& c, Instruction in, uint32_t pc) {
    const uint32_t sub = in.fpSubOpcode();
    if (sub >= 16) [[unlikely]]
        return ILLEGAL(c, in, pc);
    c.clock.cycles += isa::kFloatInstructions[sub].clocks - isa::kInstructions[0x3E].clocks;
    return fpHandlers[sub](c, in, pc);
}

uint32_t BSTR(Console& c, Instruction in, uint32_t pc) {
    const uint32_t sub = in.bitStringSubOpcode();
    if (sub >= 16) [[unlikely]]
        return ILLEGAL(c, in, pc);
    return bitStringHandlers[sub](c, in, pc);
}

} // namespace

constexpr InstructionHandler instructionHandlers[isa::kInstructionCount] = {
#define V810_INSTRUCTION(index, mnemonic, format, clocks, handler, ...) handler,
#include "core/instructions.def"
};

// Sub-opcodes without an instruction raise the illegal-opcode exception.
constexpr std::array<InstructionHandler, 16> fpHandlers = [] {
    std::array<InstructionHandler, 16> table{};
    table.fill(ILLEGAL);
#define V810_FLOAT(sub, mnemonic, clocks, handler, syntax) table[sub] = handler;
#include "core/instructions.def"
    return table;
}();

constexpr std::array<InstructionHandler, 16> bitStringHandlers = [] {
    std::array<InstructionHandler, 16> table{};
    table.fill(ILLEGAL);
#define V810_BIT_STRING(sub, mnemonic, handler) table[sub] = handler;
#include "core/instructions.def"
    return table;
}();

namespace {

// The handler of each value of hw1 bits 9-15.
constexpr std::array<InstructionHandler, 128> kHandlerByTop = [] {
    std::array<InstructionHandler, 128> handlers{};
    for (uint32_t i = 0; i < 128; ++i)
        handlers[i] = instructionHandlers[kIndex[i]];
    return handlers;
}();

// The handler of a first halfword's top seven bits, called by constant so that the loop
// inlines it: the console, PC and the fetch stretch stay in registers.
template <uint32_t Top> inline uint32_t runHandler(Console& c, Instruction in, uint32_t pc) {
    constexpr InstructionHandler handler = kHandlerByTop[Top];
    return handler(c, in, pc);
}

// Instruction fetch. Code runs almost always from the cartridge image or work RAM, so the
// stretch of one of them that holds PC is read directly, both halfwords in one load; any
// other place (and a fetch whose second halfword would leave the stretch) takes the bus,
// which gives the same result. The image cannot change while a batch runs (it is replaced
// only while emulation is stopped), so a stretch stays valid for the whole batch.
struct CodeStretch {
    uint32_t first = 0; // PC value of base[0]
    uint32_t span = 0;  // instructions at halfwords 0 to span - 1 lie wholly inside
    const uint8_t* base = nullptr;
    DecodedOp* ops = nullptr; // the decoding of base[0] on; none outside the image

    // `first` is even, so turning pc's offset right by one bit puts an odd pc's bit 0 on
    // top, out of range: the fetch needs no masking, and an odd pc (which fetches as the
    // even one below it) takes the bus.
    bool holds(uint32_t pc) const { return std::rotr(pc - first, 1) < span; }
    Instruction fetch(uint32_t pc) const {
        return {load32(base + 2 * size_t{std::rotr(pc - first, 1)})};
    }
    DecodedOp* opAt(uint32_t pc) const { return ops + std::rotr(pc - first, 1); }
};

// The stretch that holds pc; an empty one (holding nothing) outside the image and work RAM.
[[gnu::noinline]] CodeStretch stretchAt(Console& c, uint32_t pc) {
    const Place place = decodeAddress(busAddress(pc, 1), c.imageSize);
    if (place.area == Area::WorkRam) return {pc - place.offset, kWorkRamSize / 2 - 1, c.workRam};
    if (place.area != Area::Image || c.imageSize < 4) return {};
    // The image answers at address AND (size - 1). That is a straight copy of the image over
    // aligned runs as long as the lowest clear bit of the mask (whole image for a power of
    // two), never longer than the area.
    const uint32_t runBits = std::min(std::countr_zero(~(c.imageSize - 1)), 24);
    if (runBits < 2) return {};
    const uint32_t within = pc & ((1u << runBits) - 1);
    const uint32_t start = place.offset - within;
    if (!c.decodedImage) // without memory for it, the image is fetched as work RAM is
        c.decodedImage.reset(
            static_cast<DecodedOp*>(std::calloc(c.imageSize / 2, sizeof(DecodedOp))));
    DecodedOp* ops = c.decodedImage ? c.decodedImage.get() + start / 2 : nullptr;
    return {pc - within, (1u << (runBits - 1)) - 1, c.image.get() + start, ops};
}

[[gnu::noinline]] Instruction busFetch(Console& c, uint32_t pc) {
    return {static_cast<uint32_t>(readHalfword(c, pc)) |
            static_cast<uint32_t>(readHalfword(c, pc + 2)) << 16};
}

// The fetch when PC has left the stretch: the stretch that holds it now, or the bus.
inline Instruction fetchElsewhere(Console& c, CodeStretch& code, uint32_t pc) {
    code = stretchAt(c, pc);
    return code.holds(pc) ? code.fetch(pc) : busFetch(c, pc);
}

} // namespace

namespace {

// The instruction table's columns by hw1 bits 9-15, so the loop needs no second lookup.
template <typename Column> constexpr auto byTop(Column column) {
    std::array<decltype(column(isa::kInstructions[0])), 128> result{};
    for (uint32_t i = 0; i < 128; ++i)
        result[i] = column(isa::kInstructions[kIndex[i]]);
    return result;
}

constexpr auto kCyclesByTop = byTop([](const isa::Instruction& i) { return i.clocks; });
// Handlers that write no general register, so that r0 needs no look after them.
constexpr auto kWritesNoRegister =
    byTop([](const isa::Instruction& i) { return !i.writesRegister(); });
// Handlers that are all register and flag work and leave the clock alone: they run without
// clock.cycles brought up to date, and the loop counts their clocks in `now` alone.
constexpr auto kClockFree = byTop([](const isa::Instruction& i) { return i.clockFree(); });
constexpr auto kAccessesMemory =
    byTop([](const isa::Instruction& i) { return i.accessesMemory(); });
// Instructions that may run on to the next within a decoded run (see DecodedOp). A memory
// instruction that reaches the chips or takes wait states may move an event or take
// clocks, and the run stops after it when it has.
constexpr auto kRunsOn = byTop([](const isa::Instruction& i) { return i.runsOn(); });
// Bytes each instruction takes.
constexpr auto kLengthByTop = byTop(
    [](const isa::Instruction& i) { return static_cast<uint8_t>(instructionBytes(i.format)); });

// A decoded entry's operands, for the handlers that run on within a run: the fields they
// read come ready-made from the entry instead of being cut out of the instruction. Every
// immediate accessor gives the one immediate that the entry's instruction uses.
struct DecodedInstruction {
    const DecodedOp* op;
    uint32_t reg1() const { return op->reg1; }
    uint32_t reg2() const { return op->reg2; }
    uint32_t imm5() const { return op->immediate; }
    uint32_t simm5() const { return op->immediate; }
    uint32_t imm16() const { return op->immediate; }
    uint32_t simm16() const { return op->immediate; }
    uint32_t himm16() const { return op->immediate; }
};

// The immediate each instruction's handler uses, by decoding index.
constexpr uint32_t immediateOf(uint32_t index, Instruction in) {
    switch (isa::kInstructions[index].immediate) {
    case isa::Immediate::SIMM5: return in.simm5();
    case isa::Immediate::IMM5: return in.imm5();
    case isa::Immediate::IMM16: return in.imm16();
    case isa::Immediate::HIMM16: return in.himm16();
    default: return in.simm16();
    }
}

// The handler of a decoding index that runs on, called with a decoded entry's operands.
template <uint32_t Index, typename In>
inline uint32_t runOnHandler(Console& c, In in, uint32_t pc) {
#define V810_INSTRUCTION(index, mnemonic, format, clocks, handler, ...)                            \
    if constexpr (Index == index)                                                                  \
        return handler(c, in, pc);                                                                 \
    else
#include "core/instructions.def"
    static_assert(Index < isa::kInstructionCount, "an instruction of the table");
}

// A decoded entry's label: 1 + its hw1 bits 9-15 for the handler copy that runs it alone,
// 129 + them for the copy that runs on to the next entry. 0 is an entry not decoded yet.
constexpr uint16_t kAloneLabel = 1;
constexpr uint16_t kRunOnLabel = 129;

// Decodes the straight run of instructions from pc, which is not decoded yet, until one
// that cannot run on, an entry decoded before (the run joins it), the stretch's end or
// the longest run. Then, back to front, each entry that runs on learns how far the run goes
// on from it, in instructions and in clocks: up to its last instruction, which runs alone
// and looks at the clock after it.
[[gnu::noinline]] void decodeRun(const CodeStretch& code, uint32_t pc) {
    constexpr int kLongestRun = 64;
    DecodedOp* made[kLongestRun];
    int count = 0;
    for (;;) {
        DecodedOp* op = code.opAt(pc);
        if (op->label != 0) break;
        const Instruction in = code.fetch(pc);
        const uint32_t top = in.hw1() >> 9;
        *op = {in.word,
               immediateOf(kIndex[top], in),
               static_cast<uint8_t>(in.reg1()),
               static_cast<uint8_t>(in.reg2()),
               0,
               0,
               0,
               static_cast<uint16_t>(kAloneLabel + top)};
        made[count++] = op;
        const uint32_t next = pc + kLengthByTop[top];
        // An instruction that writes r0 runs alone: the copy outside runs zeroes r0 after it.
        const bool writesR0 = !kWritesNoRegister[top] && in.reg2() == 0;
        if (!kRunsOn[top] || writesR0 || count == kLongestRun || !code.holds(next)) break;
        op->label = static_cast<uint16_t>(kRunOnLabel + top);
        pc = next;
    }
    for (int i = count - 1; i >= 0; --i) {
        DecodedOp* op = made[i];
        if (op->label < kRunOnLabel) continue;
        const uint32_t top = op->label - kRunOnLabel;
        const DecodedOp* after = op + kLengthByTop[top] / 2;
        const uint32_t steps = 1u + after->aheadSteps;
        const uint32_t clocks = kCyclesByTop[top] + after->aheadClocks;
        if (steps > 255 || clocks > 255) {
            op->label = static_cast<uint16_t>(kAloneLabel + top); // the run ends here instead
            continue;
        }
        op->aheadSteps = static_cast<uint8_t>(steps);
        op->aheadClocks = static_cast<uint8_t>(clocks);
        op->aheadBytes = static_cast<uint16_t>(kLengthByTop[top] + after->aheadBytes);
    }
}

// The chips' events due before the instruction at pc, then the interrupt requests; returns
// the PC to fetch from. A halted processor lets time pass from event to event until an
// interrupt wakes it or the frame ends (the caller sees it still halted then).
[[gnu::noinline]] uint32_t runEvents(Console& c, uint32_t pc) {
    ConsoleClock& clock = c.clock;
    c.cpu.PC = pc; // an accepted interrupt saves and moves it
    for (;;) {
        clock.dispatch(c);
        if (!c.halted) return c.cpu.PC;
        if (clock.nextEvent > clock.cycles) clock.cycles = clock.nextEvent;
        if (clock.cycles >= clock.frameEnd) return c.cpu.PC;
    }
}

// Runs instructions until the frame-end event has come. Each instruction costs its own
// clocks (handlers add what depends on the operands, the loop a taken branch's), or under
// the "Timing" 0 rule (kOwnClocks false) kRuleClocksPerInstruction whatever a handler adds.
// Flattened:
// every handler is inlined. Each handler's copy ends in the loop's step and an indirect
// jump of its own to the next handler (threaded dispatch), so the host predicts the jump
// from the instruction before rather than from one shared jump for all of them. Code in the
// image runs from its decoded entries: a straight run goes through the handlers' second
// copies, from one entry to the next, with no step between them while no event can fall
// due before the run's last instruction, which runs as the first copy and steps.
template <bool kOwnClocks> [[gnu::flatten]] uint64_t runUntilFrameEnd(Console& c) {
    ConsoleClock& clock = c.clock;
    CodeStretch code;
    loadFlags(c);
    // PC lives in a register for the whole run; cpu.PC is written only where an event may
    // look at it (an accepted interrupt saves and moves it) and at the end.
    uint32_t pc = c.cpu.PC;
    const uint64_t first = clock.cycles;
    // The clock at the instruction about to run, kept in a register: going through
    // clock.cycles from one instruction to the next would chain every instruction to the
    // one before through a store and a load. clock.cycles is written from it before the
    // handlers that may read it or add to it (all but kClockFree) and before the events.
    uint64_t now = first;
    uint64_t executed = 0;
    Instruction in{0};
    const DecodedOp* op = nullptr;
    // How far a decoded entry's run goes on before the clock must be looked at again.
    const auto ahead = [](const DecodedOp* entry) -> uint32_t {
        return kOwnClocks ? uint32_t{entry->aheadClocks}
                          : entry->aheadSteps * kRuleClocksPerInstruction;
    };
    clock.inInstruction = true;
    if (c.halted) interruptCheck(c); // straight to the events: no instruction runs

    // clang-format off
    // Local, so that every copy of the function the compiler makes jumps within itself.
    // By label (see kAloneLabel): an entry to decode, each hw1 value's handler copy, then
    // its copy that runs on within a decoded run.
    const void* const kLabels[257] = {
        &&decode, &&top0, &&top1, &&top2, &&top3, &&top4, &&top5, &&top6,
        &&top7, &&top8, &&top9, &&top10, &&top11, &&top12, &&top13, &&top14,
        &&top15, &&top16, &&top17, &&top18, &&top19, &&top20, &&top21, &&top22,
        &&top23, &&top24, &&top25, &&top26, &&top27, &&top28, &&top29, &&top30,
        &&top31, &&top32, &&top33, &&top34, &&top35, &&top36, &&top37, &&top38,
        &&top39, &&top40, &&top41, &&top42, &&top43, &&top44, &&top45, &&top46,
        &&top47, &&top48, &&top49, &&top50, &&top51, &&top52, &&top53, &&top54,
        &&top55, &&top56, &&top57, &&top58, &&top59, &&top60, &&top61, &&top62,
        &&top63, &&top64, &&top65, &&top66, &&top67, &&top68, &&top69, &&top70,
        &&top71, &&top72, &&top73, &&top74, &&top75, &&top76, &&top77, &&top78,
        &&top79, &&top80, &&top81, &&top82, &&top83, &&top84, &&top85, &&top86,
        &&top87, &&top88, &&top89, &&top90, &&top91, &&top92, &&top93, &&top94,
        &&top95, &&top96, &&top97, &&top98, &&top99, &&top100, &&top101, &&top102,
        &&top103, &&top104, &&top105, &&top106, &&top107, &&top108, &&top109, &&top110,
        &&top111, &&top112, &&top113, &&top114, &&top115, &&top116, &&top117, &&top118,
        &&top119, &&top120, &&top121, &&top122, &&top123, &&top124, &&top125, &&top126,
        &&top127, &&run0, &&run1, &&run2, &&run3, &&run4, &&run5, &&run6,
        &&run7, &&run8, &&run9, &&run10, &&run11, &&run12, &&run13, &&run14,
        &&run15, &&run16, &&run17, &&run18, &&run19, &&run20, &&run21, &&run22,
        &&run23, &&run24, &&run25, &&run26, &&run27, &&run28, &&run29, &&run30,
        &&run31, &&run32, &&run33, &&run34, &&run35, &&run36, &&run37, &&run38,
        &&run39, &&run40, &&run41, &&run42, &&run43, &&run44, &&run45, &&run46,
        &&run47, &&run48, &&run49, &&run50, &&run51, &&run52, &&run53, &&run54,
        &&run55, &&run56, &&run57, &&run58, &&run59, &&run60, &&run61, &&run62,
        &&run63, &&run64, &&run65, &&run66, &&run67, &&run68, &&run69, &&run70,
        &&run71, &&run72, &&run73, &&run74, &&run75, &&run76, &&run77, &&run78,
        &&run79, &&run80, &&run81, &&run82, &&run83, &&run84, &&run85, &&run86,
        &&run87, &&run88, &&run89, &&run90, &&run91, &&run92, &&run93, &&run94,
        &&run95, &&run96, &&run97, &&run98, &&run99, &&run100, &&run101, &&run102,
        &&run103, &&run104, &&run105, &&run106, &&run107, &&run108, &&run109, &&run110,
        &&run111, &&run112, &&run113, &&run114, &&run115, &&run116, &&run117, &&run118,
        &&run119, &&run120, &&run121, &&run122, &&run123, &&run124, &&run125, &&run126,
        &&run127,
    };
// The step between two instructions: one compare for every event (the frame's end and
// each chip's next action), the fetch, and the jump to the handler.
#define KORRIN_NEXT                                                                        \
    if (now >= clock.nextEvent) [[unlikely]] {                                             \
        clock.cycles = now;                                                                \
        if (now >= clock.frameEnd) goto done;                                    \
        pc = runEvents(c, pc);                                                             \
        now = clock.cycles;                                                                \
        if (c.halted) goto done;                                                           \
    }                                                                                      \
    if (code.holds(pc)) [[likely]] {                                                       \
        if (code.ops) [[likely]] {                                                         \
            op = code.opAt(pc);                                                            \
            if (now + ahead(op) < clock.nextEvent) [[likely]] {                            \
                now += ahead(op);                                                          \
                executed += op->aheadSteps;                                                \
                pc += op->aheadBytes;                                                      \
                in = {op->word};                                                           \
                goto *kLabels[op->label];                                                  \
            }                                                                              \
        }                                                                                  \
        in = code.fetch(pc);                                                               \
    } else {                                                                               \
        in = fetchElsewhere(c, code, pc);                                                  \
    }                                                                                      \
    goto *kLabels[kAloneLabel + (in.hw1() >> 9)];
// A handler, then its clocks. Handlers write general registers through reg2 only (the
// fixed ones they write are never r0), so only a reg2 of 0 can have touched r0, which always
// reads zero: a test costs less than a store every time.
#define KORRIN_RUN(n)                                                                      \
    if constexpr (!kClockFree[n]) clock.cycles = now;                                      \
    pc = runHandler<n>(c, in, pc);                                                         \
    if constexpr (!kWritesNoRegister[n]) {                                                 \
        if (in.reg2() == 0) [[unlikely]] c.cpu.r[0] = 0;                                   \
    }                                                                                      \
    if constexpr (!kOwnClocks) now += kRuleClocksPerInstruction;                           \
    else if constexpr (n >= 0x40 && n <= 0x4F)                                             \
        now += kCyclesByTop[n] + takenBranchCycles(c, n);                                  \
    else if constexpr (kClockFree[n]) now += kCyclesByTop[n];                              \
    else now = clock.cycles + kCyclesByTop[n];                                             \
    ++executed;
#define KORRIN_TOP(n)                                                                      \
    top##n:                                                                                \
    KORRIN_RUN(n)                                                                          \
    KORRIN_NEXT
// Within a decoded run: the next entry straight away, without a look at the clock, which
// the run's ahead count vouched for. The clock, the count of instructions and PC already
// stand where the run's last instruction needs them. A memory instruction that misses work
// RAM and video memory gets the clock of its own place for the access; the run goes on
// after it unless the access took clocks of its own or moved an event before the run's end,
// and then the loop steps from there.
#define KORRIN_RUN_ON(n)                                                                   \
    run##n:                                                                                \
    if constexpr (kRunsOn[n]) {                                                            \
        if constexpr (kAccessesMemory[n]) {                                                \
            if (!accessDirect<kIndex[n]>(c, DecodedInstruction{op})) [[unlikely]] {         \
                const uint64_t at = now - ahead(op);                                       \
                clock.cycles = at;                                                         \
                accessThroughBus<kIndex[n]>(c, DecodedInstruction{op});                    \
                if ((kOwnClocks && clock.cycles != at) || clock.nextEvent <= now)            \
                    [[unlikely]] {                                                         \
                    now = kOwnClocks ? clock.cycles + kCyclesByTop[n]                      \
                                 : at + kRuleClocksPerInstruction;\
                    executed -= op->aheadSteps - 1u;                                       \
                    pc -= op->aheadBytes - 4u;                                             \
                    goto next;                                                             \
                }                                                                          \
            }                                                                              \
        } else {                                                                           \
            runOnHandler<kIndex[n]>(c, DecodedInstruction{op}, pc);                        \
        }                                                                                  \
        op += kLengthByTop[n] / 2;                                                         \
        in = {op->word};                                                                   \
        goto *kLabels[op->label];                                                          \
    } else {                                                                               \
        goto top##n;                                                                       \
    }
next: // the first instruction, and a run that stops early
    KORRIN_NEXT
decode: // an entry not decoded yet (it has no run ahead of it: nothing was moved on)
    decodeRun(code, pc);
    goto next;
    KORRIN_TOP(0) KORRIN_TOP(1) KORRIN_TOP(2) KORRIN_TOP(3)
    KORRIN_TOP(4) KORRIN_TOP(5) KORRIN_TOP(6) KORRIN_TOP(7)
    KORRIN_TOP(8) KORRIN_TOP(9) KORRIN_TOP(10) KORRIN_TOP(11)
    KORRIN_TOP(12) KORRIN_TOP(13) KORRIN_TOP(14) KORRIN_TOP(15)
    KORRIN_TOP(16) KORRIN_TOP(17) KORRIN_TOP(18) KORRIN_TOP(19)
    KORRIN_TOP(20) KORRIN_TOP(21) KORRIN_TOP(22) KORRIN_TOP(23)
    KORRIN_TOP(24) KORRIN_TOP(25) KORRIN_TOP(26) KORRIN_TOP(27)
    KORRIN_TOP(28) KORRIN_TOP(29) KORRIN_TOP(30) KORRIN_TOP(31)
    KORRIN_TOP(32) KORRIN_TOP(33) KORRIN_TOP(34) KORRIN_TOP(35)
    KORRIN_TOP(36) KORRIN_TOP(37) KORRIN_TOP(38) KORRIN_TOP(39)
    KORRIN_TOP(40) KORRIN_TOP(41) KORRIN_TOP(42) KORRIN_TOP(43)
    KORRIN_TOP(44) KORRIN_TOP(45) KORRIN_TOP(46) KORRIN_TOP(47)
    KORRIN_TOP(48) KORRIN_TOP(49) KORRIN_TOP(50) KORRIN_TOP(51)
    KORRIN_TOP(52) KORRIN_TOP(53) KORRIN_TOP(54) KORRIN_TOP(55)
    KORRIN_TOP(56) KORRIN_TOP(57) KORRIN_TOP(58) KORRIN_TOP(59)
    KORRIN_TOP(60) KORRIN_TOP(61) KORRIN_TOP(62) KORRIN_TOP(63)
    KORRIN_TOP(64) KORRIN_TOP(65) KORRIN_TOP(66) KORRIN_TOP(67)
    KORRIN_TOP(68) KORRIN_TOP(69) KORRIN_TOP(70) KORRIN_TOP(71)
    KORRIN_TOP(72) KORRIN_TOP(73) KORRIN_TOP(74) KORRIN_TOP(75)
    KORRIN_TOP(76) KORRIN_TOP(77) KORRIN_TOP(78) KORRIN_TOP(79)
    KORRIN_TOP(80) KORRIN_TOP(81) KORRIN_TOP(82) KORRIN_TOP(83)
    KORRIN_TOP(84) KORRIN_TOP(85) KORRIN_TOP(86) KORRIN_TOP(87)
    KORRIN_TOP(88) KORRIN_TOP(89) KORRIN_TOP(90) KORRIN_TOP(91)
    KORRIN_TOP(92) KORRIN_TOP(93) KORRIN_TOP(94) KORRIN_TOP(95)
    KORRIN_TOP(96) KORRIN_TOP(97) KORRIN_TOP(98) KORRIN_TOP(99)
    KORRIN_TOP(100) KORRIN_TOP(101) KORRIN_TOP(102) KORRIN_TOP(103)
    KORRIN_TOP(104) KORRIN_TOP(105) KORRIN_TOP(106) KORRIN_TOP(107)
    KORRIN_TOP(108) KORRIN_TOP(109) KORRIN_TOP(110) KORRIN_TOP(111)
    KORRIN_TOP(112) KORRIN_TOP(113) KORRIN_TOP(114) KORRIN_TOP(115)
    KORRIN_TOP(116) KORRIN_TOP(117) KORRIN_TOP(118) KORRIN_TOP(119)
    KORRIN_TOP(120) KORRIN_TOP(121) KORRIN_TOP(122) KORRIN_TOP(123)
    KORRIN_TOP(124) KORRIN_TOP(125) KORRIN_TOP(126) KORRIN_TOP(127)
    KORRIN_RUN_ON(0) KORRIN_RUN_ON(1) KORRIN_RUN_ON(2) KORRIN_RUN_ON(3)
    KORRIN_RUN_ON(4) KORRIN_RUN_ON(5) KORRIN_RUN_ON(6) KORRIN_RUN_ON(7)
    KORRIN_RUN_ON(8) KORRIN_RUN_ON(9) KORRIN_RUN_ON(10) KORRIN_RUN_ON(11)
    KORRIN_RUN_ON(12) KORRIN_RUN_ON(13) KORRIN_RUN_ON(14) KORRIN_RUN_ON(15)
    KORRIN_RUN_ON(16) KORRIN_RUN_ON(17) KORRIN_RUN_ON(18) KORRIN_RUN_ON(19)
    KORRIN_RUN_ON(20) KORRIN_RUN_ON(21) KORRIN_RUN_ON(22) KORRIN_RUN_ON(23)
    KORRIN_RUN_ON(24) KORRIN_RUN_ON(25) KORRIN_RUN_ON(26) KORRIN_RUN_ON(27)
    KORRIN_RUN_ON(28) KORRIN_RUN_ON(29) KORRIN_RUN_ON(30) KORRIN_RUN_ON(31)
    KORRIN_RUN_ON(32) KORRIN_RUN_ON(33) KORRIN_RUN_ON(34) KORRIN_RUN_ON(35)
    KORRIN_RUN_ON(36) KORRIN_RUN_ON(37) KORRIN_RUN_ON(38) KORRIN_RUN_ON(39)
    KORRIN_RUN_ON(40) KORRIN_RUN_ON(41) KORRIN_RUN_ON(42) KORRIN_RUN_ON(43)
    KORRIN_RUN_ON(44) KORRIN_RUN_ON(45) KORRIN_RUN_ON(46) KORRIN_RUN_ON(47)
    KORRIN_RUN_ON(48) KORRIN_RUN_ON(49) KORRIN_RUN_ON(50) KORRIN_RUN_ON(51)
    KORRIN_RUN_ON(52) KORRIN_RUN_ON(53) KORRIN_RUN_ON(54) KORRIN_RUN_ON(55)
    KORRIN_RUN_ON(56) KORRIN_RUN_ON(57) KORRIN_RUN_ON(58) KORRIN_RUN_ON(59)
    KORRIN_RUN_ON(60) KORRIN_RUN_ON(61) KORRIN_RUN_ON(62) KORRIN_RUN_ON(63)
    KORRIN_RUN_ON(64) KORRIN_RUN_ON(65) KORRIN_RUN_ON(66) KORRIN_RUN_ON(67)
    KORRIN_RUN_ON(68) KORRIN_RUN_ON(69) KORRIN_RUN_ON(70) KORRIN_RUN_ON(71)
    KORRIN_RUN_ON(72) KORRIN_RUN_ON(73) KORRIN_RUN_ON(74) KORRIN_RUN_ON(75)
    KORRIN_RUN_ON(76) KORRIN_RUN_ON(77) KORRIN_RUN_ON(78) KORRIN_RUN_ON(79)
    KORRIN_RUN_ON(80) KORRIN_RUN_ON(81) KORRIN_RUN_ON(82) KORRIN_RUN_ON(83)
    KORRIN_RUN_ON(84) KORRIN_RUN_ON(85) KORRIN_RUN_ON(86) KORRIN_RUN_ON(87)
    KORRIN_RUN_ON(88) KORRIN_RUN_ON(89) KORRIN_RUN_ON(90) KORRIN_RUN_ON(91)
    KORRIN_RUN_ON(92) KORRIN_RUN_ON(93) KORRIN_RUN_ON(94) KORRIN_RUN_ON(95)
    KORRIN_RUN_ON(96) KORRIN_RUN_ON(97) KORRIN_RUN_ON(98) KORRIN_RUN_ON(99)
    KORRIN_RUN_ON(100) KORRIN_RUN_ON(101) KORRIN_RUN_ON(102) KORRIN_RUN_ON(103)
    KORRIN_RUN_ON(104) KORRIN_RUN_ON(105) KORRIN_RUN_ON(106) KORRIN_RUN_ON(107)
    KORRIN_RUN_ON(108) KORRIN_RUN_ON(109) KORRIN_RUN_ON(110) KORRIN_RUN_ON(111)
    KORRIN_RUN_ON(112) KORRIN_RUN_ON(113) KORRIN_RUN_ON(114) KORRIN_RUN_ON(115)
    KORRIN_RUN_ON(116) KORRIN_RUN_ON(117) KORRIN_RUN_ON(118) KORRIN_RUN_ON(119)
    KORRIN_RUN_ON(120) KORRIN_RUN_ON(121) KORRIN_RUN_ON(122) KORRIN_RUN_ON(123)
    KORRIN_RUN_ON(124) KORRIN_RUN_ON(125) KORRIN_RUN_ON(126) KORRIN_RUN_ON(127)
#undef KORRIN_RUN_ON
#undef KORRIN_TOP
#undef KORRIN_RUN
#undef KORRIN_NEXT
        // clang-format on

        done : clock.inInstruction = false;
    c.cpu.PC = pc;
    saveFlags(c);
    timerSettle(c);
    return executed;
}

// The processor runs under the console's clock rule until the frame's end.
uint64_t runToFrameEnd(Console& c) {
    return c.options.consoleTiming ? runUntilFrameEnd<true>(c) : runUntilFrameEnd<false>(c);
}

} // namespace

uint64_t runClocks(Console& c, uint64_t clocks) {
    ConsoleClock& clock = c.clock;
    const uint64_t frameEnd = clock.frameEnd;
    clock.setFrameEnd(clock.cycles + clocks);
    const uint64_t run = runToFrameEnd(c);
    clock.setFrameEnd(frameEnd);
    return run;
}

uint64_t stepInstructions(Console& c, int count) {
    uint64_t run = 0;
    for (int i = 0; i < count; ++i)
        run +=
            runClocks(c, 1); // every instruction takes a clock at least: the loop stops after one
    return run;
}

void restartConsoleClock(Console& c) {
    c.clock.setFrameEnd(c.clock.cycles);
    timerRestart(c);
}

void beginFrameCycles(Console& c) {
    ConsoleClock& clock = c.clock;
    clock.setFrameEnd(clock.frameEnd + kCyclesPerFrame);
}

uint64_t executeFrameCycles(Console& c) {
    return runToFrameEnd(c);
}
