// What the readers need from the rest of QuorVBoy, reduced for fuzzing: a silent message
// channel and no report files.
#pragma once

#include "messages.h"
#include "run_settings.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

RunSettings settings;
std::string startDir;
std::string programDir;

void logMessage(const char*, ...) {}
std::FILE* openReport(const char*, const char*) {
    return nullptr;
}

// The readers take paths, so each input goes through one file of this process, in memory
// (rewriting a disk file flushes it on every close).
inline const char* inputFile(const std::uint8_t* data, std::size_t size, const char* ext) {
    static std::string path = "/dev/shm/quor-fuzz-" + std::to_string(getpid()) + ext;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return nullptr;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path.c_str();
}
