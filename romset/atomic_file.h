// A file that appears whole or not at all: written under a temporary name beside its
// target and renamed over it once everything reached the disk.
#pragma once

#include <cstdio>
#include <string>

// Whole texts go through writeFileAtomically, as the emulator's files do.
#include "files.h"

class AtomicFile {
  public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile(); // without commit() the temporary file goes and the target stays as it was

    bool open(const std::string& path, std::string& error);
    std::FILE* file() const { return file_; }
    bool commit(std::string& error);

  private:
    std::FILE* file_ = nullptr;
    std::string path_, temporary_;
};
