#include "gzip.h"

#include <climits>
#include <cstdio>
#include <zlib.h>

GzipTrailer readGzipTrailer(const char* path, std::uint32_t& crc, std::uint32_t& isize) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return GzipTrailer::cannotOpen;
    unsigned char magic[2];
    bool gzip = std::fread(magic, 1, 2, file) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
    unsigned char t[8];
    bool trailer = gzip && fseeko(file, -8, SEEK_END) == 0 && ftello(file) >= 2 &&
                   std::fread(t, 1, 8, file) == 8;
    std::fclose(file);
    if (!gzip) return GzipTrailer::notGzip;
    if (!trailer) return GzipTrailer::truncated;
    crc = std::uint32_t(t[0]) | (std::uint32_t(t[1]) << 8) | (std::uint32_t(t[2]) << 16) |
          (std::uint32_t(t[3]) << 24);
    isize = std::uint32_t(t[4]) | (std::uint32_t(t[5]) << 8) | (std::uint32_t(t[6]) << 16) |
            (std::uint32_t(t[7]) << 24);
    return GzipTrailer::ok;
}

bool readGzipData(const char* path, unsigned char* buffer, std::size_t size) {
    if (size == 0 || size > INT_MAX) return false;
    gzFile gz = gzopen(path, "rb");
    if (gz == nullptr) return false;
    int got = gzread(gz, buffer, unsigned(size));
    // A trailer that claims less than the stream holds would give a cut image; one
    // that claims more would leave stale bytes of the previous image in the buffer.
    unsigned char extra;
    bool ok = got == int(size) && gzread(gz, &extra, 1) == 0;
    int error = Z_OK;
    gzerror(gz, &error);
    ok = ok && error == Z_OK;
    gzclose(gz);
    return ok;
}
