#include "host/runner/machine.h"

#include "files.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "services/settings.h"

namespace {

constexpr uint32_t kBlockSize = 1024;

void loadSaveFile(CMachine& machine) {
    machine.saveFile = readSaveFile(machine.savePath, machine.core().cartridgeRam().data());
    if (const std::string notice = saveFileNotice(machine.saveFile); !notice.empty())
        showMessage(notice.c_str());
}

} // namespace

CMachine::CMachine() = default;

CMachine::~CMachine() {
    Stop();
}

std::string saveFilePath(const std::string& imagePath) {
    // A gzipped image keeps the save of the image inside: game.vb.gz keeps game.ram.
    if (imagePath.size() > 3 && imagePath.compare(imagePath.size() - 3, 3, ".gz") == 0 &&
        imagePath.find_last_of("/\\") + 1 < imagePath.size() - 3)
        return saveFilePath(imagePath.substr(0, imagePath.size() - 3));
    size_t nameStart = imagePath.find_last_of("/\\");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = imagePath.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return imagePath + ".ram";
    return imagePath.substr(0, dot) + ".ram";
}

bool CMachine::refuse(const char* reason) {
    loadError_ = reason;
    loaded = false;
    return false;
}

namespace {

// An open image file; closed when the object goes.
struct ImageFile {
    int fd = -1;
    ~ImageFile() {
        if (fd >= 0) ::close(fd);
    }
};

const char* openError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return "not found";
    case EACCES:
    case EPERM: return "permission denied";
    default: return std::strerror(error);
    }
}

} // namespace

bool readImageFile(const std::string& path, ImageBytes& out, std::string& error) {
    // Non-blocking, so that a FIFO or a device cannot hold the open; everything is decided
    // from fstat before a byte is read.
    ImageFile file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) {
        error = openError(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = "a directory, not a file";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    const long long size = info.st_size;
    if (const char* refused = korrin::imageSizeError(static_cast<uint64_t>(size))) {
        error = refused;
        return false;
    }
    // Regular files never block; reads go back to the ordinary mode.
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    if (!buffer) {
        error = "not enough memory";
        return false;
    }

    const uint32_t blocks = static_cast<uint32_t>(size / kBlockSize);
    ProgressSink* const progressSink = currentProgressSink();
    if (progressSink)
        progressSink->begin("Korrin", "Reading ROM File...", static_cast<int>(blocks));
    for (uint32_t k = 1; k <= blocks; ++k) {
        const ssize_t got =
            readFully(file.fd, buffer.get() + (k - 1) * size_t{kBlockSize}, kBlockSize);
        if (got != static_cast<ssize_t>(kBlockSize)) {
            const int readError = got < 0 ? errno : 0;
            if (progressSink) progressSink->end();
            error = "read error";
            if (readError != 0)
                error += std::string(": ") + std::strerror(readError);
            else
                error += ": the file ended early";
            return false;
        }
        if (progressSink) {
            char label[16];
            std::snprintf(label, sizeof label, "%u%%",
                          static_cast<unsigned>(100ull * (k - 1) / blocks));
            progressSink->step(label);
        }
    }
    if (progressSink) progressSink->end();
    out.data = std::move(buffer);
    out.size = static_cast<uint32_t>(size);
    return true;
}

bool CMachine::LoadImage(const std::string& path) {
    ImageBytes image;
    std::string error;
    if (!readImageFile(path, image, error)) {
        Stop();
        continueFromState_ = false;
        core_.unload();
        loadError_ = error;
        loaded = false;
        return false;
    }
    const size_t slash = path.find_last_of("/\\");
    return LoadImageBytes(std::move(image), path,
                          slash == std::string::npos ? path : path.substr(slash + 1));
}

bool CMachine::LoadImageBytes(ImageBytes image, const std::string& path, const std::string& name) {
    Stop();
    continueFromState_ = false;
    core_.unload();
    loaded = false;
    loadError_.clear();
    if (!image.data) return refuse("empty file");
    std::string error;
    if (!core_.loadImage({image.data.get(), image.size}, name, error)) {
        loadError_ = error;
        return false;
    }
    loaded = true;
    const bool ram = readFlag(kRam);
    savePath = saveFilePath(path);
    saveFile = SaveFileState{};
    saveRam = ram;
    if (ram) loadSaveFile(*this);
    return true;
}

bool writeSaveFile(CMachine& machine) {
    if (!machine.loaded || machine.savePath.empty() || !machine.saveRam) return true;
    std::string message;
    if (storeSaveFile(machine.savePath, machine.saveFile, machine.core().cartridgeRam().data(),
                      &message))
        return true;
    showMessage(message.c_str());
    return false;
}

PictureExchange::PictureExchange() : buffers_(std::make_unique<korrin::Picture[]>(3)) {}

void PictureExchange::publish(const korrin::Core& core) {
    // A request arriving while the copy is made asks for the next one.
    requested_.store(false, std::memory_order_relaxed);
    // Compared before copying: a still picture costs no copy of the video memory.
    if (published_ != kNone && core.showsPicture(buffers_[published_])) return;
    core.takePicture(buffers_[back_]);
    published_ = back_;
    back_ = shared_.exchange(back_ | kFresh, std::memory_order_acq_rel) & 3;
}

const korrin::Picture* PictureExchange::latest() {
    if (shared_.load(std::memory_order_acquire) & kFresh) {
        front_ = shared_.exchange(front_, std::memory_order_acq_rel) & 3;
        hasFront_ = true;
    }
    return hasFront_ ? &buffers_[front_] : nullptr;
}

std::string romTitle(const CMachine& machine) {
    return machine.loaded ? machine.core().info().title : std::string();
}
std::string romManufacturer(const CMachine& machine) {
    return machine.loaded ? machine.core().info().maker : std::string();
}
std::string romGameCode(const CMachine& machine) {
    return machine.loaded ? machine.core().info().code : std::string();
}
std::string romVersion(const CMachine& machine) {
    return machine.loaded ? machine.core().info().version : std::string();
}
