// The keypad configuration dialog: selection, Change Key, Save, Load Default, Return, the
// capture window and the confirmations, answered through wx's modal expectations.
#include <wx/button.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include "app/keypad_dialog.h"
#include "host/runner/key_names.h"
#include "gui_support.h"
#include "host/glview/pad_view.h"
#include "host/keystate.h"

namespace gui {
namespace {

constexpr int kA = 0, kB = 1, kDrp = 11;

wxKeyEvent keyEvent(int code, bool alt = false) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.SetAltDown(alt);
    return event;
}

// The capture window, answered with a key press (or nothing, for a dismissed window).
Expect<CCaptureKeyDialog> expectCapture(int wxKey) {
    return Expect<CCaptureKeyDialog>([wxKey](CCaptureKeyDialog* dialog) {
               EXPECT_EQ(dialog->GetTitle(), "Korrin Capture Window");
               EXPECT_TRUE(dialog->keyDown(keyEvent(wxKey)));
               return wxID_OK;
           })
        .Describe("capture window");
}

Expect<CConfirmDialog> expectQuestion(const wxString& caption, const wxString& message,
                                      int answer) {
    return Expect<CConfirmDialog>([=](CConfirmDialog* dialog) {
               EXPECT_EQ(dialog->GetTitle(), caption);
               EXPECT_EQ(dialog->message(), message);
               return answer;
           })
        .Describe("question " + caption);
}

const wxString kSure = "Are you sure?";
const wxString kQuitting = "You're quitting without save. Are your sure?";

class KeypadDialogTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        writeDefaultKeyMap(188);
    }
    // A dialog shown without a modal loop, so the test drives it.
    CKeypadDialog* open() {
        auto* dialog = new CKeypadDialog(nullptr);
        dialog->Show();
        waitFor([&] { return dialog->IsShownOnScreen(); });
        settle(3);
        return dialog;
    }
    std::string label(CKeypadDialog* dialog) {
        const CGLLabel* l = dialog->padView()->label();
        return l ? l->text() : std::string("(none)");
    }
};

TEST_F(KeypadDialogTest, OpensWithTheStoredKeysAndNothingSelected) {
    settingsStore().writeInt(kKeypad, "B Button", 0x141); // only the low 8 bits count
    CKeypadDialog* dialog = open();
    EXPECT_EQ(dialog->GetTitle(), "Korrin Keypad Configuration");
    EXPECT_EQ(dialog->selectedButton(), 0);
    EXPECT_FALSE(dialog->modified());
    EXPECT_EQ(dialog->keys().codes[kB], 0x41);
    EXPECT_EQ(dialog->keys().codes[kA], 'M');
    EXPECT_EQ(label(dialog), "(none)");
    EXPECT_EQ(dialog->padView()->GetRect(), dialog->viewRect());
    EXPECT_EQ(dialog->GetClientSize(), dialog->ConvertDialogToPixels(wxSize(246, 225)));
    const char* captions[kButtonCount] = {"A",   "B",   "L",   "R",   "Select", "Start", "ULP",
                                          "DLP", "LLP", "RLP", "URP", "DRP",    "LRP",   "RRP"};
    for (int i = 0; i < kButtonCount; ++i) {
        EXPECT_EQ(dialog->buttonFor(i)->GetLabel(), captions[i]);
        EXPECT_FALSE(dialog->buttonFor(i)->GetValue());
    }
    EXPECT_EQ(dialog->saveButton()->GetLabel(), "Save");
    EXPECT_EQ(dialog->returnButton()->GetLabel(), "Return");
    EXPECT_EQ(dialog->changeKeyButton()->GetLabel(), "Change Key");
    EXPECT_EQ(dialog->loadDefaultButton()->GetLabel(), "Load Default");
    // The left cross sits left of the right cross, up above down.
    EXPECT_LT(dialog->buttonFor(6)->GetPosition().y, dialog->buttonFor(7)->GetPosition().y);
    EXPECT_LT(dialog->buttonFor(8)->GetPosition().x, dialog->buttonFor(13)->GetPosition().x);
}

TEST_F(KeypadDialogTest, ClickingAButtonSelectsItAloneAndShowsItsKeyName) {
    CKeypadDialog* dialog = open();
    wxUIActionSimulator sim;
    auto click = [&](int index) {
        wxToggleButton* b = dialog->buttonFor(index);
        sim.MouseMove(b->ClientToScreen(wxPoint(b->GetSize().x / 2, b->GetSize().y / 2)));
        settle(2);
        sim.MouseClick();
        settle(4);
    };
    click(kA);
    EXPECT_EQ(dialog->selectedButton(), 0x0004);
    EXPECT_EQ(label(dialog), "M key");
    click(kDrp);
    EXPECT_EQ(dialog->selectedButton(), 0x8000);
    EXPECT_EQ(label(dialog), "Undefined"); // the comma key has no name
    EXPECT_TRUE(dialog->buttonFor(kDrp)->GetValue());
    EXPECT_FALSE(dialog->buttonFor(kA)->GetValue());
    click(kDrp); // a second click keeps it selected
    EXPECT_TRUE(dialog->buttonFor(kDrp)->GetValue());
    EXPECT_EQ(dialog->selectedButton(), 0x8000);
}

TEST_F(KeypadDialogTest, ChangeKeyAssignsTheCapturedKeyToTheSelectedButtonOnly) {
    CKeypadDialog* dialog = open();
    dialog->selectButton(kB);
    {
        auto capture = expectCapture('Q');
        wxTEST_DIALOG(dialog->changeKey(), capture);
    }
    EXPECT_EQ(dialog->keys().codes[kB], 'Q');
    EXPECT_EQ(label(dialog), "Q key");
    EXPECT_TRUE(dialog->modified());
    EXPECT_EQ(readKeyMap().codes[kB], 'N'); // nothing stored yet

    {
        auto capture = expectCapture(WXK_ESCAPE);
        wxTEST_DIALOG(dialog->changeKey(), capture);
    }
    EXPECT_EQ(dialog->keys().codes[kB], 0x1B);
    EXPECT_EQ(label(dialog), "Esc");
    for (int i = 0; i < kButtonCount; ++i) {
        if (i == kB) continue;
        EXPECT_EQ(dialog->keys().codes[i], readKeyMap().codes[i]) << i;
    }
}

TEST_F(KeypadDialogTest, ChangeKeyWithoutSelectionDiscardsTheKeyButStillAsksOnReturn) {
    CKeypadDialog* dialog = open();
    const KeyMap before = dialog->keys();
    {
        auto capture = expectCapture('Q');
        wxTEST_DIALOG(dialog->changeKey(), capture);
    }
    EXPECT_EQ(dialog->keys().codes, before.codes);
    EXPECT_TRUE(dialog->modified());
    EXPECT_EQ(label(dialog), "(none)");
    {
        auto question = expectQuestion("Return", kQuitting, wxID_YES);
        wxTEST_DIALOG(EXPECT_TRUE(dialog->returnCommand()), question);
    }
    EXPECT_TRUE(dialog->closed());
}

TEST_F(KeypadDialogTest, ReturnAfterAChangeAsksAndNoKeepsTheDialogOpen) {
    CKeypadDialog* dialog = open();
    dialog->selectButton(kA);
    {
        auto capture = expectCapture('Q');
        wxTEST_DIALOG(dialog->changeKey(), capture);
    }
    {
        auto question = expectQuestion("Return", kQuitting, wxID_NO);
        wxTEST_DIALOG(EXPECT_FALSE(dialog->returnCommand()), question);
    }
    EXPECT_FALSE(dialog->closed());
    EXPECT_TRUE(dialog->IsShown());
    // A question closed without an answer counts as No.
    {
        auto question = expectQuestion("Return", kQuitting, wxID_CANCEL);
        wxTEST_DIALOG(EXPECT_FALSE(dialog->returnCommand()), question);
    }
    EXPECT_FALSE(dialog->closed());
    {
        auto question = expectQuestion("Return", kQuitting, wxID_YES);
        wxTEST_DIALOG(EXPECT_TRUE(dialog->returnCommand()), question);
    }
    EXPECT_TRUE(dialog->closed());
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_EQ(readKeyMap().codes[kA], 'M'); // closing never writes
}

TEST_F(KeypadDialogTest, ReturnWithoutChangesClosesAtOnce) {
    CKeypadDialog* dialog = open();
    dialog->selectButton(kA);
    EXPECT_TRUE(dialog->returnCommand()); // an unexpected question would fail the test
    EXPECT_TRUE(dialog->closed());
}

TEST_F(KeypadDialogTest, SaveWritesAllFourteenKeysAndTheReopenedDialogShowsThem) {
    settingsStore().writeInt(kKeypad, "DRP", 0x1BC); // a shift state above bit 7
    CKeypadDialog* dialog = open();
    dialog->selectButton(kA);
    {
        auto capture = expectCapture(WXK_F5);
        wxTEST_DIALOG(dialog->changeKey(), capture);
    }
    {
        auto question = expectQuestion("Save", kSure, wxID_NO);
        wxTEST_DIALOG(dialog->save(), question);
    }
    EXPECT_EQ(readKeyMap().codes[kA], 'M');
    EXPECT_TRUE(dialog->modified());
    {
        auto question = expectQuestion("Save", kSure, wxID_CANCEL);
        wxTEST_DIALOG(dialog->save(), question);
    }
    EXPECT_EQ(readKeyMap().codes[kA], 'M');
    {
        auto question = expectQuestion("Save", kSure, wxID_YES);
        wxTEST_DIALOG(dialog->save(), question);
    }
    EXPECT_FALSE(dialog->modified());
    EXPECT_TRUE(dialog->IsShown()); // the dialog stays open
    for (int i = 0; i < kButtonCount; ++i)
        EXPECT_EQ(settingsStore().getInt(kKeypad, buttonTable[i].valueName, -7),
                  dialog->keys().codes[i])
            << buttonTable[i].valueName;
    EXPECT_EQ(settingsStore().getInt(kKeypad, "A Button", 0), 0x74);
    EXPECT_EQ(settingsStore().getInt(kKeypad, "DRP", 0), 0xBC);
    EXPECT_TRUE(dialog->returnCommand()); // saved: no question
    dialog->Destroy();
    settle(2);

    CKeypadDialog* again = open();
    again->selectButton(kA);
    EXPECT_EQ(label(again), "F5 key");

    // A second key beside the first, shown with it and stored under a name of its own.
    {
        auto capture = expectCapture(WXK_F6);
        wxTEST_DIALOG(again->changeSecondKey(), capture);
    }
    EXPECT_EQ(label(again), "F5 key / F6 key");
    {
        auto question = expectQuestion("Save", kSure, wxID_YES);
        wxTEST_DIALOG(again->save(), question);
    }
    EXPECT_EQ(settingsStore().getInt(kKeypad, "A Button", 0), 0x74);
    EXPECT_EQ(settingsStore().getInt(kKeypad, "A Button Second", 0), 0x75);
    EXPECT_EQ(readKeyMap().second[kA], 0x75);
}

TEST_F(KeypadDialogTest, LoadDefaultRewritesTheStoreAtOnce) {
    KeyMap odd;
    odd.codes.fill('Z');
    writeKeyMap(odd);
    CKeypadDialog* dialog = open();
    dialog->selectButton(kB);
    EXPECT_EQ(label(dialog), "Z key");
    {
        auto capture = expectCapture('Q');
        wxTEST_DIALOG(dialog->changeKey(), capture);
    }
    {
        auto question = expectQuestion("Load Default", kSure, wxID_NO);
        wxTEST_DIALOG(dialog->loadDefault(), question);
    }
    EXPECT_EQ(readKeyMap().codes[kB], 'Z');
    {
        auto question = expectQuestion("Load Default", kSure, wxID_CANCEL);
        wxTEST_DIALOG(dialog->loadDefault(), question);
    }
    EXPECT_EQ(readKeyMap().codes[kB], 'Z'); // dismissed: the stored keys are kept
    {
        auto question = expectQuestion("Load Default", kSure, wxID_YES);
        wxTEST_DIALOG(dialog->loadDefault(), question);
    }
    const char defaults[] = {'M', 'N', 'G', 'H', 'V', 'B', 'E', 'C', 'S', 'F', 'I', 0, 'J', 'L'};
    const KeyMap stored = readKeyMap();
    for (int i = 0; i < kButtonCount; ++i) {
        if (i == kDrp) continue;
        EXPECT_EQ(stored.codes[i], uint8_t(defaults[i])) << i;
        EXPECT_EQ(dialog->keys().codes[i], uint8_t(defaults[i])) << i;
    }
    // The comma key of the layout (188 on the test server's US layout).
    EXPECT_EQ(settingsStore().getInt(kKeypad, "DRP", 0), commaVirtualKey());
    EXPECT_EQ(stored.codes[kDrp], 0xBC);
    EXPECT_EQ(label(dialog), "N key");
    EXPECT_FALSE(dialog->modified());
    EXPECT_TRUE(dialog->returnCommand()); // closes without asking
}

TEST_F(KeypadDialogTest, EscapeAndTheCloseButtonRunReturn) {
    CKeypadDialog* dialog = open();
    {
        auto capture = expectCapture('Q');
        wxTEST_DIALOG(dialog->changeKey(), capture);
    }
    {
        auto question = expectQuestion("Return", kQuitting, wxID_NO);
        wxTEST_DIALOG(dialog->Close(), question);
    }
    EXPECT_TRUE(dialog->IsShown());
    {
        bool asked = false;
        auto question = Expect<CConfirmDialog>([&](CConfirmDialog* d) {
            EXPECT_EQ(d->message(), kQuitting);
            asked = true;
            return wxID_NO;
        });
        dialog->changeKeyButton()->SetFocus();
        settle(3);
        wxTEST_DIALOG(
            {
                wxUIActionSimulator sim;
                sim.Char(WXK_ESCAPE);
                EXPECT_TRUE(waitFor([&] { return asked; }));
            },
            question);
    }
    EXPECT_FALSE(dialog->closed());
    {
        auto question = expectQuestion("Return", kQuitting, wxID_YES);
        wxTEST_DIALOG(dialog->Close(), question);
    }
    EXPECT_TRUE(dialog->closed());
}

class CaptureTest : public GuiTest {};

TEST_F(CaptureTest, OnlyAPlainKeyDownEndsIt) {
    CCaptureKeyDialog dialog(nullptr);
    EXPECT_FALSE(dialog.keyDown(keyEvent(WXK_ALT)));
    EXPECT_FALSE(dialog.keyDown(keyEvent(WXK_F10)));
    EXPECT_FALSE(dialog.keyDown(keyEvent('Q', true))); // Alt+Q
    wxCloseEvent close(wxEVT_CLOSE_WINDOW);
    close.SetCanVeto(true);
    dialog.ProcessWindowEvent(close);
    EXPECT_TRUE(close.GetVeto());
    EXPECT_TRUE(dialog.keyDown(keyEvent(WXK_ESCAPE)));
    EXPECT_EQ(dialog.key(), 0x1B);
}

TEST_F(CaptureTest, RealKeysThroughTheServer) {
    auto* dialog = new CCaptureKeyDialog(nullptr);
    dialog->Show();
    ASSERT_TRUE(waitFor([&] { return dialog->IsShownOnScreen(); }));
    dialog->Raise();
    settle(10);
    wxUIActionSimulator sim;
    sim.Char(WXK_ALT);
    settle(5);
    EXPECT_TRUE(dialog->IsShown());
    sim.MouseMove(dialog->GetScreenRect().GetTopLeft() + wxPoint(30, 30));
    sim.MouseClick();
    settle(5);
    EXPECT_TRUE(dialog->IsShown());
    sim.Char(',');
    EXPECT_TRUE(waitFor([&] { return !dialog->IsShown(); }));
    EXPECT_EQ(dialog->key(), 0xBC);
    dialog->Destroy();
}

TEST(KeypadKeys, WxKeysToVirtualKeys) {
    const std::pair<int, int> cases[] = {
        {'A', 0x41},         {'q', 0x51},         {'7', 0x37},        {WXK_F1, 0x70},
        {WXK_F24, 0x87},     {WXK_NUMPAD3, 0x63}, {WXK_ESCAPE, 0x1B}, {WXK_RETURN, 0x0D},
        {WXK_SPACE, 0x20},   {WXK_LEFT, 0x25},    {WXK_DOWN, 0x28},   {WXK_SHIFT, 0x10},
        {WXK_CONTROL, 0x11}, {WXK_DELETE, 0x2E},  {',', 0xBC},        {'.', 0xBE},
        {'/', 0xBF},         {'[', 0xDB},         {'\'', 0xDE},       {WXK_NUMPAD_ADD, 0x6B},
        {WXK_NUMLOCK, 0x90}, {WXK_NONE, 0},       {0x1234, 0},
    };
    for (const auto& [wx, vk] : cases)
        EXPECT_EQ(virtualKeyFromWxKey(wx), vk) << wx;
}

} // namespace
} // namespace gui
