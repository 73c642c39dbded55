// The skinned main windows: sizes, shapes, zones, the style switch, the command menu and
// the commands with their messages, driven through the real pointer under Xvfb.
#include <wx/display.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include "app/artwork_bitmaps.h"
#include "app/popup_menu.h"
#include "app/recent_images.h"
#include "gui_support.h"
#include "korrin_version.h"
#include "resources/artwork.h"
#include "services/settings.h"

namespace gui {
namespace {

using MainWindowTest = GuiTest;

wxPoint centreOf(const wxRect& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

TEST_F(MainWindowTest, EachStyleHasItsSizeAndIsCentred) {
    struct Case {
        int style;
        wxSize size;
        int stored;
    } cases[] = {{1, {455, 339}, 1},
                 {2, {230, 112}, 2},
                 {3, {203, 232}, 3},
                 {0, {455, 339}, 0},
                 {7, {455, 339}, 7}};
    const wxRect screen = wxDisplay(0u).GetGeometry();
    for (const Case& c : cases) {
        CSkinWindow* window = openWindow(c.style);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetSize(), c.size) << c.style;
        EXPECT_EQ(window->GetClientSize(), c.size) << c.style;
        EXPECT_EQ(window->GetTitle(), "Korrin");
        const wxRect r = window->GetScreenRect();
        EXPECT_NEAR(r.x + r.width / 2, screen.width / 2, 1) << c.style;
        EXPECT_NEAR(r.y + r.height / 2, screen.height / 2, 1) << c.style;
        EXPECT_EQ(readOption(kStyle), c.stored);
        EXPECT_EQ(app().quitCount, 0);
    }
}

TEST(BitmapRegionTest, RunsOfNonKeyPixels) {
    wxImage image(6, 2);
    image.SetRGB(wxRect(0, 0, 6, 2), 0, 255, 0);
    image.SetRGB(1, 0, 10, 10, 10);
    image.SetRGB(2, 0, 10, 10, 10);
    image.SetRGB(4, 0, 0, 250, 0); // close to the key, but not it
    image.SetRGB(5, 1, 255, 0, 0);
    const std::vector<wxRect> runs = keyRuns(image, wxColour(0, 255, 0), wxColour(0, 0, 0));
    const std::vector<wxRect> expected = {{1, 0, 2, 1}, {4, 0, 1, 1}, {5, 1, 1, 1}};
    EXPECT_EQ(runs, expected);
    // With a tolerance the near-key pixel drops out (each channel from key to key + t).
    const std::vector<wxRect> tolerant = keyRuns(image, wxColour(0, 245, 0), wxColour(0, 10, 0));
    const std::vector<wxRect> expectedTolerant = {{1, 0, 2, 1}, {5, 1, 1, 1}};
    EXPECT_EQ(tolerant, expectedTolerant);
    EXPECT_TRUE(bitmapToRegion(wxBitmap(), *wxGREEN, *wxBLACK).IsEmpty());
}

TEST_F(MainWindowTest, ShapeExcludesExactlyTheGreenPixels) {
    for (int style : {1, 2, 3}) {
        CSkinWindow* window = openWindow(style);
        ASSERT_NE(window, nullptr);
        wxImage skin;
        ASSERT_TRUE(loadArtwork(window->layout().skin, skin));
        ASSERT_EQ(skin.GetSize(), window->layout().size);
        const wxRegion& shape = window->shape();
        int green = 0, mismatches = 0;
        for (int y = 0; y < skin.GetHeight(); ++y)
            for (int x = 0; x < skin.GetWidth(); ++x) {
                const bool isKey =
                    skin.GetRed(x, y) == 0 && skin.GetGreen(x, y) == 255 && skin.GetBlue(x, y) == 0;
                green += isKey;
                if ((shape.Contains(x, y) == wxInRegion) == isKey) ++mismatches;
            }
        EXPECT_GT(green, 20) << "style " << style << " has cut-away corners";
        EXPECT_EQ(mismatches, 0) << "style " << style;
    }
}

TEST_F(MainWindowTest, ClicksOnTheCutAwayCornerGoToTheWindowBehind) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    // The X server itself must see the hole: the top-left corner pixel is green in the skin.
    const wxPoint corner = window->ClientToScreen(wxPoint(1, 1));
    const wxImage screen = grabScreen(wxRect(corner, wxSize(1, 1)));
    EXPECT_FALSE(screen.GetRed(0, 0) == 0 && screen.GetGreen(0, 0) == 255);
    clickAt(window, wxPoint(1, 1));
    EXPECT_EQ(window->hotState(), kHotNone);
}

TEST_F(MainWindowTest, SkinAndPressedImagesAreTheirSizes) {
    const std::pair<int, wxSize> images[] = {
        {artwork::kSkinLarge, {455, 339}},
        {artwork::kSkinCompact, {230, 112}},
        {artwork::kSkinFullScreen, {203, 232}},
        {artwork::kLargeMinimizePressed, {18, 16}},
        {artwork::kLargeSwitchPressed, {18, 16}},
        {artwork::kLargeQuitPressed, {18, 16}},
        {artwork::kLargeMenuPressed, {66, 13}},
        {artwork::kCompactMinimizePressed, {12, 7}},
        {artwork::kCompactSwitchPressed, {12, 10}},
        {artwork::kCompactQuitPressed, {12, 12}},
        {artwork::kCompactMenuPressed, {12, 12}},
        {artwork::kPanelMinimizePressed, {83, 16}},
        {artwork::kPanelSwitchPressed, {141, 16}},
        {artwork::kPanelQuitPressed, {43, 16}},
        {artwork::kPanelMenuPressed, {82, 16}},
        {artwork::kCursor, {32, 32}},
        {artwork::kIcon32, {32, 32}},
        {artwork::kIcon16, {16, 16}},
    };
    for (const auto& [id, size] : images) {
        wxImage image;
        ASSERT_TRUE(loadArtwork(id, image)) << id;
        EXPECT_EQ(image.GetSize(), size) << id;
        EXPECT_LE(artwork::find(id)->colourCount, 256) << id;
    }
    for (int i = 0; i < artwork::kAboutFrameCount; ++i) {
        wxImage frame;
        ASSERT_TRUE(loadArtwork(artwork::kAboutFirstFrame + i, frame));
        EXPECT_EQ(frame.GetSize(), wxSize(80, 60));
    }
    wxImage none;
    EXPECT_FALSE(loadArtwork(12345, none));
}

TEST_F(MainWindowTest, PressShowsThePressedImageAndReleaseOutsideDoesNothing) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    const wxRect zone = window->layout().minimizeZone;
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(centreOf(zone)));
    settle(3);
    sim.MouseDown();
    ASSERT_TRUE(waitFor([&] { return window->hotState() == kHotMinimize; }));
    settle(5);
    wxImage pressed;
    ASSERT_TRUE(loadArtwork(artwork::kLargeMinimizePressed, pressed));
    const wxImage shown =
        grabScreen(wxRect(window->ClientToScreen(zone.GetTopLeft()), zone.GetSize()));
    EXPECT_TRUE(memcmp(shown.GetData(), pressed.GetData(), size_t(zone.width) * zone.height * 3) ==
                0);

    sim.MouseMove(window->ClientToScreen(wxPoint(200, 200)));
    settle(3);
    sim.MouseUp();
    ASSERT_TRUE(waitFor([&] { return window->hotState() == kHotNone; }));
    settle(5);
    EXPECT_FALSE(window->IsIconized());
    wxImage skin;
    ASSERT_TRUE(loadArtwork(artwork::kSkinLarge, skin));
    const wxImage restored =
        grabScreen(wxRect(window->ClientToScreen(zone.GetTopLeft()), zone.GetSize()));
    EXPECT_TRUE(memcmp(restored.GetData(), skin.GetSubImage(zone).GetData(),
                       size_t(zone.width) * zone.height * 3) == 0);
}

TEST_F(MainWindowTest, DraggingMovesTheWindowByThePointersMovement) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    const wxPoint before = window->GetPosition();
    wxUIActionSimulator sim;
    const wxPoint start = window->ClientToScreen(wxPoint(100, 20));
    sim.MouseMove(start);
    settle(3);
    sim.MouseDown();
    ASSERT_TRUE(waitFor([&] { return window->hotState() == kHotDragging; }));
    sim.MouseMove(start + wxPoint(17, 9));
    settle(5);
    sim.MouseMove(start + wxPoint(37, -21));
    settle(5);
    sim.MouseUp();
    ASSERT_TRUE(waitFor([&] { return window->hotState() == kHotNone; }));
    EXPECT_TRUE(waitFor([&] { return window->GetPosition() == before + wxPoint(37, -21); }))
        << window->GetPosition().x << "," << window->GetPosition().y;

    // A press outside every zone does nothing.
    const wxPoint moved = window->GetPosition();
    clickAt(window, wxPoint(200, 200));
    EXPECT_EQ(window->hotState(), kHotNone);
    EXPECT_EQ(window->GetPosition(), moved);
}

TEST_F(MainWindowTest, SwitchZoneCyclesTheStyles) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    const int expected[] = {2, 3, 1};
    const wxSize sizes[] = {{230, 112}, {203, 232}, {455, 339}};
    for (int i = 0; i < 3; ++i) {
        clickAt(window, centreOf(window->layout().switchZone));
        ASSERT_TRUE(waitFor([&] { return app().mainWindow() != window; })) << i;
        window = app().mainWindow();
        waitFor([&] { return window->IsShownOnScreen(); });
        settle(5);
        EXPECT_EQ(window->GetSize(), sizes[i]);
        EXPECT_EQ(readOption(kStyle), expected[i]);
        EXPECT_EQ(app().quitCount, 0);
    }
    // The new window's machine has no image: Start asks for one.
    wxTEST_DIALOG(window->runCommand(ID_START_EMULATION), expectMessage("First, Open a ROM."));
}

TEST_F(MainWindowTest, MenuUnrollsTo108By136UnderTheMenuZone) {
    for (int style : {1, 2}) {
        CSkinWindow* window = openWindow(style);
        ASSERT_NE(window, nullptr);
        const wxRect zone = window->layout().menuZone;
        clickAt(window, centreOf(zone));
        ASSERT_TRUE(waitFor([&] { return window->lastMenu() && window->lastMenu()->IsShown(); }));
        CPopupMenuWindow* menu = window->lastMenu();
        // The commands with their keys: "Save State  Shift+F1-F10" is the widest at 24
        // characters.
        const int count = static_cast<int>(menuCommands.size());
        EXPECT_EQ(menu->GetSize(), wxSize(12 * 24, 17 * count));
        const int dx = style == 1 ? 2 : 15;
        EXPECT_EQ(menu->GetScreenPosition(),
                  window->ClientToScreen(wxPoint(zone.GetLeft() + dx, zone.GetBottom() + 1)));
        EXPECT_EQ(menu->count(), count);
        EXPECT_EQ(menu->itemRect(0), wxRect(1, 0, 286, 17));
        EXPECT_EQ(menu->itemRect(count - 1), wxRect(1, 17 * (count - 1), 286, 17));
        EXPECT_EQ(menu->font().GetFaceName(), "Liberation Sans");
        EXPECT_TRUE(menu->HasCapture());

        // A click outside every item closes it and sends nothing.
        wxUIActionSimulator sim;
        sim.MouseMove(window->ClientToScreen(wxPoint(5, 200)));
        settle(3);
        sim.MouseClick();
        EXPECT_TRUE(waitFor([&] { return window->lastMenu() == nullptr; }));
        EXPECT_EQ(app().quitCount, 0);
    }
}

TEST(PopupMenuTest, SizesAndUnrolling) {
    const std::vector<int> heights = CPopupMenuWindow::unrollHeights(136);
    const std::vector<int> expected = {1, 2, 3, 5, 8, 12, 18, 27, 41, 62, 93, 136};
    EXPECT_EQ(heights, expected);

    // The eight basic commands without keys: 108 x 136.
    CPopupMenuWindow eight;
    for (const char* text :
         {"Open ROM", "Show Info", "Options", "Start", "Stop", "Reset", "About", "Quit"})
        eight.addItem(text, 1);
    EXPECT_EQ(eight.finalSize(), wxSize(108, 136));
    // A key beside a text counts with two spaces before it.
    CPopupMenuWindow keyed;
    keyed.addItem("Open ROM", 1, "Ctrl+O");
    EXPECT_EQ(keyed.widest(), 16);

    CPopupMenuWindow small;
    EXPECT_EQ(small.addItem("abc", 1), 1);
    EXPECT_EQ(small.widest(), 5);
    EXPECT_EQ(small.finalSize(), wxSize(60, 17));

    CPopupMenuWindow full;
    for (int i = 0; i < 25; ++i)
        full.addItem("Item", i);
    EXPECT_EQ(full.count(), CPopupMenuWindow::kMaxItems);
    EXPECT_EQ(full.addItem("Ten chars!", 99), CPopupMenuWindow::kMaxItems);
    EXPECT_EQ(full.widest(), 5);
}

TEST_F(MainWindowTest, MenuHighlightFollowsThePointer) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    clickAt(window, centreOf(window->layout().menuZone));
    ASSERT_TRUE(waitFor([&] { return window->lastMenu() && window->lastMenu()->IsShown(); }));
    CPopupMenuWindow* menu = window->lastMenu();
    // Only a fully unrolled menu has the second item under the pointer.
    ASSERT_TRUE(waitFor([&] { return menu->GetSize() == menu->finalSize(); }));
    wxUIActionSimulator sim;
    // A person's pointer sends a stream of motion events; under Xvfb a single synthetic
    // move is now and then lost, so each move is repeated a pixel apart until it shows.
    auto moveUntil = [&](int x, int y, const std::function<bool()>& shown) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            sim.MouseMove(menu->ClientToScreen(wxPoint(x + attempt % 2, y)));
            if (waitFor(shown, std::chrono::milliseconds(500))) return true;
        }
        return false;
    };
    ASSERT_TRUE(moveUntil(50, 8, [&] { return menu->highlighted(0); }));
    ASSERT_TRUE(moveUntil(50, 25, [&] { return menu->highlighted(1) && !menu->highlighted(0); }));
    settle(5);
    const wxImage shown = grabScreen(menu->GetScreenRect());
    // "Open ROM" white on dark red, "Show Info" purple on black.
    const int right = menu->itemRect(0).GetRight();
    auto count = [&](int y0, int y1, unsigned char r, unsigned char g, unsigned char b) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 1; x < right; ++x)
                n += shown.GetRed(x, y) == r && shown.GetGreen(x, y) == g &&
                     shown.GetBlue(x, y) == b;
        return n;
    };
    EXPECT_GT(count(0, 17, 255, 255, 255), 20);
    EXPECT_GT(count(0, 17, 200, 0, 0), 500);
    EXPECT_GT(count(17, 34, 150, 0, 220), 20);
    EXPECT_GT(count(17, 34, 0, 0, 0), 500);
    EXPECT_EQ(count(17, 34, 200, 0, 0), 0);
    wxTEST_DIALOG(sim.MouseClick();
                  waitFor([&] { return window->lastMenu() == nullptr; }),
                  expectMessage("First, Open a ROM.")); // Show Info without an image
}

TEST_F(MainWindowTest, CommandsWithoutAnImageAskForOne) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    wxTEST_DIALOG(clickMenuItem(window, ID_START_EMULATION), expectMessage("First, Open a ROM."));
    EXPECT_EQ(window->lastMenu(), nullptr);
    wxTEST_DIALOG(window->runCommand(ID_STOP_EMULATION), expectMessage("First, Open a ROM."));
    wxTEST_DIALOG(window->runCommand(ID_ROM_INFO), expectMessage("First, Open a ROM."));
    // Reset works with or without an image, silently.
    window->runCommand(ID_RESET_EMULATION);
    EXPECT_FALSE(window->machine()->running);
}

TEST_F(MainWindowTest, OpenRomTitlesTheWindowAndShowInfoShowsTheHeader) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    struct Case {
        std::string title;
        wxString windowTitle;
    } cases[] = {{"SPACE GAME  ", "SPACE - Korrin"},
                 {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST - Korrin"},
                 {" LEADING", "game - Korrin"}}; // no first word: the file's name
    const auto path = tempDir() / "game.vb";
    // The dialog itself: its filter, and a cancel that changes nothing. (GTK's chooser
    // gives no path back without being shown, so the chosen file goes straight on.)
    wxTEST_DIALOG(window->runCommand(ID_OPEN_ROM), Expect<wxFileDialog>([](wxFileDialog* d) {
                      EXPECT_EQ(d->GetWildcard(), kRomFileFilter);
                      EXPECT_TRUE(d->HasFlag(wxFD_OPEN));
                      return wxID_CANCEL;
                  }));
    EXPECT_FALSE(window->machine()->loaded);
    EXPECT_EQ(window->GetTitle(), "Korrin");
    // Once an image was opened, the dialog starts in its folder.
    addRecentImage((tempDir() / "games" / "last.vb").string());
    wxTEST_DIALOG(window->runCommand(ID_OPEN_ROM), Expect<wxFileDialog>([](wxFileDialog* d) {
                      EXPECT_EQ(d->GetDirectory(), (tempDir() / "games").string());
                      return wxID_CANCEL;
                  }));
    for (const Case& c : cases) {
        writeFile(path, makeImage(4096, c.title, "KR", "GAME", 3));
        window->openRom(path.string());
        EXPECT_TRUE(window->machine()->loaded);
        EXPECT_EQ(window->GetTitle(), c.windowTitle);
    }
    wxTEST_DIALOG(window->runCommand(ID_ROM_INFO), Expect<CRomInfoDialog>([](CRomInfoDialog* d) {
                      EXPECT_EQ(d->GetTitle(), "ROM Information");
                      EXPECT_EQ(d->field(0), " LEADING");
                      EXPECT_EQ(d->field(1), "KR");
                      EXPECT_EQ(d->field(2), "GAME");
                      EXPECT_EQ(d->field(3), "1.3");
                      EXPECT_EQ(d->GetBackgroundColour(), kDialogBackground);
                      EXPECT_EQ(d->GetForegroundColour(), kDialogText);
                      return wxID_OK;
                  }));

    // A bad image: the message, and the image opened before stays with its title.
    const auto bad = tempDir() / "bad.vb";
    writeFile(bad, std::vector<uint8_t>(1000, 1));
    wxTEST_DIALOG(window->openRom(bad.string()),
                  expectMessage("Dump Error: Invalid ROM, please check it."));
    EXPECT_TRUE(window->machine()->loaded);
    EXPECT_EQ(window->GetTitle(), "game - Korrin");

    // In a window with nothing loaded the title stays the program's name.
    CSkinWindow* fresh = openWindow(1);
    ASSERT_NE(fresh, nullptr);
    wxTEST_DIALOG(fresh->openRom(bad.string()),
                  expectMessage("Dump Error: Invalid ROM, please check it."));
    EXPECT_FALSE(fresh->machine()->loaded);
    EXPECT_EQ(fresh->GetTitle(), "Korrin");
    wxTEST_DIALOG(fresh->runCommand(ID_ROM_INFO), expectMessage("First, Open a ROM."));
}

TEST_F(MainWindowTest, ShowInfoOfTheDemo) {
    ASSERT_TRUE(std::filesystem::exists(demoImage()));
    CSkinWindow* window = openWindow(2);
    ASSERT_NE(window, nullptr);
    window->openRom(demoImage().string());
    EXPECT_EQ(window->GetTitle(), "KORRIN - Korrin");
    wxTEST_DIALOG(clickMenuItem(window, ID_ROM_INFO), Expect<CRomInfoDialog>([](CRomInfoDialog* d) {
                      EXPECT_EQ(d->field(0), "KORRIN DEMO");
                      EXPECT_EQ(d->field(1), "KR");
                      EXPECT_EQ(d->field(2), "KDMO");
                      EXPECT_EQ(d->field(3), "1.0");
                      return wxID_OK;
                  }));
}

TEST_F(MainWindowTest, ProgressWindowWhileReading) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    ReadProgressSink sink;
    sink.begin("Korrin", "Reading ROM File...", 4);
    CReadProgressDialog* dialog = sink.dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetTitle(), "Korrin");
    EXPECT_EQ(dialog->text(), "Reading ROM File...");
    EXPECT_EQ(dialog->range(), 4);
    EXPECT_EQ(dialog->label(), "0%");
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->GetParent(), window);
    sink.step("0%");
    sink.step("25%");
    EXPECT_EQ(dialog->position(), 2);
    EXPECT_EQ(dialog->label(), "25%");
    EXPECT_EQ(dialog->GetBackgroundColour(), kDialogBackground);
    sink.end();
    EXPECT_EQ(sink.dialog(), nullptr);
}

TEST_F(MainWindowTest, AboutDialogLoopsItsAnimation) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    wxTEST_DIALOG(clickMenuItem(window, ID_ABOUT), Expect<CAboutDialog>([](CAboutDialog* d) {
                      EXPECT_EQ(d->GetTitle(), "About Korrin");
                      EXPECT_EQ(d->GetBackgroundColour(), kDialogBackground);
                      // The version the build was made as, as --version prints it.
                      bool versionShown = false;
                      for (wxWindow* child : d->GetChildren())
                          if (auto* text = dynamic_cast<wxStaticText*>(child))
                              versionShown |=
                                  text->GetLabel().StartsWith("Korrin " KORRIN_VERSION ",");
                      EXPECT_TRUE(versionShown);
                      CAnimationCtrl* a = d->animation();
                      EXPECT_EQ(a->frameCount(), 33);
                      EXPECT_EQ(a->GetSize(), wxSize(80, 60));
                      EXPECT_EQ(a->frame(), 0);
                      for (int i = 0; i < 33; ++i)
                          a->advance();
                      EXPECT_EQ(a->frame(), 0); // back to the first frame: a loop
                      return wxID_OK;
                  }));
}

TEST_F(MainWindowTest, MessageBoxIsRedOnBlackWithOk) {
    CMessageBox box(nullptr, "Some text");
    EXPECT_EQ(box.GetTitle(), "Korrin");
    EXPECT_EQ(box.message(), "Some text");
    EXPECT_EQ(box.GetBackgroundColour(), kDialogBackground);
    EXPECT_EQ(box.GetForegroundColour(), kDialogText);
    EXPECT_NE(box.FindWindow(wxID_OK), nullptr);
}

TEST_F(MainWindowTest, QuitFromTheMenuStopsAndPostsQuit) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    clickMenuItem(window, ID_QUIT);
    EXPECT_EQ(app().quitCount, 1);
    EXPECT_TRUE(waitFor([&] { return window->lastMenu() == nullptr; }));

    // The quit zone does the same.
    clickAt(window, centreOf(window->layout().quitZone));
    EXPECT_EQ(app().quitCount, 2);
    // So does the system's close command.
    window->Close();
    EXPECT_EQ(app().quitCount, 3);
}

} // namespace
} // namespace gui
