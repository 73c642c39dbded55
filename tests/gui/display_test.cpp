// The display in the main windows and full screen: the demo's picture on the screen
// against the headless runner's picture of the same frame, Start, Stop, Escape and the
// save file.
#include <wx/display.h>
#include <wx/uiaction.h>

#include <cstdlib>

#include "gui_support.h"
#include "host/runner/emulation.h"
#include "host/surfaces/png_image.h"
#include "services/settings.h"

namespace gui {
namespace {

using DisplayTest = GuiTest;

wxImage toWxImage(const RgbImage& picture) {
    wxImage image(picture.width, picture.height, false);
    std::copy(picture.rgb.begin(), picture.rgb.end(), image.GetData());
    return image;
}

bool allBlack(const wxImage& image) {
    const size_t n = size_t(image.GetWidth()) * image.GetHeight() * 3;
    return std::all_of(image.GetData(), image.GetData() + n,
                       [](unsigned char c) { return c == 0; });
}

bool sameImage(const wxImage& a, const wxImage& b) {
    return a.GetSize() == b.GetSize() &&
           memcmp(a.GetData(), b.GetData(), size_t(a.GetWidth()) * a.GetHeight() * 3) == 0;
}

// What korrin-run draws after the given number of frames.
RgbImage headlessPicture(int frames, const std::string& options = "") {
    const auto png = tempDir() / ("run" + std::to_string(frames) + ".png");
    const std::string command = std::string("\"") + KORRIN_BINARY_DIR +
                                "/emulator/tools/korrin-run\" \"" + demoImage().string() +
                                "\" --frames " + std::to_string(frames) + " " + options +
                                " --png \"" + png.string() + "\" >/dev/null";
    RgbImage picture;
    if (std::system(command.c_str()) != 0) return picture;
    readPng(png.string(), picture);
    return picture;
}

std::filesystem::path copyOfDemo() {
    const auto copy = tempDir() / "demo.vb";
    std::filesystem::copy_file(demoImage(), copy,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(tempDir() / "demo.ram");
    return copy;
}

TEST_F(DisplayTest, DemoPictureMatchesTheHeadlessRunnersFrameScaled) {
    ASSERT_TRUE(std::filesystem::exists(demoImage()));
    const int frames = 150;
    const RgbImage headless = headlessPicture(frames);
    ASSERT_EQ(headless.width, 384) << "korrin-run did not write its picture";
    ASSERT_FALSE(allBlack(toWxImage(headless)));

    for (int style : {1, 2}) {
        CSkinWindow* window = openWindow(style);
        ASSERT_NE(window, nullptr);
        window->openRom(demoImage().string());
        ASSERT_TRUE(window->machine()->loaded);
        runEmulation(*window->machine(), frames);
        ASSERT_TRUE(window->display()->renderFrame());
        EXPECT_TRUE(window->display()->presentedPicture() == headless) << style;

        const wxRect area = window->layout().display;
        wxImage expected = toWxImage(headless);
        if (area.GetSize() != expected.GetSize())
            expected = expected.Scale(area.width, area.height, wxIMAGE_QUALITY_NEAREST);
        const wxRect onScreen(window->ClientToScreen(area.GetTopLeft()), area.GetSize());
        EXPECT_TRUE(waitFor([&] { return sameImage(grabScreen(onScreen), expected); }))
            << "style " << style;
        EXPECT_EQ(window->display()->window()->GetSize(), area.GetSize());
    }
}

// Side by side, the 768 x 224 picture is scaled into the window's display keeping its
// proportions (half height in style 1, a quarter in style 2), centred on black.
TEST_F(DisplayTest, SideBySideIsScaledIntoTheDisplayKeepingItsShape) {
    ASSERT_TRUE(std::filesystem::exists(demoImage()));
    const int frames = 150;
    const RgbImage headless = headlessPicture(frames, "--set Stereo=2");
    ASSERT_EQ(headless.width, 768) << "korrin-run did not write its picture";
    writeOption(kStereo, 2);

    for (int style : {1, 2}) {
        CSkinWindow* window = openWindow(style);
        ASSERT_NE(window, nullptr);
        window->openRom(demoImage().string());
        ASSERT_TRUE(window->machine()->loaded);
        runEmulation(*window->machine(), frames);
        ASSERT_TRUE(window->display()->renderFrame());
        EXPECT_TRUE(window->display()->presentedPicture() == headless) << style;

        const wxRect area = window->layout().display;
        const int w = area.width, h = area.width * 224 / 768;
        wxImage expected(area.width, area.height); // black
        expected.Paste(toWxImage(headless).Scale(w, h, wxIMAGE_QUALITY_NEAREST), 0,
                       (area.height - h) / 2);
        const wxRect onScreen(window->ClientToScreen(area.GetTopLeft()), area.GetSize());
        EXPECT_TRUE(waitFor([&] { return sameImage(grabScreen(onScreen), expected); }))
            << "style " << style;
        if (style == 1) {
            settle(10);
            const wxImage shot = grabScreen(wxRect(window->GetScreenPosition(), window->GetSize()));
            const auto dir = std::filesystem::path(KORRIN_BINARY_DIR) / "screenshots";
            std::filesystem::create_directories(dir);
            if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
            shot.SaveFile((dir / "style1-side-by-side.png").string(), wxBITMAP_TYPE_PNG);
        }
    }
}

TEST_F(DisplayTest, StartShowsTheDemoAndEscapeStopsWritingTheSaveFile) {
    ASSERT_TRUE(std::filesystem::exists(demoImage()));
    writeOption(kRam, 1);
    writeOption(kFps, 50);
    app().readThreadSettings();
    const auto demo = copyOfDemo();
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    window->openRom(demo.string());
    ASSERT_TRUE(window->machine()->loaded);

    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->machine()->running.load(); }));
    EXPECT_TRUE(window->display()->displayThreadRunning());
    window->runCommand(ID_START_EMULATION); // while running: nothing
    const wxRect area = window->layout().display;
    const wxRect onScreen(window->ClientToScreen(area.GetTopLeft()), area.GetSize());
    EXPECT_TRUE(waitFor([&] { return !allBlack(grabScreen(onScreen)); }));
    EXPECT_FALSE(std::filesystem::exists(tempDir() / "demo.ram"));

    // Escape, typed on the keyboard with the pointer over the window.
    wxUIActionSimulator sim;
    sim.MouseMove(window->ClientToScreen(wxPoint(200, 60)));
    settle(3);
    window->Raise();
    window->SetFocus();
    settle(3);
    sim.Char(WXK_ESCAPE);
    ASSERT_TRUE(waitFor([&] { return !window->machine()->running; }));
    EXPECT_TRUE(waitFor([&] { return !window->display()->displayThreadRunning(); }));
    EXPECT_EQ(std::filesystem::file_size(tempDir() / "demo.ram"), 0x7FFFu);
    EXPECT_EQ(app().quitCount, 0);

    // Started again, the Stop command of the menu stops it as well.
    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->machine()->running.load(); }));
    clickMenuItem(window, ID_STOP_EMULATION);
    EXPECT_TRUE(waitFor([&] { return !window->machine()->running; }));
}

// The running game moves to the next window style (see PlayerTest for the frames going on);
// the save file is written on the way, as at every stop.
TEST_F(DisplayTest, SwitchingStyleWhileRunningWritesTheSaveFileAndKeepsTheGame) {
    ASSERT_TRUE(std::filesystem::exists(demoImage()));
    writeOption(kRam, 1);
    const auto demo = copyOfDemo();
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    window->openRom(demo.string());
    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->machine()->running.load(); }));
    clickAt(window, window->layout().switchZone.GetTopLeft() + wxPoint(5, 5));
    ASSERT_TRUE(waitFor([&] { return app().mainWindow() != window; }));
    EXPECT_EQ(std::filesystem::file_size(tempDir() / "demo.ram"), 0x7FFFu);
    EXPECT_TRUE(app().mainWindow()->machine()->loaded);
    EXPECT_TRUE(app().mainWindow()->machine()->running);
    settle(5); // the old window goes at idle time, its threads already ended
    app().mainWindow()->runCommand(ID_STOP_EMULATION);
}

TEST_F(DisplayTest, FullScreenShowsThePictureTopLeftAndEscapeEndsIt) {
    ASSERT_TRUE(std::filesystem::exists(demoImage()));
    // The 640 x 480 screen of old; the default now centres the picture (see ShellTest).
    writeOption(kFullScale, kFullScaleScreen);
    writeOption(kFps, 50);
    app().readThreadSettings();
    CSkinWindow* window = openWindow(3);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->display(), nullptr);
    wxTEST_DIALOG(window->runCommand(ID_START_EMULATION), expectMessage("First, Open a ROM."));
    EXPECT_EQ(window->display(), nullptr);
    wxTEST_DIALOG(window->runCommand(ID_STOP_EMULATION), expectMessage("First, Open a ROM."));

    window->openRom(demoImage().string());
    window->runCommand(ID_START_EMULATION);
    ASSERT_NE(window->display(), nullptr);
    ASSERT_TRUE(waitFor([&] { return window->machine()->running.load(); }));
    wxWindow* full = window->display()->window();
    const wxRect screen = wxDisplay(0u).GetGeometry();
    ASSERT_TRUE(waitFor([&] { return full->IsShownOnScreen(); }));
    EXPECT_TRUE(waitFor([&] { return full->GetScreenRect() == screen; }))
        << full->GetScreenRect().width << " x " << full->GetScreenRect().height;

    // The 640 x 480 frame: the picture at its top-left, black elsewhere.
    ASSERT_TRUE(waitFor([&] {
        const RgbImage p = window->display()->presentedPicture();
        return p.width == 640 && !allBlack(toWxImage(p).GetSubImage(wxRect(0, 0, 384, 224)));
    }));
    const wxImage frame = toWxImage(window->display()->presentedPicture());
    EXPECT_TRUE(allBlack(frame.GetSubImage(wxRect(384, 0, 256, 480))));
    EXPECT_TRUE(allBlack(frame.GetSubImage(wxRect(0, 224, 384, 256))));
    // On the screen the virtual screen is scaled to fit: the right part stays black.
    const double scale = std::min(screen.width / 640.0, screen.height / 480.0);
    const int pictureRight = int(384 * scale) + 2;
    EXPECT_TRUE(waitFor(
        [&] { return !allBlack(grabScreen(wxRect(0, 0, pictureRight, int(224 * scale)))); }));
    EXPECT_TRUE(
        allBlack(grabScreen(wxRect(pictureRight, 0, screen.width - pictureRight, screen.height))));

    // Escape held on the keyboard: the display thread stops the machine and hands the
    // key to the panel, whose Stop leaves full screen.
    wxUIActionSimulator sim;
    sim.KeyDown(WXK_ESCAPE);
    EXPECT_TRUE(waitFor([&] { return !window->machine()->running; }));
    sim.KeyUp(WXK_ESCAPE);
    EXPECT_TRUE(waitFor([&] { return window->display() == nullptr; }));
    EXPECT_EQ(app().quitCount, 0);
}

} // namespace
} // namespace gui

namespace gui {
namespace {

// A display whose set-up step number failAt (1 device, 2 full-screen request, 3 display
// mode, 4 surfaces) fails.
class FailingDisplay : public CLedDisplay {
  public:
    FailingDisplay(CMachine* machine, int failAt) : CLedDisplay(machine, app()), failAt_(failAt) {}

  protected:
    bool openDisplayDevice() override { return failAt_ != 1 && CLedDisplay::openDisplayDevice(); }
    bool enterFullScreen() override { return failAt_ != 2 && CLedDisplay::enterFullScreen(); }
    bool displayModeAvailable() override {
        return failAt_ != 3 && CLedDisplay::displayModeAvailable();
    }
    bool createSurfaces() override { return failAt_ != 4 && CLedDisplay::createSurfaces(); }

  private:
    int failAt_;
};

TEST_F(DisplayTest, SetUpFailuresShowTheirMessageAndEndTheApplication) {
    struct Case {
        bool fullScreen;
        int failAt;
        const char* message;
    } cases[] = {
        {true, 1, "Error in the display: no screen to show on."},
        {true, 2, "Error in the display: no full screen."},
        {true, 3, "Error in the display: the full screen has no size."},
        {true, 4, "Error in the display: no memory for the picture."},
        {false, 1, "Error in the display: the picture cannot be shown."},
        {false, 4, "Error in the display: the picture cannot be shown."},
        {true, 0, nullptr},
        {false, 0, nullptr},
    };
    auto* owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(300, 200));
    owner->Show();
    CMachine machine;
    for (const Case& c : cases) {
        app().quitCount = 0;
        FailingDisplay display(&machine, c.failAt);
        if (c.message) {
            wxTEST_DIALOG(EXPECT_TRUE(display.createOutput(0, 0, 640, 480, owner, c.fullScreen)),
                          expectMessage(c.message));
        } else {
            EXPECT_TRUE(display.createOutput(0, 0, 640, 480, owner, c.fullScreen));
        }
        EXPECT_EQ(app().quitCount, c.message ? 1 : 0) << c.failAt;
        // The set-up went no further than the failing step: no surfaces, nothing drawn.
        EXPECT_EQ(display.renderFrame(), c.message == nullptr) << c.failAt;
        EXPECT_NE(display.window(), nullptr);
        display.releaseOutput();
        EXPECT_EQ(display.window(), nullptr);
        settle(2);
    }
}

} // namespace
} // namespace gui

namespace gui {
namespace {

TEST_F(DisplayTest, OpeningAnImageRightAfterStartEndsBothThreads) {
    ASSERT_TRUE(std::filesystem::exists(demoImage()));
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    window->openRom(demoImage().string());
    // The display thread may not have started the machine yet when the load ends it.
    for (int i = 0; i < 5; ++i) {
        window->runCommand(ID_START_EMULATION);
        window->openRom(demoImage().string());
        EXPECT_FALSE(window->machine()->running);
        EXPECT_FALSE(window->display()->displayThreadRunning());
        EXPECT_TRUE(window->machine()->loaded);
    }
}

} // namespace
} // namespace gui
