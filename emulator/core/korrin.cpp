#include "korrin/korrin.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/bus.h"
#include "core/console.h"
#include "core/console_state.h"
#include "core/core_access.h"
#include "core/frame.h"
#include "core/hardware.h"
#include "core/link_port.h"
#include "core/picture.h"
#include "core/rom_header.h"

namespace korrin {

Core::Core() : console_(std::make_unique<Console>()), picture_(std::make_unique<Picture>()) {}

Core::~Core() {
    unlink(*this);
}

bool Core::loadImage(std::span<const uint8_t> bytes, const std::string& name, std::string& error) {
    if (const char* refused = imageSizeError(bytes.size())) {
        error = refused;
        return false;
    }
    std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[bytes.size()]);
    if (!image) {
        error = "not enough memory";
        return false;
    }
    std::memcpy(image.get(), bytes.data(), bytes.size());
    Console& c = *console_;
    c.image = std::move(image);
    c.decodedImage.reset();
    c.imageSize = static_cast<uint32_t>(bytes.size());
    c.imageSha1 = sha1Of(c.image.get(), c.imageSize);
    c.imageName = name;
    std::fill_n(c.cartridgeRam, kCartridgeRamSize, uint8_t{0});
    reset();
    return true;
}

bool Core::loaded() const {
    return console_->image != nullptr;
}

void Core::unload() {
    Console& c = *console_;
    c.image.reset();
    c.decodedImage.reset();
    c.imageSize = 0;
    c.imageSha1 = {};
    c.imageName.clear();
    started_ = false;
    frameRun_ = false;
}

std::span<const uint8_t> Core::image() const {
    return {console_->image.get(), console_->imageSize};
}

ImageInfo Core::info() const {
    const Console& c = *console_;
    ImageInfo info;
    if (!c.image) return info;
    info.name = c.imageName;
    info.size = c.imageSize;
    info.title = romTitle(c);
    info.maker = romManufacturer(c);
    info.code = romGameCode(c);
    info.version = romVersion(c);
    info.sha1 = c.imageSha1;
    return info;
}

void Core::reset(bool freshFrame) {
    resetConsole(*console_);
    frameRun_ = false;
    if (freshFrame) started_ = false;
}

const CoreOptions& Core::options() const {
    return console_->options;
}

void Core::setOptions(const CoreOptions& options) {
    const bool viewBefore = console_->options.plainLeftEye;
    console_->options = options;
    console_->options.plainLeftEye = viewBefore; // the change of view goes through below
    setPlainLeftEye(options.plainLeftEye);
}

void Core::setPlainLeftEye(bool plain) {
    if (console_->options.plainLeftEye == plain) return;
    console_->options.plainLeftEye = plain;
    vipViewChanged(*console_);
}

std::span<const int16_t> Core::sound() const {
    return console_->soundFrame.samples;
}

void Core::setKeypad(uint16_t buttons) {
    setKeypadButtons(*console_, buttons);
}

uint64_t Core::runFrame() {
    if (!loaded()) return 0;
    if (frameRun_) {
        frameRun_ = false;
        return frameRunInstructions_;
    }
    if (partner_ && partner_->loaded()) {
        const bool first = !started_;
        const bool partnerFirst = !partner_->started_;
        started_ = partner_->started_ = true;
        const auto run = runLinkedFrames(*console_, first, *partner_->console_, partnerFirst);
        partner_->frameRun_ = true;
        partner_->frameRunInstructions_ = run[1];
        return run[0];
    }
    if (!started_) {
        started_ = true;
        return runFirstFrame(*console_);
    }
    return ::runFrame(*console_);
}

const Picture& Core::picture() {
    takePicture(*picture_);
    return *picture_;
}

void Core::takePicture(Picture& out) const {
    ::takePicture(*console_, out);
}

bool Core::showsPicture(const Picture& picture) const {
    return samePicture(*console_, picture);
}

std::span<uint8_t> Core::memory(Region region) {
    Console& c = *console_;
    switch (region) {
    case Region::WorkRam: return {c.workRam, kWorkRamSize};
    case Region::CartridgeRam: return {c.cartridgeRam, kCartridgeRamSize};
    case Region::VideoMemory: return {c.videoMemory, kVideoMemorySize};
    }
    return {};
}

std::vector<uint8_t> Core::saveState() const {
    const Console& c = *console_;
    if (!c.image) return {};
    return encodeConsoleState(*captureConsoleState(c, c.imageSha1, c.imageName));
}

struct CheckedState::Data {
    ConsoleState state;
};

CheckedState::CheckedState(std::unique_ptr<Data> data) : data_(std::move(data)) {}
CheckedState::CheckedState(CheckedState&&) noexcept = default;
CheckedState& CheckedState::operator=(CheckedState&&) noexcept = default;
CheckedState::~CheckedState() = default;

const Sha1Digest& CheckedState::image() const {
    return data_->state.image;
}

const std::string& CheckedState::imageName() const {
    return data_->state.imageName;
}

std::span<const uint8_t> CheckedState::bytes() const {
    return data_->state.file;
}

std::unique_ptr<CheckedState> Core::checkState(std::span<const uint8_t> state,
                                               std::string& error) const {
    if (!loaded()) {
        error = "no image is loaded";
        return nullptr;
    }
    auto decoded = decodeConsoleState(state, console_->imageSha1, error);
    if (!decoded) return nullptr;
    return std::unique_ptr<CheckedState>(
        new CheckedState(std::make_unique<CheckedState::Data>(std::move(*decoded))));
}

void Core::loadState(const CheckedState& state) {
    applyConsoleState(*console_, state.data_->state);
    frameRun_ = false;
    started_ = true; // the state goes on where it was taken
}

bool Core::loadState(std::span<const uint8_t> state, std::string& error) {
    const auto checked = checkState(state, error);
    if (!checked) return false;
    loadState(*checked);
    return true;
}

uint8_t Core::peek(uint32_t address) {
    return readByte(*console_, address);
}

void link(Core& a, Core& b) {
    if (&a == &b) return;
    unlink(a);
    unlink(b);
    a.partner_ = &b;
    b.partner_ = &a;
    linkConnect(*a.console_, *b.console_);
}

void unlink(Core& core) {
    Core* partner = core.partner_;
    if (!partner) return;
    linkDisconnect(*core.console_);
    core.partner_ = partner->partner_ = nullptr;
    core.frameRun_ = partner->frameRun_ = false;
}

} // namespace korrin
