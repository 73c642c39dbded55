// The turning controller in the keypad dialog, drawn by Mesa on the test server: frames,
// the purple selected button with its key name, dragging, focus and a screenshot.
#include <wx/button.h>
#include <wx/imagpng.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <cstdlib>

#include "app/keypad_dialog.h"
#include "gui_support.h"
#include "host/glview/pad_model.h"
#include "host/glview/pad_view.h"

namespace gui {
namespace {

bool purple(const wxImage& image, int x, int y) {
    const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
    return b > 60 && r * 10 > b * 4 && r * 10 < b * 9 && g * 10 < b * 3;
}

bool red(const wxImage& image, int x, int y) {
    const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
    return r > 60 && g * 10 < r * 3 && b * 10 < r * 3;
}

int countNear(const wxImage& image, wxPoint at, int radius,
              bool (*test)(const wxImage&, int, int)) {
    int count = 0;
    for (int y = std::max(0, at.y - radius); y < std::min(image.GetHeight(), at.y + radius); ++y)
        for (int x = std::max(0, at.x - radius); x < std::min(image.GetWidth(), at.x + radius); ++x)
            if (test(image, x, y)) ++count;
    return count;
}

class GlViewTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        writeDefaultKeyMap(188);
        dialog = new CKeypadDialog(nullptr);
        dialog->Show();
        ASSERT_TRUE(waitFor([&] { return dialog->IsShownOnScreen(); }));
        view = dialog->padView();
        ASSERT_TRUE(waitFor([&] { return view->frames() > 3; })) << "no frames drawn";
        ASSERT_TRUE(view->hasContext());
    }
    // The next frames with the controller facing the viewer (A = 0, sphere settled).
    void frontFrame() {
        CPadView::tumble().angle = 0.0f;
        CPadView::tumble().zoom = 1.5f;
        const long seen = view->frames();
        ASSERT_TRUE(waitFor([&] { return view->frames() > seen; }));
        CPadView::tumble().angle = 0.0f;
        const long next = view->frames();
        ASSERT_TRUE(waitFor([&] { return view->frames() > next; }));
    }
    CKeypadDialog* dialog = nullptr;
    CPadView* view = nullptr;
};

TEST_F(GlViewTest, TheControllerTurnsOnItsOwnWithAllButtonsRed) {
    view->keepFrames(true);
    frontFrame();
    for (int i = 0; i < 14; ++i)
        EXPECT_FALSE(view->drawnPurple(i)) << i;
    EXPECT_EQ(view->label(), nullptr);
    EXPECT_EQ(view->labelPixel(), wxPoint(-1, -1));
    const wxImage frame = view->lastFrame();
    ASSERT_TRUE(frame.IsOk());
    int redPixels = 0, purplePixels = 0;
    for (int y = 0; y < frame.GetHeight(); ++y)
        for (int x = 0; x < frame.GetWidth(); ++x) {
            redPixels += red(frame, x, y);
            purplePixels += purple(frame, x, y);
        }
    EXPECT_GT(redPixels, 50);
    EXPECT_EQ(purplePixels, 0);
    // The animation goes on with every frame.
    const float a = CPadView::tumble().angle;
    const long seen = view->frames();
    ASSERT_TRUE(waitFor([&] { return view->frames() > seen + 3; }));
    EXPECT_GT(CPadView::tumble().angle, a);
}

TEST_F(GlViewTest, SelectingBTurnsTheFifthButtonPurpleWithItsKeyNameBeside) {
    view->keepFrames(true);
    dialog->selectButton(1); // "B"
    frontFrame();
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(view->drawnPurple(i), i == 4) << i;
    ASSERT_NE(view->label(), nullptr);
    EXPECT_EQ(view->label()->text(), "N key");
    EXPECT_EQ(view->label()->position, (std::array<float, 3>{4.0f, 1.5f, 2.5f}));
    const wxPoint at = view->labelPixel();
    const wxImage frame = view->lastFrame();
    ASSERT_TRUE(frame.IsOk());
    ASSERT_TRUE(wxRect(frame.GetSize()).Contains(at)) << at.x << "," << at.y;
    EXPECT_GT(countNear(frame, at, 12, purple), 5);
    // The name is drawn white from that point to the right.
    int white = 0;
    for (int y = std::max(0, at.y - 14); y <= at.y; ++y)
        for (int x = at.x; x < std::min(frame.GetWidth(), at.x + 50); ++x)
            white +=
                frame.GetRed(x, y) > 200 && frame.GetGreen(x, y) > 200 && frame.GetBlue(x, y) > 200;
    EXPECT_GT(white, 20);
    // A bit of 0 changes nothing.
    view->selectButton(0, "Q key");
    EXPECT_EQ(view->selectedButton(), 0x0008);
    EXPECT_EQ(view->label()->text(), "N key");
    // Only B is purple: nothing purple around A's place, which is red.
    dialog->selectButton(0); // "A"
    frontFrame();
    EXPECT_TRUE(view->drawnPurple(5));
    EXPECT_FALSE(view->drawnPurple(4));
}

TEST_F(GlViewTest, DraggingTenPixelsRightTurnsTheModelTenDegrees) {
    wxUIActionSimulator sim;
    const wxPoint centre =
        view->ClientToScreen(wxPoint(view->GetSize().x / 2, view->GetSize().y / 2));
    sim.MouseMove(centre);
    settle(3);
    sim.MouseDown();
    ASSERT_TRUE(waitFor([&] { return view->dragging(); }));
    for (int dx = 2; dx <= 10; dx += 2) {
        sim.MouseMove(centre + wxPoint(dx, 0));
        settle(2);
    }
    sim.MouseUp();
    ASSERT_TRUE(waitFor([&] { return !view->dragging(); }));
    EXPECT_FLOAT_EQ(view->rotationY(), 10.0f);
    EXPECT_FLOAT_EQ(view->rotationX(), 0.0f);
    // Moving without the button turns nothing.
    sim.MouseMove(centre + wxPoint(30, 20));
    settle(3);
    EXPECT_FLOAT_EQ(view->rotationY(), 10.0f);
    // Down 5 pixels turns about x.
    sim.MouseDown();
    ASSERT_TRUE(waitFor([&] { return view->dragging(); }));
    sim.MouseMove(centre + wxPoint(30, 25));
    settle(3);
    sim.MouseUp();
    ASSERT_TRUE(waitFor([&] { return !view->dragging(); }));
    EXPECT_FLOAT_EQ(view->rotationX(), 5.0f);
    EXPECT_FLOAT_EQ(view->rotationY(), 10.0f);
}

TEST_F(GlViewTest, TheViewHandsTheFocusBack) {
    dialog->buttonFor(3)->SetFocus();
    settle(3);
    ASSERT_EQ(wxWindow::FindFocus(), dialog->buttonFor(3));
    view->SetFocus();
    EXPECT_TRUE(waitFor([&] { return wxWindow::FindFocus() == dialog->buttonFor(3); }));
}

TEST_F(GlViewTest, Screenshot) {
    dialog->selectButton(0); // "A": "M key"
    CPadView::tumble().zoom = 1.5f;
    CPadView::tumble().angle = 4.0f;
    const long seen = view->frames();
    ASSERT_TRUE(waitFor([&] { return view->frames() > seen + 2; }));
    const wxImage shot = grabScreen(dialog->GetScreenRect());
    ASSERT_TRUE(shot.IsOk());
    const char* dir = std::getenv("KORRIN_SCREENSHOT_DIR");
    const std::filesystem::path out =
        std::filesystem::path(dir ? dir : tempDir().c_str()) / "keypad-dialog.png";
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    EXPECT_TRUE(shot.SaveFile(out.string(), wxBITMAP_TYPE_PNG));
}

} // namespace
} // namespace gui
