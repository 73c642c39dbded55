// Save states: the file layout, the checks before a state is applied, and safe writing.
#include <gtest/gtest.h>

#include "support/console_access.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "core/bus.h"
#include "core/console_state.h"
#include "core/cpu.h"
#include "core/hardware.h"
#include "core/processor_state.h"
#include "core/sound_unit.h"
#include "core/state_file.h"
#include "core/vip_registers.h"
#include "host/runner/machine.h"
#include "host/runner/state_io.h"
#include "host/runner/state_slots.h"
#include "services/settings.h"
#include "test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t{f[at + 3]} << 24;
}
void put32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(std::vector<uint8_t>& f, size_t at, uint16_t v) {
    f[at] = static_cast<uint8_t>(v);
    f[at + 1] = static_cast<uint8_t>(v >> 8);
}

// The CRC as the layout describes it, computed here with zlib directly.
uint32_t independentCrc(std::vector<uint8_t> f) {
    put32(f, 16, 0);
    return static_cast<uint32_t>(crc32(0, f.data(), static_cast<uInt>(f.size())));
}
void fixCrc(std::vector<uint8_t>& f) {
    put32(f, 16, independentCrc(f));
}

// Offset of a section's table entry, found by walking the table.
size_t tableEntry(const std::vector<uint8_t>& f, const std::string& name) {
    const size_t count = f[10] | f[11] << 8;
    for (size_t i = 0; i < count; ++i) {
        const size_t at = 40 + 12 * i;
        if (std::string(reinterpret_cast<const char*>(&f[at]),
                        strnlen(reinterpret_cast<const char*>(&f[at]), 8)) == name)
            return at;
    }
    return 0;
}

// Rebuilds a file section by section; edit may change, drop (return false) or add sections.
std::vector<uint8_t>
rebuild(const std::vector<uint8_t>& good, const Sha1Digest& image,
        const std::function<bool(const std::string&, std::vector<uint8_t>&)>& edit,
        const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra = {}) {
    ParsedStateFile parsed;
    std::string error;
    EXPECT_TRUE(parseStateFile(good, parsed, error)) << error;
    StateFileBuilder b(image);
    for (const auto& s : parsed.sections) {
        std::vector<uint8_t> body(s.body.begin(), s.body.end());
        if (!edit(s.name, body)) continue;
        b.begin(s.name);
        b.putBytes(body.data(), body.size());
    }
    for (const auto& [name, body] : extra) {
        b.begin(name);
        b.putBytes(body.data(), body.size());
    }
    return b.finish();
}

struct StateMachineHolder {
    CMachine machine_;
};

class StateFileTest : public ::testing::Test, protected StateMachineHolder, public ConsoleAccess {
  protected:
    StateFileTest() : ConsoleAccess(machine_) {}
    const Sha1Digest& imageSha1() const { return console.imageSha1; }
    const std::string& imageFileName() const { return console.imageName; }
    bool writeConsoleStateFile(const std::string& path, std::string& error) {
        return ::writeConsoleStateFile(machine_.core(), path, error);
    }
    bool loadConsoleStateFile(const std::string& path, std::string& error) {
        return ::loadConsoleStateFile(machine_.core(), path, error);
    }
    std::unique_ptr<ConsoleState> captureConsoleState(const Sha1Digest& image,
                                                      const std::string& name) {
        return ::captureConsoleState(console, image, name);
    }

    void SetUp() override {
        setSettingsStore(&store_);
        imagePath_ = dir_.file("game.vb");
        writeFile(imagePath_, patternImage(0x10000));
        ASSERT_TRUE(machine_.LoadImage(imagePath_));
        // A console that differs from its reset state everywhere a state reaches.
        for (int i = 1; i < 32; ++i)
            cpu.r[i] = 0x01010101u * i;
        cpu.PC = 0x07001234;
        cpu.sr[EIPC] = 0x07000100;
        cpu.sr[PSW] = 0x0004A00F;
        timer.TLR = 0x34;
        timer.THR = 0x12;
        timer.TCR = 0xE9;
        vip.INTENB = 0x4008;
        vip.BRTA = 0x20;
        vip.BKCOL = 2;
        vip.JPLT[3] = 0xE4;
        for (uint32_t k = 0; k < kVideoMemorySize; k += 97)
            console.videoMemory[k] = static_cast<uint8_t>(k >> 3);
        for (uint32_t k = 0; k < kWorkRamSize; k += 13)
            console.workRam[k] = static_cast<uint8_t>(k);
        console.cartridgeRam[0x7FFF] = 0x5A;
        console.soundBlock[0x40C] = 0x12;
        frameParity = 1;
    }
    void TearDown() override { setSettingsStore(nullptr); }

    std::vector<uint8_t> goodFile() {
        return encodeConsoleState(*captureConsoleState(imageSha1(), imageFileName()));
    }
    std::vector<uint8_t> consoleNow() {
        return encodeConsoleState(*captureConsoleState(imageSha1(), imageFileName()));
    }

    MemorySettingsStore store_;
    TempDir dir_;
    std::string imagePath_;
};

TEST_F(StateFileTest, HeaderFollowsTheDocumentedLayout) {
    const std::vector<uint8_t> f = goodFile();
    EXPECT_EQ(std::string(f.begin(), f.begin() + 8), "KORRINST");
    EXPECT_EQ(f[8] | f[9] << 8, 1);
    EXPECT_EQ(le32(f, 12), f.size());
    EXPECT_EQ(le32(f, 16), independentCrc(f));
    // sha1Of against the FIPS 180-1 example, then the image's digest in the header.
    const char* abc = "abc";
    EXPECT_EQ(sha1Hex(sha1Of(reinterpret_cast<const uint8_t*>(abc), 3)),
              "a9993e364706816aba3e25717850c26c9cd0d89d");
    const std::vector<uint8_t> image = patternImage(0x10000);
    const Sha1Digest digest = sha1Of(image.data(), image.size());
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), f.begin() + 20));

    // Section bodies follow the table in order and end at the file's end.
    const size_t count = f[10] | f[11] << 8;
    size_t at = 40 + 12 * count;
    for (size_t i = 0; i < count; ++i)
        at += le32(f, 40 + 12 * i + 8);
    EXPECT_EQ(at, f.size());
    // Work RAM lies where its entry says, byte for byte.
    size_t wram = 40 + 12 * count;
    for (size_t i = 0; 40 + 12 * i < tableEntry(f, "WRAM"); ++i)
        wram += le32(f, 40 + 12 * i + 8);
    EXPECT_EQ(le32(f, tableEntry(f, "WRAM") + 8), kWorkRamSize);
    EXPECT_EQ(0, std::memcmp(&f[wram], console.workRam, kWorkRamSize));
    EXPECT_LT(f.size(), 400u * 1024);
}

TEST_F(StateFileTest, RoundTripRestoresEverything) {
    const std::string path = dir_.file("slot.kst");
    std::string error;
    const std::vector<uint8_t> before = consoleNow();
    ASSERT_TRUE(writeConsoleStateFile(path, error)) << error;

    resetMachine();
    std::fill_n(console.cartridgeRam, kCartridgeRamSize, uint8_t{0});
    vip = {};
    frameParity = 0;
    cpu.r[5] = 0;
    ASSERT_NE(consoleNow(), before);

    ASSERT_TRUE(loadConsoleStateFile(path, error)) << error;
    EXPECT_EQ(consoleNow(), before);
    EXPECT_EQ(cpu.PC, 0x07001234u);
    EXPECT_EQ(console.cartridgeRam[0x7FFF], 0x5A);
}

// Every refusal names what is wrong and leaves the console exactly as it was.
TEST_F(StateFileTest, BadFilesAreRefusedAndChangeNothing) {
    const std::vector<uint8_t> good = goodFile();
    const Sha1Digest image = imageSha1();
    Sha1Digest otherImage = image;
    otherImage[0] ^= 0xFF;
    auto patched = [&](const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> f = good;
        change(f);
        return f;
    };
    auto keepAll = [](const std::string&, std::vector<uint8_t>&) { return true; };

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, "not a Korrin state file (wrong magic)"},
        {"a PNG", patched([](auto& f) { std::memcpy(f.data(), "\x89PNG\r\n\x1a\n", 8); }),
         "not a Korrin state file (wrong magic)"},
        {"newer version", patched([](auto& f) {
             put16(f, 8, 2);
             fixCrc(f);
         }),
         "made by a newer Korrin (format version 2; this one reads versions up to 1)"},
        {"other image", rebuild(good, otherImage, keepAll), "made for another image (SHA-1 "},
        {"header cut", patched([](auto& f) { f.resize(30); }),
         "truncated: 30 bytes, shorter than the 40-byte header"},
        {"cut short", patched([](auto& f) { f.resize(f.size() - 1000); }), "truncated: "},
        {"bit flipped", patched([](auto& f) { f[f.size() / 2] ^= 0x10; }), "damaged: CRC-32 is "},
        {"bytes appended", patched([](auto& f) { f.push_back(0); }), "damaged: "},
        {"section longer than the file", patched([](auto& f) {
             put32(f, tableEntry(f, "IMAGE") + 8, 1000);
             fixCrc(f);
         }),
         "section lengths do not add up: section IMAGE (1000 bytes) runs past the end"},
        {"sections shorter than the file", patched([](auto& f) {
             put32(f, tableEntry(f, "TIMING") + 8, 0);
             fixCrc(f);
         }),
         "section lengths do not add up: the sections hold "},
        {"no sections", patched([](auto& f) {
             put16(f, 10, 0);
             fixCrc(f);
         }),
         "section lengths do not add up: the table lists 0 sections"},
        {"table past the end", patched([](auto& f) {
             put16(f, 10, 64);
             f.resize(40 + 12 * 20);
             put32(f, 12, static_cast<uint32_t>(f.size()));
             fixCrc(f);
         }),
         "section lengths do not add up: the table of 64 sections runs past the end"},
        {"missing work RAM",
         rebuild(good, image, [](const std::string& n, auto&) { return n != "WRAM"; }),
         "section WRAM is missing"},
        {"short processor section",
         rebuild(good, image,
                 [](const std::string& n, auto& b) {
                     if (n == "CPU") b.resize(100);
                     return true;
                 }),
         "section CPU has 100 bytes, at least 276 expected"},
        {"frame parity 2",
         rebuild(good, image,
                 [](const std::string& n, auto& b) {
                     if (n == "TIMING") b[0] = 2;
                     return true;
                 }),
         "section TIMING: frame parity 2 is neither 0 nor 1"},
        {"timer step too far",
         rebuild(good, image,
                 [](const std::string& n, auto& b) {
                     if (n == "TIMING") b[5] = 0xD1, b[6] = 0x07; // 2001 cycles
                     return true;
                 }),
         "section TIMING: cycle counts out of range"},
        {"short timing section",
         rebuild(good, image,
                 [](const std::string& n, auto& b) {
                     if (n == "TIMING") b.resize(1);
                     return true;
                 }),
         "section TIMING has 1 byte, at least 9 expected"},
        {"section twice", rebuild(good, image, keepAll, {{"WRAM", {1, 2}}}),
         "damaged: section WRAM appears twice"},
    };

    const std::vector<uint8_t> before = consoleNow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.file("bad.kst");
        writeFile(path, c.file);
        std::string error;
        EXPECT_FALSE(loadConsoleStateFile(path, error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_EQ(consoleNow(), before);
    }

    // The other image is named by its SHA-1 and file name, the loaded one by its SHA-1.
    writeFile(dir_.file("other.kst"), rebuild(good, otherImage, keepAll));
    std::string error;
    ASSERT_FALSE(loadConsoleStateFile(dir_.file("other.kst"), error));
    EXPECT_EQ(error, "made for another image (SHA-1 " + sha1Hex(otherImage) +
                         ", \"game.vb\"), not for the one loaded (SHA-1 " + sha1Hex(image) + ")");

    // Not a file at all.
    EXPECT_FALSE(loadConsoleStateFile(dir_.path().string(), error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_FALSE(loadConsoleStateFile(dir_.file("none.kst"), error));
    EXPECT_EQ(error.rfind("cannot open it: ", 0), 0u) << error;
    EXPECT_EQ(consoleNow(), before);
}

// A later version may add sections and append fields; an older one may lack optional ones.
TEST_F(StateFileTest, ReadsFilesOfOtherLayoutsOfTheSameVersion) {
    const std::vector<uint8_t> good = goodFile();
    const std::vector<uint8_t> before = consoleNow();
    const std::vector<uint8_t> later =
        rebuild(good, imageSha1(),
                [](const std::string& n, std::vector<uint8_t>& b) {
                    if (n == "TIMING") b.insert(b.end(), {9, 9, 9, 9}); // fields this version lacks
                    return true;
                },
                {{"FUTURE", std::vector<uint8_t>(100, 0xEE)}});
    const std::vector<uint8_t> older =
        rebuild(good, imageSha1(), [](const std::string& n, auto&) { return n != "IMAGE"; });
    for (const auto* file : {&later, &older}) {
        writeFile(dir_.file("s.kst"), *file);
        resetMachine();
        std::string error;
        EXPECT_TRUE(loadConsoleStateFile(dir_.file("s.kst"), error)) << error;
        EXPECT_EQ(consoleNow(), before);
    }
}

// Files of the first layout lack the processor's halt and the timer's reload value: such a
// state runs on with the count as its reload value, not halted, no key press waiting.
TEST_F(StateFileTest, FilesWithoutTheAppendedFieldsLoadWithTheirDefaults) {
    console.halted = true;
    timer.reload = 0x0777;
    keypad.request = true;
    const std::vector<uint8_t> first =
        rebuild(goodFile(), imageSha1(), [](const std::string& n, std::vector<uint8_t>& b) {
            if (n == "CPU") b.resize(276);
            if (n == "HWREGS") b.resize(11);
            return true;
        });
    writeFile(dir_.file("s.kst"), first);
    std::string error;
    ASSERT_TRUE(loadConsoleStateFile(dir_.file("s.kst"), error)) << error;
    EXPECT_FALSE(console.halted);
    EXPECT_EQ(timer.reload, 0x1234);
    EXPECT_FALSE(keypad.request);
    EXPECT_EQ(cpu.PC, 0x07001234u);
}

// The disk fills up while a state is written over an older one: the older one survives and
// no temporary file is left.
TEST_F(StateFileTest, AFailedWriteKeepsTheOlderFile) {
    const std::string path = dir_.file("slot.kst");
    const std::vector<uint8_t> older = {1, 2, 3, 4};
    writeFile(path, older);

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file-size limit stands in for a full disk: write() fails with EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool ok = writeConsoleStateFile(path, error);
        _exit(!ok && error.rfind("cannot write " + path + ": ", 0) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(path), older);
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_.path()))
        ++files;
    EXPECT_EQ(files, 2u); // the image and the older state
}

// The sound unit's running state comes back whole; a state of the layout before it (no
// section for it) loads with every channel stopped, so no note of the console before the
// load plays on.
TEST_F(StateFileTest, TheSoundUnitComesBack) {
    SoundUnit& unit = console.soundUnit;
    SoundChannel& ch = unit.channels[4];
    ch = {1, 17, 9, 5, 1, 0x6A1, 0x1234, 777, 321, 2000, 300};
    unit.channels[5].active = 1;
    unit.channels[5].noise = 0x0F0F;
    unit.clockInSample = 123;
    unit.lastIn[0] = 500;
    unit.filtered[1] = -90000;
    const SoundUnit before = unit;
    const std::vector<uint8_t> file = goodFile();
    std::vector<uint8_t> older;
    {
        ParsedStateFile parsed;
        std::string error;
        ASSERT_TRUE(parseStateFile(file, parsed, error)) << error;
        StateFileBuilder builder(parsed.image);
        for (const StateSection& section : parsed.sections) {
            if (section.name == "SOUNDU") continue;
            builder.begin(section.name);
            builder.putBytes(section.body.data(), section.body.size());
        }
        older = builder.finish();
    }

    unit = SoundUnit{};
    writeFile(dir_.file("s.kst"), file);
    std::string error;
    ASSERT_TRUE(loadConsoleStateFile(dir_.file("s.kst"), error)) << error;
    EXPECT_TRUE(unit == before);

    writeFile(dir_.file("s.kst"), older);
    ASSERT_TRUE(loadConsoleStateFile(dir_.file("s.kst"), error)) << error;
    for (const SoundChannel& c : unit.channels)
        EXPECT_FALSE(c.active);
}

TEST_F(StateFileTest, RefusesWithoutAnImage) {
    ASSERT_FALSE(machine_.LoadImage(dir_.file("missing.vb"))); // leaves no image loaded
    std::string error;
    EXPECT_FALSE(writeConsoleStateFile(dir_.file("s.kst"), error));
    EXPECT_EQ(error, "no image is loaded");
    EXPECT_FALSE(loadConsoleStateFile(dir_.file("s.kst"), error));
    EXPECT_EQ(error, "no image is loaded");
}

} // namespace

namespace {

// Restores an environment variable when it goes.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        had_ = std::getenv(name) != nullptr;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(StateSlots, PathsFollowTheDataFolder) {
    Sha1Digest image{};
    image[0] = 0xAB;
    image[19] = 0x01;
    const std::string name = "ab00000000000000000000000000000000000001";
    const struct {
        const char* xdg;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/data", "/home/p", "/data/Korrin/states/" + name + "-3.kst"},
        {nullptr, "/home/p", "/home/p/.local/share/Korrin/states/" + name + "-3.kst"},
        {"", "/home/p", "/home/p/.local/share/Korrin/states/" + name + "-3.kst"},
        {"relative/dir", "/home/p", "/home/p/.local/share/Korrin/states/" + name + "-3.kst"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(stateSlotPath(image, 3), c.expected);
    }
}

} // namespace
