// gzip files: the trailer that announces the unpacked size, and reading the data.
#pragma once

#include <cstddef>
#include <cstdint>

enum class GzipTrailer { ok, cannotOpen, notGzip, truncated };

// Checks the gzip magic and reads the CRC-32 and length (ISIZE) of the trailer.
GzipTrailer readGzipTrailer(const char* path, std::uint32_t& crc, std::uint32_t& isize);

// Unpacks the file into buffer; true only when it holds exactly size bytes and the
// stream ends there with its checks passed.
bool readGzipData(const char* path, unsigned char* buffer, std::size_t size);
