#include "zip_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <zlib.h>

#include "zip.h"

namespace {

// 23:32 on 24 December 1996 in DOS form, the TorrentZip stamp.
constexpr std::uint16_t fixedTime = 0xBC00;
constexpr std::uint16_t fixedDate = 0x2198;
constexpr std::uint16_t flagMaximumCompression = 0x0002;
constexpr std::uint16_t flagUtf8Name = 0x0800;

void put16(std::vector<unsigned char>& out, std::uint16_t value) {
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void put32(std::vector<unsigned char>& out, std::uint32_t value) {
    put16(out, static_cast<std::uint16_t>(value));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

// Raw deflate at the best level with zlib's default window and memory: what the format
// asks for, and the same bytes every time.
bool deflateAll(const unsigned char* data, std::size_t size, std::vector<unsigned char>& out) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(deflateBound(&stream, uLong(size)));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

// From "version needed" to the name's length: the same in the local header and in the
// central directory's entry.
void putEntryFields(std::vector<unsigned char>& out, std::uint16_t flags, std::uint32_t crc,
                    std::size_t packed, std::size_t size, std::size_t nameLength) {
    put16(out, 20);
    put16(out, flags);
    put16(out, 8);
    put16(out, fixedTime);
    put16(out, fixedDate);
    put32(out, crc);
    put32(out, std::uint32_t(packed));
    put32(out, std::uint32_t(size));
    put16(out, std::uint16_t(nameLength));
}

} // namespace

std::vector<unsigned char> singleMemberZip(const std::string& memberName,
                                           const unsigned char* image, std::size_t size) {
    if (memberName.empty() || memberName.size() > 0xFFFF || size > 0xFFFFFFFEu) return {};
    std::vector<unsigned char> packed;
    if (!deflateAll(image, size, packed) || packed.size() > 0xFFFFFFFEu) return {};
    const std::uint32_t crc = std::uint32_t(crc32(0, image, uInt(size)));
    std::uint16_t flags = flagMaximumCompression;
    for (const char c : memberName)
        if (static_cast<unsigned char>(c) >= 0x80) flags |= flagUtf8Name;

    std::vector<unsigned char> out;
    out.reserve(packed.size() + 2 * memberName.size() + 128);
    put32(out, 0x04034b50);
    putEntryFields(out, flags, crc, packed.size(), size, memberName.size());
    put16(out, 0);
    out.insert(out.end(), memberName.begin(), memberName.end());
    out.insert(out.end(), packed.begin(), packed.end());

    const std::size_t directoryStart = out.size();
    put32(out, 0x02014b50);
    put16(out, 0); // made by: MS-DOS, so no host attributes travel with the file
    putEntryFields(out, flags, crc, packed.size(), size, memberName.size());
    put16(out, 0); // extra
    put16(out, 0); // comment
    put16(out, 0); // disk
    put16(out, 0); // internal attributes
    put32(out, 0); // external attributes
    put32(out, 0); // local header offset
    out.insert(out.end(), memberName.begin(), memberName.end());
    const std::size_t directorySize = out.size() - directoryStart;
    if (directoryStart > 0xFFFFFFFEu) return {};

    // The comment seals the directory: its CRC-32, upper-case hexadecimal.
    char comment[23];
    std::snprintf(comment, sizeof comment, "TORRENTZIPPED-%08X",
                  unsigned(crc32(0, out.data() + directoryStart, uInt(directorySize))));
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    put32(out, std::uint32_t(directorySize));
    put32(out, std::uint32_t(directoryStart));
    put16(out, 22);
    out.insert(out.end(), comment, comment + 22);
    return out;
}

bool verifySingleMemberZip(const std::string& path, const std::vector<unsigned char>& expected,
                           const std::string& memberName, const unsigned char* image,
                           std::size_t size, std::string& why) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        why = std::strerror(errno);
        return false;
    }
    std::vector<unsigned char> written(expected.size() + 1);
    const std::size_t got = std::fread(written.data(), 1, written.size(), file);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        why = "it cannot be read back";
        return false;
    }
    written.resize(got);
    if (written != expected) {
        why = "what was read back differs from what was written";
        return false;
    }

    // The archive as any reader meets it: one member, the image, under its name.
    ZipArchive* zip = openZip(path.c_str());
    if (zip == nullptr) {
        why = "it is no readable ZIP archive";
        return false;
    }
    bool ok = false;
    why = "it does not hold the image alone";
    if (ZipEntry* entry = nextZipEntry(zip);
        entry != nullptr && entry->uncompressedSize == size && memberName == entry->name) {
        ZipEntry member = *entry;
        member.name = nullptr; // the name buffer belongs to the directory walk
        std::vector<unsigned char> unpacked(size + 1);
        if (nextZipEntry(zip) == nullptr && readZipEntry(zip, &member, unpacked.data()) == 0 &&
            std::memcmp(unpacked.data(), image, size) == 0) {
            ok = true;
            why.clear();
        }
    }
    closeZip(zip);
    return ok;
}
