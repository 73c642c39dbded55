#include "rar.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <zlib.h>

namespace {

constexpr std::size_t markerSize = 7;
constexpr std::size_t mainHeaderSize = 13;
constexpr std::size_t blockHeaderSize = 32;
constexpr std::uint8_t fileBlock = 0x74;
constexpr std::uint8_t subBlock = 0x77;
constexpr std::uint16_t longBlock = 0x8000;        // a data area of packSize bytes follows
constexpr std::uint16_t passwordFlag = 0x0004;     // file header: the data is encrypted
constexpr std::uint16_t mainPasswordFlag = 0x0080; // main header: the headers are encrypted

std::uint16_t get16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
std::uint32_t get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

enum class Found { none, file, subBlock };

// Walks the blocks from the current position to the next file header or sub-block.
Found findFileHeader(std::FILE* file, RarEntry& entry, off_t& successor) {
    for (;;) {
        off_t block = ftello(file);
        if (block < 0) return Found::none;
        std::uint8_t h[blockHeaderSize] = {};
        std::size_t got = std::fread(h, 1, sizeof h, file);
        if (got == 0) return Found::none;
        std::uint8_t type = h[2];
        std::uint16_t flags = get16(h + 3);
        std::uint16_t headSize = get16(h + 5);
        std::uint32_t packSize = get32(h + 7);
        successor = block + off_t(headSize) + ((flags & longBlock) ? off_t(packSize) : 0);
        if (headSize < 7 || successor <= block) return Found::none;
        if (type == subBlock) return Found::subBlock;
        if (type == fileBlock) {
            // A file header cut short by the end of the file has no usable fields.
            if (got < blockHeaderSize) return Found::none;
            entry.packSize = packSize;
            entry.unpSize = get32(h + 11);
            entry.hostOs = h[15];
            entry.fileCrc = get32(h + 16);
            entry.fileTime = get32(h + 20);
            entry.unpVer = h[24];
            entry.method = h[25];
            entry.nameSize = get16(h + 26);
            entry.fileAttr = get32(h + 28);
            entry.encrypted = (flags & passwordFlag) != 0;
            if (entry.nameSize > rarNameCap) entry.nameSize = rarNameCap;
            entry.name = new char[entry.nameSize + 1];
            std::size_t nameGot = std::fread(entry.name, 1, entry.nameSize, file);
            entry.name[nameGot] = '\0';
            if (nameGot < entry.nameSize) {
                delete[] entry.name;
                entry.name = nullptr;
                return Found::none;
            }
            return Found::file;
        }
        if (fseeko(file, successor, SEEK_SET) != 0) return Found::none;
    }
}

// libarchive reports member names with "/" where RAR headers may hold "\".
bool sameMemberName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char x = *a == '\\' ? '/' : *a;
        char y = *b == '\\' ? '/' : *b;
        if (x != y) return false;
        if (x == '\0') return true;
    }
}

} // namespace

int listRar(const char* path, RarEntry** head) {
    *head = nullptr;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return 0;
    std::uint8_t marker[markerSize];
    std::uint8_t main[mainHeaderSize];
    bool known = std::fread(marker, 1, markerSize, file) == markerSize &&
                 (std::memcmp(marker, "Rar!\x1a\x07\x00", markerSize) == 0 ||
                  std::memcmp(marker, "UniquE!", markerSize) == 0);
    if (!known || std::fread(main, 1, mainHeaderSize, file) != mainHeaderSize ||
        fseeko(file, off_t(get16(main + 5)) - off_t(mainHeaderSize), SEEK_CUR) != 0) {
        std::fclose(file);
        return 0;
    }
    int count = 0;
    RarEntry** tail = head;
    for (;;) {
        RarEntry entry;
        off_t successor = 0;
        if (findFileHeader(file, entry, successor) != Found::file) break;
        RarEntry* node = new RarEntry(entry);
        *tail = node;
        tail = &node->next;
        ++count;
        if (fseeko(file, successor, SEEK_SET) != 0) break;
    }
    std::fclose(file);
    return count;
}

void freeRarList(RarEntry* head) {
    while (head != nullptr) {
        RarEntry* next = head->next;
        delete[] head->name;
        delete head;
        head = next;
    }
}

bool rarHeadersEncrypted(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::uint8_t start[markerSize + mainHeaderSize];
    const bool encrypted = std::fread(start, 1, sizeof start, file) == sizeof start &&
                           std::memcmp(start, "Rar!\x1a\x07\x00", markerSize) == 0 &&
                           start[markerSize + 2] == 0x73 &&
                           (get16(start + markerSize + 3) & mainPasswordFlag) != 0;
    std::fclose(file);
    return encrypted;
}

int extractRarMember(const char* archivePath, const char* memberName, unsigned char* buffer,
                     std::size_t size, std::uint32_t expectedCrc) {
    archive* a = archive_read_new();
    if (a == nullptr) return -1;
    archive_read_support_format_rar(a);
    int result = -1;
    if (archive_read_open_filename(a, archivePath, 65536) == ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        int status;
        while ((status = archive_read_next_header(a, &entry)) == ARCHIVE_OK ||
               status == ARCHIVE_WARN) {
            const char* name = archive_entry_pathname(entry);
            if (name == nullptr || !sameMemberName(name, memberName)) continue;
            if (archive_entry_is_encrypted(entry)) break;
            std::size_t done = 0;
            while (done < size) {
                la_ssize_t got = archive_read_data(a, buffer + done, size - done);
                if (got <= 0) break;
                done += std::size_t(got);
            }
            // The library leaves some members unchecked; the header's CRC decides.
            if (done == size && crc32(0, buffer, uInt(size)) == expectedCrc) result = 0;
            break;
        }
    }
    archive_read_free(a);
    return result;
}
