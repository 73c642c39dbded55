#include "zip.h"

#include "messages.h"
#include "run_settings.h"

#include <algorithm>
#include <cstring>
#include <zlib.h>

const char* const zipFilesystemMessage = "Your filesystem seems to be corrupt, please check it";
const char* const zipCorruptMessage = "The zipfile seems to be corrupt, please check it";
const char* const zipUnsupportedMessage =
    "The format of this zipfile is not supported, please recompress it";

namespace {

constexpr std::uint32_t ecdSignature = 0x06054b50;
constexpr std::size_t ecdMinimum = 22;
constexpr std::size_t cdHeaderSize = 46;
constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t inflateChunk = 32768;

// One spare byte: the final chunk is offered to zlib one byte longer than read.
unsigned char inflateInput[inflateChunk + 1];

std::uint16_t get16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

void failOpen(ZipArchive* zip, const char* path, const char* detail, const char* message) {
    reportZipError(path, detail, message);
    closeZip(zip);
}

// Searches backwards in a window at the end of the file that doubles until the end
// record is found or the whole file was searched. Each larger window only adds positions
// in front of the last one, so those are scanned, in pieces of bounded size: a large file
// that is no ZIP never has to sit in memory.
bool findEcd(ZipArchive* zip) {
    constexpr std::int64_t piece = 65536;
    const std::int64_t length = zip->length;
    // Sized to the file: a small archive (the usual case) asks for no more than it holds.
    std::vector<std::uint8_t> buffer(std::size_t(std::min(piece, length)) + 3);
    std::int64_t searchSize = length < 2048 ? length : 2048;
    std::int64_t searched = 0; // positions at or above length - searched are done
    for (;;) {
        // Positions of this window not yet searched: [length - searchSize, top].
        std::int64_t top = length - std::max<std::int64_t>(searched, ecdMinimum);
        std::int64_t bottom = length - searchSize;
        while (top >= bottom) {
            std::int64_t low = std::max(bottom, top - piece + 1);
            std::size_t count = std::size_t(top - low) + 4;
            if (fseeko(zip->file, off_t(low), SEEK_SET) != 0) return false;
            if (std::fread(buffer.data(), 1, count, zip->file) != count) return false;
            for (std::int64_t pos = top; pos >= low; --pos) {
                if (get32(&buffer[std::size_t(pos - low)]) != ecdSignature) continue;
                // The record and the longest comment it can announce.
                std::size_t keep =
                    std::size_t(std::min<std::int64_t>(length - pos, ecdMinimum + 0xffff));
                zip->ecd.resize(keep);
                if (fseeko(zip->file, off_t(pos), SEEK_SET) != 0) return false;
                if (std::fread(zip->ecd.data(), 1, keep, zip->file) != keep) return false;
                zip->ecdLength = keep;
                return true;
            }
            top = low - 1;
        }
        searched = searchSize;
        if (searchSize >= length) return false;
        searchSize = searchSize * 2 < length ? searchSize * 2 : length;
    }
}

bool seekToData(ZipArchive* zip, const ZipEntry* entry) {
    if (fseeko(zip->file, off_t(entry->localHeaderOffset), SEEK_SET) != 0) {
        reportZipError(zip->name.c_str(), "Seeking to header", zipCorruptMessage);
        return false;
    }
    std::uint8_t header[localHeaderSize];
    if (std::fread(header, 1, sizeof header, zip->file) != sizeof header) {
        reportZipError(zip->name.c_str(), "Reading header", zipCorruptMessage);
        return false;
    }
    off_t data = off_t(entry->localHeaderOffset) + off_t(localHeaderSize) + get16(header + 26) +
                 get16(header + 28);
    if (fseeko(zip->file, data, SEEK_SET) != 0) {
        reportZipError(zip->name.c_str(), "Seeking to compressed data", zipCorruptMessage);
        return false;
    }
    return true;
}

// Raw deflate straight into the destination, which has room for exactly the declared
// size: more output than that leaves zlib without room and fails.
bool inflateMember(ZipArchive* zip, const ZipEntry* entry, unsigned char* buffer) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_out = buffer;
    stream.avail_out = entry->uncompressedSize;
    std::uint32_t remaining = entry->compressedSize;
    while (remaining > 0) {
        std::size_t chunk = remaining < inflateChunk ? remaining : inflateChunk;
        if (std::fread(inflateInput, 1, chunk, zip->file) != chunk) break;
        remaining -= std::uint32_t(chunk);
        bool last = remaining == 0;
        inflateInput[chunk] = 0;
        stream.next_in = inflateInput;
        stream.avail_in = uInt(last ? chunk + 1 : chunk);
        int result = inflate(&stream, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END) {
            bool full = stream.avail_out == 0;
            return inflateEnd(&stream) == Z_OK && full && last;
        }
        if (result != Z_OK) break;
    }
    inflateEnd(&stream);
    return false;
}

} // namespace

void reportZipError(const char* archiveName, const char* detail, const char* userMessage) {
    if (!settings.quiet) logFailureDetail("Error in zipfile %s\n%s\n", archiveName, userMessage);
    char line[512];
    std::snprintf(line, sizeof line, "Error in zipfile %s: %s\n", archiveName, detail);
    appendToLog("Quor_ZIP", line);
}

ZipArchive* openZip(const char* path) {
    ZipArchive* zip = new ZipArchive;
    zip->file = std::fopen(path, "rb");
    if (zip->file == nullptr) {
        failOpen(zip, path, "Opening for reading", zipFilesystemMessage);
        return nullptr;
    }
    if (fseeko(zip->file, 0, SEEK_END) != 0) {
        failOpen(zip, path, "Seeking to end", zipFilesystemMessage);
        return nullptr;
    }
    zip->length = ftello(zip->file);
    if (zip->length < 0) {
        failOpen(zip, path, "Get file size", zipFilesystemMessage);
        return nullptr;
    }
    if (zip->length == 0) {
        failOpen(zip, path, "Empty file", zipCorruptMessage);
        return nullptr;
    }
    if (!findEcd(zip)) {
        failOpen(zip, path, "Reading ECD", zipCorruptMessage);
        return nullptr;
    }
    const std::uint8_t* ecd = zip->ecd.data();
    zip->thisDisk = get16(ecd + 4);
    zip->cdStartDisk = get16(ecd + 6);
    zip->entriesThisDisk = get16(ecd + 8);
    zip->totalEntries = get16(ecd + 10);
    zip->cdSize = get32(ecd + 12);
    zip->cdOffset = get32(ecd + 16);
    zip->commentLength = get16(ecd + 20);
    if (ecdMinimum + zip->commentLength <= zip->ecdLength) zip->comment = ecd + ecdMinimum;
    if (zip->thisDisk != zip->cdStartDisk || zip->entriesThisDisk != zip->totalEntries ||
        zip->totalEntries == 0) {
        failOpen(zip, path, "Cannot span disks", zipUnsupportedMessage);
        return nullptr;
    }
    if (fseeko(zip->file, off_t(zip->cdOffset), SEEK_SET) != 0) {
        failOpen(zip, path, "Seeking to central directory", zipCorruptMessage);
        return nullptr;
    }
    // A directory that cannot lie inside the file would only fail its read; checking first
    // keeps a forged size from allocating gigabytes.
    if (std::int64_t(zip->cdOffset) + zip->cdSize > zip->length) {
        failOpen(zip, path, "Reading central directory", zipCorruptMessage);
        return nullptr;
    }
    try {
        zip->cd.resize(zip->cdSize);
    } catch (const std::bad_alloc&) {
        closeZip(zip);
        return nullptr;
    }
    if (std::fread(zip->cd.data(), 1, zip->cd.size(), zip->file) != zip->cd.size()) {
        failOpen(zip, path, "Reading central directory", zipCorruptMessage);
        return nullptr;
    }
    zip->cdPos = 0;
    zip->name = path;
    return zip;
}

ZipEntry* nextZipEntry(ZipArchive* zip) {
    if (zip->cdPos >= zip->cdSize) return nullptr;
    const std::uint8_t* p = zip->cd.data() + zip->cdPos;
    std::uint64_t left = zip->cdSize - zip->cdPos;
    // A header cut off by the end of the directory cannot hold its name either.
    if (left < cdHeaderSize || cdHeaderSize + get16(p + 28) > left) {
        reportZipError(zip->name.c_str(), "Invalid filename length in directory",
                       zipCorruptMessage);
        return nullptr;
    }
    ZipEntry& e = zip->current;
    e.signature = get32(p);
    e.versionMadeBy = p[4];
    e.hostSystem = p[5];
    e.versionNeeded = p[6];
    e.systemNeeded = p[7];
    e.flags = get16(p + 8);
    e.method = get16(p + 10);
    e.modTime = get16(p + 12);
    e.modDate = get16(p + 14);
    e.crc32 = get32(p + 16);
    e.compressedSize = get32(p + 20);
    e.uncompressedSize = get32(p + 24);
    e.nameLength = get16(p + 28);
    e.extraLength = get16(p + 30);
    e.commentLength = get16(p + 32);
    e.diskNumberStart = get16(p + 34);
    e.internalAttributes = get16(p + 36);
    e.externalAttributes = get32(p + 38);
    e.localHeaderOffset = get32(p + 42);
    delete[] e.name;
    e.name = new (std::nothrow) char[e.nameLength + 1];
    if (e.name == nullptr) {
        reportZipError(zip->name.c_str(), "Out of Memory in filename length", zipCorruptMessage);
        return nullptr;
    }
    std::memcpy(e.name, p + cdHeaderSize, e.nameLength);
    e.name[e.nameLength] = '\0';
    std::uint64_t next =
        std::uint64_t(zip->cdPos) + cdHeaderSize + e.nameLength + e.extraLength + e.commentLength;
    zip->cdPos = next > zip->cdSize ? zip->cdSize : std::uint32_t(next);
    return &e;
}

namespace {

// The member's bytes against the CRC-32 its directory entry gives: a stored member has no
// other check, and a deflated one can inflate cleanly to wrong bytes.
int checkCrc(ZipArchive* zip, const ZipEntry* entry, const unsigned char* buffer) {
    if (std::uint32_t(crc32_z(0, buffer, entry->uncompressedSize)) == entry->crc32) return 0;
    reportZipError(zip->name.c_str(), "CRC-32 mismatch", zipCorruptMessage);
    return -4;
}

} // namespace

int readZipEntry(ZipArchive* zip, const ZipEntry* entry, unsigned char* buffer) {
    const char* name = zip->name.c_str();
    if (entry->method == 0) {
        if (entry->compressedSize != entry->uncompressedSize) {
            reportZipError(name, "Wrong uncompressed size in store compression", zipCorruptMessage);
            return -3;
        }
        if (!seekToData(zip, entry)) return -1;
        if (std::fread(buffer, 1, entry->compressedSize, zip->file) != entry->compressedSize) {
            reportZipError(name, "Reading compressed data", zipCorruptMessage);
            return -1;
        }
        return checkCrc(zip, entry, buffer);
    }
    if (entry->method == 8) {
        if (entry->versionNeeded > 20) {
            reportZipError(name, "Version too new", zipUnsupportedMessage);
            return -2;
        }
        if (entry->systemNeeded != 0) {
            reportZipError(name, "OS not supported", zipUnsupportedMessage);
            return -2;
        }
        if (entry->diskNumberStart != zip->thisDisk) {
            reportZipError(name, "Cannot span disks", zipUnsupportedMessage);
            return -2;
        }
        if (!seekToData(zip, entry)) return -1;
        if (!inflateMember(zip, entry, buffer)) {
            reportZipError(name, "Inflating compressed data", zipCorruptMessage);
            return -3;
        }
        return checkCrc(zip, entry, buffer);
    }
    reportZipError(name, "Compression method unsupported", zipUnsupportedMessage);
    return -2;
}

void closeZip(ZipArchive* zip) {
    if (zip == nullptr) return;
    if (zip->file != nullptr) std::fclose(zip->file);
    delete[] zip->current.name;
    delete zip;
}
