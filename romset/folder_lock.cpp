#include "folder_lock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The PID a lock file names, or 0.
long holderOf(int fd) {
    char text[32] = {};
    const ssize_t got = pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return pid > 0 && (*end == '\n' || *end == '\0') ? pid : 0;
}

} // namespace

FolderLock::Result FolderLock::acquire(const std::string& folder, std::string& message) {
    release();
    message.clear();
    path_ = folder + "/" + lockFileName;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        bool readOnly = false;
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            // Another user's lock file, or a folder this run cannot write to: flock works
            // on a file opened for reading too.
            fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            readOnly = true;
            // No lock file, and none can be made: this run cannot change the folder.
            if (fd < 0 && errno == ENOENT) return Result::skipped;
        }
        if (fd < 0) {
            message = "Cannot lock the folder ('" + std::string(lockFileName) +
                      "'): " + std::strerror(errno);
            return Result::failed;
        }
        if (readOnly && flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A stale lock this run cannot write to: gone if the folder lets it go.
            close(fd);
            if (unlink(path_.c_str()) == 0) continue;
            return Result::skipped;
        }
        if (readOnly || flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const long pid = holderOf(fd);
            close(fd);
            if (error != EWOULDBLOCK) {
                message = "Cannot lock the folder ('" + std::string(lockFileName) +
                          "'): " + std::strerror(error);
                return Result::failed;
            }
            message = "Another QuorVBoy run";
            if (pid > 0) message += " (PID " + std::to_string(pid) + ")";
            message += " is working in this folder (" + std::string(lockFileName) +
                       "); nothing was done. Run again when it has finished";
            return Result::busy;
        }
        // The file may have been removed by its last holder between our open and our
        // lock: only the file under the name counts.
        struct stat held, named;
        if (fstat(fd, &held) != 0 || lstat(path_.c_str(), &named) != 0 ||
            held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
            close(fd);
            continue;
        }
        const long previous = holderOf(fd);
        if (previous > 0 && previous != long(getpid()))
            message = "Took over the lock of QuorVBoy run PID " + std::to_string(previous) +
                      ", which is no longer running (it was interrupted)";
        // The PID only names the holder in messages; the flock is the lock, so a full disk
        // that takes no PID still leaves the folder locked.
        const std::string text = std::to_string(long(getpid())) + "\n";
        if (ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t put = pwrite(fd, text.data(), text.size(), 0);
        }
        fd_ = fd;
        return Result::taken;
    }
    message = "Cannot lock the folder: its lock file keeps changing";
    return Result::failed;
}

void FolderLock::release() {
    if (fd_ < 0) return;
    // Removed while still locked: a run waiting on this file finds it gone and retries.
    unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
}
