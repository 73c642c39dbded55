// Save-state files: a small header, a section table and named sections. Every number is
// little-endian.
//
//   offset  size    field
//   0       8       magic "KORRINST"
//   8       2       format version (kStateFormatVersion)
//   10      2       section count n, 1 to kMaxStateSections
//   12      4       file length in bytes
//   16      4       CRC-32 (zlib's, as in ZIP and PNG) of the whole file, taken with these
//                   four bytes as zero
//   20      20      SHA-1 of the cartridge image the state belongs to
//   40      12 x n  section table: name (8 bytes of ASCII letters, digits or '_', padded with
//                   NUL), body length (4 bytes)
//   40 + 12n        the section bodies in table order, back to back, ending at the file length
//
// Growing the format without breaking older files: a later version may add sections
// (readers skip names they do not know and give a missing optional section its default)
// and may append fields to the end of a section (readers ignore bytes past the fields they
// know and give fields missing from an older, shorter section their defaults). The version
// rises only when a field changes its meaning or place; a reader refuses a version above
// its own. Which sections the console writes, and their layouts, is in console_state.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korrin/korrin.h"
#include "sha1.h"

inline constexpr char kStateMagic[8] = {'K', 'O', 'R', 'R', 'I', 'N', 'S', 'T'};
inline constexpr uint16_t kStateFormatVersion = 1;
inline constexpr size_t kStateHeaderSize = 40;
inline constexpr size_t kStateNameSize = 8;
inline constexpr size_t kStateTableEntrySize = kStateNameSize + 4;
inline constexpr size_t kMaxStateSections = 64;
using korrin::kMaxStateFileSize;

using korrin::sha1Hex;

// Builds a state file in memory: sections are appended in order, each filled by the put
// calls that follow its begin.
class StateFileBuilder {
  public:
    explicit StateFileBuilder(const Sha1Digest& image);

    // Starts a section (a valid name of up to eight characters); the previous one ends.
    void begin(std::string_view name);
    void put8(uint8_t v) { body_.push_back(v); }
    void put16(uint16_t v);
    void put32(uint32_t v);
    void putBytes(const void* bytes, size_t size);

    // Header, table and bodies, with the CRC filled in.
    std::vector<uint8_t> finish() const;

  private:
    struct Entry {
        std::string name;
        size_t start;
    };
    Sha1Digest image_;
    std::vector<Entry> entries_;
    std::vector<uint8_t> body_;
};

// One section of a parsed file; the bytes stay in the caller's buffer.
struct StateSection {
    std::string name;
    std::span<const uint8_t> body;
};

struct ParsedStateFile {
    uint16_t version = 0;
    Sha1Digest image{};
    std::vector<StateSection> sections;

    const StateSection* find(std::string_view name) const;
};

// Checks the header, the length, the CRC and the section table. On failure returns false
// with a short message in error ("truncated: ...", "damaged: ...") and out is unspecified.
bool parseStateFile(std::span<const uint8_t> file, ParsedStateFile& out, std::string& error);

// Reads a section body field by field. Reading past the end yields zeros and marks the
// reader as overrun, so decoders check once at the end.
class StateSectionReader {
  public:
    explicit StateSectionReader(std::span<const uint8_t> body) : body_(body) {}

    uint8_t get8();
    uint16_t get16();
    uint32_t get32();
    void getBytes(void* out, size_t size);

    bool overrun() const { return overrun_; }
    size_t remaining() const { return body_.size() - position_; }

  private:
    bool take(size_t size);
    std::span<const uint8_t> body_;
    size_t position_ = 0;
    bool overrun_ = false;
};
