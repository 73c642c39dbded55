// A small two-pass assembler for the NEC V810, used for test programs and the demo cartridge.
//
// Syntax in brief (case-insensitive mnemonics and registers):
//   label:  add r1, r2          ; comments start with ';', '#' or '//'
//           movea 0x1234, r0, r5
//           ld.w 4[r3], r4      st.w r4, -4[r3]      jmp [r31]
//           ldsr r5, psw        stsr ecr, r6         setf z, r7
//           movhi hi(table), r0, r1
//           movea lo(table), r1, r1
//           movw 0x12345678, r9 ; pseudo: movhi + movea (8 bytes)
//   name = expr / .equ name, expr / .set name, expr
//   .org expr  .align n  .space n[, byte]  .byte/.half/.word e, ...  .float x, ...
//   .ascii "text"  .asciz "text"  .image size  .entry label
// Expressions: numbers (decimal, 0x, 0b, 'c'), symbols, '.' for the current address,
// unary - + ~, binary * / % << >> & | ^ + -, parentheses, and the address parts
// lo(x) (low 16 bits), hi(x) (upper half adjusted for a sign-extending lo) and hi0(x)
// (plain upper half, for pairing with ori).
//
// Output: in image mode (an image size given by option or `.image`) every address of the
// cartridge area 0x07000000-0x07FFFFFF and its mirrors (0xFFFFFFF0 included) lands at
// address AND (size - 1) of an image of exactly that size, so `.org 0xFFFFFFF0` places the
// reset code and `.org 0xFFFFFE40` the level-4 interrupt vector. Without an image size the
// output is the flat range from the lowest to the highest address written.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace v810 {

struct AssemblerOptions {
    std::string sourceName = "input"; // used in messages
    uint32_t imageSize = 0;           // 0: flat output unless the source says `.image`
    uint8_t fill = 0x00;              // bytes nothing was assembled into
    // When set, a reset stub at 0xFFFFFFF0 jumps to this label (movhi/movea into r1, jmp).
    std::string entry;
};

struct Diagnostic {
    std::string file;
    int line = 0;
    std::string message;
    std::string text() const; // "file:line: error: message"
};

struct AssemblyResult {
    std::vector<uint8_t> bytes;
    uint32_t base = 0;  // console address of bytes[0] (flat output); 0x07000000 for an image
    bool image = false; // bytes is a whole cartridge image
    std::map<std::string, uint32_t> symbols; // labels and constants, names lower-cased
    std::vector<Diagnostic> errors;

    bool ok() const { return errors.empty(); }
    // The value of a label or constant; throws std::out_of_range when there is none.
    uint32_t symbol(const std::string& name) const;
    std::string errorText() const; // every diagnostic, one per line
};

AssemblyResult assemble(std::string_view source, const AssemblerOptions& options = {});

// The IEEE single-precision pattern of a value, as `.float` stores it.
uint32_t floatBits(float value);

} // namespace v810
