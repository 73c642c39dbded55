// 7z and RAR 5 archives, read through libarchive: the members in archive order and the
// bytes of one member, checked by the library against the archive's own checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct archive;

struct ArchiveMember {
    std::string name; // path inside the archive, "/" between folders
    std::uint64_t size = 0;
    bool encrypted = false;
};

class ArchiveReader {
  public:
    ArchiveReader() = default;
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;
    ~ArchiveReader();

    // false when the file cannot be opened or is neither a 7z nor a RAR 5 archive.
    bool open(const char* path);
    // The next regular file; false at the end of the archive or when its directory is
    // damaged (then failed() is true).
    bool next(ArchiveMember& member);
    // Reads the member last returned by next(): true only when it holds exactly size
    // bytes and they pass the archive's checks.
    bool read(unsigned char* buffer, std::size_t size);
    bool failed() const { return failed_; }
    // Why open() or next() failed, as the library says it.
    const std::string& error() const { return error_; }
    void close();

  private:
    void noteError();

    archive* archive_ = nullptr;
    bool failed_ = false;
    std::string error_;
};

// The RAR 5 marker "Rar!" 1A 07 01 00 at the start of the file.
bool isRar5File(const char* path);
