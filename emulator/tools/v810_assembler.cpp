#include "v810_assembler.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "core/instruction_table.h"

namespace v810 {

std::string Diagnostic::text() const {
    return file + ":" + std::to_string(line) + ": error: " + message;
}

uint32_t AssemblyResult::symbol(const std::string& name) const {
    std::string key = name;
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto it = symbols.find(key);
    if (it == symbols.end()) throw std::out_of_range("no symbol '" + name + "'");
    return it->second;
}

std::string AssemblyResult::errorText() const {
    std::string out;
    for (const Diagnostic& d : errors)
        out += d.text() + "\n";
    return out;
}

uint32_t floatBits(float value) {
    return std::bit_cast<uint32_t>(value);
}

namespace {

constexpr uint32_t kCartridgeArea = 0x07000000;
constexpr uint32_t kAreaMask = 0x07FFFFFF;
constexpr uint32_t kResetVector = 0xFFFFFFF0;

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// Thrown inside one line; the line is abandoned and assembly goes on with the next one.
struct LineError {
    std::string message;
};

[[noreturn]] void fail(std::string message) {
    throw LineError{std::move(message)};
}

// ---- Tokens -------------------------------------------------------------------------------

enum class Tok { Ident, Number, Float, String, Punct, End };

struct Token {
    Tok kind = Tok::End;
    std::string text; // identifier (as written), punctuation, string contents
    int64_t value = 0;
    double real = 0;
};

bool identStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}
bool identChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

int escapeChar(std::string_view s, size_t& i) {
    // s[i] is the character after the backslash; i ends on the last character used.
    char c = s[i];
    switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case '0': return 0;
    case '\\': return '\\';
    case '"': return '"';
    case '\'': return '\'';
    case 'x': {
        int v = 0, digits = 0;
        while (digits < 2 && i + 1 < s.size() &&
               std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
            char h = s[++i];
            v = v * 16 + (std::isdigit(static_cast<unsigned char>(h))
                              ? h - '0'
                              : (std::tolower(h) - 'a' + 10));
            ++digits;
        }
        if (digits == 0) fail("\\x needs hexadecimal digits");
        return v;
    }
    default: fail(std::string("unknown escape '\\") + c + "'");
    }
}

Token numberToken(std::string_view text) {
    Token t;
    t.kind = Tok::Number;
    t.text = std::string(text);
    std::string s = lower(text);
    auto parseDigits = [&](std::string_view digits, int base) {
        if (digits.empty()) fail("malformed number '" + t.text + "'");
        uint64_t v = 0;
        for (char c : digits) {
            if (c == '_') continue;
            int d = std::isdigit(static_cast<unsigned char>(c))
                        ? c - '0'
                        : (c >= 'a' && c <= 'z' ? c - 'a' + 10 : 99);
            if (d >= base) fail("malformed number '" + t.text + "'");
            if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
                fail("number too large '" + t.text + "'");
            v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
        }
        if (v > 0xFFFFFFFFull * 2) fail("number too large '" + t.text + "'");
        t.value = static_cast<int64_t>(v);
    };
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x')
        parseDigits(std::string_view(s).substr(2), 16);
    else if (s.size() > 2 && s[0] == '0' && s[1] == 'b')
        parseDigits(std::string_view(s).substr(2), 2);
    else if (s.find_first_of(".e") != std::string::npos) {
        char* end = nullptr;
        t.real = std::strtod(s.c_str(), &end);
        if (!end || *end) fail("malformed number '" + t.text + "'");
        t.kind = Tok::Float;
    } else
        parseDigits(s, 10);
    return t;
}

std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == ';' || c == '#' ||
                   (c == '/' && i + 1 < line.size() && line[i + 1] == '/')) {
            break;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t start = i;
            while (i < line.size() &&
                   (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_' ||
                    line[i] == '.' ||
                    ((line[i] == '-' || line[i] == '+') &&
                     (line[i - 1] == 'e' || line[i - 1] == 'E') && line.substr(start, 2) != "0x" &&
                     line.substr(start, 2) != "0X")))
                ++i;
            out.push_back(numberToken(line.substr(start, i - start)));
        } else if (identStart(c)) {
            size_t start = i;
            while (i < line.size() && identChar(line[i]))
                ++i;
            Token t;
            t.kind = Tok::Ident;
            t.text = std::string(line.substr(start, i - start));
            out.push_back(t);
        } else if (c == '"') {
            Token t;
            t.kind = Tok::String;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (d == '\\') {
                    if (++i >= line.size()) break;
                    t.text.push_back(static_cast<char>(escapeChar(line, i)));
                } else {
                    t.text.push_back(d);
                }
                ++i;
            }
            if (!closed) fail("unterminated string");
            out.push_back(t);
        } else if (c == '\'') {
            Token t;
            t.kind = Tok::Number;
            if (i + 2 >= line.size()) fail("malformed character constant");
            ++i;
            if (line[i] == '\\') {
                ++i;
                t.value = escapeChar(line, i);
            } else {
                t.value = static_cast<unsigned char>(line[i]);
            }
            ++i;
            if (i >= line.size() || line[i] != '\'') fail("malformed character constant");
            ++i;
            t.text = "'";
            out.push_back(t);
        } else {
            Token t;
            t.kind = Tok::Punct;
            if ((c == '<' || c == '>') && i + 1 < line.size() && line[i + 1] == c) {
                t.text = std::string(2, c);
                i += 2;
            } else if (std::strchr(",[]()+-*/%&|^~=:$", c)) {
                t.text = std::string(1, c);
                ++i;
            } else {
                fail(std::string("unexpected character '") + c + "'");
            }
            out.push_back(t);
        }
    }
    return out;
}

// ---- Instruction set --------------------------------------------------------------------

enum class Kind {
    RegOrImm5, // mov, add, cmp: reg1, reg2 or signed imm5, reg2
    Shift,     // shl, shr, sar: reg1, reg2 or imm5 0..31, reg2
    RegReg,    // reg1, reg2
    Jmp,       // [reg1]
    Setf,      // condition, reg2
    Trap,      // vector 0..31
    Bare16,    // no operands, one halfword
    Ldsr,      // reg2, system register
    Stsr,      // system register, reg2
    Branch,    // target
    Jump26,    // target
    Imm16,     // imm16, reg1, reg2
    Load,      // disp16[reg1], reg2
    Store,     // reg2, disp16[reg1]
    Float,     // reg1, reg2 with a floating-point sub-opcode
    FloatReg2, // reg2 alone with a floating-point sub-opcode (xb, xh)
    FppRaw,    // sub-opcode, reg1, reg2
    BitString, // no operands, bit-string sub-opcode
    BstrRaw,   // sub-opcode
    MovWord,   // imm32, reg2 (movhi + movea)
};

struct Mnemonic {
    Kind kind;
    int op;    // opcode (register form for RegOrImm5/Shift), condition, or sub-opcode
    int immOp; // immediate form opcode for RegOrImm5/Shift
};

Kind kindOf(isa::Syntax syntax) {
    switch (syntax) {
    case isa::Syntax::REG_OR_IMM: return Kind::RegOrImm5;
    case isa::Syntax::REG_OR_SHIFT: return Kind::Shift;
    case isa::Syntax::JMP: return Kind::Jmp;
    case isa::Syntax::SETF: return Kind::Setf;
    case isa::Syntax::TRAP: return Kind::Trap;
    case isa::Syntax::BARE: return Kind::Bare16;
    case isa::Syntax::LDSR: return Kind::Ldsr;
    case isa::Syntax::STSR: return Kind::Stsr;
    case isa::Syntax::BRANCH: return Kind::Branch;
    case isa::Syntax::JUMP26: return Kind::Jump26;
    case isa::Syntax::IMM16: return Kind::Imm16;
    case isa::Syntax::LOAD: return Kind::Load;
    case isa::Syntax::STORE: return Kind::Store;
    case isa::Syntax::FPP_RAW: return Kind::FppRaw;
    case isa::Syntax::BSTR_RAW: return Kind::BstrRaw;
    case isa::Syntax::REG2: return Kind::FloatReg2;
    default: return Kind::RegReg;
    }
}

// The processor's own instruction table, and a few names that are not instructions of
// their own: other names of four branches, the illegal opcode on purpose, a 32-bit move.
const std::unordered_map<std::string, Mnemonic>& mnemonics() {
    static const std::unordered_map<std::string, Mnemonic> table = [] {
        std::unordered_map<std::string, Mnemonic> t;
        for (const isa::Instruction& i : isa::kInstructions) {
            if (!i.mnemonic) continue;
            const int op = i.syntax == isa::Syntax::BRANCH ? i.index - 0x40 : i.index;
            // The register form comes first; the imm5 form of the same name is its immOp.
            auto [it, fresh] = t.try_emplace(i.mnemonic, Mnemonic{kindOf(i.syntax), op, 0});
            if (!fresh) it->second.immOp = i.index;
        }
        for (int sub = 0; sub < 16; ++sub) {
            const isa::SubInstruction& f = isa::kFloatInstructions[static_cast<size_t>(sub)];
            if (f.mnemonic)
                t.emplace(f.mnemonic, Mnemonic{kindOf(f.syntax) == Kind::FloatReg2 ? Kind::FloatReg2
                                                                                   : Kind::Float,
                                               sub, 0});
            const isa::SubInstruction& b = isa::kBitStringInstructions[static_cast<size_t>(sub)];
            if (b.mnemonic) t.emplace(b.mnemonic, Mnemonic{Kind::BitString, sub, 0});
        }
        for (const auto& [alias, name] : {std::pair{"bc", "bl"}, std::pair{"bz", "be"},
                                          std::pair{"bnc", "bnl"}, std::pair{"bnz", "bne"}})
            t.emplace(alias, t.at(name));
        t.emplace("err", Mnemonic{Kind::Bare16, 0x1B, 0});
        t.emplace("movw", Mnemonic{Kind::MovWord, 0, 0});
        return t;
    }();
    return table;
}

uint32_t instructionSize(Kind kind) {
    switch (kind) {
    case Kind::Jump26:
    case Kind::Imm16:
    case Kind::Load:
    case Kind::Store:
    case Kind::Float:
    case Kind::FloatReg2:
    case Kind::FppRaw: return 4;
    case Kind::MovWord: return 8;
    default: return 2;
    }
}

std::optional<int> registerNumber(const std::string& name) {
    std::string n = lower(name);
    if (n == "sp") return 3;
    if (n == "gp") return 4;
    if (n == "tp") return 5;
    if (n == "lp") return 31;
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'r' &&
        std::isdigit(static_cast<unsigned char>(n[1])) &&
        (n.size() == 2 || std::isdigit(static_cast<unsigned char>(n[2])))) {
        if (n.size() == 3 && n[1] == '0') return std::nullopt;
        int v = std::atoi(n.c_str() + 1);
        if (v <= 31) return v;
    }
    return std::nullopt;
}

std::optional<int> systemRegisterNumber(const std::string& name) {
    static const std::unordered_map<std::string, int> names = {
        {"eipc", 0}, {"eipsw", 1}, {"fepc", 2}, {"fepsw", 3}, {"ecr", 4},
        {"psw", 5},  {"pir", 6},   {"tkcw", 7}, {"chcw", 24}, {"adtre", 25},
    };
    std::string n = lower(name);
    auto it = names.find(n);
    if (it != names.end()) return it->second;
    if (n.size() >= 3 && n.size() <= 4 && n[0] == 's' && n[1] == 'r' &&
        std::all_of(n.begin() + 2, n.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        int v = std::atoi(n.c_str() + 2);
        if (v <= 31) return v;
    }
    return std::nullopt;
}

std::optional<int> conditionNumber(const std::string& name) {
    static const std::unordered_map<std::string, int> names = {
        {"v", 0},  {"c", 1},   {"l", 1},  {"z", 2},  {"e", 2},   {"nh", 3},  {"s", 4},   {"n", 4},
        {"t", 5},  {"lt", 6},  {"le", 7}, {"nv", 8}, {"nc", 9},  {"nl", 9},  {"nz", 10}, {"ne", 10},
        {"h", 11}, {"ns", 12}, {"p", 12}, {"f", 13}, {"ge", 14}, {"gt", 15},
    };
    auto it = names.find(lower(name));
    if (it == names.end()) return std::nullopt;
    return it->second;
}

bool isReservedName(const std::string& n) {
    return registerNumber(n).has_value() || n == "hi" || n == "lo" || n == "hi0";
}

// ---- Assembler state ----------------------------------------------------------------------

struct Symbol {
    int64_t value;
    int line;
    bool label;
};

using Operand = std::vector<Token>; // the tokens of one comma-separated operand

class Assembler {
  public:
    Assembler(std::string_view source, const AssemblerOptions& options) : options_(options) {
        size_t start = 0;
        while (start <= source.size()) {
            size_t end = source.find('\n', start);
            if (end == std::string_view::npos) end = source.size();
            std::string_view line = source.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            lines_.emplace_back(line);
            start = end + 1;
        }
        imageSize_ = options.imageSize;
        entry_ = lower(options.entry);
    }

    AssemblyResult run() {
        if (imageSize_ != 0) checkImageSize(imageSize_, 0);
        runPass(1);
        // Constants may name labels defined further down; a few quiet first passes let
        // their values settle before the final pass uses them (sizes never change).
        for (int round = 0; round < 8 && result_.errors.empty() && unresolvedInPass_; ++round) {
            refining_ = true;
            runPass(1);
            refining_ = false;
        }
        // The final pass runs even after errors, so one run reports the range and symbol
        // errors of the lines that passed the first time too.
        prepareOutput();
        runPass(2);
        if (result_.errors.empty()) placeEntryStub();
        if (!result_.errors.empty()) {
            std::stable_sort(
                result_.errors.begin(), result_.errors.end(),
                [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
            result_.bytes.clear();
            return std::move(result_);
        }
        for (const auto& [name, sym] : symbols_)
            result_.symbols[name] = static_cast<uint32_t>(sym.value);
        return std::move(result_);
    }

  private:
    const AssemblerOptions& options_;
    std::vector<std::string> lines_;
    std::map<std::string, Symbol> symbols_;
    AssemblyResult result_;
    int pass_ = 1;
    int line_ = 0;
    uint32_t loc_ = kCartridgeArea;
    uint32_t imageSize_ = 0;
    int imageLine_ = 0;
    std::string entry_;
    int entryLine_ = 0;
    bool unresolved_ = false; // an expression met an undefined symbol in pass 1
    bool unresolvedInPass_ = false;
    bool refining_ = false; // a repeated first pass: definitions update, errors are not repeated
    // Flat output extent, gathered in pass 1.
    bool anyBytes_ = false;
    uint64_t lowest_ = 0, highest_ = 0; // highest is one past the last byte
    std::vector<bool> written_;
    std::set<int> failedLines_;

    void error(int line, std::string message) {
        if (refining_) return;
        failedLines_.insert(line);
        result_.errors.push_back({options_.sourceName, line, std::move(message)});
    }

    void checkImageSize(uint32_t size, int line) {
        if (size < 1024 || (size & (size - 1)) != 0 || size > 0x01000000) {
            error(line, "image size " + hex(size) + " must be a power of two from 1024 to 16 MiB");
            imageSize_ = 0;
        }
    }

    void runPass(int pass) {
        pass_ = pass;
        loc_ = kCartridgeArea;
        unresolvedInPass_ = false;
        for (size_t i = 0; i < lines_.size(); ++i) {
            line_ = static_cast<int>(i + 1);
            if (pass == 2 && failedLines_.count(line_)) continue;
            try {
                assembleLine(lines_[i]);
            } catch (const LineError& e) {
                error(line_, e.message);
            }
        }
    }

    // ---- Output placement --------------------------------------------------------------

    void prepareOutput() {
        if (imageSize_ != 0) {
            result_.image = true;
            result_.base = kCartridgeArea;
            result_.bytes.assign(imageSize_, options_.fill);
            written_.assign(imageSize_, false);
        } else {
            result_.image = false;
            result_.base = static_cast<uint32_t>(anyBytes_ ? lowest_ : kCartridgeArea);
            size_t size = anyBytes_ ? static_cast<size_t>(highest_ - lowest_) : 0;
            result_.bytes.assign(size, options_.fill);
            written_.assign(size, false);
        }
    }

    void emitByte(uint8_t value) {
        const uint32_t address = loc_;
        ++loc_;
        if (pass_ == 1) {
            if (imageSize_ != 0) {
                if ((address & kAreaMask) < kCartridgeArea)
                    fail("address " + hex(address) +
                         " is outside the cartridge area (0x07000000-0x07FFFFFF and its mirrors)");
                return;
            }
            uint64_t a = address;
            if (!anyBytes_) {
                lowest_ = a;
                highest_ = a + 1;
                anyBytes_ = true;
            } else {
                lowest_ = std::min(lowest_, a);
                highest_ = std::max(highest_, a + 1);
            }
            if (highest_ - lowest_ > 0x01000000)
                fail("flat output would span more than 16 MiB (at address " + hex(address) +
                     "); give an image size to map the cartridge mirrors");
            return;
        }
        size_t offset = imageSize_ != 0 ? (address & (imageSize_ - 1))
                                        : static_cast<size_t>(address - result_.base);
        if (offset >= result_.bytes.size())
            fail("internal: address " + hex(address) + " outside the output");
        if (written_[offset])
            fail("bytes at address " + hex(address) +
                 " overlap code or data placed there before (output offset " + hex(offset) + ")");
        written_[offset] = true;
        result_.bytes[offset] = value;
    }

    void emitHalf(uint32_t v) {
        emitByte(static_cast<uint8_t>(v));
        emitByte(static_cast<uint8_t>(v >> 8));
    }
    void emitWord(uint32_t v) {
        emitHalf(v & 0xFFFF);
        emitHalf(v >> 16);
    }

    void placeEntryStub() {
        if (entry_.empty()) return;
        auto it = symbols_.find(entry_);
        if (it == symbols_.end()) {
            error(entryLine_, "entry label '" + entry_ + "' is not defined");
            return;
        }
        if (imageSize_ == 0) {
            error(entryLine_, "an entry label needs an image size (option or .image)");
            return;
        }
        const uint32_t target = static_cast<uint32_t>(it->second.value);
        line_ = entryLine_;
        loc_ = kResetVector;
        pass_ = 2;
        try {
            // movhi hi(target), r0, r1 / movea lo(target), r1, r1 / jmp [r1]
            emitHalf(0x2F << 10 | 1 << 5 | 0);
            emitHalf(hiAdjusted(target));
            emitHalf(0x28 << 10 | 1 << 5 | 1);
            emitHalf(target & 0xFFFF);
            emitHalf(0x06 << 10 | 1);
        } catch (const LineError& e) {
            error(entryLine_ ? entryLine_ : 1, "reset stub: " + e.message);
        }
    }

    static uint32_t hiAdjusted(uint64_t v) {
        return static_cast<uint32_t>(((v >> 16) + ((v >> 15) & 1)) & 0xFFFF);
    }

    // ---- Symbols -----------------------------------------------------------------------

    void define(const std::string& rawName, int64_t value, bool label) {
        std::string name = lower(rawName);
        if (isReservedName(name) || name == ".")
            fail("'" + rawName + "' is reserved and cannot be a symbol");
        if (name[0] == '.' && label) fail("label '" + rawName + "' may not start with '.'");
        auto it = symbols_.find(name);
        if (pass_ == 1) {
            if (it != symbols_.end()) {
                if (refining_ && it->second.line == line_) {
                    it->second.value = value;
                    return;
                }
                fail("symbol '" + rawName + "' is already defined on line " +
                     std::to_string(it->second.line));
            }
            symbols_[name] = Symbol{value, line_, label};
        } else if (it != symbols_.end()) {
            if (label && it->second.value != value)
                fail("label '" + rawName +
                     "' moved between passes (its address depends on a later definition)");
            it->second.value = value;
        }
    }

    // ---- Expressions -------------------------------------------------------------------

    struct Cursor {
        const std::vector<Token>& t;
        size_t i = 0;
        const Token& peek() const {
            static const Token end;
            return i < t.size() ? t[i] : end;
        }
        bool punct(const char* p) const { return peek().kind == Tok::Punct && peek().text == p; }
        bool atEnd() const { return i >= t.size(); }
    };

    static std::string describe(const Token& t) {
        switch (t.kind) {
        case Tok::End: return "end of line";
        case Tok::String: return "a string";
        default: return "'" + t.text + "'";
        }
    }

    int64_t primary(Cursor& c) {
        const Token& t = c.peek();
        if (t.kind == Tok::Number) {
            ++c.i;
            return t.value;
        }
        if (t.kind == Tok::Float) fail("a floating-point number is allowed only in .float");
        if (t.kind == Tok::Punct) {
            if (t.text == "(") {
                ++c.i;
                int64_t v = expression(c);
                if (!c.punct(")")) fail("missing ')' before " + describe(c.peek()));
                ++c.i;
                return v;
            }
            if (t.text == "-") {
                ++c.i;
                return -primary(c);
            }
            if (t.text == "+") {
                ++c.i;
                return primary(c);
            }
            if (t.text == "~") {
                ++c.i;
                return ~primary(c) & 0xFFFFFFFFll;
            }
            if (t.text == "$") {
                ++c.i;
                return loc_;
            }
        }
        if (t.kind == Tok::Ident) {
            std::string name = lower(t.text);
            ++c.i;
            if (name == ".") return loc_;
            if ((name == "hi" || name == "lo" || name == "hi0") && c.punct("(")) {
                ++c.i;
                uint64_t v = static_cast<uint64_t>(expression(c)) & 0xFFFFFFFFull;
                if (!c.punct(")")) fail("missing ')' after the argument of " + name + "()");
                ++c.i;
                if (name == "lo") return static_cast<int64_t>(v & 0xFFFF);
                if (name == "hi0") return static_cast<int64_t>(v >> 16);
                return hiAdjusted(v);
            }
            if (registerNumber(name)) fail("register " + t.text + " where a value was expected");
            auto it = symbols_.find(name);
            if (it != symbols_.end()) return it->second.value;
            if (pass_ == 1) {
                unresolved_ = true;
                unresolvedInPass_ = true;
                return 0;
            }
            fail("undefined symbol '" + t.text + "'");
        }
        fail("expected a value, found " + describe(t));
    }

    static int precedence(const Token& t) {
        if (t.kind != Tok::Punct) return -1;
        const std::string& p = t.text;
        if (p == "*" || p == "/" || p == "%") return 5;
        if (p == "+" || p == "-") return 4;
        if (p == "<<" || p == ">>") return 3;
        if (p == "&") return 2;
        if (p == "^") return 1;
        if (p == "|") return 0;
        return -1;
    }

    int64_t binary(Cursor& c, int minPrec) {
        int64_t lhs = primary(c);
        for (;;) {
            int prec = precedence(c.peek());
            if (prec < minPrec) return lhs;
            std::string op = c.peek().text;
            ++c.i;
            int64_t rhs = binary(c, prec + 1);
            if (op == "*")
                lhs = lhs * rhs;
            else if (op == "/" || op == "%") {
                if (rhs == 0) {
                    if (pass_ == 1 && unresolved_)
                        lhs = 0;
                    else
                        fail("division by zero in an expression");
                } else
                    lhs = op == "/" ? lhs / rhs : lhs % rhs;
            } else if (op == "+")
                lhs = lhs + rhs;
            else if (op == "-")
                lhs = lhs - rhs;
            else if (op == "<<")
                lhs = rhs >= 0 && rhs < 63 ? static_cast<int64_t>(static_cast<uint64_t>(lhs) << rhs)
                                           : 0;
            else if (op == ">>")
                lhs = rhs >= 0 && rhs < 63 ? lhs >> rhs : (lhs < 0 ? -1 : 0);
            else if (op == "&")
                lhs = lhs & rhs;
            else if (op == "^")
                lhs = lhs ^ rhs;
            else
                lhs = lhs | rhs;
            // Keep values within 64 bits of sense: everything lands in at most 32 bits.
            if (lhs > 0x1FFFFFFFFll || lhs < -0x1FFFFFFFFll)
                lhs = static_cast<int64_t>(static_cast<int32_t>(lhs));
        }
    }

    int64_t expression(Cursor& c) { return binary(c, 0); }

    // A whole operand as a value.
    int64_t value(const Operand& op, bool* known = nullptr) {
        if (op.empty()) fail("missing value");
        bool before = unresolved_;
        unresolved_ = false;
        Cursor c{op};
        int64_t v = expression(c);
        if (!c.atEnd()) fail("unexpected " + describe(c.peek()) + " after a value");
        if (known) *known = !unresolved_;
        unresolved_ = before || unresolved_;
        return v;
    }

    // A value that must be known in the first pass (it decides sizes or addresses).
    int64_t fixedValue(const Operand& op, const char* what) {
        bool known = true;
        int64_t v = value(op, &known);
        if (!known) fail(std::string(what) + " must use only symbols defined above it");
        return v;
    }

    // Range checks run in pass 2 only, when every symbol has its final value.
    int64_t ranged(const Operand& op, int64_t lo, int64_t hi, const char* what) {
        int64_t v = value(op);
        if (pass_ == 2 && (v < lo || v > hi))
            fail(std::string(what) + " " + std::to_string(v) + " is out of range (" +
                 std::to_string(lo) + ".." + std::to_string(hi) + ")");
        return v;
    }

    // ---- Operands ----------------------------------------------------------------------

    static std::vector<Operand> splitOperands(const std::vector<Token>& t, size_t from) {
        std::vector<Operand> out;
        if (from >= t.size()) return out;
        Operand cur;
        int depth = 0;
        for (size_t i = from; i < t.size(); ++i) {
            const Token& tok = t[i];
            if (tok.kind == Tok::Punct) {
                if (tok.text == "(" || tok.text == "[") ++depth;
                if (tok.text == ")" || tok.text == "]") --depth;
                if (tok.text == "," && depth == 0) {
                    if (cur.empty()) fail("empty operand");
                    out.push_back(std::move(cur));
                    cur.clear();
                    continue;
                }
            }
            cur.push_back(tok);
        }
        if (cur.empty()) fail("empty operand after ','");
        out.push_back(std::move(cur));
        return out;
    }

    static std::string text(const Operand& op) {
        std::string s;
        for (const Token& t : op) {
            if (!s.empty() && t.kind != Tok::Punct && s.back() != '[' && s.back() != '(') s += ' ';
            s += t.kind == Tok::String ? "\"" + t.text + "\"" : t.text;
        }
        return s;
    }

    static bool isRegister(const Operand& op) {
        return op.size() == 1 && op[0].kind == Tok::Ident && registerNumber(op[0].text).has_value();
    }

    static int reg(const Operand& op) {
        if (!isRegister(op)) fail("expected a register (r0-r31), found '" + text(op) + "'");
        return *registerNumber(op[0].text);
    }

    int sysreg(const Operand& op) {
        if (op.size() == 1 && op[0].kind == Tok::Ident) {
            if (auto n = systemRegisterNumber(op[0].text)) return *n;
            if (!symbols_.count(lower(op[0].text)) && pass_ == 2)
                fail("unknown system register '" + op[0].text + "'");
        }
        return static_cast<int>(ranged(op, 0, 31, "system register number"));
    }

    // disp16[reg] or [reg]
    std::pair<int64_t, int> memory(const Operand& op) {
        if (op.size() < 3 || op.back().kind != Tok::Punct || op.back().text != "]")
            fail("expected a memory operand disp[reg], found '" + text(op) + "'");
        const Token& r = op[op.size() - 2];
        const Token& open = op[op.size() - 3];
        if (open.kind != Tok::Punct || open.text != "[" || r.kind != Tok::Ident ||
            !registerNumber(r.text))
            fail("expected a memory operand disp[reg], found '" + text(op) + "'");
        Operand disp(op.begin(), op.end() - 3);
        int64_t d = 0;
        if (!disp.empty()) {
            d = value(disp);
            if (pass_ == 2 && (d < -32768 || d > 65535))
                fail("displacement " + std::to_string(d) + " is out of range (-32768..65535)");
        }
        return {d, *registerNumber(r.text)};
    }

    void expectCount(const std::vector<Operand>& ops, size_t n, const std::string& mnemonic,
                     const char* form) {
        if (ops.size() != n)
            fail("'" + mnemonic + "' takes " + std::to_string(n) + " operand" +
                 (n == 1 ? "" : "s") + " (" + form + "), found " + std::to_string(ops.size()));
    }

    // ---- Lines -------------------------------------------------------------------------

    void assembleLine(const std::string& line) {
        std::vector<Token> t = tokenize(line);
        size_t i = 0;
        while (i + 1 < t.size() && t[i].kind == Tok::Ident && t[i + 1].kind == Tok::Punct &&
               t[i + 1].text == ":") {
            define(t[i].text, loc_, true);
            i += 2;
        }
        if (i >= t.size()) return;
        if (t[i].kind != Tok::Ident)
            fail("expected an instruction or directive, found " + describe(t[i]));
        if (i + 1 < t.size() && t[i + 1].kind == Tok::Punct && t[i + 1].text == "=") {
            std::vector<Token> rest(t.begin() + static_cast<long>(i) + 2, t.end());
            define(t[i].text, value(rest), false);
            return;
        }
        std::string word = lower(t[i].text);
        std::vector<Operand> ops = splitOperands(t, i + 1);
        if (word[0] == '.')
            directive(word, ops);
        else
            instruction(word, ops);
    }

    void directive(const std::string& d, const std::vector<Operand>& ops) {
        if (d == ".org") {
            expectCount(ops, 1, d, "address");
            loc_ = static_cast<uint32_t>(fixedValue(ops[0], ".org address"));
        } else if (d == ".align") {
            expectCount(ops, 1, d, "power-of-two byte count");
            int64_t n = fixedValue(ops[0], ".align count");
            if (n < 1 || n > 0x10000 || (n & (n - 1)) != 0)
                fail(".align needs a power of two from 1 to 65536");
            while (loc_ & static_cast<uint32_t>(n - 1))
                emitByte(options_.fill);
        } else if (d == ".space" || d == ".skip") {
            if (ops.empty() || ops.size() > 2) fail(d + " takes a count and an optional fill byte");
            int64_t n = fixedValue(ops[0], d == ".space" ? ".space count" : ".skip count");
            if (n < 0 || n > 0x01000000) fail(d + " count out of range (0..16 MiB)");
            uint8_t fillByte = ops.size() == 2
                                   ? static_cast<uint8_t>(ranged(ops[1], -128, 255, "fill byte"))
                                   : options_.fill;
            for (int64_t k = 0; k < n; ++k)
                emitByte(fillByte);
        } else if (d == ".byte" || d == ".db") {
            if (ops.empty()) fail(d + " needs at least one value");
            for (const Operand& op : ops) {
                if (op.size() == 1 && op[0].kind == Tok::String) {
                    for (char c : op[0].text)
                        emitByte(static_cast<uint8_t>(c));
                } else {
                    emitByte(static_cast<uint8_t>(ranged(op, -128, 255, "byte value")));
                }
            }
        } else if (d == ".half" || d == ".hword" || d == ".short" || d == ".dh") {
            if (ops.empty()) fail(d + " needs at least one value");
            for (const Operand& op : ops)
                emitHalf(static_cast<uint32_t>(ranged(op, -32768, 65535, "halfword value")));
        } else if (d == ".word" || d == ".long" || d == ".dw") {
            if (ops.empty()) fail(d + " needs at least one value");
            for (const Operand& op : ops)
                emitWord(
                    static_cast<uint32_t>(ranged(op, -0x80000000ll, 0xFFFFFFFFll, "word value")));
        } else if (d == ".float") {
            if (ops.empty()) fail(".float needs at least one value");
            for (const Operand& op : ops)
                emitWord(floatBits(static_cast<float>(realValue(op))));
        } else if (d == ".ascii" || d == ".asciz" || d == ".string") {
            if (ops.empty()) fail(d + " needs a string");
            for (const Operand& op : ops) {
                if (op.size() != 1 || op[0].kind != Tok::String)
                    fail(d + " takes quoted strings, found '" + text(op) + "'");
                for (char c : op[0].text)
                    emitByte(static_cast<uint8_t>(c));
                if (d != ".ascii") emitByte(0);
            }
        } else if (d == ".equ" || d == ".set") {
            expectCount(ops, 2, d, "name, value");
            if (ops[0].size() != 1 || ops[0][0].kind != Tok::Ident)
                fail(d + " needs a symbol name first");
            define(ops[0][0].text, value(ops[1]), false);
        } else if (d == ".image") {
            expectCount(ops, 1, d, "size in bytes");
            int64_t size = fixedValue(ops[0], ".image size");
            if (pass_ == 1 && !refining_) {
                if (imageSize_ != 0 && imageSize_ != size && imageLine_ != 0)
                    fail(".image size given twice (first on line " + std::to_string(imageLine_) +
                         ")");
                if (size <= 0 || size > 0x01000000) {
                    fail(".image size must be a power of two from 1024 to 16 MiB");
                }
                if (options_.imageSize != 0 && options_.imageSize != size)
                    fail(".image " + hex(static_cast<uint64_t>(size)) +
                         " differs from the size given as an option (" + hex(options_.imageSize) +
                         ")");
                if (anyBytes_) fail(".image must come before any code or data");
                imageSize_ = static_cast<uint32_t>(size);
                imageLine_ = line_;
                checkImageSize(imageSize_, line_);
            }
        } else if (d == ".entry") {
            expectCount(ops, 1, d, "label");
            if (ops[0].size() != 1 || ops[0][0].kind != Tok::Ident)
                fail(".entry takes a label name");
            if (pass_ == 1 && !refining_) {
                if (!entry_.empty() && entryLine_ != 0) fail(".entry given twice");
                entry_ = lower(ops[0][0].text);
                entryLine_ = line_;
            }
        } else {
            fail("unknown directive '" + d + "'");
        }
    }

    double realValue(const Operand& op) {
        size_t i = 0;
        double sign = 1;
        if (!op.empty() && op[0].kind == Tok::Punct && (op[0].text == "-" || op[0].text == "+")) {
            if (op[0].text == "-") sign = -1;
            i = 1;
        }
        if (op.size() == i + 1) {
            const Token& t = op[i];
            if (t.kind == Tok::Float) return sign * t.real;
            if (t.kind == Tok::Ident) {
                std::string n = lower(t.text);
                if (n == "nan") return std::nan("");
                if (n == "inf" || n == "infinity") return sign * HUGE_VAL;
            }
        }
        return static_cast<double>(value(op));
    }

    void instruction(const std::string& m, const std::vector<Operand>& ops) {
        auto it = mnemonics().find(m);
        if (it == mnemonics().end()) fail("unknown instruction '" + m + "'");
        const Mnemonic& mn = it->second;
        if (loc_ & 1)
            fail("instruction at odd address " + hex(loc_) + " (use .align 2 after byte data)");
        const uint32_t here = loc_;
        auto hw = [](int op, int r1, int r2) {
            return static_cast<uint32_t>(op << 10 | r2 << 5 | r1);
        };
        switch (mn.kind) {
        case Kind::RegOrImm5:
        case Kind::Shift: {
            expectCount(ops, 2, m, "reg1, reg2 or imm5, reg2");
            int r2 = reg(ops[1]);
            if (isRegister(ops[0])) {
                emitHalf(hw(mn.op, reg(ops[0]), r2));
            } else {
                int64_t v = mn.kind == Kind::Shift
                                ? ranged(ops[0], 0, 31, "shift count")
                                : ranged(ops[0], -16, 15, "5-bit signed immediate");
                emitHalf(hw(mn.immOp, static_cast<int>(v & 31), r2));
            }
            break;
        }
        case Kind::RegReg:
            expectCount(ops, 2, m, "reg1, reg2");
            emitHalf(hw(mn.op, reg(ops[0]), reg(ops[1])));
            break;
        case Kind::Jmp: {
            expectCount(ops, 1, m, "[reg1]");
            const Operand& op = ops[0];
            if (op.size() != 3 || op[0].text != "[" || op[2].text != "]")
                fail("'jmp' takes a register in brackets, as in jmp [r31]");
            emitHalf(hw(mn.op, reg(Operand{op[1]}), 0));
            break;
        }
        case Kind::Setf: {
            expectCount(ops, 2, m, "condition, reg2");
            int cond;
            if (ops[0].size() == 1 && ops[0][0].kind == Tok::Ident &&
                conditionNumber(ops[0][0].text))
                cond = *conditionNumber(ops[0][0].text);
            else
                cond = static_cast<int>(ranged(ops[0], 0, 15, "condition code"));
            emitHalf(hw(mn.op, cond & 15, reg(ops[1])));
            break;
        }
        case Kind::Trap:
            expectCount(ops, 1, m, "vector");
            emitHalf(hw(mn.op, static_cast<int>(ranged(ops[0], 0, 31, "trap vector")), 0));
            break;
        case Kind::Bare16:
            expectCount(ops, 0, m, "no operands");
            emitHalf(hw(mn.op, 0, 0));
            break;
        case Kind::Ldsr:
            expectCount(ops, 2, m, "reg2, system register");
            emitHalf(hw(mn.op, sysreg(ops[1]), reg(ops[0])));
            break;
        case Kind::Stsr:
            expectCount(ops, 2, m, "system register, reg2");
            emitHalf(hw(mn.op, sysreg(ops[0]), reg(ops[1])));
            break;
        case Kind::Branch: {
            if (m == "nop") {
                expectCount(ops, 0, m, "no operands");
                emitHalf(0x8000u | static_cast<uint32_t>(mn.op) << 9);
                break;
            }
            expectCount(ops, 1, m, "target");
            int64_t disp = static_cast<int32_t>(static_cast<uint32_t>(value(ops[0]) - here));
            if (pass_ == 2) {
                if (disp & 1)
                    fail("branch target is at an odd distance (" + std::to_string(disp) + ")");
                if (disp < -256 || disp > 254)
                    fail("branch target out of range: " + std::to_string(disp) +
                         " bytes (-256..254); use jr");
            }
            emitHalf(0x8000u | static_cast<uint32_t>(mn.op) << 9 |
                     (static_cast<uint32_t>(disp) & 0x1FE));
            break;
        }
        case Kind::Jump26: {
            expectCount(ops, 1, m, "target");
            int64_t disp = static_cast<int32_t>(static_cast<uint32_t>(value(ops[0]) - here));
            if (pass_ == 2) {
                if (disp & 1)
                    fail("jump target is at an odd distance (" + std::to_string(disp) + ")");
                if (disp < -0x2000000 || disp > 0x1FFFFFE)
                    fail("jump target out of range: " + std::to_string(disp) +
                         " bytes (-32 MiB..32 MiB)");
            }
            uint32_t d = static_cast<uint32_t>(disp) & 0x3FFFFFE;
            emitHalf(static_cast<uint32_t>(mn.op) << 10 | d >> 16);
            emitHalf(d & 0xFFFF);
            break;
        }
        case Kind::Imm16: {
            expectCount(ops, 3, m, "imm16, reg1, reg2");
            int64_t v = ranged(ops[0], -32768, 65535, "16-bit immediate");
            emitHalf(hw(mn.op, reg(ops[1]), reg(ops[2])));
            emitHalf(static_cast<uint32_t>(v) & 0xFFFF);
            break;
        }
        case Kind::Load: {
            expectCount(ops, 2, m, "disp[reg1], reg2");
            auto [d, r1] = memory(ops[0]);
            emitHalf(hw(mn.op, r1, reg(ops[1])));
            emitHalf(static_cast<uint32_t>(d) & 0xFFFF);
            break;
        }
        case Kind::Store: {
            expectCount(ops, 2, m, "reg2, disp[reg1]");
            int r2 = reg(ops[0]);
            auto [d, r1] = memory(ops[1]);
            emitHalf(hw(mn.op, r1, r2));
            emitHalf(static_cast<uint32_t>(d) & 0xFFFF);
            break;
        }
        case Kind::Float:
            expectCount(ops, 2, m, "reg1, reg2");
            emitHalf(hw(0x3E, reg(ops[0]), reg(ops[1])));
            emitHalf(static_cast<uint32_t>(mn.op) << 10);
            break;
        case Kind::FloatReg2:
            expectCount(ops, 1, m, "reg2");
            emitHalf(hw(0x3E, 0, reg(ops[0])));
            emitHalf(static_cast<uint32_t>(mn.op) << 10);
            break;
        case Kind::FppRaw: {
            expectCount(ops, 3, m, "sub-opcode, reg1, reg2");
            int64_t sub = ranged(ops[0], 0, 63, "floating-point sub-opcode");
            emitHalf(hw(0x3E, reg(ops[1]), reg(ops[2])));
            emitHalf(static_cast<uint32_t>(sub) << 10);
            break;
        }
        case Kind::BitString:
            expectCount(ops, 0, m, "no operands");
            emitHalf(hw(0x1F, mn.op, 0));
            break;
        case Kind::BstrRaw:
            expectCount(ops, 1, m, "sub-opcode");
            emitHalf(hw(0x1F, static_cast<int>(ranged(ops[0], 0, 31, "bit-string sub-opcode")), 0));
            break;
        case Kind::MovWord: {
            expectCount(ops, 2, m, "imm32, reg2");
            uint64_t v =
                static_cast<uint64_t>(ranged(ops[0], -0x80000000ll, 0xFFFFFFFFll, "32-bit value")) &
                0xFFFFFFFFu;
            int r2 = reg(ops[1]);
            emitHalf(hw(0x2F, 0, r2));
            emitHalf(hiAdjusted(v));
            emitHalf(hw(0x28, r2, r2));
            emitHalf(static_cast<uint32_t>(v & 0xFFFF));
            break;
        }
        }
        if (loc_ - here != instructionSize(mn.kind))
            fail("internal: size mismatch for '" + m + "'");
    }
};

} // namespace

AssemblyResult assemble(std::string_view source, const AssemblerOptions& options) {
    return Assembler(source, options).run();
}

} // namespace v810
