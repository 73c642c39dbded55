// State files on the disk: the bytes of a state read from and written to a file, and a
// core's state through them.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "korrin/korrin.h"

// The whole file, refused (with a message) when it cannot be read, is not a regular file
// or is larger than korrin::kMaxStateFileSize.
bool readStateFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// Writes a temporary file beside path, flushes it to the disk and renames it over path, so
// a full disk or a crash leaves any older file at path as it was.
bool writeStateFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// The file at path, read and checked against the loaded image; nullptr with a message when
// it is refused.
std::unique_ptr<korrin::CheckedState>
readConsoleStateFile(const korrin::Core& core, const std::string& path, std::string& error);
// The file at path put into the core: it changes only when the whole file was accepted.
bool loadConsoleStateFile(korrin::Core& core, const std::string& path, std::string& error);
// The console now, written to path (temporary file and rename); false with a message.
bool writeConsoleStateFile(const korrin::Core& core, const std::string& path, std::string& error);
