#include "atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

AtomicFile::~AtomicFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
        unlink(temporary_.c_str());
    }
}

bool AtomicFile::open(const std::string& path, std::string& error) {
    path_ = path;
    // Beside the target, under a name the next run recognises should this one be killed.
    const std::size_t slash = path.rfind('/');
    temporary_ = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                 ".quor-tmp.XXXXXX";
    const int fd = mkstemp(temporary_.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // mkstemp gives 0600; the result is as readable as any file the user creates.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        error = std::strerror(errno);
        close(fd);
        unlink(temporary_.c_str());
        return false;
    }
    return true;
}

bool AtomicFile::commit(std::string& error) {
    if (file_ == nullptr) {
        error = "not open";
        return false;
    }
    int failure = std::ferror(file_) ? EIO : 0;
    if (std::fflush(file_) != 0 && !failure) failure = errno;
    if (!failure && fsync(fileno(file_)) != 0) failure = errno;
    if (std::fclose(file_) != 0 && !failure) failure = errno;
    file_ = nullptr;
    if (!failure && std::rename(temporary_.c_str(), path_.c_str()) != 0) failure = errno;
    if (failure) {
        unlink(temporary_.c_str());
        error = std::strerror(failure);
        return false;
    }
    return true;
}
