// The lock that makes a run a transaction on its collection folder: one file,
// "QuorVBoy.lock", holding the PID of the run that has it. The file is locked (flock) for
// as long as the run lives, so a lock left by a run that died (killed, a power cut) is
// recognised at once and taken over.
#pragma once

#include <string>

constexpr const char* lockFileName = "QuorVBoy.lock";

class FolderLock {
  public:
    enum class Result {
        taken,   // this run holds the folder
        busy,    // another running instance holds it (message names it)
        skipped, // the folder cannot be written at all: nothing to guard
        failed,  // the lock file could not be made (message says why)
    };
    FolderLock() = default;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() { release(); }

    // Takes the lock of the folder; message tells the user what happened when it is
    // worth telling (a stale lock taken over, another run busy, a failure).
    Result acquire(const std::string& folder, std::string& message);
    void release();

  private:
    int fd_ = -1;
    std::string path_;
};
