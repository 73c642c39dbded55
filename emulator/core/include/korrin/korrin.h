// The console behind one small interface, for every front-end: load an image from its
// bytes, run a frame, take the frame's picture and sound, set the keypad, keep cartridge
// RAM, check, save and load states in memory. Nothing in here starts a thread, touches a
// file, reads the settings or talks to the user; instances are independent of each other.
// This header stands alone: it includes only standard headers, and no chip of the console
// shows through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct Console;

namespace korrin {

// Console time: the V810 runs at 20 MHz, a display frame is 20 ms (50 Hz), and the sound
// unit gives a sample every 480 clocks (41,666.67 Hz).
inline constexpr uint32_t kClocksPerSecond = 20'000'000;
inline constexpr uint32_t kClocksPerFrame = kClocksPerSecond / 50;
inline constexpr uint32_t kClocksPerSoundSample = 480;
inline constexpr double kFramesPerSecond = double(kClocksPerSecond) / kClocksPerFrame;
inline constexpr double kSoundSampleRate = double(kClocksPerSecond) / kClocksPerSoundSample;

// The display's picture: 384 columns of 224 rows for each eye.
inline constexpr int kScreenWidth = 384;
inline constexpr int kScreenHeight = 224;

using Sha1Digest = std::array<uint8_t, 20>;

// The cartridge ROM area, 0x07000000-0x07FFFFFF: no larger image can be mapped.
inline constexpr uint32_t kMaxImageSize = 0x1000000;
// Why an image of this many bytes cannot be loaded (empty, larger than the cartridge area,
// not whole 1024-byte blocks); nullptr when it can.
const char* imageSizeError(uint64_t size);

// Far above what a console state needs; keeps a wrong file from being read whole.
inline constexpr size_t kMaxStateFileSize = 16u << 20;

// The console's fourteen buttons as the keypad register shows them (bits 2-15).
enum class Button : uint16_t {
    A = 0x0004,
    B = 0x0008,
    R = 0x0010,
    L = 0x0020,
    RightPadUp = 0x0040,
    RightPadRight = 0x0080,
    LeftPadRight = 0x0100,
    LeftPadLeft = 0x0200,
    LeftPadDown = 0x0400,
    LeftPadUp = 0x0800,
    Start = 0x1000,
    Select = 0x2000,
    RightPadLeft = 0x4000,
    RightPadDown = 0x8000,
};
constexpr uint16_t keypadBit(Button b) {
    return static_cast<uint16_t>(b);
}
inline constexpr uint16_t kAllButtons = 0xFFFC;

// The console's memories a front-end may look into (dumps, libretro's memory map,
// debuggers): where the processor sees them and how large they are.
enum class Region : uint8_t { WorkRam, CartridgeRam, VideoMemory };
struct MemoryRegion {
    Region region;
    const char* name; // as state files name their sections
    uint32_t address;
    uint32_t size;
};
inline constexpr MemoryRegion kMemoryRegions[] = {
    {Region::WorkRam, "WRAM", 0x05000000, 0x10000},
    {Region::CartridgeRam, "CARTRAM", 0x06000000, 0x8000},
    {Region::VideoMemory, "VRAM", 0x00000000, 0x40000},
};
constexpr const MemoryRegion& memoryRegion(Region r) {
    return kMemoryRegions[static_cast<size_t>(r)];
}

// What the display shows of a frame: the frame buffers of the pair it shows, the column
// tables that time each column's light, and the brightness registers. A frame buffer is
// 384 columns of 64 bytes, 2 bits a pixel from the top row down; shade 0 is dark, shade 1
// lit for BRTA, 2 for BRTB and 3 for BRTA + BRTB + BRTC. A column table entry's high byte
// is how many times more its columns are lit (column c uses entry 255 - c / 4).
struct Picture {
    static constexpr size_t kFrameBufferBytes = 0x6000;
    static constexpr size_t kColumnTableBytes = 0x200;
    bool displayOn = false;              // off: the picture is black
    std::array<uint8_t, 3> brightness{}; // BRTA, BRTB, BRTC
    std::array<std::array<uint8_t, kFrameBufferBytes>, 2> frameBuffers{}; // left, right eye
    std::array<std::array<uint8_t, kColumnTableBytes>, 2> columnTables{}; // left, right eye

    bool operator==(const Picture&) const = default;
};

// How the console runs; the front-end maps its settings onto these.
struct CoreOptions {
    bool consoleTiming = true;   // instructions cost their own clocks; otherwise a flat 50
    bool keyIntOff = false;      // no level-0 (keypad) requests
    bool timeIntOff = false;     // no level-1 (timer) requests
    bool displayIntOff = false;  // no level-4 (video) requests
    bool ignorePalettes = false; // fixed shades instead of the palette registers
    // Only the left eye is drawn, without parallax (a front-end showing the plain left eye).
    bool plainLeftEye = false;
};

// The loaded image's header fields and identity.
struct ImageInfo {
    std::string name; // the file name it was loaded under
    uint32_t size = 0;
    std::string title, maker, code, version;
    Sha1Digest sha1{};
};

// A state file checked whole against a core's image, ready to load without a second look.
class CheckedState {
  public:
    CheckedState(CheckedState&&) noexcept;
    CheckedState& operator=(CheckedState&&) noexcept;
    ~CheckedState();
    // The image the state was taken of: its SHA-1 and, when the file names it, its name.
    const Sha1Digest& image() const;
    const std::string& imageName() const;
    std::span<const uint8_t> bytes() const;

  private:
    friend class Core;
    struct Data;
    explicit CheckedState(std::unique_ptr<Data> data);
    std::unique_ptr<Data> data_;
};

class Core {
  public:
    Core();
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    // Loads an image, refusing what cannot be one (empty, larger than the 16 MiB cartridge
    // area, not whole 1024-byte blocks) with the reason in error; a refused image leaves
    // the loaded one as it was. The console starts afresh, cartridge RAM cleared.
    bool loadImage(std::span<const uint8_t> bytes, const std::string& name, std::string& error);
    bool loaded() const;
    // Releases the image; nothing runs until the next load.
    void unload();
    ImageInfo info() const;
    // The loaded image's bytes; empty while none is loaded.
    std::span<const uint8_t> image() const;

    // The console as at power-on; the next frame is a first frame again (the clock starts a
    // fresh frame), or, with freshFrame false, the next of the running frames (a reset while a
    // front-end's frames go on).
    void reset(bool freshFrame = true);
    // The next frame is a first frame, on the console as it stands (a front-end starts
    // emulation anew without a reset).
    void beginRun() { started_ = false; }
    // Whether the first frame is behind the console (a loaded state counts as one).
    bool started() const { return started_; }
    void setOptions(const CoreOptions& options);
    const CoreOptions& options() const;
    // The one option a front-end may change between any two frames as its view changes.
    void setPlainLeftEye(bool plain);
    // The buttons held now, as keypad bits (see Button).
    void setKeypad(uint16_t buttons);

    // Runs one frame of 400,000 clocks; the first after a load or reset starts a fresh frame
    // from the console's clock. Returns the instructions run. A linked core (see link())
    // runs its partner's frame with its own, side by side, when the partner has an image;
    // the partner's next runFrame() then only hands over what that frame ran.
    uint64_t runFrame();
    // Whether a cable joins this core's link port to another core's.
    bool linked() const { return partner_ != nullptr; }
    // The picture of the frame run last.
    const Picture& picture();
    // The same picture copied into one of the caller's (a hand-off to a display).
    void takePicture(Picture& out) const;
    // Whether that picture is the one given (compared in place, nothing copied).
    bool showsPicture(const Picture& picture) const;
    // The sound the console made during the frame run last: 16-bit stereo, interleaved
    // left and right, at kSoundSampleRate (833 or 834 pairs a frame), kept until
    // the next frame.
    std::span<const int16_t> sound() const;

    // One of the console's memories, live (see kMemoryRegions).
    std::span<uint8_t> memory(Region region);
    // Cartridge RAM, which the front-end keeps between runs.
    std::span<uint8_t> cartridgeRam() { return memory(Region::CartridgeRam); }

    // The whole console as a state file's bytes, and back; a state refused (damaged, of a
    // newer format, of another image) changes nothing and says why in error.
    std::vector<uint8_t> saveState() const;
    bool loadState(std::span<const uint8_t> state, std::string& error);
    // The whole check of loadState without loading: nullptr, with the reason in error, for
    // a state loadState would refuse.
    std::unique_ptr<CheckedState> checkState(std::span<const uint8_t> state,
                                             std::string& error) const;
    // Loads a state this core checked; it cannot fail.
    void loadState(const CheckedState& state);

    // A byte as the processor reads it (dumps, debuggers); reads have no side effects on
    // memory, but a hardware register is read as the processor would.
    uint8_t peek(uint32_t address);

  private:
    friend struct CoreAccess; // the core's own tests
    friend void link(Core& a, Core& b);
    friend void unlink(Core& core);
    std::unique_ptr<Console> console_;
    std::unique_ptr<Picture> picture_;
    bool started_ = false;    // the first frame is behind the console
    Core* partner_ = nullptr; // the core at the other end of the link cable
    bool frameRun_ = false;   // the partner ran this core's next frame
    uint64_t frameRunInstructions_ = 0;
};

// The link cable between two cores' link ports, as between two consoles: the transfer
// (its clock, both bytes) and COMCNT pass between them at console-clock precision, each
// signal reaching the other console 20 us (400 clocks) after it was driven, the same on
// every run. A core is joined to one other at most: link() first separates each from any
// other. Linked cores run their frames together (see Core::runFrame): a front-end calls
// runFrame() on each in turn, from one thread. A core leaves its partner when it is
// destroyed.
void link(Core& a, Core& b);
void unlink(Core& core);

// The SHA-1 in lower-case hex, as messages and file names show it.
std::string sha1Hex(const Sha1Digest& digest);

} // namespace korrin
