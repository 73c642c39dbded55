#include "host/runner/save_file.h"

#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

// The console's cartridge RAM area is 16 MiB; a longer file is no save of ours.
constexpr off_t kLargestSaveFile = 16 << 20;

struct Descriptor {
    int fd;
    explicit Descriptor(int d) : fd(d) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string describe(int error) {
    return std::strerror(error);
}

} // namespace

SaveFileState readSaveFile(const std::string& path, uint8_t* ram) {
    SaveFileState state;
    state.target = path;
    auto unreadable = [&](std::string reason) {
        state.found = SaveFileState::Found::unreadable;
        state.reason = std::move(reason);
        state.tail.clear();
        return state;
    };
    // Non-blocking: a FIFO under the save file's name must not stop the load.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) {
        const int error = errno;
        struct stat link;
        // Only a name that is not there at all means "no save yet"; a dangling symbolic
        // link is somebody's save we cannot reach.
        if (error == ENOENT && ::lstat(path.c_str(), &link) != 0) return state;
        return unreadable(describe(error));
    }
    struct stat info;
    if (::fstat(file.fd, &info) != 0) return unreadable(describe(errno));
    if (S_ISDIR(info.st_mode)) return unreadable(describe(EISDIR));
    if (!S_ISREG(info.st_mode)) return unreadable("not a regular file");
    if (info.st_size > kLargestSaveFile) return unreadable("larger than 16 MiB");

    const ssize_t got = readFully(file.fd, ram, kSaveFileSize);
    if (got < 0) return unreadable(describe(errno));
    if (got < static_cast<ssize_t>(kSaveFileSize)) {
        state.found = SaveFileState::Found::shortFile;
        return state;
    }
    // Whatever follows the RAM's bytes is kept for the rewrite.
    std::vector<uint8_t> tail(
        static_cast<size_t>(std::max<off_t>(info.st_size - kSaveFileSize, 0)));
    const ssize_t more = readFully(file.fd, tail.data(), tail.size());
    if (more < 0) return unreadable(describe(errno));
    tail.resize(static_cast<size_t>(more));
    state.tail = std::move(tail);
    state.found = SaveFileState::Found::whole;

    // A save reached through a symbolic link is rewritten where the link points.
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            state.target = real;
            std::free(real);
        } else {
            return unreadable(describe(errno));
        }
    }
    return state;
}

bool storeSaveFile(const std::string& path, SaveFileState& state, const uint8_t* ram,
                   std::string* message) {
    using Found = SaveFileState::Found;
    const std::span<const uint8_t> bytes(ram, kSaveFileSize);
    // Stop runs on every path that ends emulation, often twice in a row; the same RAM is
    // neither written nor reported again while its file is there.
    if (!state.savedTo.empty() && std::ranges::equal(bytes, state.lastSaved) &&
        ::access(state.savedTo.c_str(), F_OK) == 0)
        return true;
    auto saved = [&](const std::string& where) {
        state.lastSaved.assign(bytes.begin(), bytes.end());
        state.savedTo = where;
    };

    std::string keptBecause;
    switch (state.found) {
    case Found::none: {
        const std::span<const uint8_t> parts[] = {bytes};
        const int error = writeFileAtomically(path, parts, true);
        if (error == 0) {
            // From now on it is the save file of this image, read whole.
            state.found = Found::whole;
            state.target = path;
            saved(path);
            return true;
        }
        if (error != EEXIST) {
            *message = "Cartridge RAM could not be saved to " + path + ": " + describe(error) + ".";
            return false;
        }
        keptBecause = "it was not read when the image was opened";
        break;
    }
    case Found::whole: {
        const std::span<const uint8_t> parts[] = {bytes, state.tail};
        const int error = writeFileAtomically(state.target, parts, false);
        if (error == 0) {
            saved(state.target);
            return true;
        }
        *message = "Cartridge RAM could not be saved to " + state.target + ": " + describe(error) +
                   ". The old file was kept.";
        return false;
    }
    case Found::shortFile: keptBecause = "it doesn't have a valid size (0x7FFF)"; break;
    case Found::unreadable: keptBecause = "it could not be read (" + state.reason + ")"; break;
    }

    const std::string newPath = path + ".new";
    const std::span<const uint8_t> parts[] = {bytes};
    const int error = writeFileAtomically(newPath, parts, false);
    if (error == 0) {
        saved(newPath);
        *message = "The RAM file " + path + " was not replaced because " + keptBecause +
                   ". Cartridge RAM was saved to " + newPath + ".";
    } else {
        *message = "The RAM file " + path + " was not replaced because " + keptBecause +
                   ". Cartridge RAM could not be saved to " + newPath +
                   " either: " + describe(error) + ".";
    }
    return false;
}

std::string saveFileNotice(const SaveFileState& state) {
    using Found = SaveFileState::Found;
    if (state.found == Found::shortFile)
        return "The RAM file exists but doesn't have a valid size (0x7FFF).";
    if (state.found == Found::unreadable)
        return "The RAM file exists but cannot be read (" + state.reason +
               "). It will be kept as it is.";
    return {};
}
