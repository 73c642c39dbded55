// Files as both programs write them: whole, through a temporary file renamed into place,
// so a full disk or a crash never leaves half a file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// read() until count bytes, the end of the file or an error (-1, errno set).
ssize_t readFully(int fd, uint8_t* bytes, size_t count);

// Writes the parts, in order, to a temporary file beside path, flushes it to the disk (when
// durable) and renames it to path. With noReplace an existing path is left alone (and the
// write fails with EEXIST). Returns 0 or the errno value of the failure; the temporary file
// is gone then.
int writeFileAtomically(const std::string& path, std::span<const std::span<const uint8_t>> parts,
                        bool noReplace, bool durable = true);

// The same for one text; false with the system's reason in error.
bool writeFileAtomically(const std::string& path, const std::string& text, std::string& error);
