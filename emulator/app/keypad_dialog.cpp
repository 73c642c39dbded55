#include "app/keypad_dialog.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include "app/artwork_bitmaps.h"
#include "app/dialogs.h"
#include "host/runner/key_names.h"
#include "host/gamepad.h"
#include "host/glview/pad_view.h"
#include "host/keystate.h"

uint8_t virtualKeyFromWxKey(int code) {
    if (code >= 'A' && code <= 'Z') return uint8_t(code);
    if (code >= 'a' && code <= 'z') return uint8_t(code - 'a' + 'A');
    if (code >= '0' && code <= '9') return uint8_t(code);
    if (code >= WXK_F1 && code <= WXK_F24) return uint8_t(0x70 + (code - WXK_F1));
    if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return uint8_t(0x60 + (code - WXK_NUMPAD0));
    struct Pair {
        int wx;
        uint8_t vk;
    };
    static const Pair pairs[] = {
        {WXK_CANCEL, 0x03},
        {WXK_BACK, 0x08},
        {WXK_TAB, 0x09},
        {WXK_NUMPAD_TAB, 0x09},
        {WXK_CLEAR, 0x0C},
        {WXK_NUMPAD_BEGIN, 0x0C},
        {WXK_RETURN, 0x0D},
        {WXK_NUMPAD_ENTER, 0x0D},
        {WXK_SHIFT, 0x10},
        {WXK_CONTROL, 0x11},
        {WXK_RAW_CONTROL, 0x11},
        {WXK_ALT, 0x12},
        {WXK_MENU, 0x12},
        {WXK_PAUSE, 0x13},
        {WXK_CAPITAL, 0x14},
        {WXK_ESCAPE, 0x1B},
        {WXK_SPACE, 0x20},
        {WXK_NUMPAD_SPACE, 0x20},
        {WXK_PAGEUP, 0x21},
        {WXK_NUMPAD_PAGEUP, 0x21},
        {WXK_PAGEDOWN, 0x22},
        {WXK_NUMPAD_PAGEDOWN, 0x22},
        {WXK_END, 0x23},
        {WXK_NUMPAD_END, 0x23},
        {WXK_HOME, 0x24},
        {WXK_NUMPAD_HOME, 0x24},
        {WXK_LEFT, 0x25},
        {WXK_NUMPAD_LEFT, 0x25},
        {WXK_UP, 0x26},
        {WXK_NUMPAD_UP, 0x26},
        {WXK_RIGHT, 0x27},
        {WXK_NUMPAD_RIGHT, 0x27},
        {WXK_DOWN, 0x28},
        {WXK_NUMPAD_DOWN, 0x28},
        {WXK_SELECT, 0x29},
        {WXK_PRINT, 0x2A},
        {WXK_EXECUTE, 0x2B},
        {WXK_SNAPSHOT, 0x2C},
        {WXK_INSERT, 0x2D},
        {WXK_NUMPAD_INSERT, 0x2D},
        {WXK_DELETE, 0x2E},
        {WXK_NUMPAD_DELETE, 0x2E},
        {WXK_HELP, 0x2F},
        {WXK_WINDOWS_LEFT, 0x5B},
        {WXK_WINDOWS_RIGHT, 0x5C},
        {WXK_WINDOWS_MENU, 0x5D},
        {WXK_MULTIPLY, 0x6A},
        {WXK_NUMPAD_MULTIPLY, 0x6A},
        {WXK_ADD, 0x6B},
        {WXK_NUMPAD_ADD, 0x6B},
        {WXK_SEPARATOR, 0x6C},
        {WXK_NUMPAD_SEPARATOR, 0x6C},
        {WXK_SUBTRACT, 0x6D},
        {WXK_NUMPAD_SUBTRACT, 0x6D},
        {WXK_DECIMAL, 0x6E},
        {WXK_NUMPAD_DECIMAL, 0x6E},
        {WXK_DIVIDE, 0x6F},
        {WXK_NUMPAD_DIVIDE, 0x6F},
        {WXK_NUMLOCK, 0x90},
        {WXK_SCROLL, 0x91},
        {';', 0xBA},
        {':', 0xBA},
        {'=', 0xBB},
        {'+', 0xBB},
        {',', 0xBC},
        {'<', 0xBC},
        {'-', 0xBD},
        {'_', 0xBD},
        {'.', 0xBE},
        {'>', 0xBE},
        {'/', 0xBF},
        {'?', 0xBF},
        {'`', 0xC0},
        {'~', 0xC0},
        {'[', 0xDB},
        {'{', 0xDB},
        {'\\', 0xDC},
        {'|', 0xDC},
        {']', 0xDD},
        {'}', 0xDD},
        {'\'', 0xDE},
        {'"', 0xDE},
    };
    for (const auto& p : pairs)
        if (p.wx == code) return p.vk;
    return 0;
}

CConfirmDialog::CConfirmDialog(wxWindow* parent, const wxString& caption, const wxString& message)
    : wxDialog(parent, wxID_ANY, caption), message_(message) {
    auto du = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto duSize = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(duSize(167, 54));
    const wxIconBundle icons = applicationIcons();
    wxBitmap icon;
    icon.CopyFromIcon(icons.GetIcon(wxSize(32, 32)));
    new wxStaticBitmap(this, wxID_ANY, icon, du(7, 7), duSize(20, 20));
    new wxStaticText(this, wxID_ANY, message, du(35, 10), duSize(125, 16));
    auto* yes = new wxButton(this, wxID_YES, "Yes", du(29, 33), duSize(50, 14));
    new wxButton(this, wxID_NO, "No", du(88, 33), duSize(50, 14));
    yes->SetDefault();
    yes->SetFocus();
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent& e) { EndModal(e.GetId()); }, wxID_YES);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent& e) { EndModal(e.GetId()); }, wxID_NO);
    applyDialogColours(this);
    CentreOnParent();
}

CCaptureKeyDialog::CCaptureKeyDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Korrin Capture Window", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    auto duSize = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    // Keys reach the dialog through a panel that wants every key, Tab and Enter included.
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, duSize(120, 40), wxWANTS_CHARS);
    auto* text = new wxStaticText(panel, wxID_ANY, "Press Any Key");
    auto* inner = new wxBoxSizer(wxVERTICAL);
    inner->AddStretchSpacer();
    inner->Add(text, 0, wxALIGN_CENTER);
    inner->AddStretchSpacer();
    panel->SetSizer(inner);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(all);
    SetEscapeId(wxID_NONE);
    Bind(wxEVT_CHAR_HOOK, &CCaptureKeyDialog::onCharHook, this);
    Bind(wxEVT_CLOSE_WINDOW, &CCaptureKeyDialog::onClose, this);
    applyDialogColours(this);
    panel->SetFocus();
    CentreOnParent();
}

bool CCaptureKeyDialog::keyDown(const wxKeyEvent& event) {
    if (done_) return true;
    const int code = event.GetKeyCode();
    // Alt, F10 and anything pressed with Alt come as system keys: not taken.
    if (event.AltDown() || code == WXK_ALT || code == WXK_MENU || code == WXK_F10) return false;
    const uint8_t key = virtualKeyFromWxKey(code);
    if (key == 0) return false; // a key without a virtual-key code could never be sampled
    key_ = key;
    done_ = true;
    if (IsModal())
        EndModal(wxID_OK);
    else
        Hide();
    return true;
}

void CCaptureKeyDialog::onCharHook(wxKeyEvent& event) {
    keyDown(event); // never skipped: no key reaches the dialog's own handling
}

void CCaptureKeyDialog::onClose(wxCloseEvent& event) {
    if (event.CanVeto() && !done_) event.Veto();
}

namespace {

struct DialogButton {
    int index; // into buttonTable
    const char* caption;
    int x, y;
};
// Laid out like the controller: the left cross, the middle, the right cross.
constexpr DialogButton dialogButtons[kButtonCount] = {
    {6, "ULP", 24, 152},   {8, "LLP", 7, 167},    {9, "RLP", 41, 167},    {7, "DLP", 24, 182},
    {2, "L", 83, 152},     {3, "R", 133, 152},    {4, "Select", 78, 167}, {5, "Start", 83, 182},
    {0, "A", 138, 167},    {1, "B", 133, 182},    {10, "URP", 191, 152},  {12, "LRP", 174, 167},
    {13, "RRP", 209, 167}, {11, "DRP", 191, 182},
};

} // namespace

CKeypadDialog::CKeypadDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Korrin Keypad Configuration") {
    auto du = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto duSize = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(duSize(246, 225));
    keys_ = readKeyMap();

    viewRect_ = wxRect(du(7, 7), duSize(232, 136));
    new wxStaticLine(this, wxID_ANY, du(7, 146), wxSize(duSize(232, 1).x, 1));
    new wxStaticLine(this, wxID_ANY, du(7, 199), wxSize(duSize(232, 1).x, 1));
    for (const auto& b : dialogButtons) {
        auto* button = new wxToggleButton(this, wxID_ANY, b.caption, du(b.x, b.y), duSize(30, 12));
        buttons_[b.index] = button;
        const int index = b.index;
        button->Bind(wxEVT_TOGGLEBUTTON, [this, index](wxCommandEvent&) { selectButton(index); });
    }
    changeKeyButton_ = new wxButton(this, wxID_ANY, "Change Key", du(7, 204), duSize(44, 14));
    secondKeyButton_ = new wxButton(this, wxID_ANY, "Second Key", du(54, 204), duSize(44, 14));
    loadDefaultButton_ = new wxButton(this, wxID_ANY, "Load Default", du(101, 204), duSize(44, 14));
    saveButton_ = new wxButton(this, wxID_ANY, "Save", du(148, 204), duSize(44, 14));
    returnButton_ = new wxButton(this, wxID_CANCEL, "Return", du(195, 204), duSize(44, 14));
    saveButton_->SetDefault();
    // A small line under the bottom buttons names the game controllers that press the
    // buttons as well.
    gamepadLabel_ = new wxStaticText(this, wxID_ANY, gamepadText(), du(7, 218), duSize(232, 7),
                                     wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END);
    gamepadLabel_->SetFont(gamepadLabel_->GetFont().Smaller().Smaller());
    // Kept up to date while controllers come and go.
    gamepadTimer_.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        const wxString text = gamepadText();
        if (gamepadLabel_->GetLabel() != text) gamepadLabel_->SetLabel(text);
    });
    gamepadTimer_.Start(250);
    SetEscapeId(wxID_CANCEL); // Escape presses Return
    changeKeyButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { changeKey(); });
    secondKeyButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { changeSecondKey(); });
    loadDefaultButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { loadDefault(); });
    saveButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { save(); });
    returnButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { returnCommand(); });
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        if (!returnCommand() && event.CanVeto()) event.Veto();
    });
    applyDialogColours(this);

    static bool messagesHooked = false;
    if (!messagesHooked) {
        messagesHooked = true;
        CGLView::messageHandler() = [](wxWindow* window, const wxString& text) {
            showMessageBox(text, window ? wxGetTopLevelParent(window) : nullptr);
        };
    }
    padView_ = new CPadView(this, viewRect_);
    padView_->Show();
    padView_->Update();
    CentreOnParent();
}

CKeypadDialog::~CKeypadDialog() = default;

wxString CKeypadDialog::gamepadText() {
    wxString names;
    for (const CGamepadInput::Pad& pad : programGamepads().connected())
        names += (names.empty() ? "" : ", ") + wxString::FromUTF8(pad.name);
    return "Gamepad: " + (names.empty() ? wxString("none connected") : names);
}

void CKeypadDialog::selectButton(int index) {
    if (index < 0 || index >= kButtonCount) return;
    for (int i = 0; i < kButtonCount; ++i)
        buttons_[i]->SetValue(i == index);
    selectedButton_ = buttonTable[index].keypadMask;
    showSelectedKeys();
}

std::string CKeypadDialog::keysLabel(int index) const {
    std::string label = keyName(keys_.codes[index]);
    if (keys_.second[index] != 0) label += std::string(" / ") + keyName(keys_.second[index]);
    return label;
}

void CKeypadDialog::showSelectedKeys() {
    for (int i = 0; i < kButtonCount; ++i)
        if (buttonTable[i].keypadMask == selectedButton_)
            padView_->selectButton(selectedButton_, keysLabel(i));
}

void CKeypadDialog::changeKey() {
    captureKey(keys_.codes);
}

void CKeypadDialog::changeSecondKey() {
    captureKey(keys_.second);
}

void CKeypadDialog::captureKey(std::array<uint8_t, kButtonCount>& keys) {
    CCaptureKeyDialog capture(this);
    if (capture.ShowModal() != wxID_OK) return;
    modified_ = true;
    for (int i = 0; i < kButtonCount; ++i)
        if (buttonTable[i].keypadMask == selectedButton_) keys[i] = capture.key();
    showSelectedKeys();
}

bool CKeypadDialog::confirm(const wxString& caption, const wxString& message) {
    CConfirmDialog question(this, caption, message);
    // Only Yes goes ahead: a question dismissed without an answer keeps everything as it is.
    return question.ShowModal() == wxID_YES;
}

void CKeypadDialog::save() {
    if (!confirm("Save", "Are you sure?")) return;
    writeKeyMap(keys_);
    modified_ = false;
}

void CKeypadDialog::loadDefault() {
    if (!confirm("Load Default", "Are you sure?")) return;
    writeDefaultKeyMap(commaVirtualKey());
    keys_ = readKeyMap();
    modified_ = false;
    showSelectedKeys();
}

bool CKeypadDialog::returnCommand() {
    if (closed_) return true;
    if (modified_ && !confirm("Return", "You're quitting without save. Are your sure?"))
        return false;
    close();
    return true;
}

void CKeypadDialog::close() {
    closed_ = true;
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}
