// Start-up: the first run's default keys and keypad dialog before any main window, the
// thread settings, the stored style, and the one sound output with its message when no
// audio device can be had, and a note from the bus captured through SDL's disk driver.
#include <SDL2/SDL.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/keypad_dialog.h"
#include "core/bus.h"
#include "gui_support.h"
#include "host/display/program_sound.h"
#include "host/keystate.h"
#include "host/runner/machine.h"
#include "services/settings.h"

namespace gui {
namespace {

const char* const kSoundMessage =
    "Error in the sound output.\nThe program will continue without sound.";

class StartUpTest : public GuiTest {
  protected:
    // Starts up and expects the keypad dialog first, with no owner and no main window.
    void startUpWithKeypadDialog() {
        bool shown = false;
        bool result = false;
        wxTEST_DIALOG(result = app().startUp(),
                      Expect<CKeypadDialog>([&](CKeypadDialog* keypad) {
                          shown = true;
                          EXPECT_EQ(keypad->GetParent(), nullptr);
                          EXPECT_EQ(app().mainWindow(), nullptr);
                          // The default keys are already in the store.
                          EXPECT_EQ(settingsStore().getInt(kKeypad, "A Button", 0), 'M');
                          return wxID_CANCEL;
                      }).Describe("keypad dialog"));
        EXPECT_TRUE(shown);
        EXPECT_TRUE(result);
    }
    static void expectDefaultKeys() {
        for (const ButtonInfo& b : buttonTable) {
            const int key = settingsStore().getInt(kKeypad, b.valueName, 0);
            EXPECT_EQ(key, b.defaultKey < 0 ? commaVirtualKey() : b.defaultKey) << b.valueName;
            EXPECT_EQ(
                settingsStore().getInt(kKeypad, (std::string(b.valueName) + " Second").c_str(), -1),
                b.defaultSecond)
                << b.valueName;
        }
    }
};

TEST_F(StartUpTest, FirstStartWritesTheKeysShowsTheKeypadDialogThenTheLargeWindow) {
    ASSERT_EQ(app().mainWindow(), nullptr);
    startUpWithKeypadDialog();
    expectDefaultKeys();
    EXPECT_EQ(settingsStore().getInt(kKeypad, "DRP", 0), commaVirtualKey());
    CSkinWindow* window = app().mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(dynamic_cast<CLargeSkinWindow*>(window), nullptr);
    EXPECT_TRUE(waitFor([&] { return window->IsShownOnScreen(); }));
    EXPECT_EQ(app().style(), 1);
    EXPECT_EQ(readOption(kStyle), 1);
    EXPECT_EQ(app().fps(), 1);
    EXPECT_EQ(app().skip(), 1);
    EXPECT_EQ(app().displayPriority(), 2);
    EXPECT_EQ(app().quitCount, 0);
}

TEST_F(StartUpTest, AClearedAButtonBringsBackEveryDefaultKey) {
    for (const ButtonInfo& b : buttonTable)
        settingsStore().writeInt(kKeypad, b.valueName, 'Q');
    settingsStore().writeInt(kKeypad, "A Button", 0);
    startUpWithKeypadDialog();
    expectDefaultKeys();
    EXPECT_NE(app().mainWindow(), nullptr);
}

TEST_F(StartUpTest, KeysInPlaceStartWithoutTheKeypadDialog) {
    for (const ButtonInfo& b : buttonTable)
        settingsStore().writeInt(kKeypad, b.valueName, 'Q');
    // No dialog is expected: one would fail the test through the unexpected-dialog hook.
    ASSERT_TRUE(app().startUp());
    for (const ButtonInfo& b : buttonTable)
        EXPECT_EQ(settingsStore().getInt(kKeypad, b.valueName, 0), 'Q') << b.valueName;
    EXPECT_NE(app().mainWindow(), nullptr);
    // Not a first start: an existing file keeps RAM and sound as it had them (off).
    EXPECT_EQ(settingsStore().getInt(kOptions, kRam, -1), -1);
    EXPECT_EQ(settingsStore().getInt(kOptions, kSound, -1), -1);
}

TEST_F(StartUpTest, StoredStyleAndThreadSettings) {
    struct Case {
        int stored;
        int width;
        int written;
    } cases[] = {{7, 455, 7}, {2, 230, 2}, {3, 203, 3}, {1, 455, 1}};
    for (const Case& c : cases) {
        settingsStore().writeInt(kKeypad, "A Button", 'M');
        writeOption(kStyle, c.stored);
        writeOption(kFps, 30);
        writeOption(kSkip, 3);
        writeOption(kCpu, 4);
        writeOption(kDisplay, 1);
        ASSERT_TRUE(app().startUp()) << c.stored;
        CSkinWindow* window = app().mainWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetSize().x, c.width) << c.stored;
        EXPECT_EQ(readOption(kStyle), c.written);
        EXPECT_EQ(app().fps(), 30);
        EXPECT_EQ(app().skip(), 3);
        EXPECT_EQ(app().displayPriority(), 1);
        TearDown();
        SetUp();
    }
}

// Points SDL at an audio driver that does not exist, and back at the dummy one after.
class NoAudioDevice {
  public:
    NoAudioDevice() {
        programSoundOutput().release();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    }
    ~NoAudioDevice() {
        programSoundOutput().release();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
};

// The main window's console, which the test's bus writes go to.
Console& mainConsole() {
    return korrin::consoleOf(app().mainWindow()->machine()->core());
}
void writeByte(uint32_t address, uint8_t value) {
    ::writeByte(mainConsole(), address, value);
}

// Channel 0 plays table 2 at frequency 0x1234 for level 3, as a game would start it.
void startNote() {
    writeByte(0x01000418, 2);
    writeByte(0x01000408, 0x34);
    writeByte(0x01000404, 3);
    writeByte(0x0100040C, 0x12);
}

TEST_F(StartUpTest, EveryDisplayOpensTheProgramsSoundOutput) {
    settingsStore().writeInt(kKeypad, "A Button", 'M');
    ASSERT_TRUE(app().startUp());
    CSoundOutput& sound = programSoundOutput();
    EXPECT_EQ(installedSoundUnit(), &sound);
    EXPECT_TRUE(sound.hasDevice());
    // The bus's channel trigger reaches it.
    sound.silenceAll();
    startNote();
    EXPECT_TRUE(sound.isPlaying(2));
    EXPECT_EQ(sound.rate(2), 4u * 0x1234);
    EXPECT_EQ(sound.countdown(2), 48);
    sound.silenceAll();
    EXPECT_FALSE(sound.isPlaying(2));

    // A style switch makes a new display and a new device; the output stays the same.
    ASSERT_NE(openWindow(2), nullptr);
    EXPECT_EQ(&programSoundOutput(), &sound);
    EXPECT_TRUE(sound.hasDevice());
}

TEST_F(StartUpTest, WithoutAnAudioDeviceEachDisplayShowsTheMessageAndRunsSilently) {
    NoAudioDevice noDevice;
    settingsStore().writeInt(kKeypad, "A Button", 'M');
    bool started = false;
    wxTEST_DIALOG(started = app().startUp(), expectMessage(kSoundMessage));
    ASSERT_TRUE(started);
    ASSERT_NE(app().mainWindow(), nullptr);
    EXPECT_EQ(app().quitCount, 0); // sound only; the program goes on
    CSoundOutput& sound = programSoundOutput();
    EXPECT_FALSE(sound.hasDevice());
    startNote();
    EXPECT_FALSE(sound.isPlaying(2));
    EXPECT_EQ(sound.countdown(2), -1);

    // Once per display creation: the compact window has one, the panel of style 3 none.
    wxTEST_DIALOG(EXPECT_NE(openWindow(2), nullptr), expectMessage(kSoundMessage));
    EXPECT_NE(openWindow(3), nullptr);
    EXPECT_EQ(app().quitCount, 0);
}

// Points SDL at its disk driver, which writes what would be played into a file.
class DiskAudio {
  public:
    explicit DiskAudio(const std::filesystem::path& file) {
        programSoundOutput().release();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    }
    ~DiskAudio() {
        programSoundOutput().release();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("SDL_DISKAUDIOFILE");
    }
};

TEST_F(StartUpTest, ANoteFromTheBusIsPlayedAtItsPitch) {
    const auto file = tempDir() / "played.raw";
    std::filesystem::remove(file);
    {
        DiskAudio disk(file);
        settingsStore().writeInt(kKeypad, "A Button", 'M');
        ASSERT_NE(openWindow(1), nullptr);
        CSoundOutput& sound = programSoundOutput();
        ASSERT_TRUE(sound.hasDevice());
        sound.silenceAll();
        // Table 1 a square wave, handed over by the write of the last sample of table 5.
        for (int i = 0; i < 32; ++i)
            writeByte(0x01000080 + 4 * i, i < 16 ? 0xC0 : 0x40);
        mainConsole().soundOption = true;
        writeByte(0x010002FC, 0x80);
        mainConsole().soundOption = false;
        // Channel 1 plays it at frequency value 0x0830: 4 x 0x0830 = 8,384 samples per
        // second, 262 Hz; level 255 plays far longer than the test listens.
        std::error_code e;
        uintmax_t before = std::filesystem::file_size(file, e);
        if (e) before = 0; // nothing written yet
        writeByte(0x01000458, 1);
        writeByte(0x01000448, 0x30);
        writeByte(0x01000444, 255);
        writeByte(0x0100044C, 0x08);
        ASSERT_TRUE(sound.isPlaying(1));
        // A fifth of a second of output after the start, signed 16-bit mono at 44,100 Hz.
        EXPECT_TRUE(waitFor([&] {
            const uintmax_t size = std::filesystem::file_size(file, e);
            return !e && size >= before + 44100 * 2 / 5;
        }));
        sound.silenceAll();
        sound.release();
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<int16_t> samples;
    int16_t v = 0;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v))
        samples.push_back(v);
    // The rising edges of the square: one a period, 44,100 x 32 / 8,384 = 168.3 samples.
    std::vector<size_t> rising;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0 && samples[i] > 0) rising.push_back(i);
    ASSERT_GE(rising.size(), 10u) << samples.size() << " samples captured";
    const double period = double(rising.back() - rising.front()) / double(rising.size() - 1);
    EXPECT_NEAR(period, 44100.0 * 32 / 8384, 0.5);
    // Full volume, centred: the square's two levels, (0xC0 - 128) x 256 and its opposite.
    EXPECT_EQ(samples[rising[1] + 10], 64 * 256);
    EXPECT_EQ(samples[rising[1] - 10], -64 * 256);
}

} // namespace
} // namespace gui
