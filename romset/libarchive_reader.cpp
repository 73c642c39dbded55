// libarchive drives the 7z and RAR 5 formats; this file only narrows it to what the walk
// needs: regular members, their sizes, and whole members read into memory.
#include "libarchive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <cstring>

ArchiveReader::~ArchiveReader() {
    close();
}

void ArchiveReader::close() {
    if (archive_ != nullptr) archive_read_free(archive_);
    archive_ = nullptr;
}

void ArchiveReader::noteError() {
    const char* text = archive_ ? archive_error_string(archive_) : nullptr;
    error_ = text ? text : "damaged archive";
}

bool ArchiveReader::open(const char* path) {
    close();
    failed_ = false;
    error_.clear();
    archive_ = archive_read_new();
    if (archive_ == nullptr) return false;
    archive_read_support_format_7zip(archive_);
    archive_read_support_format_rar5(archive_);
    if (archive_read_open_filename(archive_, path, 65536) != ARCHIVE_OK) {
        noteError();
        close();
        return false;
    }
    return true;
}

bool ArchiveReader::next(ArchiveMember& member) {
    if (archive_ == nullptr) return false;
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(archive_, &entry);
        if (status == ARCHIVE_EOF) return false;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            failed_ = true;
            noteError();
            return false;
        }
        if (archive_entry_filetype(entry) != AE_IFREG) continue;
        const char* name = archive_entry_pathname(entry);
        member.name = name != nullptr ? name : "";
        const la_int64_t size = archive_entry_size(entry);
        member.size = size > 0 ? std::uint64_t(size) : 0;
        member.encrypted = archive_entry_is_encrypted(entry) != 0;
        return true;
    }
}

bool ArchiveReader::read(unsigned char* buffer, std::size_t size) {
    if (archive_ == nullptr) return false;
    std::size_t done = 0;
    while (done < size) {
        const la_ssize_t got = archive_read_data(archive_, buffer + done, size - done);
        if (got <= 0) return false;
        done += std::size_t(got);
    }
    // The end of the member is where the library checks its CRC: read up to it.
    unsigned char extra[1];
    return archive_read_data(archive_, extra, sizeof extra) == 0;
}

bool isRar5File(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    unsigned char marker[8];
    const bool rar5 = std::fread(marker, 1, sizeof marker, file) == sizeof marker &&
                      std::memcmp(marker, "Rar!\x1a\x07\x01\x00", 8) == 0;
    std::fclose(file);
    return rar5;
}
