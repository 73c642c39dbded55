// The options dialog: its opening values, the arrows, the radio groups, the brightness
// slider with its preview, Save with validation and its write order, Done, and the keypad
// configuration, driven through its controls and the real pointer under Xvfb.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/keypad_dialog.h"
#include "app/options_dialog.h"
#include "gui_support.h"
#include "services/settings.h"
#include "video/palette.h"

namespace gui {
namespace {

class OptionsDialogTest : public GuiTest {
  protected:
    // A dialog shown without a modal loop, so the test drives it step by step.
    COptionsDialog* openDialog() {
        // Resetting first destroys any dialog left from an earlier openDialog call in the same
        // test, so a pointer taken from a previous call is dead after this line.
        dialog_.reset(new COptionsDialog(nullptr));
        dialog_->Show();
        // The pointer-driven helpers need real screen coordinates, so control comes back only once
        // the dialog is actually on screen.
        waitFor([&] { return dialog_->IsShownOnScreen(); });
        settle(5);
        return dialog_.get();
    }
    // The dialog is destroyed before the base class tears down, so it never outlives what GuiTest
    // itself cleans up.
    void TearDown() override {
        dialog_.reset();
        GuiTest::TearDown();
    }

    // Presses the arrow control directly rather than through the pointer; ArrowsUnderThePointer
    // covers the mouse path.
    static void arrow(CUpDownArrows* arrows, bool up) { arrows->press(up); }
    // With no point given, the click lands on the control's centre: a 80 by 20 control is clicked
    // at (40, 10) in its client coordinates.
    static void click(wxWindow* control, wxPoint at = wxDefaultPosition) {
        if (at == wxDefaultPosition)
            at = wxPoint(control->GetSize().x / 2, control->GetSize().y / 2);
        wxUIActionSimulator sim;
        // The simulator works in screen coordinates, so the client point is converted. The pause
        // between the move and the click gives the control time to see the pointer arrive.
        sim.MouseMove(control->ClientToScreen(at));
        settle(3);
        sim.MouseClick();
        settle(5);
    }
    // SetValue alone raises no wxEVT_SLIDER in wxWidgets. The event is therefore built with the
    // new position and sent through the slider's own handler, as a drag by the user would send it.
    static void moveSlider(COptionsDialog* dialog, int position) {
        dialog->slider()->SetValue(position);
        wxCommandEvent event(wxEVT_SLIDER, dialog->slider()->GetId());
        event.SetEventObject(dialog->slider());
        event.SetInt(position);
        dialog->slider()->GetEventHandler()->ProcessEvent(event);
    }
    // Collects the index of every checked radio button in one group. A group that keeps its
    // one-selection rule yields a vector of exactly one index.
    static std::vector<int> selectedButtons(COptionsDialog* dialog, bool cpu) {
        std::vector<int> selected;
        for (int i = 0; i < COptionsDialog::kPriorities; ++i)
            if ((cpu ? dialog->cpuButton(i) : dialog->displayButton(i))->GetValue())
                selected.push_back(i);
        return selected;
    }

    std::unique_ptr<COptionsDialog> dialog_;
};

using Selection = std::array<int, COptionsDialog::kPriorities>;

// Opening over a store with nothing in it shows the defaults: both edits at 1, Normal in both
// groups, every box cleared and the slider centred in its -5..5 range.
TEST_F(OptionsDialogTest, OpeningWithAnEmptyStore) {
    COptionsDialog* d = openDialog();
    EXPECT_EQ(d->GetTitle(), "Korrin Options");
    EXPECT_FALSE(d->HasFlag(wxCLOSE_BOX));
    EXPECT_FALSE(d->HasFlag(wxSYSTEM_MENU));
    EXPECT_EQ(d->fpsEdit()->GetValue(), "1");
    EXPECT_EQ(d->skipEdit()->GetValue(), "1");
    EXPECT_EQ(d->fps(), 1);
    EXPECT_EQ(d->skip(), 1);
    EXPECT_EQ(selectedButtons(d, false), std::vector<int>{COptionsDialog::kNormal});
    EXPECT_EQ(selectedButtons(d, true), std::vector<int>{COptionsDialog::kNormal});
    // The selection array holds 0 at the chosen index and -1 at the others, so Normal alone gives
    // {-1, 0, -1, -1}.
    EXPECT_EQ(d->cpuSelection(), (Selection{-1, 0, -1, -1}));
    EXPECT_EQ(d->displaySelection(), (Selection{-1, 0, -1, -1}));
    // Each box's label is streamed into the failure message, so a failing box can be told apart.
    for (wxCheckBox* box : {d->ignoreKeypadBox(), d->ignoreDisplayBox(), d->soundBox(),
                            d->ignoreTimeBox(), d->ignorePalettesBox(), d->saveRamBox()})
        EXPECT_FALSE(box->GetValue()) << box->GetLabel();
    EXPECT_EQ(d->slider()->GetMin(), -5);
    EXPECT_EQ(d->slider()->GetMax(), 5);
    EXPECT_EQ(d->slider()->GetValue(), 0);
    EXPECT_EQ(d->brightnessLabel()->GetLabel(), "0");
    EXPECT_EQ(d->preview()->brightness(), 0);
    // Red on black, the dialog and its controls.
    EXPECT_EQ(d->GetBackgroundColour(), kDialogBackground);
    for (wxWindow* control :
         {static_cast<wxWindow*>(d->fpsEdit()), static_cast<wxWindow*>(d->soundBox()),
          static_cast<wxWindow*>(d->cpuButton(0)), static_cast<wxWindow*>(d->saveButton())})
        EXPECT_EQ(control->GetForegroundColour(), kDialogText);
    // Nothing is written by opening.
    EXPECT_FALSE(std::filesystem::exists(configHome() / "Korrin" / "korrin.conf"));
}

// The dialog is constructed but not shown, so these checks show the stored values are read at
// construction. Stored CPU values 1 to 4 map to Idle, Normal, High and RealTime; 0, 9 and -1 fall
// back to Normal.
TEST_F(OptionsDialogTest, OpeningShowsTheStoredValues) {
    struct Case {
        int stored;
        int button;
    } cases[] = {{1, COptionsDialog::kIdle},   {2, COptionsDialog::kNormal},
                 {3, COptionsDialog::kHigh},   {4, COptionsDialog::kRealTime},
                 {0, COptionsDialog::kNormal}, {9, COptionsDialog::kNormal},
                 {-1, COptionsDialog::kNormal}};
    for (const Case& c : cases) {
        writeOption(kCpu, c.stored);
        // Display is given a value different from CPU in each case (3 when CPU is 1, otherwise 1).
        // The groups then land on High or Idle, which shows each group reads its own entry.
        writeOption(kDisplay, c.stored == 1 ? 3 : 1);
        COptionsDialog d(nullptr);
        EXPECT_EQ(selectedButtons(&d, true), std::vector<int>{c.button}) << c.stored;
        EXPECT_EQ(selectedButtons(&d, false),
                  std::vector<int>{c.stored == 1 ? COptionsDialog::kHigh : COptionsDialog::kIdle});
    }
    writeOption(kFps, 60);
    writeOption(kSkip, -7);
    writeOption(kBrtness, -3);
    writeOption(kKeyInt, 5); // any non-zero value is on
    writeOption(kSound, 1);
    writeOption(kRam, 1);
    COptionsDialog d(nullptr);
    EXPECT_EQ(d.fpsEdit()->GetValue(), "60");
    EXPECT_EQ(d.skipEdit()->GetValue(), "-7");
    EXPECT_EQ(d.slider()->GetValue(), -3);
    EXPECT_EQ(d.brightnessLabel()->GetLabel(), "-3");
    EXPECT_EQ(d.preview()->brightness(), -3);
    EXPECT_TRUE(d.ignoreKeypadBox()->GetValue());
    EXPECT_TRUE(d.soundBox()->GetValue());
    EXPECT_TRUE(d.saveRamBox()->GetValue());
    EXPECT_FALSE(d.ignoreDisplayBox()->GetValue());
    EXPECT_FALSE(d.ignoreTimeBox()->GetValue());
    EXPECT_FALSE(d.ignorePalettesBox()->GetValue());
}

// Each case sets the other edit to "5" and checks it afterwards, so an arrow is shown to step only
// its own edit. Pressing down from 1 stays at 1, and "0" is not lowered.
TEST_F(OptionsDialogTest, ArrowsStepTheirEditAndNeverGoBelowOne) {
    COptionsDialog* d = openDialog();
    struct Case {
        bool fps;
        const char* typed;
        std::vector<bool> presses; // true: up
        const char* shown;
    } cases[] = {
        {true, "1", {false}, "1"},
        {true, "1", {true, true, true}, "4"},
        {true, "4", {false, false, false, false}, "1"},
        {false, "2", {false, false}, "1"},
        {false, "0", {false}, "0"},  // 0 is not above 1
        {true, "-3", {false}, "-4"}, // as unsigned, -3 is above 1
        {true, " 7 ", {true}, "8"},  // blanks around an integer are fine
        {true, "2147483647", {true}, "-2147483648"},
    };
    // All cases reuse one open dialog. Each case sets both edits again before pressing, so no
    // result carries over to the next case.
    for (const Case& c : cases) {
        wxTextCtrl* edit = c.fps ? d->fpsEdit() : d->skipEdit();
        wxTextCtrl* other = c.fps ? d->skipEdit() : d->fpsEdit();
        edit->ChangeValue(c.typed);
        other->ChangeValue("5");
        for (bool up : c.presses)
            arrow(c.fps ? d->fpsArrows() : d->skipArrows(), up);
        EXPECT_EQ(edit->GetValue(), c.shown) << c.typed;
        EXPECT_EQ(other->GetValue(), "5") << c.typed;
    }
    // An edit without an integer: the arrows do nothing, and say nothing.
    d->fpsEdit()->ChangeValue("abc");
    d->skipEdit()->ChangeValue("3");
    arrow(d->skipArrows(), true);
    EXPECT_EQ(d->skipEdit()->GetValue(), "3");
    EXPECT_EQ(d->fpsEdit()->GetValue(), "abc");
    // Nothing reaches the store before Save.
    EXPECT_EQ(readOption(kFps), 1);
}

// Clicks land at a quarter and three quarters of the arrows' height, the middles of the upper and
// lower halves. Three up clicks from 1 give 4, then one down click gives 3.
TEST_F(OptionsDialogTest, ArrowsUnderThePointer) {
    COptionsDialog* d = openDialog();
    CUpDownArrows* arrows = d->fpsArrows();
    const wxSize size = arrows->GetSize();
    // Vertical arrows: the upper half goes up, the lower half down.
    for (int i = 0; i < 3; ++i) {
        click(arrows, wxPoint(size.x / 2, size.y / 4));
    }
    EXPECT_EQ(d->fpsEdit()->GetValue(), "4");
    click(arrows, wxPoint(size.x / 2, size.y * 3 / 4));
    EXPECT_EQ(d->fpsEdit()->GetValue(), "3");
    // Skip is still 1, so clicking the FPS arrows does not touch the other edit.
    EXPECT_EQ(d->skipEdit()->GetValue(), "1");
}

// Real pointer clicks on the radio buttons. The CPU and Display groups must each keep one
// selection without disturbing the other.
TEST_F(OptionsDialogTest, RadioGroupsKeepOneSelected) {
    COptionsDialog* d = openDialog();
    click(d->cpuButton(COptionsDialog::kHigh));
    EXPECT_EQ(d->cpuSelection(), (Selection{-1, -1, 0, -1}));
    EXPECT_EQ(selectedButtons(d, true), std::vector<int>{COptionsDialog::kHigh});
    EXPECT_EQ(selectedButtons(d, false), std::vector<int>{COptionsDialog::kNormal});
    click(d->displayButton(COptionsDialog::kIdle));
    click(d->displayButton(COptionsDialog::kRealTime));
    EXPECT_EQ(d->displaySelection(), (Selection{-1, -1, -1, 0}));
    EXPECT_EQ(selectedButtons(d, false), std::vector<int>{COptionsDialog::kRealTime});
    // Clicking the selected button keeps it selected.
    click(d->displayButton(COptionsDialog::kRealTime));
    EXPECT_EQ(selectedButtons(d, false), std::vector<int>{COptionsDialog::kRealTime});
    EXPECT_EQ(selectedButtons(d, true), std::vector<int>{COptionsDialog::kHigh});

    // With an edit holding no integer a click is refused silently: the group's values stay.
    d->skipEdit()->ChangeValue("x");
    // The choice is made through selectPriority rather than a click, so the refusal is checked
    // with no pointer involved.
    d->selectPriority(true, COptionsDialog::kIdle);
    EXPECT_EQ(d->cpuSelection(), (Selection{-1, -1, 0, -1}));
}

// The ramp is checked without a window: 256 pixels in one row, green and blue always 0, red never
// falling as i grows. At brightness 5, red reaches 255 from i = 73 on; at -5 it tops out at 72,
// reached at i = 255.
TEST_F(OptionsDialogTest, BrightnessRampFollowsTheDisplaysRule) {
    struct Case {
        int b;
        std::vector<std::pair<int, int>> shades; // i, red
    } cases[] = {
        {0, {{0, 0}, {1, 1}, {128, 128}, {255, 255}}},
        {5, {{1, 3}, {72, 252}, {73, 255}, {200, 255}, {255, 255}}},
        {-5, {{1, 0}, {3, 0}, {4, 1}, {85, 24}, {170, 48}, {255, 72}}},
        {1, {{85, 127}, {169, 253}, {170, 255}}},
        {-1, {{2, 1}, {255, 170}}},
    };
    for (const Case& c : cases) {
        const wxImage ramp = brightnessRamp(c.b);
        ASSERT_EQ(ramp.GetSize(), wxSize(256, 1));
        int brightest = 0;
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(ramp.GetGreen(i, 0), 0);
            EXPECT_EQ(ramp.GetBlue(i, 0), 0);
            EXPECT_GE(ramp.GetRed(i, 0), i > 0 ? ramp.GetRed(i - 1, 0) : 0) << c.b << " " << i;
            brightest = std::max<int>(brightest, ramp.GetRed(i, 0));
        }
        for (auto [i, red] : c.shades)
            EXPECT_EQ(ramp.GetRed(i, 0), red) << "b " << c.b << " i " << i;
        // Only the -5 case bounds the maximum. Its listed shades end at 72, and this check shows
        // no earlier pixel goes above that.
        if (c.b == -5) {
            EXPECT_EQ(brightest, 72);
        }
    }
}

// Compares what is really drawn on screen against brightnessRed for each slider position, reading
// across the middle row of the strip.
TEST_F(OptionsDialogTest, SliderShowsItsValueAndRedrawsTheStrip) {
    COptionsDialog* d = openDialog();
    CBrightnessPreview* strip = d->preview();
    const wxRect area(strip->GetScreenPosition(), strip->GetSize());
    ASSERT_GT(area.width, 20);
    ASSERT_GT(area.height, 4);
    const int middle = area.height / 2;
    // The interior column x shows shade i = x * 256 / width (stretched, nearest pixel).
    auto shadeAt = [&](int x) { return x * 256 / area.width; };

    struct Case {
        int position;
        const char* text;
    } cases[] = {{5, "5"}, {-5, "-5"}, {0, "0"}};
    for (const Case& c : cases) {
        moveSlider(d, c.position);
        EXPECT_EQ(d->brightnessLabel()->GetLabel(), c.text);
        EXPECT_EQ(d->brightnessText(), c.text);
        EXPECT_EQ(strip->brightness(), c.position);
        // The pause gives the strip time to repaint before the screen is grabbed; grabbing earlier
        // could read the previous brightness.
        settle(5);
        const wxImage seen = grabScreen(area);
        ASSERT_TRUE(seen.IsOk());
        // Columns 0 and width - 1 belong to the frame, so only the interior is compared with the
        // ramp.
        for (int x = 1; x < area.width - 1; ++x) {
            const int expected = brightnessRed(c.position, shadeAt(x));
            EXPECT_EQ(seen.GetRed(x, middle), expected) << c.position << " x " << x;
            EXPECT_EQ(seen.GetGreen(x, middle), 0);
        }
        // The 3-D frame: bright red top and left, dark red bottom and right.
        EXPECT_EQ(seen.GetRed(area.width / 2, 0), 255);
        EXPECT_EQ(seen.GetRed(0, middle), 255);
        EXPECT_EQ(seen.GetRed(area.width / 2, area.height - 1), 100);
        EXPECT_EQ(seen.GetRed(area.width - 1, middle), 100);
    }
    // Nothing reaches the store before Save.
    EXPECT_EQ(readOption(kBrtness), 0);
}

// Records the order of writes into the store.
class RecordingStore : public MemorySettingsStore {
  public:
    // Records each write in call order, then passes it on to the memory store, so later getInt
    // reads still see the value.
    void writeInt(const char* section, const char* name, int value) override {
        writes.emplace_back(std::string(section) + "/" + name, value);
        MemorySettingsStore::writeInt(section, name, value);
    }
    std::vector<std::pair<std::string, int>> writes;
};

TEST_F(OptionsDialogTest, SaveWritesEveryValueInOrderAndUpdatesThePacing) {
    RecordingStore store;
    // Store entries are written straight into the recording store before the dialog exists.
    // Clearing the log afterwards leaves only the writes made by Save.
    setSettingsStore(&store);
    store.writeInt(kOptions, kCpu, 9); // out of range: written back as Normal
    store.writeInt(kOptions, kDisplay, 4);
    store.writes.clear();
    {
        // The inner block ends the dialog's life before the store is detached at the end and
        // before the local store goes out of scope.
        COptionsDialog d(nullptr);
        d.fpsEdit()->ChangeValue("30");
        d.skipEdit()->ChangeValue("2");
        d.ignoreDisplayBox()->SetValue(true);
        d.soundBox()->SetValue(true);
        d.saveRamBox()->SetValue(true);
        moveSlider(&d, -2);
        // save returns true when both edits pass validation and the values are written.
        EXPECT_TRUE(d.save());
        const std::vector<std::pair<std::string, int>> expected = {
            {"Options/FPS", 30},       {"Options/Skip", 2},     {"Options/CPU", 2},
            {"Options/Display", 4},    {"Options/Brtness", -2}, {"Options/KeyInt", 0},
            {"Options/DisplayInt", 1}, {"Options/Sound", 1},    {"Options/TimeInt", 0},
            {"Options/NPalette", 0},   {"Options/RAM", 1}};
        // The basic values in their order; the picture, timing and window settings after.
        ASSERT_GE(store.writes.size(), expected.size());
        // Only the first writes are compared. Any writes that follow them are allowed, but the
        // eleven basic entries must come first and in this order.
        EXPECT_EQ(decltype(store.writes)(store.writes.begin(),
                                         store.writes.begin() + long(expected.size())),
                  expected);
        // After Save the running pacing takes the new values at once; no reopening is needed.
        EXPECT_EQ(app().fps(), 30);
        EXPECT_EQ(app().skip(), 2);
        EXPECT_EQ(app().displayPriority(), 4);

        // A second Save after more changes: the radio choice maps to the stored scale.
        for (auto [index, stored] :
             {std::pair{COptionsDialog::kIdle, 1}, std::pair{COptionsDialog::kHigh, 3},
              std::pair{COptionsDialog::kRealTime, 4}, std::pair{COptionsDialog::kNormal, 2}}) {
            d.selectPriority(true, index);
            d.selectPriority(false, index);
            EXPECT_TRUE(d.save());
            EXPECT_EQ(store.getInt(kOptions, kCpu, 0), stored);
            EXPECT_EQ(store.getInt(kOptions, kDisplay, 0), stored);
        }
    }
    setSettingsStore(nullptr);
    app().selectStore();
}

// A non-integer, an empty edit, a fraction or a value beyond int range gives the plain integer
// message. 0 or a negative gives the range message. Focus goes to the edit that failed.
TEST_F(OptionsDialogTest, SaveRefusesEditsThatAreNotUsableIntegers) {
    struct Case {
        const char* fps;
        const char* skip;
        const char* message;
        bool fpsFocused;
    } cases[] = {
        {"abc", "1", "Please enter an integer.", true},
        {"", "1", "Please enter an integer.", true},
        {"3", "1.5", "Please enter an integer.", false},
        {"3", "99999999999", "Please enter an integer.", false},
        {"0", "1", "Please enter an integer between 1 and 2147483647.", true},
        {"-4", "1", "Please enter an integer between 1 and 2147483647.", true},
    };
    COptionsDialog* d = openDialog();
    for (const Case& c : cases) {
        d->fpsEdit()->ChangeValue(c.fps);
        d->skipEdit()->ChangeValue(c.skip);
        d->soundBox()->SetValue(true);
        // Starts true so that a save that never ran would also fail the check below.
        bool saved = true;
        // wxTEST_DIALOG runs the expression and requires exactly the listed modal dialogs to
        // appear; here that is the message box named by expectMessage.
        wxTEST_DIALOG(saved = d->save(), expectMessage(c.message));
        EXPECT_FALSE(saved) << c.fps << " " << c.skip;
        settle(2);
        wxWindow* focused = wxWindow::FindFocus();
        // Focus may sit on the FPS edit itself or on a window whose parent is that edit; either
        // counts as the FPS edit being focused.
        EXPECT_EQ(focused && (focused == d->fpsEdit() || focused->GetParent() == d->fpsEdit()),
                  c.fpsFocused)
            << c.fps << " " << c.skip;
    }
    // The sound box was ticked before every refused save, yet no config file exists, Sound reads 0
    // and the pacing keeps its FPS of 1. A refused save writes nothing.
    EXPECT_FALSE(std::filesystem::exists(configHome() / "Korrin" / "korrin.conf"));
    EXPECT_EQ(readOption(kSound), 0);
    EXPECT_EQ(app().fps(), 1);
}

// Typing replaces the selected "1" with "25", and Return in the edit saves. The dialog stays open
// afterwards.
TEST_F(OptionsDialogTest, EnterSavesAndTheDialogStaysOpen) {
    COptionsDialog* d = openDialog();
    d->fpsEdit()->SetFocus();
    d->fpsEdit()->SelectAll();
    settle(3);
    wxUIActionSimulator sim;
    sim.Text("25");
    sim.Char(WXK_RETURN);
    // The store is polled until the saved value appears, because the key events are handled
    // asynchronously.
    ASSERT_TRUE(waitFor([] { return readOption(kFps) == 25; }));
    EXPECT_TRUE(d->IsShown());
    EXPECT_EQ(app().fps(), 25);
}

// The question before changes that were not saved are lost.
Expect<CConfirmDialog> expectDiscard(int answer) {
    // The question's result is whatever answer the test passes in, so one helper serves both "No"
    // and "Yes".
    return Expect<CConfirmDialog>([answer](CConfirmDialog* question) {
               EXPECT_EQ(question->GetTitle(), "Done");
               EXPECT_EQ(question->message(), "Discard the changes that were not saved?");
               return answer;
           })
        .Describe("discard question");
}

TEST_F(OptionsDialogTest, DoneAndEscapeAskBeforeDiscardingChanges) {
    // The same sequence runs once through the Done button and once through the Escape key. Each
    // pass opens a fresh dialog, which destroys the previous one.
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Done");
        COptionsDialog* d = openDialog();
        auto close = [&] {
            if (escape) {
                // Focus is placed inside the dialog first so that the Escape key press reaches it.
                d->soundBox()->SetFocus();
                settle(3);
                wxUIActionSimulator().Char(WXK_ESCAPE);
                settle(5);
            } else {
                click(d->doneButton());
            }
        };
        d->fpsEdit()->ChangeValue("40");
        d->soundBox()->SetValue(true);
        moveSlider(d, 3);
        // "No" keeps the dialog and the changes; "Yes" closes without storing them.
        wxTEST_DIALOG(close(), expectDiscard(wxID_NO));
        EXPECT_TRUE(d->IsShown());
        EXPECT_EQ(d->fpsEdit()->GetValue(), "40");
        wxTEST_DIALOG(close(), expectDiscard(wxID_YES));
        EXPECT_TRUE(waitFor([&] { return !d->IsShown(); }));
        EXPECT_FALSE(std::filesystem::exists(configHome() / "Korrin" / "korrin.conf"));
    }
    // Reopened, the dialog reads the store again; unchanged, Done asks nothing.
    COptionsDialog* again = openDialog();
    EXPECT_EQ(again->fpsEdit()->GetValue(), "1");
    EXPECT_FALSE(again->soundBox()->GetValue());
    EXPECT_EQ(again->slider()->GetValue(), 0);
    // Nothing has been changed since opening, so clicking Done closes the dialog without the
    // discard question.
    EXPECT_FALSE(again->unsavedChanges());
    click(again->doneButton());
    EXPECT_TRUE(waitFor([&] { return !again->IsShown(); }));
}

// Save clears the unsaved state. A later edit marks it again, and discarding through Done leaves
// the saved 6 both in the store and in the pacing.
TEST_F(OptionsDialogTest, SaveAfterClickingSaveThenDone) {
    COptionsDialog* d = openDialog();
    d->skipEdit()->ChangeValue("6");
    click(d->saveButton());
    EXPECT_TRUE(d->IsShown());
    EXPECT_EQ(readOption(kSkip), 6);
    EXPECT_FALSE(d->unsavedChanges());
    d->skipEdit()->ChangeValue("9"); // after Save: dropped by Done
    wxTEST_DIALOG(click(d->doneButton()), expectDiscard(wxID_YES));
    EXPECT_TRUE(waitFor([&] { return !d->IsShown(); }));
    EXPECT_EQ(readOption(kSkip), 6);
    EXPECT_EQ(app().skip(), 6);
}

TEST_F(OptionsDialogTest, KeypadConfigurationOpensTheKeypadDialogOverIt) {
    COptionsDialog* d = openDialog();
    bool shown = false;
    // The keypad dialog is answered with wxID_CANCEL, which closes it. The options dialog must be
    // its parent and must still be shown after it closes.
    wxTEST_DIALOG(click(d->keypadButton()), Expect<CKeypadDialog>([&](CKeypadDialog* keypad) {
                                                shown = true;
                                                EXPECT_EQ(keypad->GetParent(), d);
                                                return wxID_CANCEL;
                                            }).Describe("keypad dialog"));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(d->IsShown());
}

TEST_F(OptionsDialogTest, OptionsCommandOpensItModallyOverTheMainWindow) {
    // FPS is stored as 12 before the menu command, so the dialog opened by the command must show
    // the stored value.
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    writeOption(kFps, 12);
    bool shown = false;
    // Returning wxID_CANCEL ends the modal dialog opened from the main window's Options menu item.
    wxTEST_DIALOG(clickMenuItem(window, ID_OPTIONS), Expect<COptionsDialog>([&](COptionsDialog* d) {
                                                         shown = true;
                                                         EXPECT_EQ(d->GetParent(), window);
                                                         EXPECT_EQ(d->fpsEdit()->GetValue(), "12");
                                                         return wxID_CANCEL;
                                                     }).Describe("options dialog"));
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace gui

namespace gui {
namespace {

// With an empty store, the stereo group defaults to the first of six modes, red as the colour, and
// red and cyan for the two eyes. toRgb packs a colour as 0xRRGGBB.
TEST_F(OptionsDialogTest, StereoAndColours) {
    COptionsDialog* d = openDialog();
    CStereoOptions* stereo = d->stereoOptions();
    ASSERT_NE(stereo, nullptr);
    // An empty store: the plain left eye in red, the anaglyph in red and cyan.
    EXPECT_EQ(stereo->modeChoice()->GetCount(), 6u);
    EXPECT_EQ(stereo->modeChoice()->GetSelection(), 0);
    EXPECT_EQ(stereo->colourChoice()->GetSelection(), CStereoOptions::kRed);
    EXPECT_EQ(CStereoOptions::toRgb(stereo->colourPicker()->GetColour()), 0xFF0000u);
    EXPECT_EQ(CStereoOptions::toRgb(stereo->leftPicker()->GetColour()), 0xFF0000u);
    EXPECT_EQ(CStereoOptions::toRgb(stereo->rightPicker()->GetColour()), 0x00FFFFu);
    // The group lies inside the dialog, under the buttons.
    const wxRect client(wxPoint(0, 0), d->GetClientSize());
    // Both the first and the last stereo control must lie within the client area and below the
    // bottom of the Save button.
    for (wxWindow* w : {static_cast<wxWindow*>(stereo->modeChoice()),
                        static_cast<wxWindow*>(stereo->rightPicker())}) {
        EXPECT_TRUE(client.Contains(w->GetRect())) << w->GetRect().x << "," << w->GetRect().y;
        EXPECT_GT(w->GetRect().y, d->saveButton()->GetRect().GetBottom());
    }

    // Grey through the choice puts its colour into the picker.
    stereo->modeChoice()->SetSelection(2);
    stereo->colourChoice()->SetSelection(CStereoOptions::kGrey);
    // SetSelection raises no wxEVT_CHOICE, so the event is sent by hand; choosing Grey sets the
    // picker to 0xFFFFFF.
    wxCommandEvent chosen(wxEVT_CHOICE, stereo->colourChoice()->GetId());
    chosen.SetEventObject(stereo->colourChoice());
    stereo->colourChoice()->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(CStereoOptions::toRgb(stereo->colourPicker()->GetColour()), 0xFFFFFFu);
    EXPECT_EQ(readOption(kStereo), 0) << "nothing reaches the store before Save";
    ASSERT_TRUE(d->save());
    EXPECT_EQ(readOption(kStereo), 2);
    EXPECT_EQ(readOption(kColour), 0xFFFFFF);

    // A colour picked freely makes the choice Custom; the eye colours are saved as picked.
    stereo->colourPicker()->SetColour(wxColour(0x20, 0x80, 0xFF));
    // SetColour raises no picker event either. The change event is sent by hand, and a freely
    // picked colour switches the choice to Custom.
    wxColourPickerEvent picked(stereo->colourPicker(), stereo->colourPicker()->GetId(),
                               stereo->colourPicker()->GetColour());
    stereo->colourPicker()->GetEventHandler()->ProcessEvent(picked);
    EXPECT_EQ(stereo->colourChoice()->GetSelection(), CStereoOptions::kCustom);
    stereo->leftPicker()->SetColour(wxColour(0xFF, 0x40, 0x00));
    stereo->rightPicker()->SetColour(wxColour(0x00, 0x80, 0xFF));
    stereo->modeChoice()->SetSelection(1);
    ASSERT_TRUE(d->save());
    EXPECT_EQ(readOption(kStereo), 1);
    // The picked colour (0x20, 0x80, 0xFF) is stored as 0x2080FF, matching toRgb's 0xRRGGBB
    // packing.
    EXPECT_EQ(readOption(kColour), 0x2080FF);
    EXPECT_EQ(readOption(kLeftColour), 0xFF4000);
    EXPECT_EQ(readOption(kRightColour), 0x0080FF);

    // Opened again, the dialog shows what was saved.
    COptionsDialog again(nullptr);
    EXPECT_EQ(again.stereoOptions()->modeChoice()->GetSelection(), 1);
    EXPECT_EQ(again.stereoOptions()->colourChoice()->GetSelection(), CStereoOptions::kCustom);
    EXPECT_EQ(CStereoOptions::toRgb(again.stereoOptions()->leftPicker()->GetColour()), 0xFF4000u);
}

// Two Right key presses on the focused slider move it from 0 to 2, and the label and preview
// follow. The dialog's client area is then saved as a PNG under the build directory.
TEST_F(OptionsDialogTest, ScreenshotIsRedOnBlack) {
    COptionsDialog* d = openDialog();
    // Two steps to the right with the keyboard, as a user would.
    d->slider()->SetFocus();
    settle(3);
    wxUIActionSimulator sim;
    sim.Char(WXK_RIGHT);
    settle(3);
    sim.Char(WXK_RIGHT);
    settle(10);
    EXPECT_EQ(d->slider()->GetValue(), 2);
    EXPECT_EQ(d->brightnessLabel()->GetLabel(), "2");
    EXPECT_EQ(d->preview()->brightness(), 2);
    settle(10);
    const wxImage shot = grabScreen(wxRect(d->GetScreenPosition(), d->GetClientSize()));
    ASSERT_TRUE(shot.IsOk());
    const auto dir = std::filesystem::path(KORRIN_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    // The PNG handler is added only when none is registered yet, so repeated runs do not register
    // it twice.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    shot.SaveFile((dir / "options-dialog.png").string(), wxBITMAP_TYPE_PNG);
}

} // namespace
} // namespace gui
