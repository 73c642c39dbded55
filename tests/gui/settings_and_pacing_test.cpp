// The per-user store, the application's thread settings, the pacing rule and the header
// fields of a loaded image.
#include <fstream>
#include <sstream>

#include "core/rom_header.h"
#include "gui_support.h"
#include "host/display/pacing.h"
#include "host/runner/machine.h"
#include "services/settings.h"

namespace gui {
namespace {

std::string readText(const std::filesystem::path& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

using SettingsStoreTest = GuiTest;

TEST_F(SettingsStoreTest, WritesUnderTheXdgDirectoryWithBothLevelsAndSections) {
    const auto file = configHome() / "Korrin" / "korrin.conf";
    ASSERT_FALSE(std::filesystem::exists(configHome())); // made by the first write
    writeOption(kFps, 50);
    settingsStore().writeInt(kKeypad, "A Button", 77);
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string text = readText(file);
    EXPECT_NE(text.find("[Options]"), std::string::npos) << text;
    EXPECT_NE(text.find("FPS=50"), std::string::npos) << text;
    EXPECT_NE(text.find("[Keypad]"), std::string::npos) << text;

    // A new store (the next run) reads the same values back.
    app().selectStore();
    EXPECT_EQ(readOption(kFps), 50);
    EXPECT_EQ(settingsStore().getInt(kKeypad, "A Button", 0), 77);
    EXPECT_EQ(settingsStore().getInt(kKeypad, "B Button", -3), -3);
}

TEST_F(SettingsStoreTest, UnusableValuesReadAsTheDefault) {
    std::filesystem::create_directories(configHome() / "Korrin");
    std::ofstream(configHome() / "Korrin" / "korrin.conf")
        << "[Options]\nFPS=fast\nSkip=99999999999\nCPU= 3 \nDisplay=-4\nBrtness=\n";
    app().selectStore();
    EXPECT_EQ(readOption(kFps), 1);
    EXPECT_EQ(readOption(kSkip), 1);
    EXPECT_EQ(readOption(kCpu), 3);
    EXPECT_EQ(readOption(kDisplay), -4);
    EXPECT_EQ(readOption(kBrtness), 0);
    EXPECT_EQ(settingsStore().getInt("Nowhere", "Nothing", 42), 42);
}

TEST_F(SettingsStoreTest, ThreadSettingsDefaultsAndFpsRaisedToOne) {
    app().readThreadSettings();
    EXPECT_EQ(app().fps(), 1);
    EXPECT_EQ(app().skip(), 1);
    EXPECT_EQ(app().displayPriority(), 2);

    for (int stored : {0, -7}) {
        writeOption(kFps, stored);
        app().readThreadSettings();
        EXPECT_EQ(app().fps(), 1) << stored;
    }
    writeOption(kFps, 60);
    writeOption(kSkip, 3);
    writeOption(kCpu, 4);
    writeOption(kDisplay, 1);
    app().readThreadSettings();
    EXPECT_EQ(app().fps(), 60);
    EXPECT_EQ(app().skip(), 3);
    EXPECT_EQ(app().displayPriority(), 1);
}

using RomHeaderTest = GuiTest;

TEST_F(RomHeaderTest, FieldsOfTheLoadedImage) {
    CMachine machine;
    EXPECT_EQ(romTitle(machine), "");
    EXPECT_EQ(romVersion(machine), "");

    struct Case {
        std::string title, maker, code;
        uint8_t version;
        std::string shownTitle, shownMaker, shownCode, shownVersion;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQR  ", "XY", "WXYZ", 1, "ABCDEFGHIJKLMNOPQR  ", "XY", "WXYZ", "1.1"},
        {std::string("\0TITLE", 6), "N", "AB", 0, "", "N", "AB", "1.0"},
        {"SHORT", "01", "VKRT", 10, "SHORT", "01", "VKRT", "1.10"},
        {"X", "", "", 255, "X", "", "", "1.255"},
    };
    const auto path = tempDir() / "header.vb";
    for (const Case& c : cases) {
        writeFile(path, makeImage(2048, c.title, c.maker, c.code, c.version));
        ASSERT_TRUE(machine.LoadImage(path.string()));
        EXPECT_EQ(romTitle(machine), c.shownTitle);
        EXPECT_EQ(romManufacturer(machine), c.shownMaker);
        EXPECT_EQ(romGameCode(machine), c.shownCode);
        EXPECT_EQ(romVersion(machine), c.shownVersion);
    }
    std::filesystem::remove(path);
    EXPECT_FALSE(machine.LoadImage(path.string()));
    EXPECT_EQ(romTitle(machine), "");
}

} // namespace
} // namespace gui
