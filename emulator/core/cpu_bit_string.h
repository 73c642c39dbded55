// The bit-string group (opcode 0x1F): searches and the eight logical operations on strings
// of bits in memory. Included by cpu.cpp only.
//
// A string is a word address and a bit offset (bit 0 is the least significant bit of the
// word at the lowest address) and a length in bits. The operands are registers:
//   r30 source word address (bits 0-1 ignored)   r27 source bit offset (bits 0-4)
//   r28 destination word address                 r26 destination bit offset
//   r29 length in bits
// The searches look through the source string and add the bits they skip to r28. Each
// instruction leaves the registers pointing past what it has done, so that a string can
// be taken up again where it stopped.
#pragma once

#include <algorithm>
#include <bit>

#include "core/bus.h"
#include "core/cpu_handlers.h"
#include "core/cycles.h"

namespace {

// Clocks beyond the 1 the table charges for the opcode.
inline void chargeBitString(Console& c, uint32_t cycles) {
    c.clock.cycles += cycles - isa::kInstructions[0x1F].clocks;
}

// Finds the first bit equal to Value, upward (toward bit 31, then the next word) or
// downward (toward bit 0, then bit 31 of the word before). Found: Z clear, r29 grows by the
// bits skipped before it, and r30, r27 and r28 describe the rest of the string after it.
// Not found: Z set, r29 grows by the whole length, r28 is 0 and r30 and r27 point past the
// end. No other flag changes.
template <uint32_t Value, bool Upward>
[[gnu::noinline]] uint32_t bitSearch(Console& c, uint32_t pc) {
    uint32_t* r = c.cpu.r;
    uint32_t length = r[28];
    if (length == 0) {
        c.pswFlags.zero = 0;
        chargeBitString(c, kBitSearchSetupCycles);
        return pc + 2;
    }
    uint32_t address = r[30] & ~3u;
    uint32_t offset = r[27] & 31;
    uint32_t skipped = 0;
    uint32_t words = 0;
    bool found = false;
    while (length > 0 && !found) {
        // Bits of this word still in the string, moved to the low end (upward) or the high
        // end (downward) and turned so that a match is a 1.
        const uint32_t word = processorReadWord(c, address) ^ (Value ? 0u : ~0u);
        ++words;
        const uint32_t available = Upward ? 32 - offset : offset + 1;
        const uint32_t n = std::min(available, length);
        uint32_t position; // bits skipped in this word before the match
        if (Upward) {
            const uint32_t keep = n == 32 ? ~0u : (1u << n) - 1;
            position = static_cast<uint32_t>(std::countr_zero((word >> offset) & keep));
        } else {
            const uint32_t keep = n == 32 ? ~0u : ~(~0u >> n);
            position = static_cast<uint32_t>(std::countl_zero((word << (31 - offset)) & keep));
        }
        found = position < n;
        const uint32_t step = found ? position + 1 : n;
        skipped += found ? position : n;
        length -= step;
        if (Upward) {
            offset += step;
            if (offset == 32) {
                offset = 0;
                address += 4;
            }
        } else if (step > offset) {
            offset = offset + 32 - step;
            address -= 4;
        } else {
            offset -= step;
        }
    }
    r[30] = address;
    r[27] = offset;
    r[28] = length;
    r[29] += skipped;
    c.pswFlags.zero = found ? 1 : 0;
    chargeBitString(c, kBitSearchSetupCycles + kBitSearchWordCycles * words);
    return pc + 2;
}

// destination := Operation(destination, source) over the string's length, upward. Each
// source word is read once, when its first bit is needed, and kept: a destination that
// overlaps the source further on does not feed the bits it has just written back into
// the operation. Every destination word is read, combined and written back whole, its
// bits outside the string unchanged. Afterwards r28 is 0 and r30/r27 and r29/r26 point
// past the two strings. No flag changes.
template <typename Operation>
[[gnu::noinline]] uint32_t bitOperation(Console& c, uint32_t pc, Operation operation) {
    uint32_t* r = c.cpu.r;
    uint32_t length = r[28];
    if (length == 0) {
        chargeBitString(c, kBitOperationSetupCycles);
        return pc + 2;
    }
    uint32_t source = r[30] & ~3u;
    uint32_t sourceOffset = r[27] & 31;
    uint32_t destination = r[29] & ~3u;
    uint32_t destinationOffset = r[26] & 31;
    uint32_t sourceWord = 0;
    bool sourceLoaded = false;
    uint32_t sourceReads = 0;
    uint32_t destinationWords = 0;
    while (length > 0) {
        if (!sourceLoaded) {
            sourceWord = processorReadWord(c, source);
            sourceLoaded = true;
            ++sourceReads;
        }
        const uint32_t n = std::min(32 - destinationOffset, length);
        uint32_t bits = sourceWord >> sourceOffset;
        sourceOffset += n;
        if (sourceOffset >= 32) {
            source += 4;
            sourceOffset -= 32;
            sourceLoaded = false;
            if (sourceOffset > 0) { // the rest comes from the next source word
                sourceWord = processorReadWord(c, source);
                sourceLoaded = true;
                ++sourceReads;
                bits |= sourceWord << (n - sourceOffset);
            }
        }
        const uint32_t mask = (n == 32 ? ~0u : (1u << n) - 1) << destinationOffset;
        const uint32_t old = processorReadWord(c, destination);
        processorWriteWord(c, destination,
                           (old & ~mask) | (operation(old, bits << destinationOffset) & mask));
        ++destinationWords;
        destinationOffset += n;
        if (destinationOffset == 32) {
            destinationOffset = 0;
            destination += 4;
        }
        length -= n;
    }
    r[30] = source;
    r[27] = sourceOffset;
    r[29] = destination;
    r[26] = destinationOffset;
    r[28] = 0;
    chargeBitString(c, kBitOperationSetupCycles + kBitOperationSourceWordCycles * sourceReads +
                           kBitOperationDestinationWordCycles * destinationWords);
    return pc + 2;
}

uint32_t SCH0BSU(Console& c, Instruction, uint32_t pc) {
    return bitSearch<0, true>(c, pc);
}
uint32_t SCH0BSD(Console& c, Instruction, uint32_t pc) {
    return bitSearch<0, false>(c, pc);
}
uint32_t SCH1BSU(Console& c, Instruction, uint32_t pc) {
    return bitSearch<1, true>(c, pc);
}
uint32_t SCH1BSD(Console& c, Instruction, uint32_t pc) {
    return bitSearch<1, false>(c, pc);
}

uint32_t ORBSU(Console& c, Instruction, uint32_t pc) {
    return bitOperation(c, pc, [](uint32_t d, uint32_t s) { return d | s; });
}
uint32_t ANDBSU(Console& c, Instruction, uint32_t pc) {
    return bitOperation(c, pc, [](uint32_t d, uint32_t s) { return d & s; });
}
uint32_t XORBSU(Console& c, Instruction, uint32_t pc) {
    return bitOperation(c, pc, [](uint32_t d, uint32_t s) { return d ^ s; });
}
uint32_t MOVBSU(Console& c, Instruction, uint32_t pc) {
    return bitOperation(c, pc, [](uint32_t, uint32_t s) { return s; });
}
uint32_t ORNBSU(Console& c, Instruction, uint32_t pc) {
    return bitOperation(c, pc, [](uint32_t d, uint32_t s) { return d | ~s; });
}
uint32_t ANDNBSU(Console& c, Instruction, uint32_t pc) {
    return bitOperation(c, pc, [](uint32_t d, uint32_t s) { return d & ~s; });
}
uint32_t XORNBSU(Console& c, Instruction, uint32_t pc) {
    return bitOperation(c, pc, [](uint32_t d, uint32_t s) { return d ^ ~s; });
}
uint32_t NOTBSU(Console& c, Instruction, uint32_t pc) {
    return bitOperation(c, pc, [](uint32_t, uint32_t s) { return ~s; });
}

} // namespace
