// The save file of cartridge RAM: what a load found at its path, and how a stop writes it
// back. A file that exists is only ever replaced when it was read whole; anything else is
// kept and the RAM goes to "<name>.ram.new" beside it. Every write goes to a temporary
// file in the same folder, is flushed to the disk and renamed into place, so a failed
// write leaves the old file as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

inline constexpr uint32_t kSaveFileSize = 0x7FFF;

struct SaveFileState {
    enum class Found {
        none,       // no file at the path: the stop creates it
        whole,      // read whole: the stop replaces it, keeping its bytes beyond 0x7FFF
        shortFile,  // fewer than 0x7FFF bytes: kept
        unreadable, // exists but cannot be read (or is no regular file, or too large): kept
    };
    Found found = Found::none;
    std::string reason;             // why an existing file could not be read
    std::string target;             // the file the stop replaces (symbolic links resolved)
    std::vector<uint8_t> tail;      // bytes after the first 0x7FFF of a longer file
    std::vector<uint8_t> lastSaved; // what the last successful write wrote
    std::string savedTo;            // and where
};

// Reads up to 0x7FFF bytes of the save file at path into ram and says what it found.
SaveFileState readSaveFile(const std::string& path, uint8_t* ram);
// What the user is told about a save file found short or unreadable; empty otherwise.
std::string saveFileNotice(const SaveFileState& state);

// Writes the stop's save: 0x7FFF bytes of ram, then the kept tail. Returns false when the
// user must be told (the RAM went to "<path>.new" instead, or could not be saved at all),
// with the text in *message. A RAM unchanged since the last successful write is not
// written again.
bool storeSaveFile(const std::string& path, SaveFileState& state, const uint8_t* ram,
                   std::string* message);
