// korrin-run: the emulator without a window. Loads an image, runs a number of frames on
// the calling thread, deterministically, and writes what tests and scripts look at.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/images/cartridge_name.h"
#include "host/images/image_reader.h"
#include "host/runner/emulation.h"
#include "host/runner/frame_schedule.h"
#include "host/runner/machine.h"
#include "host/runner/save_file.h"
#include "host/runner/state_io.h"
#include "host/surfaces/offscreen_display.h"
#include "korrin/korrin.h"
#include "korrin_version.h"
#include "services/settings.h"

namespace {

const char* const kUsage =
    "usage: korrin-run IMAGE [--frames N] [--png FILE] [--dump ADDR:LENGTH:FILE]...\n"
    "                  [--set NAME=VALUE]... [--hold BUTTON[,BUTTON...]] [--realtime]\n"
    "                  [--bench] [--load-state FILE] [--save-state FILE] [--wav FILE]\n"
    "                  [--link IMAGE2 [--link-png FILE] [--link-dump ADDR:LENGTH:FILE]...]\n"
    "       korrin-run IMAGE --info [--dat FILE]\n"
    "       korrin-run --help | --version\n"
    "  --frames N      frames to run after the first frame (default 50)\n"
    "  --png FILE      write the picture of the last frame as PNG (768 x 224 side by side)\n"
    "  --dump A:L:F    write L bytes from console address A to file F after the run\n"
    "  --set N=V       set the option N (FPS, Skip, CPU, Display, Brtness, KeyInt,\n"
    "                  DisplayInt, TimeInt, Sound, NPalette, RAM, Timing, Speed, Stereo,\n"
    "                  Colour, LeftColour, RightColour) to the integer V (0x... for hex);\n"
    "                  frames are 400,000 clocks of the console's 20 MHz; Timing=0\n"
    "                  charges each instruction 50 clocks instead of its own\n"
    "  --hold BUTTONS  keep buttons down: A B L R Select Start ULP DLP LLP RLP URP DRP LRP RRP\n"
    "  --realtime      hold each frame to real time, 50 frames a second at Speed 100\n"
    "  --bench         print the frames per second, then the speed as the last line,\n"
    "                  \"MIPS: <value>\"\n"
    "  --load-state F  continue from the state in F instead of running the first frame\n"
    "  --save-state F  write the state after the run to F\n"
    "  --wav FILE      write the sound of the run (first frame included) to FILE: 16-bit\n"
    "                  stereo WAV at the sound unit's 41,667 Hz\n"
    "  --link IMAGE2   run a second console with IMAGE2, its link port joined to the\n"
    "                  first's by a cable, frame for frame in lock-step; --png, --dump,\n"
    "                  --hold, the states, the sound and the save file stay the first's;\n"
    "                  --bench counts the instructions of both\n"
    "  --link-png F    write the second console's picture of the last frame to F\n"
    "  --link-dump A:L:F  write L bytes from the second console's address A to file F\n"
    "  --info          print the header, the checksums and what the catalogue calls the\n"
    "                  image, and run nothing\n"
    "  --dat FILE      the DAT store to name images with (default: QuorVBoy.dat.db\n"
    "                  beside this program)\n"
    "  --help, -h      print this text and exit\n"
    "  --version       print the version and exit\n";

struct Dump {
    uint32_t address;
    uint32_t length;
    std::string file;
};

struct Options {
    std::string image;
    long frames = 50;
    std::string png;
    std::vector<Dump> dumps;
    uint16_t held = 0; // keypad bits of the held buttons
    bool bench = false;
    std::string loadState;
    std::string saveState;
    std::string wav;
    std::string link; // the second console's image
    std::string linkPng;
    std::vector<Dump> linkDumps;
    bool realtime = false;
    bool info = false;
    std::string datStore = defaultDatStore();
    bool datGiven = false; // --dat named it: a store that cannot be read is said
};

[[noreturn]] void usageError(const std::string& problem) {
    std::fprintf(stderr, "korrin-run: %s\n%s", problem.c_str(), kUsage);
    std::exit(2);
}

bool parseNumber(const std::string& text, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0';
}

// Every option --set takes and the values it takes: one outside them is a usage error, not a
// run that quietly uses something else.
struct OptionRange {
    const char* name;
    long long low, high;
};
constexpr long long kAny = 0x7FFFFFFF;
const OptionRange kOptionRanges[] = {
    {kStyle, 1, 3},
    {kFps, 1, kAny},
    {kSkip, 0, kAny},
    {kCpu, 1, 4},
    {kDisplay, 1, 4},
    {kBrtness, -5, 5},
    {kKeyInt, 0, 1},
    {kDisplayInt, 0, 1},
    {kTimeInt, 0, 1},
    {kSound, 0, 1},
    {kNPalette, 0, 1},
    {kRam, 0, 1},
    {kTiming, 0, 1},
    {kSpeed, 0, 1000},
    {kStereo, 0, 5},
    {kColour, 0, 0xFFFFFF},
    {kLeftColour, 0, 0xFFFFFF},
    {kRightColour, 0, 0xFFFFFF},
};

void parseSet(const std::string& text, MemorySettingsStore& store) {
    const size_t eq = text.find('=');
    long long value;
    if (eq == std::string::npos || !parseNumber(text.substr(eq + 1), value))
        usageError("--set wants NAME=VALUE: " + text);
    const std::string name = text.substr(0, eq);
    for (const OptionRange& option : kOptionRanges)
        if (name == option.name) {
            if (value < option.low || value > option.high)
                usageError("--set " + text + ": " + name + " takes " + std::to_string(option.low) +
                           " to " + std::to_string(option.high));
            store.writeInt(kOptions, option.name, static_cast<int>(value));
            return;
        }
    usageError("unknown option name: " + name);
}

uint16_t parseButtons(const std::string& text) {
    uint16_t mask = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string name = text.substr(start, comma - start);
        bool found = false;
        for (const auto& b : buttonTable) {
            std::string shortName = b.valueName;
            if (shortName.ends_with(" Button")) shortName.resize(shortName.size() - 7);
            if (name == shortName) {
                mask |= b.keypadMask;
                found = true;
            }
        }
        if (!found) usageError("unknown button: " + name);
        start = comma + 1;
    }
    return mask;
}

Dump parseDump(const std::string& text) {
    const size_t a = text.find(':');
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    long long address, length;
    if (b == std::string::npos || !parseNumber(text.substr(0, a), address) ||
        !parseNumber(text.substr(a + 1, b - a - 1), length) || b + 1 >= text.size() ||
        address < 0 || address > 0xFFFFFFFFLL || length < 0 || length > 0x8000000LL)
        usageError("--dump wants ADDR:LENGTH:FILE: " + text);
    return {static_cast<uint32_t>(address), static_cast<uint32_t>(length), text.substr(b + 1)};
}

Options parseArguments(int argc, char** argv, MemorySettingsStore& store) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--frames") {
            long long n;
            if (!parseNumber(value(), n) || n < 0 || n > 100000000) usageError("bad --frames");
            o.frames = static_cast<long>(n);
        } else if (arg == "--png") {
            o.png = value();
        } else if (arg == "--dump") {
            o.dumps.push_back(parseDump(value()));
        } else if (arg == "--set") {
            parseSet(value(), store);
        } else if (arg == "--hold") {
            o.held |= parseButtons(value());
        } else if (arg == "--load-state") {
            o.loadState = value();
        } else if (arg == "--save-state") {
            o.saveState = value();
        } else if (arg == "--link") {
            o.link = value();
        } else if (arg == "--link-png") {
            o.linkPng = value();
        } else if (arg == "--link-dump") {
            o.linkDumps.push_back(parseDump(value()));
        } else if (arg == "--wav") {
            o.wav = value();
        } else if (arg == "--bench") {
            o.bench = true;
        } else if (arg == "--realtime") {
            o.realtime = true;
        } else if (arg == "--info") {
            o.info = true;
        } else if (arg == "--dat") {
            o.datStore = value();
            o.datGiven = true;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--version") {
            std::printf("korrin-run %s\n", KORRIN_VERSION);
            std::exit(0);
        } else if (arg.starts_with("--") || !o.image.empty()) {
            usageError("unexpected argument: " + arg);
        } else {
            o.image = arg;
        }
    }
    if (o.image.empty()) usageError("no image given");
    if (o.link.empty() && (!o.linkPng.empty() || !o.linkDumps.empty()))
        usageError("--link-png and --link-dump need --link");
    return o;
}

bool writeDump(korrin::Core& core, const Dump& d) {
    std::FILE* f = std::fopen(d.file.c_str(), "wb");
    if (!f) return false;
    std::vector<uint8_t> bytes(d.length);
    for (uint32_t k = 0; k < d.length; ++k)
        bytes[k] = core.peek(d.address + k);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool loadCore(korrin::Core& core, const std::string& path) {
    ImageRead image;
    std::string loadError;
    if (readImage(path, image) &&
        core.loadImage({image.bytes.data.get(), image.bytes.size}, image.member, loadError))
        return true;
    std::fputs("Dump Error: Invalid ROM, please check it.\n", stderr);
    std::fprintf(stderr, "korrin-run: %s: %s\n", path.c_str(),
                 image.error.empty() ? loadError.c_str() : image.error.c_str());
    return false;
}

bool writePicture(korrin::Core& core, const std::string& path) {
    OffscreenDisplay display;
    display.readBrightnessSetting();
    display.readStereoSettings();
    display.renderFrame(core.picture());
    std::string error;
    if (display.writePicture(path, &error)) return true;
    std::fprintf(stderr, "korrin-run: cannot write %s: %s\n", path.c_str(), error.c_str());
    return false;
}

// What the run wrote for one console: its picture and its dumps.
bool writeOutputs(korrin::Core& core, const std::string& png, const std::vector<Dump>& dumps) {
    bool ok = png.empty() || writePicture(core, png);
    for (const auto& d : dumps) {
        if (!writeDump(core, d)) {
            std::fprintf(stderr, "korrin-run: cannot write %s\n", d.file.c_str());
            ok = false;
        }
    }
    return ok;
}

// The header's fields as bytes: printable ASCII as it stands, anything else as \xNN.
std::string shown(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text;
}

// A 16-bit stereo WAV file written frame by frame; the sizes in the header are filled in
// at the end. Little-endian whatever the host's byte order, so the bytes depend only on
// the samples.
class WavWriter {
  public:
    explicit WavWriter(const std::string& path) : out_(path, std::ios::binary) { header(0); }
    bool ok() const { return out_.good(); }
    void add(std::span<const int16_t> samples) {
        for (const int16_t s : samples) {
            const auto v = static_cast<uint16_t>(s);
            const char bytes[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
            out_.write(bytes, 2);
        }
        dataBytes_ += static_cast<uint32_t>(samples.size() * 2);
    }
    bool finish() {
        out_.seekp(0);
        header(dataBytes_);
        out_.close();
        return !out_.fail();
    }

  private:
    void put32(uint32_t v) {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                           char(v >> 24)};
        out_.write(b, 4);
    }
    void put16(uint16_t v) {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        out_.write(b, 2);
    }
    void header(uint32_t dataBytes) {
        // The unit's 41,666.67 Hz, rounded: a WAV header holds whole hertz.
        const uint32_t rate = static_cast<uint32_t>(korrin::kSoundSampleRate + 0.5);
        out_.write("RIFF", 4);
        put32(36 + dataBytes);
        out_.write("WAVEfmt ", 8);
        put32(16);
        put16(1); // PCM
        put16(2); // stereo
        put32(rate);
        put32(rate * 4);
        put16(4);
        put16(16);
        out_.write("data", 4);
        put32(dataBytes);
    }
    std::ofstream out_;
    uint32_t dataBytes_ = 0;
};

void printInfo(const korrin::Core& core, const ImageBytes& image, const std::string& datStore) {
    const korrin::ImageInfo info = core.info();
    const CartridgeName name = nameCartridge(image.data.get(), image.size, datStore);
    std::printf("File: %s\n", info.name.c_str());
    std::printf("Size: %u\n", info.size);
    std::printf("Title: %s\n", shown(info.title).c_str());
    std::printf("Maker: %s\n", shown(info.maker).c_str());
    std::printf("Code: %s\n", shown(info.code).c_str());
    std::printf("Version: %s\n", info.version.c_str());
    std::printf("CRC-32: %08x\n", static_cast<unsigned>(name.crc));
    std::printf("SHA-1: %s\n", korrin::sha1Hex(info.sha1).c_str());
    std::printf("Catalogue: %s (%s)\n", name.name.empty() ? "not catalogued" : name.name.c_str(),
                name.verdict.c_str());
    if (!name.warning.empty()) std::printf("Warning: %s\n", name.warning.c_str());
}

} // namespace

int main(int argc, char** argv) {
    MemorySettingsStore store;
    setSettingsStore(&store);
    const Options options = parseArguments(argc, argv, store);
    const StartOptions startOptions = readStartOptions();

    korrin::Core core;
    ImageRead image;
    std::string loadError;
    if (!readImage(options.image, image) ||
        !core.loadImage({image.bytes.data.get(), image.bytes.size}, image.member, loadError)) {
        std::fputs("Dump Error: Invalid ROM, please check it.\n", stderr);
        std::fprintf(stderr, "korrin-run: %s: %s\n", options.image.c_str(),
                     image.error.empty() ? loadError.c_str() : image.error.c_str());
        return 1;
    }
    core.setOptions(coreOptions(startOptions));
    core.setKeypad(options.held);

    if (options.info) {
        if (options.datGiven) {
            std::ifstream store(options.datStore, std::ios::binary);
            if (!store)
                std::fprintf(stderr,
                             "korrin-run: cannot read the DAT store %s: %s; the built-in "
                             "catalogue names the image\n",
                             options.datStore.c_str(), std::strerror(errno));
        }
        printInfo(core, image.bytes, options.datStore);
        return 0;
    }

    // The second console, joined by the cable: a runFrame() on the first runs both.
    std::unique_ptr<korrin::Core> partner;
    if (!options.link.empty()) {
        partner = std::make_unique<korrin::Core>();
        if (!loadCore(*partner, options.link)) return 1;
        partner->setOptions(coreOptions(startOptions));
        korrin::link(core, *partner);
    }

    // Cartridge RAM from the save file beside the image, when "RAM" is on.
    const std::string savePath = saveFilePath(options.image);
    SaveFileState saveFile;
    if (startOptions.saveRam) {
        saveFile = readSaveFile(savePath, core.cartridgeRam().data());
        if (const std::string notice = saveFileNotice(saveFile); !notice.empty())
            std::fprintf(stderr, "%s\n", notice.c_str());
    }

    if (!options.loadState.empty()) {
        std::string error;
        std::vector<uint8_t> state;
        if (!readStateFile(options.loadState, state, error) || !core.loadState(state, error)) {
            std::fprintf(stderr, "korrin-run: %s: %s\n", options.loadState.c_str(), error.c_str());
            return 1;
        }
    }

    std::unique_ptr<WavWriter> wav;
    if (!options.wav.empty()) {
        wav = std::make_unique<WavWriter>(options.wav);
        if (!wav->ok()) {
            std::fprintf(stderr, "korrin-run: cannot write %s: %s\n", options.wav.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    FrameSchedule schedule;
    schedule.setSpeed(readOption(kSpeed));
    const auto start = std::chrono::steady_clock::now();
    // The first frame first, unless a loaded state goes on where it was taken.
    uint64_t instructions = 0;
    if (options.loadState.empty()) {
        instructions = core.runFrame();
        if (partner) instructions += partner->runFrame();
        if (wav) wav->add(core.sound());
    }
    if (options.realtime) schedule.start(FrameSchedule::Clock::now());
    for (long frame = 0; frame < options.frames; ++frame) {
        instructions += core.runFrame();
        if (partner) instructions += partner->runFrame();
        if (wav) wav->add(core.sound());
        // Each frame is held to the end of its period: frame N ends N periods in.
        if (options.realtime) schedule.holdToNextFrame();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    int status = 0;
    if (wav && !wav->finish()) {
        std::fprintf(stderr, "korrin-run: cannot write %s\n", options.wav.c_str());
        status = 1;
    }
    if (!writeOutputs(core, options.png, options.dumps)) status = 1;
    if (partner && !writeOutputs(*partner, options.linkPng, options.linkDumps)) status = 1;
    if (!options.saveState.empty()) {
        std::string error;
        if (!writeStateFile(options.saveState, core.saveState(), error)) {
            std::fprintf(stderr, "korrin-run: %s\n", error.c_str());
            status = 1;
        }
    }
    if (startOptions.saveRam) {
        std::string message;
        if (!storeSaveFile(savePath, saveFile, core.cartridgeRam().data(), &message)) {
            std::fprintf(stderr, "%s\n", message.c_str());
            status = 1;
        }
    }
    if (options.bench) {
        // Frames after the first frame, which is timed with them.
        std::printf("Frames per second: %.1f\n", seconds > 0 ? options.frames / seconds : 0.0);
        std::printf("MIPS: %.2f\n", seconds > 0 ? instructions / seconds / 1e6 : 0.0);
    }
    return status;
}
