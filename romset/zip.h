// A small reader of single-disk ZIP archives: the central directory and stored or
// deflated members.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// One central-directory file header.
struct ZipEntry {
    std::uint32_t signature = 0;
    std::uint8_t versionMadeBy = 0;
    std::uint8_t hostSystem = 0;
    std::uint8_t versionNeeded = 0;
    std::uint8_t systemNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modTime = 0;
    std::uint16_t modDate = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
    std::uint16_t diskNumberStart = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localHeaderOffset = 0;
    char* name = nullptr; // nameLength bytes, terminated
};

struct ZipArchive {
    std::string name;
    std::FILE* file = nullptr;
    std::int64_t length = 0;
    // From the end record's signature towards the end of the file: at most the record and the
    // longest comment it can announce.
    std::vector<std::uint8_t> ecd;
    std::size_t ecdLength = 0;
    std::uint16_t thisDisk = 0;
    std::uint16_t cdStartDisk = 0;
    std::uint16_t entriesThisDisk = 0;
    std::uint16_t totalEntries = 0;
    std::uint32_t cdSize = 0;
    std::uint32_t cdOffset = 0;
    std::uint16_t commentLength = 0;
    const std::uint8_t* comment = nullptr; // inside ecd; nullptr when it does not fit there
    std::vector<std::uint8_t> cd;
    std::uint32_t cdPos = 0;
    ZipEntry current;
};

// The three texts the user sees for a failure.
extern const char* const zipFilesystemMessage;
extern const char* const zipCorruptMessage;
extern const char* const zipUnsupportedMessage;

ZipArchive* openZip(const char* path);
// The entry and its name stay valid until the next call; nullptr at the end or on error.
ZipEntry* nextZipEntry(ZipArchive* zip);
// buffer holds at least entry->uncompressedSize bytes. 0 success, -1 positioning or
// reading error, -2 unsupported member, -3 corrupt data, -4 the bytes fail the member's
// CRC-32.
int readZipEntry(ZipArchive* zip, const ZipEntry* entry, unsigned char* buffer);
void closeZip(ZipArchive* zip);
// Console line (unless quiet) and one line in "Quor_ZIP.txt".
void reportZipError(const char* archiveName, const char* detail, const char* userMessage);
