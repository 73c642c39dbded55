#include "core/machine.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/bus.h"
#include "core/hardware.h"
#include "core/processor_state.h"
#include "services/settings.h"
#include "core/video_snapshot.h"

namespace {

constexpr uint32_t kBlockSize = 1024;

void releaseImage(Console& c) {
    c.image.reset();
    c.imageSize = 0;
    c.imageSha1 = {};
    c.imageName.clear();
}

struct File {
    std::FILE* f;
    explicit File(std::FILE* file) : f(file) {}
    ~File() {
        if (f) std::fclose(f);
    }
};

// Size from seeking to the end; 0 for anything unusable (including a directory).
long long fileLength(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    long long size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0) return 0;
    return size;
}

void loadSaveFile(CMachine& machine) {
    machine.saveFile = readSaveFile(machine.savePath, machine.console().cartridgeRam);
    using Found = SaveFileState::Found;
    if (machine.saveFile.found == Found::shortFile)
        showMessage("The RAM file exists but doesn't have a valid size (0x7FFF).");
    else if (machine.saveFile.found == Found::unreadable)
        showMessage(("The RAM file exists but cannot be read (" + machine.saveFile.reason +
                     "). It will be kept as it is.")
                        .c_str());
}

} // namespace

CMachine::CMachine() : console_(std::make_unique<Console>()) {}

CMachine::~CMachine() {
    Stop();
}

std::string saveFilePath(const std::string& imagePath) {
    size_t nameStart = imagePath.find_last_of("/\\");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = imagePath.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return imagePath + ".ram";
    return imagePath.substr(0, dot) + ".ram";
}

bool CMachine::LoadImage(const std::string& path) {
    Stop();
    continueFromState_ = false;
    Console& c = *console_;
    releaseImage(c);
    loaded = false;

    File file(std::fopen(path.c_str(), "rb"));
    if (!file.f) return false;
    long long size = fileLength(file.f);
    // The bus addresses the image with 32-bit offsets; anything larger cannot be mapped.
    if (size <= 0 || size % kBlockSize != 0 || size > 0x80000000LL) return false;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
    if (!buffer) return false;

    const uint32_t blocks = static_cast<uint32_t>(size / kBlockSize);
    ProgressSink* const progressSink = currentProgressSink();
    if (progressSink)
        progressSink->begin("Korrin", "Reading ROM File...", static_cast<int>(blocks));
    for (uint32_t k = 1; k <= blocks; ++k) {
        if (std::fread(buffer.get() + (k - 1) * size_t{kBlockSize}, 1, kBlockSize, file.f) !=
            kBlockSize) {
            if (progressSink) progressSink->end();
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

    c.image = std::move(buffer);
    c.imageSize = static_cast<uint32_t>(size);
    c.imageSha1 = sha1Of(c.image.get(), c.imageSize);
    const size_t slash = path.find_last_of("/\\");
    c.imageName = slash == std::string::npos ? path : path.substr(slash + 1);
    loaded = true;

    resetConsole(c);
    std::fill_n(c.cartridgeRam, kCartridgeRamSize, uint8_t{0});
    const bool ram = readFlag(kRam);
    savePath = saveFilePath(path);
    saveFile = SaveFileState{};
    saveRam = ram;
    if (ram) loadSaveFile(*this);
    return true;
}

void resetConsole(Console& c) {
    std::fill_n(c.videoMemory, kVideoMemorySize, uint8_t{0});
    std::fill_n(c.soundBlock, kSoundBlockSize, uint8_t{0});
    std::fill_n(c.workRam, kWorkRamSize, uint8_t{0});
    resetHardwareRegisters(c.hardware);
    c.cpu.r[0] = 0;
    c.cpu.PC = 0xFFFFFFF0;
    c.cpu.sr[ECR] = 0x0000FFF0;
    c.cpu.sr[PSW] = 0x00008000;
    c.cpu.sr[PIR] = 0x00008300;
    c.cpu.sr[TKCW] = 0x000000E0;
}

void applyStartOptions(Console& c, const StartOptions& options) {
    c.keyIntOff = options.keyIntOff;
    c.timeIntOff = options.timeIntOff;
    c.displayIntOff = options.displayIntOff;
    c.soundOption = options.soundOption;
    c.ignorePalettes = options.ignorePalettes;
    std::fill_n(c.activeKeys, 16, uint8_t{0});
    for (int i = 0; i < kButtonCount; ++i) {
        int bit = 0;
        while (!(buttonTable[i].keypadMask & (1u << bit)))
            ++bit;
        c.activeKeys[bit] = options.keyMap.codes[i];
    }
}

bool writeSaveFile(CMachine& machine) {
    if (!machine.loaded || machine.savePath.empty() || !machine.saveRam) return true;
    std::string message;
    if (storeSaveFile(machine.savePath, machine.saveFile, machine.console().cartridgeRam,
                      &message))
        return true;
    showMessage(message.c_str());
    return false;
}

void takeSnapshot(const Console& c, VideoSnapshot& s) {
    s.vip = c.vip;
    s.ignorePalettes = c.ignorePalettes;
    std::copy_n(c.videoMemory, kVideoMemorySize, s.videoMemory);
}

PictureExchange::PictureExchange() : buffers_(std::make_unique<VideoSnapshot[]>(3)) {}

void PictureExchange::publish(const Console& c) {
    // A request arriving while the copy is made asks for the next one.
    requested_.store(false, std::memory_order_relaxed);
    takeSnapshot(c, buffers_[back_]);
    back_ = shared_.exchange(back_ | kFresh, std::memory_order_acq_rel) & 3;
}

const VideoSnapshot* PictureExchange::latest() {
    if (shared_.load(std::memory_order_acquire) & kFresh) {
        front_ = shared_.exchange(front_, std::memory_order_acq_rel) & 3;
        hasFront_ = true;
    }
    return hasFront_ ? &buffers_[front_] : nullptr;
}
