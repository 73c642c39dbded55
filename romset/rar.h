// RAR archives: the member list read straight from the block headers, and the
// extraction of one member into memory.
#pragma once

#include <cstddef>
#include <cstdint>

struct RarEntry {
    char* name = nullptr; // at most rarNameCap bytes, terminated
    std::uint16_t nameSize = 0;
    std::uint32_t packSize = 0;
    std::uint32_t unpSize = 0;
    std::uint8_t hostOs = 0;
    std::uint32_t fileCrc = 0;
    std::uint32_t fileTime = 0;
    std::uint8_t unpVer = 0;
    std::uint8_t method = 0;
    std::uint32_t fileAttr = 0;
    bool encrypted = false; // the member's data needs a password
    RarEntry* next = nullptr;
};

constexpr std::uint16_t rarNameCap = 259;

// Number of file entries before the end of the archive or its first sub-block; 0 when the
// file cannot be read or is not a RAR archive. *head receives the list (nullptr for 0).
int listRar(const char* path, RarEntry** head);
void freeRarList(RarEntry* head);
// True for a RAR archive whose block headers are encrypted: its members cannot even be
// listed without the password.
bool rarHeadersEncrypted(const char* path);

// Unpacks the member named memberName into buffer, exactly size bytes, and checks them
// against expectedCrc. 0 on success, nonzero on any failure.
int extractRarMember(const char* archivePath, const char* memberName, unsigned char* buffer,
                     std::size_t size, std::uint32_t expectedCrc);
