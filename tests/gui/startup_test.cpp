// Start-up: the first run's default keys and keypad dialog before any main window, the
// thread settings, the stored style, and the one sound output with its message when no
// audio device can be had.
#include <SDL2/SDL.h>

#include <cstdlib>
#include <string>

#include "app/keypad_dialog.h"
#include "core/bus.h"
#include "core/settings.h"
#include "gui_support.h"
#include "host/display/program_sound.h"
#include "host/keystate.h"

namespace gui {
namespace {

const char* const kSoundMessage = "Error in DirectSound.\nThe program will continue without sound.";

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
    EXPECT_EQ(app().cpuPriority(), 2);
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
        EXPECT_EQ(app().cpuPriority(), 4);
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

} // namespace
} // namespace gui
