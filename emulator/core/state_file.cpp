#include "core/state_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <zlib.h>

namespace {

constexpr size_t kCrcOffset = 16;

uint16_t get16At(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t get32At(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void set16At(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void set32At(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The file's CRC with its own field taken as zero.
uint32_t fileCrc(std::span<const uint8_t> file) {
    static constexpr uint8_t zeros[4] = {};
    uLong crc = crc32_z(0, nullptr, 0);
    crc = crc32_z(crc, file.data(), kCrcOffset);
    crc = crc32_z(crc, zeros, 4);
    crc = crc32_z(crc, file.data() + kCrcOffset + 4, file.size() - kCrcOffset - 4);
    return static_cast<uint32_t>(crc);
}

bool validNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool validName(std::string_view name) {
    if (name.empty() || name.size() > kStateNameSize) return false;
    for (char c : name)
        if (!validNameChar(c)) return false;
    return true;
}

std::string hex32(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

} // namespace

std::string korrin::sha1Hex(const Sha1Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

StateFileBuilder::StateFileBuilder(const Sha1Digest& image) : image_(image) {}

void StateFileBuilder::begin(std::string_view name) {
    entries_.push_back({std::string(name), body_.size()});
}

void StateFileBuilder::put16(uint16_t v) {
    uint8_t b[2];
    set16At(b, v);
    body_.insert(body_.end(), b, b + 2);
}

void StateFileBuilder::put32(uint32_t v) {
    uint8_t b[4];
    set32At(b, v);
    body_.insert(body_.end(), b, b + 4);
}

void StateFileBuilder::putBytes(const void* bytes, size_t size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    body_.insert(body_.end(), p, p + size);
}

std::vector<uint8_t> StateFileBuilder::finish() const {
    const size_t tableSize = entries_.size() * kStateTableEntrySize;
    std::vector<uint8_t> file(kStateHeaderSize + tableSize + body_.size());
    uint8_t* p = file.data();
    std::memcpy(p, kStateMagic, sizeof kStateMagic);
    set16At(p + 8, kStateFormatVersion);
    set16At(p + 10, static_cast<uint16_t>(entries_.size()));
    set32At(p + 12, static_cast<uint32_t>(file.size()));
    std::memcpy(p + 20, image_.data(), image_.size());
    uint8_t* entry = p + kStateHeaderSize;
    for (size_t i = 0; i < entries_.size(); ++i, entry += kStateTableEntrySize) {
        const size_t end = i + 1 < entries_.size() ? entries_[i + 1].start : body_.size();
        std::memcpy(entry, entries_[i].name.data(),
                    std::min(entries_[i].name.size(), kStateNameSize));
        set32At(entry + kStateNameSize, static_cast<uint32_t>(end - entries_[i].start));
    }
    if (!body_.empty()) std::memcpy(p + kStateHeaderSize + tableSize, body_.data(), body_.size());
    set32At(p + kCrcOffset, fileCrc(file));
    return file;
}

const StateSection* ParsedStateFile::find(std::string_view name) const {
    for (const auto& s : sections)
        if (s.name == name) return &s;
    return nullptr;
}

bool parseStateFile(std::span<const uint8_t> file, ParsedStateFile& out, std::string& error) {
    const size_t size = file.size();
    // The magic first, so that any other kind of file is named as such, however short.
    if (size < sizeof kStateMagic ||
        std::memcmp(file.data(), kStateMagic, sizeof kStateMagic) != 0) {
        error = "not a Korrin state file (wrong magic)";
        return false;
    }
    if (size < kStateHeaderSize) {
        error = "truncated: " + std::to_string(size) + " bytes, shorter than the " +
                std::to_string(kStateHeaderSize) + "-byte header";
        return false;
    }
    const uint8_t* p = file.data();
    out.version = get16At(p + 8);
    if (out.version > kStateFormatVersion) {
        error = "made by a newer Korrin (format version " + std::to_string(out.version) +
                "; this one reads versions up to " + std::to_string(kStateFormatVersion) + ")";
        return false;
    }
    if (out.version == 0) {
        error = "damaged: format version 0";
        return false;
    }
    const uint32_t declared = get32At(p + 12);
    if (size < declared) {
        error = "truncated: " + std::to_string(size) + " of " + std::to_string(declared) + " bytes";
        return false;
    }
    if (size > declared) {
        error = "damaged: " + std::to_string(size) + " bytes, the header says " +
                std::to_string(declared);
        return false;
    }
    const uint32_t storedCrc = get32At(p + kCrcOffset);
    const uint32_t actualCrc = fileCrc(file);
    if (storedCrc != actualCrc) {
        error = "damaged: CRC-32 is " + hex32(actualCrc) + ", the header says " + hex32(storedCrc);
        return false;
    }
    std::memcpy(out.image.data(), p + 20, out.image.size());

    // A correct CRC over a table that does not add up means a writer got it wrong.
    const size_t count = get16At(p + 10);
    if (count == 0 || count > kMaxStateSections) {
        error = "section lengths do not add up: the table lists " + std::to_string(count) +
                " sections (1 to " + std::to_string(kMaxStateSections) + " allowed)";
        return false;
    }
    const size_t bodiesStart = kStateHeaderSize + count * kStateTableEntrySize;
    if (bodiesStart > size) {
        error = "section lengths do not add up: the table of " + std::to_string(count) +
                " sections runs past the end of the file";
        return false;
    }
    out.sections.clear();
    out.sections.reserve(count);
    uint64_t total = 0;
    const uint8_t* entry = p + kStateHeaderSize;
    for (size_t i = 0; i < count; ++i, entry += kStateTableEntrySize) {
        size_t nameLength = 0;
        while (nameLength < kStateNameSize && entry[nameLength] != 0)
            ++nameLength;
        std::string name(reinterpret_cast<const char*>(entry), nameLength);
        bool padded = true;
        for (size_t k = nameLength; k < kStateNameSize; ++k)
            padded = padded && entry[k] == 0;
        if (!validName(name) || !padded) {
            error = "damaged: section " + std::to_string(i + 1) + " has no valid name";
            return false;
        }
        if (out.find(name)) {
            error = "damaged: section " + name + " appears twice";
            return false;
        }
        const uint32_t length = get32At(entry + kStateNameSize);
        if (bodiesStart + total + length > size) {
            error = "section lengths do not add up: section " + name + " (" +
                    std::to_string(length) + " bytes) runs past the end of the file";
            return false;
        }
        out.sections.push_back({std::move(name), file.subspan(bodiesStart + total, length)});
        total += length;
    }
    if (bodiesStart + total != size) {
        error = "section lengths do not add up: the sections hold " + std::to_string(total) +
                " bytes, the file has " + std::to_string(size - bodiesStart) + " after the table";
        return false;
    }
    return true;
}

bool StateSectionReader::take(size_t size) {
    if (overrun_ || size > remaining()) {
        overrun_ = true;
        return false;
    }
    return true;
}

uint8_t StateSectionReader::get8() {
    if (!take(1)) return 0;
    return body_[position_++];
}

uint16_t StateSectionReader::get16() {
    if (!take(2)) return 0;
    const uint16_t v = get16At(body_.data() + position_);
    position_ += 2;
    return v;
}

uint32_t StateSectionReader::get32() {
    if (!take(4)) return 0;
    const uint32_t v = get32At(body_.data() + position_);
    position_ += 4;
    return v;
}

void StateSectionReader::getBytes(void* out, size_t size) {
    if (!take(size)) {
        std::memset(out, 0, size);
        return;
    }
    if (size) std::memcpy(out, body_.data() + position_, size);
    position_ += size;
}
