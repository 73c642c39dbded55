// What a player meets on the desktop: progress kept from the first session, messages on the
// picture itself, a game that survives a bad file and a change of window style, arrow keys.
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>

#include <wx/choice.h>

#include "app/keypad_dialog.h"
#include "app/options_dialog.h"
#include "app/recent_images.h"
#include "core/bus.h"
#include "core/core_access.h"
#include "core/hardware.h"
#include "gui_support.h"
#include "services/settings.h"
#include "support/catalogue_store.h"

namespace gui {
namespace {

namespace fs = std::filesystem;

using PlayerTest = GuiTest;

// Pixels of the overlay's white text: the demo draws in red, so green marks them.
int whitePixels(const wxImage& image) {
    int count = 0;
    const unsigned char* p = image.GetData();
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i)
        if (p[3 * i + 1] > 200 && p[3 * i + 2] > 200) ++count;
    return count;
}

wxImage grabDisplay(CSkinWindow* window) {
    wxWindow* display = window->display()->window();
    return grabScreen(wxRect(display->ClientToScreen(wxPoint(0, 0)), display->GetClientSize()));
}

void startDemo(CSkinWindow* window) {
    ASSERT_TRUE(window->openRom(demoImage().string()));
    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->machine()->running.load(); }));
}

uint32_t demoFrameCount(CSkinWindow* window) {
    return readWord(korrin::consoleOf(window->machine()->core()), 0x05000000);
}

// A first start writes keys that include the arrows for the left pad, and keeps cartridge
// RAM and sound on: the first session played leaves its save file.
TEST_F(PlayerTest, AFreshHomeKeepsProgressAndPlaysSound) {
    wxTEST_DIALOG(EXPECT_TRUE(app().startUp()), Expect<CKeypadDialog>([](CKeypadDialog* keypad) {
                                                    keypad->selectButton(6); // ULP
                                                    EXPECT_EQ(keypad->keysLabel(6),
                                                              "E key / UpArrow");
                                                    return wxID_CANCEL;
                                                }).Describe("keypad dialog"));
    EXPECT_EQ(readOption(kRam), 1);
    EXPECT_EQ(readOption(kSound), 1);
    const KeyMap keys = readKeyMap();
    EXPECT_EQ(keys.second[6], 0x26); // ULP: up
    EXPECT_EQ(keys.second[7], 0x28); // DLP: down
    EXPECT_EQ(keys.second[8], 0x25); // LLP: left
    EXPECT_EQ(keys.second[9], 0x27); // RLP: right

    CSkinWindow* window = app().mainWindow();
    ASSERT_NE(window, nullptr);
    const fs::path demo = tempDir() / "fresh" / "demo.vb";
    fs::create_directories(demo.parent_path());
    fs::copy_file(demoImage(), demo, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(window->openRom(demo.string()));
    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->machine()->framesFinished() > 10; }));
    // The arrows press the left pad as the letters do.
    KeypadInput keypad = window->machine()->keypad(); // the key map Start took
    keypad.keyDown = [](uint8_t code) { return code == 0x25; };
    EXPECT_EQ(keypad.held() & 0x0200, 0x0200);
    window->runCommand(ID_STOP_EMULATION);
    EXPECT_EQ(fs::file_size(demo.parent_path() / "demo.ram"), 0x7FFFu);
}

// A state saved while paused says so on the picture, for a moment, and never in the
// screenshot.
TEST_F(PlayerTest, MessagesAppearOnThePictureAndFade) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    startDemo(window);
    ASSERT_TRUE(waitFor([&] { return window->machine()->framesFinished() > 5; }));
    window->togglePause();
    ASSERT_TRUE(window->machine()->paused());
    settle(10);
    window->runCommand(ID_SAVE_STATE_SLOT_FIRST + 1);
    EXPECT_EQ(window->display()->overlay().text, "State 2 saved");
    EXPECT_TRUE(waitFor([&] { return whitePixels(grabDisplay(window)) > 20; }))
        << "no message on the picture";
    EXPECT_EQ(whitePixels(window->display()->pictureOnly().width > 0
                              ? wxImage(window->display()->pictureOnly().width,
                                        window->display()->pictureOnly().height,
                                        window->display()->pictureOnly().rgb.data(), true)
                              : wxImage()),
              0);
    // Gone after three seconds, while still paused.
    const auto shown = std::chrono::steady_clock::now();
    EXPECT_TRUE(
        waitFor([&] { return whitePixels(grabDisplay(window)) == 0; }, std::chrono::seconds(4)));
    EXPECT_LT(std::chrono::steady_clock::now() - shown, std::chrono::milliseconds(3100));
    EXPECT_TRUE(window->machine()->paused());
    window->runCommand(ID_STOP_EMULATION);
    fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")) / "Korrin");
}

// A file that cannot be opened leaves the running game running, and says why.
TEST_F(PlayerTest, AFailedOpenKeepsTheGameRunning) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    startDemo(window);
    const fs::path missing = tempDir() / "missing.vb";
    wxTEST_DIALOG(EXPECT_FALSE(window->openRom(missing.string())),
                  Expect<CMessageBox>([&](CMessageBox* box) {
                      EXPECT_EQ(box->extendedMessage(), "not found\n" + missing.string());
                      return wxID_OK;
                  }).Describe("dump error"));
    EXPECT_TRUE(window->machine()->running);
    EXPECT_TRUE(window->machine()->loaded);
    EXPECT_EQ(window->GetTitle(), "KORRIN - Korrin");
    EXPECT_EQ(window->display()->overlay().text, "Cannot open missing.vb");
    const uint64_t frames = window->machine()->framesFinished();
    EXPECT_TRUE(waitFor([&] { return window->machine()->framesFinished() > frames + 5; }));
    window->runCommand(ID_STOP_EMULATION);
}

// The switch button keeps the game: the same console goes on in the next window style
// from the frame it had reached.
TEST_F(PlayerTest, SwitchingTheWindowStyleKeepsTheGameGoing) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    startDemo(window);
    ASSERT_TRUE(waitFor([&] { return demoFrameCount(window) > 20; }));
    CMachine* machine = window->machine();
    clickAt(window, window->layout().switchZone.GetTopLeft() + wxPoint(4, 4));
    ASSERT_TRUE(waitFor([&] { return app().mainWindow() && app().mainWindow() != window; }));
    CSkinWindow* compact = app().mainWindow();
    EXPECT_EQ(app().style(), 2);
    EXPECT_EQ(compact->machine(), machine);
    EXPECT_EQ(compact->GetTitle(), "KORRIN - Korrin");
    const uint32_t atSwitch = demoFrameCount(compact);
    EXPECT_GT(atSwitch, 20u);
    ASSERT_TRUE(waitFor([&] { return machine->running && demoFrameCount(compact) > atSwitch + 5; }))
        << "the game did not go on";
    compact->runCommand(ID_STOP_EMULATION);
}

// An image the catalogue knows (here by an imported DAT) is named after it in the title and
// on the picture; junk of a valid size plays, but says once that it is no cartridge.
TEST_F(PlayerTest, TheCatalogueNamesTheCartridge) {
    const std::vector<uint8_t> image = makeImage(4096, "SPACE GAME", "KR", "GAME", 0);
    const fs::path file = tempDir() / "space.vb";
    writeFile(file, image);
    std::string error;
    const fs::path store = tempDir() / "catalogue.dat.db";
    ASSERT_TRUE(writeCatalogueStore(store.string(), "Space Game (Japan)", image.data(),
                                    image.size(), error))
        << error;
    settingsStore().writeString(kOptions, kDatFile, store.string());

    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->openRom(file.string()));
    EXPECT_EQ(window->GetTitle(), "Space Game (Japan) - Korrin");
    EXPECT_EQ(window->display()->overlay().text, "Space Game (Japan)");

    const fs::path junk = tempDir() / "junk.vb";
    writeFile(junk, std::vector<uint8_t>(8192, 0xFF));
    ASSERT_TRUE(window->openRom(junk.string()));
    EXPECT_EQ(window->display()->overlay().text, "Unknown image: its header is not a cartridge's");
    window->runCommand(ID_START_EMULATION);
    EXPECT_TRUE(waitFor([&] { return window->machine()->framesFinished() > 3; }));
    window->runCommand(ID_STOP_EMULATION);
}

// The demo kept zipped opens and plays as the demo, and keeps its save under the zip's name.
TEST_F(PlayerTest, AZippedDemoPlaysLikeTheDemo) {
    writeOption(kRam, 1);
    const fs::path folder = tempDir() / "zipped";
    fs::create_directories(folder);
    fs::copy_file(demoImage(), folder / "demo.vb", fs::copy_options::overwrite_existing);
    fs::remove(folder / "games.zip");
    ASSERT_EQ(std::system(("cd '" + folder.string() + "' && zip -q games.zip demo.vb").c_str()), 0);
    fs::remove(folder / "demo.vb");

    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->openRom(demoImage().string()));
    const Sha1Digest plain = korrin::consoleOf(window->machine()->core()).imageSha1;
    ASSERT_TRUE(window->openRom((folder / "games.zip").string()));
    EXPECT_EQ(korrin::consoleOf(window->machine()->core()).imageSha1, plain);
    EXPECT_EQ(window->GetTitle(), "KORRIN - Korrin");
    window->runCommand(ID_START_EMULATION);
    EXPECT_TRUE(waitFor([&] { return demoFrameCount(window) > 10; }));
    window->runCommand(ID_STOP_EMULATION);
    EXPECT_EQ(fs::file_size(folder / "games.ram"), 0x7FFFu);
    EXPECT_EQ(readRecentImages().front(), (folder / "games.zip").string());
}

// A stereo mode saved in the options shows on the running game's picture at once, with no
// Stop and Start: the anaglyph's cyan eye appears beside the red one.
TEST_F(PlayerTest, AStereoChangeShowsWhileRunning) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    startDemo(window);
    auto hasCyan = [&] {
        const RgbImage picture = window->display()->pictureOnly();
        for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
            if (picture.rgb[i + 1] > 0 && picture.rgb[i + 2] > 0) return true;
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return window->display()->pictureOnly().width > 0; }));
    EXPECT_FALSE(hasCyan());
    wxTEST_DIALOG(window->runCommand(ID_OPTIONS),
                  Expect<COptionsDialog>([](COptionsDialog* d) {
                      d->stereoOptions()->modeChoice()->SetSelection(1);
                      EXPECT_TRUE(d->save());
                      return wxID_CANCEL;
                  }).Describe("options"));
    EXPECT_TRUE(window->machine()->running);
    EXPECT_TRUE(waitFor(hasCyan)) << "the anaglyph did not show";
    window->runCommand(ID_STOP_EMULATION);
}

} // namespace
} // namespace gui
