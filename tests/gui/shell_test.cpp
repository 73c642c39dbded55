// What a player reaches from the main windows beyond the eight basic commands: the keys,
// the scale, full screen, recent images, dropped files, the reasons of a failed open and
// settings that take effect at the next Start.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <cstdlib>

#include "app/keypad_dialog.h"
#include "app/options_dialog.h"
#include "app/popup_menu.h"
#include "app/recent_images.h"
#include "app/shortcuts.h"
#include "core/bus.h"
#include "core/console.h"
#include "core/core_access.h"
#include "core/hardware.h"
#include "gui_support.h"
#include "host/display/program_sound.h"
#include "host/gamepad.h"
#include "host/surfaces/png_image.h"
#include "services/settings.h"

namespace gui {
namespace {

class ShellTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        pictures_ = tempDir() / "pictures";
        setenv("XDG_PICTURES_DIR", pictures_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_PICTURES_DIR");
        GuiTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(pictures_, ignored);
    }
    // Types a key into the window as a person would, the window raised and focused.
    static void type(CSkinWindow* window, int key, int modifiers = wxMOD_NONE) {
        window->Raise();
        window->SetFocus();
        settle(3);
        wxUIActionSimulator().Char(key, modifiers);
        settle(5);
    }
    std::filesystem::path pictures_;
};

bool allBlack(const wxImage& image) {
    const size_t n = size_t(image.GetWidth()) * image.GetHeight() * 3;
    return std::all_of(image.GetData(), image.GetData() + n,
                       [](unsigned char c) { return c == 0; });
}

wxImage toWxImage(const RgbImage& picture) {
    wxImage image(picture.width, picture.height, false);
    std::copy(picture.rgb.begin(), picture.rgb.end(), image.GetData());
    return image;
}

// Kept in the build folder's screenshots/ for the documentation.
void keepScreenshot(const wxImage& image, const char* name) {
    const auto dir = std::filesystem::path(KORRIN_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    image.SaveFile((dir / name).string(), wxBITMAP_TYPE_PNG);
}

// The smallest rectangle holding every pixel that is not black.
wxRect litArea(const wxImage& image) {
    if (!image.IsOk()) return wxRect();
    int x0 = image.GetWidth(), y0 = image.GetHeight(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) || image.GetGreen(x, y) || image.GetBlue(x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? wxRect() : wxRect(wxPoint(x0, y0), wxPoint(x1, y1));
}

bool sameImage(const wxImage& a, const wxImage& b) {
    return a.GetSize() == b.GetSize() &&
           memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

TEST(ShortcutTableTest, KeysAndLabels) {
    struct Case {
        int key, modifiers, command;
    } cases[] = {
        {'O', wxMOD_CONTROL, ID_OPEN_ROM},
        {'o', wxMOD_CONTROL, ID_OPEN_ROM},
        {'R', wxMOD_CONTROL, ID_RESET_EMULATION},
        {'Q', wxMOD_CONTROL, ID_QUIT},
        {WXK_F11, wxMOD_NONE, ID_FULL_SCREEN},
        {WXK_RETURN, wxMOD_ALT, ID_FULL_SCREEN},
        {WXK_F12, wxMOD_NONE, ID_SCREENSHOT},
        {WXK_ESCAPE, wxMOD_NONE, ID_STOP_EMULATION},
        {'P', wxMOD_NONE, ID_PAUSE},
        {'p', wxMOD_NONE, ID_PAUSE},
        {WXK_PAUSE, wxMOD_NONE, ID_PAUSE},
        {WXK_TAB, wxMOD_NONE, ID_FAST_FORWARD},
        {WXK_F1, wxMOD_NONE, ID_LOAD_STATE_SLOT_FIRST},
        {WXK_F10, wxMOD_NONE, ID_LOAD_STATE_SLOT_FIRST + 9},
        {WXK_F1, wxMOD_SHIFT, ID_SAVE_STATE_SLOT_FIRST},
        {WXK_F10, wxMOD_SHIFT, ID_SAVE_STATE_SLOT_FIRST + 9},
        {WXK_F1, wxMOD_CONTROL, 0},
        {'P', wxMOD_CONTROL, 0},
        {'O', wxMOD_NONE, 0},
        {'O', wxMOD_CONTROL | wxMOD_SHIFT, 0},
        {WXK_RETURN, wxMOD_NONE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shortcutCommand(c.key, c.modifiers), c.command) << c.key;
    EXPECT_EQ(shortcutLabel(ID_OPEN_ROM), "Ctrl+O");
    EXPECT_EQ(shortcutLabel(ID_FULL_SCREEN), "F11");
    EXPECT_EQ(shortcutLabel(ID_SAVE_STATE), "Shift+F1-F10");
    EXPECT_EQ(shortcutLabel(ID_LOAD_STATE), "F1-F10");
    EXPECT_EQ(shortcutLabel(ID_ABOUT), "");
    // One command per key and modifiers.
    for (size_t i = 0; i < shortcutTable.size(); ++i)
        for (size_t j = i + 1; j < shortcutTable.size(); ++j)
            EXPECT_FALSE(shortcutTable[i].keyCode == shortcutTable[j].keyCode &&
                         shortcutTable[i].modifiers == shortcutTable[j].modifiers)
                << i << " " << j;
}

TEST_F(ShellTest, KeysRunTheirCommands) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    // Ctrl+O: the open dialog.
    wxTEST_DIALOG(
        {
            type(window, 'o', wxMOD_CONTROL);
            waitFor([] { return false; }, std::chrono::milliseconds(200));
        },
        Expect<wxFileDialog>([](wxFileDialog*) { return wxID_CANCEL; }).Describe("open dialog"));

    ASSERT_TRUE(window->openRom(demoImage().string()));
    // Ctrl+R: a reset, work RAM cleared.
    Console& console = korrin::consoleOf(window->machine()->core());
    writeByte(console, 0x05000000, 0x5A);
    type(window, 'r', wxMOD_CONTROL);
    EXPECT_TRUE(waitFor([&] { return readByte(console, 0x05000000) == 0; }));

    // F12: the picture as a PNG named after the image, the title bar says where.
    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->display()->pictureOnly().width == 384; }));
    type(window, WXK_F12);
    ASSERT_TRUE(waitFor([&] { return !window->lastScreenshot().empty(); }));
    const wxString shot = window->lastScreenshot();
    EXPECT_TRUE(shot.StartsWith(wxString(pictures_.string()) + "/Korrin/KORRIN DEMO "));
    EXPECT_TRUE(shot.EndsWith(".png"));
    EXPECT_NE(window->GetTitle().Find(shot), wxNOT_FOUND);
    RgbImage saved;
    ASSERT_TRUE(readPng(std::string(shot.fn_str()), saved));
    EXPECT_EQ(saved.width, 384);
    EXPECT_EQ(saved.height, 224);
    // A second one in the same second does not replace the first.
    type(window, WXK_F12);
    ASSERT_TRUE(waitFor([&] { return window->lastScreenshot() != shot; }));
    EXPECT_TRUE(wxFileExists(shot));

    // F11 and Alt+Enter: the picture on the whole screen and back; Escape leaves it too.
    for (int key : {int(WXK_F11), int(WXK_RETURN)}) {
        const int modifiers = key == WXK_RETURN ? wxMOD_ALT : wxMOD_NONE;
        type(window, key, modifiers);
        ASSERT_TRUE(waitFor([&] {
            return window->display()->fullScreenView() &&
                   window->display()->fullScreenView()->IsShownOnScreen();
        })) << key;
        // Keys typed on the full-screen picture reach the main window: P pauses and
        // resumes, the key that brought the picture takes it away.
        settle(5);
        if (key == WXK_F11) {
            wxUIActionSimulator().Char('p');
            EXPECT_TRUE(waitFor([&] { return window->machine()->paused(); }));
            waitFor([] { return false; }, std::chrono::milliseconds(200));
            wxUIActionSimulator().Char('p');
            EXPECT_TRUE(waitFor([&] { return !window->machine()->paused(); }));
        }
        wxUIActionSimulator().Char(key, modifiers);
        EXPECT_TRUE(waitFor([&] { return window->display()->fullScreenView() == nullptr; }));
    }
    EXPECT_TRUE(window->machine()->running);
    window->runCommand(ID_FULL_SCREEN);
    ASSERT_NE(window->display()->fullScreenView(), nullptr);
    waitFor([&] { return window->display()->fullScreenView()->IsShownOnScreen(); });
    settle(5);
    wxUIActionSimulator().Char(WXK_ESCAPE);
    EXPECT_TRUE(waitFor([&] {
        return window->display()->fullScreenView() == nullptr && !window->machine()->running;
    }));

    // Ctrl+Q: quit.
    type(window, 'q', wxMOD_CONTROL);
    EXPECT_TRUE(waitFor([] { return app().quitCount == 1; }));
}

TEST_F(ShellTest, MenuShowsTheShortcutsAndRecent) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    clickAt(window, window->layout().menuZone.GetTopLeft() + wxPoint(3, 3));
    ASSERT_TRUE(waitFor([&] { return window->lastMenu() && window->lastMenu()->IsShown(); }));
    CPopupMenuWindow* menu = window->lastMenu();
    ASSERT_EQ(menu->count(), int(menuCommands.size()));
    std::map<wxString, wxString> shown;
    for (int i = 0; i < menu->count(); ++i)
        shown[menu->text(i)] = menu->shortcut(i);
    EXPECT_EQ(shown["Open ROM"], "Ctrl+O");
    EXPECT_EQ(shown["Reset"], "Ctrl+R");
    EXPECT_EQ(shown["Quit"], "Ctrl+Q");
    EXPECT_EQ(shown["Stop"], "Esc");
    EXPECT_EQ(shown["Full Screen"], "F11");
    EXPECT_EQ(shown["Screenshot"], "F12");
    EXPECT_EQ(shown["Pause"], "P");
    EXPECT_EQ(shown["Save State"], "Shift+F1-F10");
    EXPECT_EQ(shown["Load State"], "F1-F10");
    EXPECT_EQ(shown.count("Recent"), 1u);
    // "Save State  Shift+F1-F10": 24 characters set the width.
    EXPECT_EQ(menu->GetSize(), wxSize(12 * 24, 17 * menu->count()));
    // The shortcut is drawn at the right end of its item.
    const wxImage shot = grabScreen(menu->GetScreenRect());
    const wxRect open = menu->itemRect(0);
    int right = 0, left = 0;
    for (int y = open.y; y < open.GetBottom(); ++y)
        for (int x = open.x; x < open.GetRight(); ++x)
            if (shot.GetRed(x, y) == 255 && shot.GetGreen(x, y) == 170 && shot.GetBlue(x, y) == 170)
                ++(x > 120 ? right : left);
    EXPECT_GT(right, 10);
    EXPECT_EQ(left, 0);
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(wxPoint(5, 200)));
    settle(3);
    sim.MouseClick();
    EXPECT_TRUE(waitFor([&] { return window->lastMenu() == nullptr; }));
}

TEST_F(ShellTest, ScaleTwoDoublesWindowShapeZonesAndPicture) {
    for (int style : {1, 2}) {
        writeOption(kScale, 1);
        CSkinWindow* one = openWindow(style);
        ASSERT_NE(one, nullptr);
        const SkinLayout base = one->layout();
        const wxRegion shape1 = one->shape();
        writeOption(kScale, 2);
        CSkinWindow* two = openWindow(style);
        ASSERT_NE(two, nullptr);
        EXPECT_EQ(two->scale(), 2);
        EXPECT_EQ(two->GetSize(), base.size * 2) << style;
        EXPECT_EQ(two->layout().menuZone,
                  wxRect(base.menuZone.x * 2, base.menuZone.y * 2, base.menuZone.width * 2,
                         base.menuZone.height * 2));
        EXPECT_EQ(two->display()->window()->GetSize(), base.display.GetSize() * 2);
        const wxRegion& shape2 = two->shape();
        EXPECT_EQ(shape2.GetBox().GetSize(), shape1.GetBox().GetSize() * 2);
        int mismatches = 0;
        for (int y = 0; y < base.size.y * 2; ++y)
            for (int x = 0; x < base.size.x * 2; ++x)
                mismatches += (shape2.Contains(x, y) == wxInRegion) !=
                              (shape1.Contains(x / 2, y / 2) == wxInRegion);
        EXPECT_EQ(mismatches, 0) << style;

        // The picture fills the doubled display, nearest neighbour (style 1: 768 x 448,
        // style 2: 384 x 224).
        two->openRom(demoImage().string());
        two->runCommand(ID_START_EMULATION);
        ASSERT_TRUE(waitFor([&] { return two->display()->pictureOnly().width == 384; }));
        // The demo's picture grows brighter over its first frames: a clearer screenshot.
        if (style == 1) waitFor([] { return false; }, std::chrono::milliseconds(1500));
        two->runCommand(ID_STOP_EMULATION);
        ASSERT_TRUE(two->display()->renderFrame());
        const wxSize shown = two->layout().display.GetSize();
        const wxImage expected = toWxImage(two->display()->pictureOnly())
                                     .Scale(shown.x, shown.y, wxIMAGE_QUALITY_NEAREST);
        const wxRect area(two->ClientToScreen(two->layout().display.GetTopLeft()),
                          two->layout().display.GetSize());
        EXPECT_TRUE(waitFor([&] { return sameImage(grabScreen(area), expected); })) << style;
        if (style == 1) keepScreenshot(grabScreen(two->GetScreenRect()), "style1-scale2.png");
        // Clicks land in the scaled zones: the menu opens from the doubled menu zone.
        clickAt(two, two->layout().menuZone.GetTopLeft() + wxPoint(20, 20));
        EXPECT_TRUE(waitFor([&] { return two->lastMenu() != nullptr; }));
        wxUIActionSimulator sim;
        sim.MouseMove(two->ClientToScreen(wxPoint(2, two->GetSize().y - 2)));
        settle(3);
        sim.MouseClick();
        waitFor([&] { return two->lastMenu() == nullptr; });
    }
    // Scale 4 of the large window does not fit 1024 x 768: the largest factor that does.
    writeOption(kScale, 4);
    CSkinWindow* big = openWindow(1);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->scale(), 2);
}

TEST_F(ShellTest, ScaleChangedInTheOptionsShowsAtOnce) {
    CSkinWindow* window = openWindow(2);
    ASSERT_NE(window, nullptr);
    const wxSize before = window->GetSize();
    wxTEST_DIALOG(window->runCommand(ID_OPTIONS),
                  Expect<COptionsDialog>([](COptionsDialog* d) {
                      EXPECT_EQ(d->scaleChoice()->GetSelection(), 0);
                      EXPECT_EQ(d->fullScaleChoice()->GetSelection(), 0);
                      d->scaleChoice()->SetSelection(2);
                      d->fullScaleChoice()->SetSelection(1);
                      EXPECT_TRUE(d->save());
                      return wxID_CANCEL;
                  }).Describe("options"));
    EXPECT_EQ(readOption(kScale), 3);
    EXPECT_EQ(readOption(kFullScale), 1);
    EXPECT_EQ(window->scale(), 3);
    EXPECT_EQ(window->GetSize(), before * 3);
}

// The picture centred on the 1024 x 768 screen at the largest whole factor (2: 768 x 448),
// or as large as fits keeping its proportions; black around it.
TEST_F(ShellTest, FullScreenCentresThePicture) {
    struct Case {
        int style, fullScale;
        wxRect picture;
    } cases[] = {
        {3, kFullScaleWhole, {128, 160, 768, 448}},
        {1, kFullScaleWhole, {128, 160, 768, 448}},
        {1, kFullScaleFit, {0, 85, 1024, 597}},
    };
    writeOption(kFps, 50);
    app().readThreadSettings();
    const wxRect screen = wxDisplay(0u).GetGeometry();
    ASSERT_EQ(screen.GetSize(), wxSize(1024, 768));
    for (const Case& c : cases) {
        writeOption(kFullScale, c.fullScale);
        EXPECT_EQ(picturePlacement(384, 224, screen.GetSize(), c.fullScale), c.picture);
        CSkinWindow* window = openWindow(c.style);
        ASSERT_NE(window, nullptr);
        window->openRom(demoImage().string());
        window->runCommand(ID_START_EMULATION);
        if (c.style != 3) window->runCommand(ID_FULL_SCREEN);
        ASSERT_NE(window->display(), nullptr);
        wxWindow* full =
            c.style == 3 ? window->display()->window() : window->display()->fullScreenView();
        ASSERT_NE(full, nullptr);
        ASSERT_TRUE(waitFor([&] { return full->IsShownOnScreen(); }));
        ASSERT_TRUE(waitFor([&] {
            const RgbImage p = window->display()->pictureOnly();
            return p.width > 0 && !allBlack(toWxImage(p));
        }));
        // The demo draws a frame along the picture's edges: the lit pixels on the screen
        // span exactly the picture's place, the rest of the screen is black.
        wxRect lit;
        EXPECT_TRUE(waitFor([&] {
            lit = litArea(grabScreen(screen));
            return lit == c.picture;
        })) << c.style
            << " " << c.fullScale << ": " << lit.x << "," << lit.y << " " << lit.width << "x"
            << lit.height;
        if (c.style == 1 && c.fullScale == kFullScaleWhole) {
            waitFor([] { return false; }, std::chrono::milliseconds(1500));
            keepScreenshot(grabScreen(screen), "fullscreen-centred.png");
        }
        if (c.style == 3) {
            wxUIActionSimulator().Char(WXK_F11); // F11 leaves it as Escape would
            EXPECT_TRUE(waitFor([&] { return window->display() == nullptr; }));
        } else {
            window->runCommand(ID_FULL_SCREEN);
            EXPECT_EQ(window->display()->fullScreenView(), nullptr);
        }
    }
    EXPECT_EQ(app().quitCount, 0);
}

TEST_F(ShellTest, RecentImagesAcrossRestartsAndFromTheMenu) {
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) {
        const auto path = tempDir() / ("game" + std::to_string(i) + ".vb");
        writeFile(path, makeImage(1024, "GAME" + std::to_string(i), "KR", "GAME", 0));
        paths.push_back(path.string());
    }
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    for (const std::string& p : paths)
        ASSERT_TRUE(window->openRom(p));
    ASSERT_TRUE(window->openRom(paths[4])); // opened again: first once more

    // A restart: the application's store read afresh from its file.
    app().selectStore();
    const std::vector<std::string> expected = {paths[4], paths[9], paths[8], paths[7],
                                               paths[6], paths[5], paths[3], paths[2]};
    EXPECT_EQ(readRecentImages(), expected);

    window = openWindow(1);
    ASSERT_NE(window, nullptr);
    clickMenuItem(window, ID_RECENT);
    ASSERT_TRUE(waitFor([&] { return window->lastMenu() && window->lastMenu()->IsShown(); }));
    CPopupMenuWindow* recent = window->lastMenu();
    ASSERT_EQ(recent->count(), kRecentCount);
    EXPECT_EQ(recent->text(0), "game4.vb");
    EXPECT_EQ(recent->text(1), "game9.vb");
    const wxRect item = recent->itemRect(1);
    wxUIActionSimulator sim;
    sim.MouseMove(recent->ClientToScreen(item.GetPosition() + wxPoint(item.width / 2, 5)));
    settle(3);
    sim.MouseClick();
    EXPECT_TRUE(waitFor([&] { return window->machine()->loaded; }));
    EXPECT_EQ(window->GetTitle(), "GAME9 - Korrin");
    EXPECT_EQ(readRecentImages().front(), paths[9]);
}

TEST_F(ShellTest, DroppedFileIsOpened) {
    const auto path = tempDir() / "dropped.vb";
    writeFile(path, makeImage(2048, "DROPPED", "KR", "DROP", 1));
    for (int style : {1, 3}) {
        CSkinWindow* window = openWindow(style);
        ASSERT_NE(window, nullptr);
        wxArrayString files;
        files.Add(path.string());
        // Both the skin and (styles 1 and 2) the display take drops.
        wxWindow* target = window->display() ? window->display()->window() : window;
        auto* drop = dynamic_cast<wxFileDropTarget*>(target->GetDropTarget());
        ASSERT_NE(drop, nullptr);
        EXPECT_TRUE(drop->OnDropFiles(10, 10, files));
        EXPECT_TRUE(waitFor([&] { return window->machine()->loaded; })) << style;
        EXPECT_EQ(window->GetTitle(), "DROPPED - Korrin");
    }
}

TEST_F(ShellTest, FailedOpenGivesTheReasonAndPath) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    const auto empty = tempDir() / "empty.vb";
    writeFile(empty, {});
    struct Case {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {{tempDir() / "missing.vb", "not found"},
                 {empty, "empty file"},
                 {tempDir(), "a directory, not a file"}};
    for (const Case& c : cases) {
        wxTEST_DIALOG(EXPECT_FALSE(window->openRom(c.path.string())),
                      Expect<CMessageBox>([&](CMessageBox* box) {
                          EXPECT_EQ(box->message(), "Dump Error: Invalid ROM, please check it.");
                          EXPECT_EQ(box->extendedMessage(),
                                    wxString(c.reason) + "\n" + c.path.string());
                          return wxID_OK;
                      }).Describe(c.reason));
        EXPECT_EQ(window->GetTitle(), "Korrin");
    }
}

// The program's controllers reach each machine a display starts, beside the keys.
TEST_F(ShellTest, GamepadButtonsReachTheStartedMachine) {
    hostPadButtons = [] { return uint16_t{0x1004}; }; // A and Start
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->openRom(demoImage().string()));
    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->machine()->running.load(); }));
    window->runCommand(ID_STOP_EMULATION);
    EXPECT_EQ(readKeypad(korrin::consoleOf(window->machine()->core())) & 0x1004, 0x1004);
    hostPadButtons = nullptr;
}

// The overlay's timer runs only while it has something to repaint or watch: a fading
// message, running emulation (fast-forward, the frame counter). An idle window rests.
TEST_F(ShellTest, OverlayIsWatchedOnlyWhileAMessageFadesOrEmulationRuns) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitFor([&] { return !window->overlayWatched(); }));
    window->showOverlay("Hello");
    EXPECT_TRUE(window->overlayWatched());
    // It still fades out: gone once the timer rests again.
    EXPECT_TRUE(waitFor([&] { return !window->overlayWatched(); }));
    EXPECT_EQ(window->display()->overlay().text, "");

    ASSERT_TRUE(window->openRom(demoImage().string()));
    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->machine()->framesFinished() > 3; }));
    EXPECT_TRUE(waitFor([&] { return window->display()->overlay().text.empty(); }));
    settle();
    EXPECT_TRUE(window->overlayWatched()); // no message, but running
    window->runCommand(ID_STOP_EMULATION);
    EXPECT_TRUE(waitFor([&] { return !window->overlayWatched(); }));
}

// The keypad dialog names the controllers connected, and follows them coming and going.
TEST_F(ShellTest, KeypadDialogShowsTheConnectedGamepad) {
    CGamepadInput& pads = programGamepads();
    ASSERT_TRUE(pads.open()) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Korrin Dialog Pad";
    {
        auto* keypad = new CKeypadDialog(nullptr); // closed with the other windows
        CKeypadDialog& dialog = *keypad;
        dialog.Show();
        EXPECT_EQ(dialog.gamepadLabel()->GetLabel(), "Gamepad: none connected");
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        pads.poll();
        EXPECT_TRUE(waitFor([&] {
            return dialog.gamepadLabel()->GetLabel() == "Gamepad: Korrin Dialog Pad";
        })) << dialog.gamepadLabel()->GetLabel();
        SDL_JoystickDetachVirtual(index);
        pads.poll();
        EXPECT_TRUE(waitFor(
            [&] { return dialog.gamepadLabel()->GetLabel() == "Gamepad: none connected"; }));
    }
    pads.close();
}

// "Sound" turned on after the demo has started with it off: Stop, Save in the options,
// Start, and the frames' sound goes to the program's output from then on.
TEST_F(ShellTest, SoundTurnedOnTakesEffectAtTheNextStart) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->openRom(demoImage().string()));
    ASSERT_TRUE(programSoundOutput().hasDevice());
    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->machine()->running.load(); }));
    settle(30);
    EXPECT_FALSE(window->machine()->soundOn());
    window->runCommand(ID_STOP_EMULATION);
    wxTEST_DIALOG(window->runCommand(ID_OPTIONS), Expect<COptionsDialog>([](COptionsDialog* d) {
                                                      d->soundBox()->SetValue(true);
                                                      EXPECT_TRUE(d->save());
                                                      return wxID_CANCEL;
                                                  }).Describe("options"));
    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->machine()->running.load(); }));
    EXPECT_TRUE(window->machine()->soundOn());

    window->runCommand(ID_STOP_EMULATION);
    // (The sound itself, as the device gets it, is heard in DemoSoundOutput's test.)
}

} // namespace
} // namespace gui
