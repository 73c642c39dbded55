// Writes small RAR archives in the 2.9 block format (stored members, correct header
// and file CRCs) for tests; no RAR program is packaged for this system.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>
#include <zlib.h>

namespace rartest {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
inline void put32(Bytes& b, std::uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

inline std::uint32_t crcOf(const Bytes& data) {
    return std::uint32_t(crc32(0, data.data(), uInt(data.size())));
}

class RarWriter {
  public:
    RarWriter() {
        bytes_ = {'R', 'a', 'r', '!', 0x1a, 0x07, 0x00};
        Bytes main;
        put16(main, 0); // reserved
        put32(main, 0); // reserved
        block(0x73, 0x0000, main, {});
    }

    // A stored member; fileCrc overrides the CRC written in its header.
    RarWriter& file(const std::string& name, const Bytes& data, std::uint32_t fileCrc) {
        return member(name, data, fileCrc, 0x8000);
    }
    RarWriter& file(const std::string& name, const Bytes& data) {
        return file(name, data, crcOf(data));
    }
    // A member whose header says its data needs a password (the data is stored as given).
    RarWriter& encryptedFile(const std::string& name, const Bytes& data) {
        return member(name, data, crcOf(data), 0x8004);
    }
    // An old-style sub-block (type 0x77) with a small data area.
    RarWriter& subBlock() {
        Bytes h;
        Bytes data = {1, 2, 3, 4};
        put32(h, std::uint32_t(data.size()));
        put16(h, 0x100); // sub type
        h.push_back(0);  // level
        block(0x77, 0x8000, h, data);
        return *this;
    }
    // A service block (type 0x7a, as RAR 3 writes comments) between members.
    RarWriter& serviceBlock() {
        Bytes h;
        Bytes data = {'n', 'o', 't', 'e'};
        put32(h, std::uint32_t(data.size()));
        put32(h, std::uint32_t(data.size()));
        h.push_back(2);
        put32(h, crcOf(data));
        put32(h, 0x5a2e6000);
        h.push_back(29);
        h.push_back(0x30);
        put16(h, 3);
        put32(h, 0);
        h.insert(h.end(), {'C', 'M', 'T'});
        block(0x7a, 0x8000, h, data);
        return *this;
    }
    RarWriter& end() {
        block(0x7b, 0x4000, {}, {});
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }
    void save(const std::string& path) const {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes_.data()), std::streamsize(bytes_.size()));
    }

  private:
    RarWriter& member(const std::string& name, const Bytes& data, std::uint32_t fileCrc,
                      std::uint16_t flags) {
        Bytes h;
        put32(h, std::uint32_t(data.size())); // packed size
        put32(h, std::uint32_t(data.size())); // unpacked size
        h.push_back(2);                       // host: Win32
        put32(h, fileCrc);
        put32(h, 0x5a2e6000); // DOS date and time
        h.push_back(29);      // version needed
        h.push_back(0x30);    // method: store
        put16(h, std::uint32_t(name.size()));
        put32(h, 0x20); // attributes: archive
        h.insert(h.end(), name.begin(), name.end());
        block(0x74, flags, h, data);
        return *this;
    }
    // Header: CRC (16), type, flags (16), size (16), then the type's fields.
    void block(std::uint8_t type, std::uint16_t flags, const Bytes& fields, const Bytes& data) {
        Bytes h;
        h.push_back(type);
        put16(h, flags);
        put16(h, std::uint32_t(7 + fields.size()));
        h.insert(h.end(), fields.begin(), fields.end());
        put16(bytes_, crcOf(h) & 0xffff);
        bytes_.insert(bytes_.end(), h.begin(), h.end());
        bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    Bytes bytes_;
};

} // namespace rartest
