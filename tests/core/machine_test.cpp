#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/console_access.h"

#include <filesystem>
#include <string>
#include <vector>

#include "core/bus.h"
#include "core/hardware.h"
#include "core/processor_state.h"
#include "host/runner/machine.h"
#include "services/settings.h"
#include "test_support.h"

using namespace testing_support;

namespace {

class RecordingMessages : public MessageSink {
  public:
    void message(const char* text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

class RecordingProgress : public ProgressSink {
  public:
    void begin(const char* caption, const char* text, int range) override {
        events.push_back(std::string("begin ") + caption + " " + text + " " +
                         std::to_string(range));
    }
    void step(const char* label) override { events.emplace_back(label); }
    void end() override { events.emplace_back("end"); }
    std::vector<std::string> events;
};

class MachineTest : public ::testing::Test, protected MachineHolder, public ConsoleAccess {
  protected:
    MachineTest() : ConsoleAccess(machine) {}
    void SetUp() override {
        setSettingsStore(&store);
        setMessageSink(&messages);
    }
    void TearDown() override {
        setSettingsStore(nullptr);
        setMessageSink(nullptr);
        setProgressSink(nullptr);
    }
    std::string image(const std::string& name, size_t size) {
        writeFile(dir.file(name), patternImage(size));
        return dir.file(name);
    }
    MemorySettingsStore store;
    RecordingMessages messages;
    TempDir dir;
};

TEST_F(MachineTest, AcceptsOnlyWholeKilobyteImages) {
    struct Case {
        size_t size;
        bool ok;
    } cases[] = {{1048576, true},  {1024, true},  {3072, true},
                 {1048577, false}, {1000, false}, {0, false}};
    for (const auto& c : cases) {
        const std::string path = image("x.vb", c.size);
        EXPECT_EQ(machine.LoadImage(path), c.ok) << c.size;
        EXPECT_EQ(machine.loaded, c.ok) << c.size;
        EXPECT_EQ(imageSize(), c.ok ? c.size : 0u) << c.size;
    }
    EXPECT_FALSE(machine.LoadImage(dir.file("does-not-exist.vb")));
    EXPECT_FALSE(machine.LoadImage(dir.path().string())); // a directory is no image
    EXPECT_FALSE(machine.loaded);
    EXPECT_EQ(imageBytes(), nullptr);
}

// Each refusal is decided before reading and says why; a good load clears the reason.
TEST_F(MachineTest, RefusalsGiveTheirReason) {
    writeFile(dir.file("empty.vb"), {});
    writeFile(dir.file("locked.vb"), patternImage(1024));
    std::filesystem::permissions(dir.file("locked.vb"), std::filesystem::perms::none);
    writeFile(dir.file("big.vb"), {});
    std::filesystem::resize_file(dir.file("big.vb"), kMaxImageSize + 1024);
    writeFile(dir.file("largest.vb"), patternImage(1024));
    std::filesystem::resize_file(dir.file("largest.vb"), kMaxImageSize);
    ASSERT_EQ(::mkfifo(dir.file("fifo.vb").c_str(), 0600), 0);
    const bool root = ::geteuid() == 0; // root reads any file
    struct Case {
        std::string path;
        const char* reason; // nullptr: loads
    } cases[] = {
        {dir.file("missing.vb"), "not found"},
        {dir.file("missing.vb/inner.vb"), "not found"},
        {dir.file("empty.vb"), "empty file"},
        {dir.file("locked.vb"), root ? nullptr : "permission denied"},
        {dir.path().string(), "a directory, not a file"},
        {dir.file("fifo.vb"), "not a regular file"},
        {"/dev/null", "not a regular file"},
        {dir.file("big.vb"), "larger than the 16 MiB cartridge area"},
        {image("odd.vb", 1000), "size not a whole number of 1024-byte blocks"},
        {dir.file("largest.vb"), nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(machine.LoadImage(c.path), c.reason == nullptr) << c.path;
        EXPECT_EQ(machine.loaded, c.reason == nullptr) << c.path;
        EXPECT_EQ(machine.loadError(), c.reason ? c.reason : "") << c.path;
    }
    EXPECT_EQ(imageSize(), kMaxImageSize);
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(MachineTest, NonPowerOfTwoImageStaysInside) {
    ASSERT_TRUE(machine.LoadImage(image("odd.vb", 3072)));
    const uint8_t* bytes = imageBytes();
    // AND with 0xBFF: every read lands inside the three blocks.
    EXPECT_EQ(readByte(0x07000C00), bytes[0x800]);
    EXPECT_EQ(readWord(0x07FFFFFC), load32(bytes + 0xBFC));
}

TEST_F(MachineTest, LoadResetsTheMachine) {
    cpu.sr[PSW] = 0xFFFFFFFF;
    cpu.PC = 0x12345678;
    cpu.r[7] = 99;
    timer.TCR = 0;
    const std::string path = image("game.vb", 1 << 20);
    ASSERT_TRUE(machine.LoadImage(path));
    EXPECT_EQ(cpu.sr[PSW], 0x00008000u);
    EXPECT_EQ(cpu.PC, 0xFFFFFFF0u);
    EXPECT_EQ(cpu.sr[ECR], 0x0000FFF0u);
    EXPECT_EQ(cpu.sr[PIR], 0x00008300u);
    EXPECT_EQ(cpu.sr[TKCW], 0x000000E0u);
    EXPECT_EQ(cpu.r[7], 99u); // the other registers keep their values
    EXPECT_EQ(timer.TCR, 0xE4);
    EXPECT_EQ(readHalfword(0xFFFFFFF0), load16(imageBytes() + (1 << 20) - 16));
}

TEST_F(MachineTest, ProgressReportsEveryBlock) {
    RecordingProgress progress;
    setProgressSink(&progress);
    ASSERT_TRUE(machine.LoadImage(image("four.vb", 4096)));
    const std::vector<std::string> expected = {
        "begin Korrin Reading ROM File... 4", "0%", "25%", "50%", "75%", "end"};
    EXPECT_EQ(progress.events, expected);
}

TEST_F(MachineTest, SaveFilePathRule) {
    struct Case {
        const char* image;
        const char* save;
    } cases[] = {
        {"/roms/game.vb", "/roms/game.ram"},
        {"/old.roms/game", "/old.roms/game.ram"},
        {"C:\\old.roms\\game", "C:\\old.roms\\game.ram"},
        {"C:\\roms\\game.vb", "C:\\roms\\game.ram"},
        {"game.tar.vb", "game.tar.ram"},
        {"game", "game.ram"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(saveFilePath(c.image), c.save) << c.image;
}

TEST_F(MachineTest, SaveFileLoadRules) {
    store.writeInt(kOptions, kRam, 1);
    const std::string path = image("game.vb", 2048);

    // No save file: cartridge RAM is clear and nothing is said.
    console.cartridgeRam[5] = 0xAA;
    ASSERT_TRUE(machine.LoadImage(path));
    EXPECT_EQ(machine.savePath, dir.file("game.ram"));
    EXPECT_EQ(readByte(0x06000005), 0);
    EXPECT_TRUE(messages.texts.empty());

    // Short file: what arrived stays, the rest is zero, the size message is shown. (Each
    // case loads another image: the load first saves the RAM of the image before it.)
    const std::string shortSave = image("short.vb", 2048);
    writeFile(dir.file("short.ram"), std::vector<uint8_t>(100, 0x5C));
    ASSERT_TRUE(machine.LoadImage(shortSave));
    EXPECT_EQ(readByte(0x06000063), 0x5C);
    EXPECT_EQ(readByte(0x06000064), 0);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "The RAM file exists but doesn't have a valid size (0x7FFF).");

    // Long file: the first 0x7FFF bytes, silently; the last RAM byte is never loaded. (The
    // one message is the stop's: the short save was kept, its RAM went beside it.)
    messages.texts.clear();
    std::vector<uint8_t> big = patternImage(40000);
    writeFile(dir.file("long.ram"), big);
    ASSERT_TRUE(machine.LoadImage(image("long.vb", 2048)));
    EXPECT_EQ(readByte(0x06007FFE), big[0x7FFE]);
    EXPECT_EQ(readByte(0x06007FFF), 0);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("short.ram.new"), std::string::npos) << messages.texts[0];

    // "RAM" off: the file is not read.
    store.writeInt(kOptions, kRam, 0);
    ASSERT_TRUE(machine.LoadImage(dir.file("long.vb")));
    EXPECT_EQ(readByte(0x06000000), 0);
    EXPECT_EQ(readFile(dir.file("long.ram")), big);
}

TEST_F(MachineTest, StopWritesTheSaveFileOfThePreviousImage) {
    store.writeInt(kOptions, kRam, 7); // any non-zero value is on
    const std::string a = image("a.vb", 1024);
    const std::string b = image("b.vb", 1024);
    ASSERT_TRUE(machine.LoadImage(a));
    writeByte(0x06000010, 0xA1);
    writeByte(0x06007FFF, 0xEE);
    ASSERT_TRUE(machine.LoadImage(b)); // stops first: a.ram is written with A's RAM
    std::vector<uint8_t> saved = readFile(dir.file("a.ram"));
    ASSERT_EQ(saved.size(), kSaveFileSize);
    EXPECT_EQ(saved[0x10], 0xA1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("b.ram")));
    EXPECT_EQ(readByte(0x06000010), 0); // B starts from a clear RAM
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.ram.tmp")));
}

TEST_F(MachineTest, StopWithRamOffWritesNothing) {
    const std::string path = image("game.vb", 1024);
    writeFile(dir.file("game.ram"), std::vector<uint8_t>(kSaveFileSize, 0x11));
    ASSERT_TRUE(machine.LoadImage(path));
    writeByte(0x06000000, 0x22);
    machine.Stop();
    EXPECT_EQ(readFile(dir.file("game.ram"))[0], 0x11);
}

TEST_F(MachineTest, UnwritableSaveFileIsReported) {
    store.writeInt(kOptions, kRam, 1);
    ASSERT_TRUE(machine.LoadImage(image("game.vb", 1024)));
    machine.savePath = dir.file("no-such-dir/game.ram");
    EXPECT_FALSE(machine.Stop()); // nothing to crash, but the player is told
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "Cartridge RAM could not be saved to " + machine.savePath +
                                     ": No such file or directory.");
}

TEST_F(MachineTest, ResetKeepsCartridgeRam) {
    ASSERT_TRUE(machine.LoadImage(image("game.vb", 1024)));
    writeByte(0x06000000, 0x99);
    writeWord(0x05000000, 0x12345678);
    writeWord(0x00000000, 0x12345678);
    writeByte(0x01000000, 0x12);
    cpu.PC = 0x07000100;
    resetMachine();
    EXPECT_EQ(readByte(0x06000000), 0x99);
    EXPECT_EQ(readWord(0x05000000), 0u);
    EXPECT_EQ(readWord(0x00000000), 0u);
    EXPECT_EQ(readByte(0x01000000), 0);
    EXPECT_EQ(cpu.PC, 0xFFFFFFF0u);
    EXPECT_TRUE(machine.loaded);
}

TEST(Settings, DefaultsAndFlags) {
    MemorySettingsStore store;
    setSettingsStore(&store);
    struct Case {
        const char* name;
        int value;
    } defaults[] = {{kStyle, 1},   {kFps, 1},     {kSkip, 1},     {kCpu, 2},
                    {kDisplay, 2}, {kBrtness, 0}, {kKeyInt, 0},   {kDisplayInt, 0},
                    {kTimeInt, 0}, {kSound, 0},   {kNPalette, 0}, {kRam, 0}};
    for (const auto& d : defaults)
        EXPECT_EQ(readOption(d.name), d.value) << d.name;
    store.writeInt(kOptions, kSound, -3);
    EXPECT_TRUE(readFlag(kSound));
    setSettingsStore(nullptr);
}

TEST(Settings, KeyMapUsesLowByteAndDefaults) {
    MemorySettingsStore store;
    setSettingsStore(&store);
    EXPECT_EQ(readKeyMap().codes, KeyMap{}.codes); // missing values read 0
    store.writeInt(kKeypad, "A Button", 0x141);
    EXPECT_EQ(readKeyMap().codes[0], 0x41);

    writeDefaultKeyMap(188);
    const uint8_t expected[kButtonCount] = {77, 78, 71, 72, 86,  66, 69,
                                            67, 83, 70, 73, 188, 74, 76};
    KeyMap map = readKeyMap();
    for (int i = 0; i < kButtonCount; ++i)
        EXPECT_EQ(map.codes[i], expected[i]) << i;
    EXPECT_EQ(store.getInt(kKeypad, "DRP", 0), 188);
    writeDefaultKeyMap(-1); // a layout without a comma key: stored as is
    EXPECT_EQ(store.getInt(kKeypad, "DRP", 0), -1);

    map.codes[3] = 0x20;
    writeKeyMap(map);
    EXPECT_EQ(store.getInt(kKeypad, "R Button", 0), 0x20);
    setSettingsStore(nullptr);
}

} // namespace
