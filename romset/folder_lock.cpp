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

std::string busyMessage(long pid) {
    std::string message = "Another QuorVBoy run";
    if (pid > 0) message += " (PID " + std::to_string(pid) + ")";
    return message + " is working in this folder (" + lockFileName +
           "); nothing was done. Run again when it has finished";
}

} // namespace

FolderLock::Result FolderLock::acquire(const std::string& folder, std::string& message) {
    release();
    message.clear();
    path_ = folder + "/" + lockFileName;
    auto failed = [&](int error) {
        message =
            "Cannot lock the folder ('" + std::string(lockFileName) + "'): " + std::strerror(error);
        return Result::failed;
    };
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The lock is made whole (PID written, file locked) under a temporary name, then
        // given its name in one step: whoever finds it finds the PID in it.
        std::string temporary = folder + "/.quor-tmp.XXXXXX";
        const int fd = mkstemp(temporary.data());
        if (fd < 0) {
            const int error = errno;
            if (error != EACCES && error != EROFS && error != EPERM) return failed(error);
            // A folder this run cannot write to: only another run's lock can matter.
            const int held = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (held < 0) return Result::skipped;
            const bool busy = flock(held, LOCK_EX | LOCK_NB) != 0;
            const long pid = holderOf(held);
            close(held);
            if (!busy) return Result::skipped;
            message = busyMessage(pid);
            return Result::busy;
        }
        fchmod(fd, 0644);
        const std::string text = std::to_string(long(getpid())) + "\n";
        [[maybe_unused]] const ssize_t put = write(fd, text.data(), text.size());
        flock(fd, LOCK_EX);
        if (link(temporary.c_str(), path_.c_str()) == 0) {
            unlink(temporary.c_str());
            fd_ = fd;
            return Result::taken;
        }
        const int linkError = errno;
        if (linkError != EEXIST) {
            unlink(temporary.c_str());
            close(fd);
            if (linkError == ENOENT) continue; // the temporary file was taken away meanwhile
            return failed(linkError);
        }
        // A lock file is there: a running instance holds it, or a run that died left it.
        const int held = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (held < 0) {
            unlink(temporary.c_str());
            close(fd);
            if (errno == ENOENT) continue; // released meanwhile
            return failed(errno);
        }
        if (flock(held, LOCK_EX | LOCK_NB) != 0) {
            const long pid = holderOf(held);
            close(held);
            unlink(temporary.c_str());
            close(fd);
            message = busyMessage(pid);
            return Result::busy;
        }
        // Stale: replaced by ours in one step while the old one is still locked by us, so
        // no one else can take it over at the same time.
        const long previous = holderOf(held);
        struct stat oldFile, named;
        const bool same = fstat(held, &oldFile) == 0 && lstat(path_.c_str(), &named) == 0 &&
                          oldFile.st_dev == named.st_dev && oldFile.st_ino == named.st_ino;
        const bool replaced = same && rename(temporary.c_str(), path_.c_str()) == 0;
        close(held);
        if (!replaced) {
            unlink(temporary.c_str());
            close(fd);
            continue;
        }
        if (previous > 0)
            message = "Took over the lock of QuorVBoy run PID " + std::to_string(previous) +
                      ", which is no longer running (it was interrupted)";
        else
            message = "Took over a lock left by an interrupted QuorVBoy run";
        fd_ = fd;
        return Result::taken;
    }
    message = "Cannot lock the folder: its lock file keeps changing";
    return Result::failed;
}

void FolderLock::release() {
    if (fd_ < 0) return;
    // Removed while still locked, and only if the name is still ours: a run waiting on
    // this file finds it gone and retries.
    struct stat held, named;
    if (fstat(fd_, &held) == 0 && lstat(path_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        unlink(path_.c_str());
    close(fd_);
    fd_ = -1;
}
