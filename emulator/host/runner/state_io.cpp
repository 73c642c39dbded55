#include "host/runner/state_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "files.h"

bool readStateFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error = "cannot open it: " + (ec ? ec.message() : std::string("no such file"));
        return false;
    }
    // A FIFO or device would block or never end; only plain files are read.
    if (!std::filesystem::is_regular_file(status)) {
        error = "not a regular file";
        return false;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::string("cannot open it: ") + std::strerror(errno);
        return false;
    }
    bytes.clear();
    uint8_t block[65536];
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, f);
        bytes.insert(bytes.end(), block, block + got);
        if (bytes.size() > korrin::kMaxStateFileSize) {
            error = "too large for a state file (over " +
                    std::to_string(korrin::kMaxStateFileSize >> 20) + " MiB)";
            ok = false;
            break;
        }
        if (got < sizeof block) {
            if (std::ferror(f)) {
                error = "read error";
                ok = false;
            }
            break;
        }
    }
    std::fclose(f);
    return ok;
}

bool writeStateFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    // Not flushed to the disk: the write and the rename are checked, so a full disk keeps
    // the older state, and a state that a power cut spoils is refused by its CRC on loading.
    // Saving stays quick enough to do between two frames.
    const std::span<const uint8_t> parts[] = {bytes};
    const int failure = writeFileAtomically(path, parts, false, false);
    if (failure != 0) {
        error = "cannot write " + path + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

std::unique_ptr<korrin::CheckedState>
readConsoleStateFile(const korrin::Core& core, const std::string& path, std::string& error) {
    if (!core.loaded()) {
        error = "no image is loaded";
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    if (!readStateFile(path, bytes, error)) return nullptr;
    return core.checkState(bytes, error);
}

bool loadConsoleStateFile(korrin::Core& core, const std::string& path, std::string& error) {
    if (!core.loaded()) {
        error = "no image is loaded";
        return false;
    }
    std::vector<uint8_t> bytes;
    return readStateFile(path, bytes, error) && core.loadState(bytes, error);
}

bool writeConsoleStateFile(const korrin::Core& core, const std::string& path, std::string& error) {
    if (!core.loaded()) {
        error = "no image is loaded";
        return false;
    }
    return writeStateFile(path, core.saveState(), error);
}
