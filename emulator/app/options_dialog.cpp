#include "app/options_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <climits>

#include "app/dialogs.h"
#include "app/emulator_app.h"
#include "app/keypad_dialog.h"
#include "services/settings.h"
#include "video/palette.h"

namespace {

const wxColour kFrameLight(255, 0, 0);
const wxColour kFrameDark(100, 0, 0);

const char* const kPriorityCaptions[COptionsDialog::kPriorities] = {
    "Idle Priority", "Normal Priority", "High Priority", "Real Time Priority"};

const wxString kIntegerMessage = "Please enter an integer.";
const wxString kFpsRangeMessage = "Please enter an integer between 1 and 2147483647.";

// A signed 32-bit integer with optional blanks around it, as the edits accept it.
bool parseInteger(const wxString& text, int32_t& value) {
    wxString s = text;
    s.Trim(true).Trim(false);
    long long v = 0;
    if (s.empty() || !s.ToLongLong(&v) || v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// The selection values of a group for a stored priority: 1 Idle, 3 High, 4 Real Time,
// anything else Normal.
std::array<int, COptionsDialog::kPriorities> selectionFor(int stored) {
    int index = COptionsDialog::kNormal;
    if (stored == 1)
        index = COptionsDialog::kIdle;
    else if (stored == 3)
        index = COptionsDialog::kHigh;
    else if (stored == 4)
        index = COptionsDialog::kRealTime;
    std::array<int, COptionsDialog::kPriorities> selection;
    for (int i = 0; i < COptionsDialog::kPriorities; ++i)
        selection[i] = i == index ? 0 : -1;
    return selection;
}

} // namespace

wxImage brightnessRamp(int b) {
    wxImage ramp(256, 1);
    for (int i = 0; i < 256; ++i)
        ramp.SetRGB(i, 0, brightnessRed(b, i), 0, 0);
    return ramp;
}

CBrightnessPreview::CBrightnessPreview(wxWindow* parent, const wxPoint& at, const wxSize& size)
    : wxWindow(parent, wxID_ANY, at, size, wxBORDER_NONE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        const wxSize area = GetClientSize();
        if (area.x <= 0 || area.y <= 0) return;
        // Stretched: column x shows shade x * 256 / width.
        const wxImage ramp = brightnessRamp(brightness_);
        wxImage strip(area.x, area.y);
        for (int x = 0; x < area.x; ++x) {
            const int shade = static_cast<int>(static_cast<int64_t>(x) * 256 / area.x);
            strip.SetRGB(wxRect(x, 0, 1, area.y), ramp.GetRed(shade, 0), 0, 0);
        }
        dc.DrawBitmap(wxBitmap(strip), 0, 0);
        const int right = area.x - 1, bottom = area.y - 1;
        dc.SetPen(wxPen(kFrameLight));
        dc.DrawLine(0, 0, right, 0);
        dc.DrawLine(0, 0, 0, bottom);
        dc.SetPen(wxPen(kFrameDark));
        dc.DrawLine(0, bottom, right + 1, bottom);
        dc.DrawLine(right, 0, right, bottom);
    });
}

void CBrightnessPreview::setBrightness(int b) {
    brightness_ = b;
    Refresh(false);
}

CUpDownArrows::CUpDownArrows(wxWindow* parent, const wxPoint& at, const wxSize& size)
    : wxWindow(parent, wxID_ANY, at, size, wxBORDER_NONE) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        const wxSize area = GetClientSize();
        dc.SetBackground(wxBrush(GetBackgroundColour()));
        dc.Clear();
        const int half = area.y / 2;
        for (int part = 0; part < 2; ++part) {
            const bool up = part == 0;
            const wxRect box(0, up ? 0 : half, area.x, up ? half : area.y - half);
            const bool down = pressed_ == (up ? 1 : -1);
            // Raised, or sunk while held: the same 3-D frame as the preview strip.
            dc.SetPen(wxPen(down ? kFrameDark : kFrameLight));
            dc.DrawLine(box.GetLeft(), box.GetTop(), box.GetRight(), box.GetTop());
            dc.DrawLine(box.GetLeft(), box.GetTop(), box.GetLeft(), box.GetBottom());
            dc.SetPen(wxPen(down ? kFrameLight : kFrameDark));
            dc.DrawLine(box.GetLeft(), box.GetBottom(), box.GetRight() + 1, box.GetBottom());
            dc.DrawLine(box.GetRight(), box.GetTop(), box.GetRight(), box.GetBottom());
            const int w = std::max(2, std::min(box.width - 6, 2 * (box.height - 4)) / 2);
            const int cx = box.x + box.width / 2, cy = box.y + box.height / 2;
            const int tip = up ? -w / 2 : w / 2;
            const wxPoint arrow[3] = {{cx - w, cy - tip}, {cx + w, cy - tip}, {cx, cy + tip}};
            dc.SetPen(wxPen(GetForegroundColour()));
            dc.SetBrush(wxBrush(GetForegroundColour()));
            dc.DrawPolygon(3, arrow);
        }
    });
    // A quick second click arrives as a double click: it steps too.
    auto onDown = [this](wxMouseEvent& event) {
        const bool up = event.GetY() < GetClientSize().y / 2;
        pressed_ = up ? 1 : -1;
        Refresh(false);
        press(up);
    };
    Bind(wxEVT_LEFT_DOWN, onDown);
    Bind(wxEVT_LEFT_DCLICK, onDown);
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
        pressed_ = 0;
        Refresh(false);
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        if (pressed_ != 0) {
            pressed_ = 0;
            Refresh(false);
        }
    });
}

void CUpDownArrows::press(bool up) {
    wxSpinEvent event(up ? wxEVT_SPIN_UP : wxEVT_SPIN_DOWN, GetId());
    event.SetEventObject(this);
    GetEventHandler()->ProcessEvent(event);
}

COptionsDialog::COptionsDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Korrin Options", wxDefaultPosition, wxDefaultSize, wxCAPTION) {
    // Laid out in dialog units.
    auto du = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto duSize = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(duSize(278, 164 + kDisplayRowHeight));

    // The dialog keeps one button of each group selected itself (its values say which);
    // the buttons also form a toolkit group, as GTK cannot clear a lone radio button.
    auto priorityGroup = [&](const char* caption, int left, bool cpuGroup,
                             std::array<wxRadioButton*, kPriorities>& buttons) {
        new wxStaticBox(this, wxID_ANY, caption, du(left, 7), duSize(80, 54));
        for (int i = 0; i < kPriorities; ++i) {
            // The toolkit's own size: a narrower one leaves GTK no room for the indicator
            // beside "Real Time Priority".
            buttons[i] =
                new wxRadioButton(this, wxID_ANY, kPriorityCaptions[i], du(left + 6, 18 + 10 * i),
                                  wxDefaultSize, i == 0 ? wxRB_GROUP : 0);
            buttons[i]->Bind(wxEVT_RADIOBUTTON,
                             [this, cpuGroup, i](wxCommandEvent&) { selectPriority(cpuGroup, i); });
        }
    };
    priorityGroup("Display Thread", 7, false, displayButtons_);
    priorityGroup("Emulator Thread", 95, true, cpuButtons_);

    keypadButton_ =
        new wxButton(this, wxID_ANY, "Keypad Configuration", du(7, 66), duSize(168, 15));
    keypadButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { openKeypadConfiguration(); });

    new wxStaticText(this, wxID_ANY, "Brightness Control", du(7, 85), duSize(100, 9));
    slider_ = new wxSlider(this, wxID_ANY, 0, -5, 5, du(7, 95), duSize(147, 13), wxSL_HORIZONTAL);
    slider_->Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) {
        sliderMoved();
        event.Skip();
    });
    brightnessLabel_ = new wxStaticText(this, wxID_ANY, "0", du(158, 97), duSize(17, 9));
    preview_ = new CBrightnessPreview(this, du(7, 110), duSize(168, 8));

    new wxStaticBox(this, wxID_ANY, "Core Emulation", du(182, 7), duSize(89, 78));
    ignoreDisplayBox_ =
        new wxCheckBox(this, wxID_ANY, "Ignore Display IRQ", du(188, 17), duSize(80, 10));
    ignoreTimeBox_ = new wxCheckBox(this, wxID_ANY, "Ignore Time IRQ", du(188, 28), duSize(80, 10));
    ignoreKeypadBox_ =
        new wxCheckBox(this, wxID_ANY, "Ignore Keypad IRQ", du(188, 39), duSize(80, 10));
    auto integerEdit = [&](const char* label, int top, wxTextCtrl*& edit, CUpDownArrows*& arrows,
                           bool fpsEdit) {
        new wxStaticText(this, wxID_ANY, label, du(188, top + 2), duSize(38, 9));
        edit = new wxTextCtrl(this, wxID_ANY, wxEmptyString, du(226, top), duSize(26, 12),
                              wxBORDER_SIMPLE);
        arrows = new CUpDownArrows(this, du(252, top), duSize(10, 12));
        arrows->Bind(wxEVT_SPIN_UP, [this, fpsEdit](wxSpinEvent&) { arrow(fpsEdit, true); });
        arrows->Bind(wxEVT_SPIN_DOWN, [this, fpsEdit](wxSpinEvent&) { arrow(fpsEdit, false); });
    };
    integerEdit("Skip Rate:", 52, skipEdit_, skipArrows_, false);
    integerEdit("Frm x Sec:", 67, fpsEdit_, fpsArrows_, true);

    new wxStaticBox(this, wxID_ANY, "Data Options", du(182, 88), duSize(89, 49));
    saveRamBox_ = new wxCheckBox(this, wxID_ANY, "Save/Load RAM", du(188, 98), duSize(80, 10));
    ignorePalettesBox_ =
        new wxCheckBox(this, wxID_ANY, "Ignore Palettes", du(188, 110), duSize(80, 10));
    soundBox_ = new wxCheckBox(this, wxID_ANY, "Sound Enabled", du(188, 122), duSize(80, 10));

    // Console time and its speed, below the rest.
    new wxStaticBox(this, wxID_ANY, "Timing", du(7, 141), duSize(264, 20));
    consoleTimingBox_ =
        new wxCheckBox(this, wxID_ANY, "Console Timing (50 Hz)", du(13, 149), duSize(100, 10));
    new wxStaticText(this, wxID_ANY, "Speed:", du(150, 150), duSize(30, 9));
    speedChoice_ = new wxChoice(this, wxID_ANY, du(182, 147), duSize(80, 13));
    // The window's size and the full-screen placement, in a row of their own.
    new wxStaticBox(this, wxID_ANY, "Window", du(7, 163), duSize(264, 20));
    new wxStaticText(this, wxID_ANY, "Scale:", du(13, 172), duSize(24, 9));
    scaleChoice_ =
        new wxChoice(this, wxID_ANY, du(40, 169), duSize(45, 13),
                     wxArrayString(4, std::array<wxString, 4>{"1x", "2x", "3x", "4x"}.data()));
    new wxStaticText(this, wxID_ANY, "Full Screen:", du(100, 172), duSize(45, 9));
    fullScaleChoice_ = new wxChoice(
        this, wxID_ANY, du(148, 169), duSize(114, 13),
        wxArrayString(
            3, std::array<wxString, 3>{"Whole multiple", "Fit keeping aspect", "640 x 480 screen"}
                   .data()));
    scaleChoice_->SetSelection(std::clamp(readOption(kScale), 1, 4) - 1);
    fullScaleChoice_->SetSelection(std::clamp(readOption(kFullScale), 0, 2));

    // Save carries the OK command (so Enter saves) but leaves the dialog open; Done is
    // the cancel command (so Escape closes).
    saveButton_ = new wxButton(this, wxID_OK, "Save", du(7, 123), duSize(78, 16));
    doneButton_ = new wxButton(this, wxID_CANCEL, "Done", du(97, 123), duSize(78, 16));
    saveButton_->SetDefault();
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { save(); }, wxID_OK);

    // Opening: the store's values with their defaults.
    fps_ = readOption(kFps);
    skip_ = readOption(kSkip);
    const int cpu = readOption(kCpu);
    const int display = readOption(kDisplay);
    const int brightness = readOption(kBrtness);
    ignoreKeypad_ = readFlag(kKeyInt);
    ignoreDisplay_ = readFlag(kDisplayInt);
    sound_ = readFlag(kSound);
    ignoreTime_ = readFlag(kTimeInt);
    ignorePalettes_ = readFlag(kNPalette);
    saveRam_ = readFlag(kRam);
    consoleTiming_ = settingsStore().getInt(kOptions, kTiming, kTimingDefault) == 1;
    speed_ = std::max(0, readOption(kSpeed));
    speedValues_ = {50, 100, 200, 400, 0};
    // A speed set elsewhere (say 150) is offered as it is rather than lost on Save.
    if (std::find(speedValues_.begin(), speedValues_.end(), speed_) == speedValues_.end())
        speedValues_.insert(speedValues_.end() - 1, speed_);
    for (int v : speedValues_)
        speedChoice_->Append(v == 0 ? wxString("Unlimited") : wxString::Format("%d %%", v));
    brightnessText_ = wxString::Format("%d", brightness);
    cpu_ = selectionFor(cpu);
    display_ = selectionFor(display);
    slider_->SetValue(brightness);
    writeControls();
    preview_->setBrightness(slider_->GetValue());

    // The two eyes and the display colours: a group of their own under everything else.
    const int stereoTop = ConvertPixelsToDialog(GetClientSize()).y;
    stereo_ = std::make_unique<CStereoOptions>(this, stereoTop);
    SetClientSize(duSize(278, stereoTop + CStereoOptions::kHeight));

    applyDialogColours(this);
    stereo_->keepSwatchesVisible();
    // Done and Escape ask before what was changed is lost.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent& event) {
            if (!unsavedChanges() || confirmDiscard()) event.Skip();
        },
        wxID_CANCEL);
    savedValues_ = controlValues();
    CentreOnParent();
}

std::vector<int64_t> COptionsDialog::controlValues() {
    if (!readControls(false)) return {};
    std::vector<int64_t> v = {fps_,
                              skip_,
                              priorityOf(cpu_),
                              priorityOf(display_),
                              slider_->GetValue(),
                              ignoreKeypad_,
                              ignoreDisplay_,
                              sound_,
                              ignoreTime_,
                              ignorePalettes_,
                              saveRam_,
                              consoleTiming_,
                              speed_,
                              scaleChoice_->GetSelection(),
                              fullScaleChoice_->GetSelection()};
    for (int value : stereo_->values())
        v.push_back(value);
    return v;
}

bool COptionsDialog::unsavedChanges() {
    const std::vector<int64_t> now = controlValues();
    return now.empty() || now != savedValues_;
}

bool COptionsDialog::confirmDiscard() {
    CConfirmDialog question(this, "Done", "Discard the changes that were not saved?");
    return question.ShowModal() == wxID_YES;
}

bool COptionsDialog::doneCommand() {
    if (unsavedChanges() && !confirmDiscard()) return false;
    EndModal(wxID_CANCEL);
    return true;
}

bool COptionsDialog::readControls(bool report) {
    int32_t skip = 0, fps = 0;
    const bool skipOk = parseInteger(skipEdit_->GetValue(), skip);
    const bool fpsOk = skipOk && parseInteger(fpsEdit_->GetValue(), fps);
    if (!skipOk || !fpsOk) {
        if (report) {
            wxTextCtrl* edit = skipOk ? fpsEdit_ : skipEdit_;
            showMessageBox(kIntegerMessage, this);
            edit->SetFocus();
            edit->SelectAll();
        }
        return false;
    }
    skip_ = skip;
    fps_ = fps;
    ignoreKeypad_ = ignoreKeypadBox_->GetValue();
    ignoreDisplay_ = ignoreDisplayBox_->GetValue();
    sound_ = soundBox_->GetValue();
    ignoreTime_ = ignoreTimeBox_->GetValue();
    ignorePalettes_ = ignorePalettesBox_->GetValue();
    saveRam_ = saveRamBox_->GetValue();
    consoleTiming_ = consoleTimingBox_->GetValue();
    if (const int i = speedChoice_->GetSelection(); i >= 0 && i < int(speedValues_.size()))
        speed_ = speedValues_[i];
    for (int i = 0; i < kPriorities; ++i) {
        display_[i] = displayButtons_[i]->GetValue() ? 0 : -1;
        cpu_[i] = cpuButtons_[i]->GetValue() ? 0 : -1;
    }
    brightnessText_ = brightnessLabel_->GetLabel();
    return true;
}

void COptionsDialog::writeControls() {
    skipEdit_->ChangeValue(wxString::Format("%d", skip_));
    fpsEdit_->ChangeValue(wxString::Format("%d", fps_));
    ignoreKeypadBox_->SetValue(ignoreKeypad_);
    ignoreDisplayBox_->SetValue(ignoreDisplay_);
    soundBox_->SetValue(sound_);
    ignoreTimeBox_->SetValue(ignoreTime_);
    ignorePalettesBox_->SetValue(ignorePalettes_);
    saveRamBox_->SetValue(saveRam_);
    consoleTimingBox_->SetValue(consoleTiming_);
    const auto at = std::find(speedValues_.begin(), speedValues_.end(), speed_);
    if (at != speedValues_.end()) speedChoice_->SetSelection(int(at - speedValues_.begin()));
    // Only the chosen button is set: GTK clears the others of its group itself, and
    // refuses (with a warning) to clear a radio button directly.
    for (int i = 0; i < kPriorities; ++i) {
        if (display_[i] == 0) displayButtons_[i]->SetValue(true);
        if (cpu_[i] == 0) cpuButtons_[i]->SetValue(true);
    }
    brightnessLabel_->SetLabel(brightnessText_);
}

bool COptionsDialog::TransferDataToWindow() {
    writeControls();
    return true;
}

bool COptionsDialog::TransferDataFromWindow() {
    return readControls(true);
}

void COptionsDialog::arrow(bool fpsEdit, bool up) {
    if (!readControls(false)) return;
    int32_t& value = fpsEdit ? fps_ : skip_;
    // Compared as unsigned: a typed negative value still goes down.
    if (up)
        value = static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
    else if (static_cast<uint32_t>(value) > 1u)
        value = static_cast<int32_t>(static_cast<uint32_t>(value) - 1u);
    writeControls();
}

void COptionsDialog::selectPriority(bool cpuGroup, int index) {
    if (!readControls(false)) return;
    std::array<int, kPriorities>& selection = cpuGroup ? cpu_ : display_;
    for (int i = 0; i < kPriorities; ++i)
        selection[i] = i == index ? 0 : -1;
    writeControls();
}

void COptionsDialog::sliderMoved() {
    if (!readControls(false)) return;
    brightnessText_ = wxString::Format("%d", slider_->GetValue());
    writeControls();
    preview_->setBrightness(slider_->GetValue());
}

int COptionsDialog::priorityOf(const std::array<int, kPriorities>& selection) {
    if (selection[kIdle] == 0) return 1;
    if (selection[kHigh] == 0) return 3;
    if (selection[kRealTime] == 0) return 4;
    return 2;
}

bool COptionsDialog::save() {
    if (!readControls(true)) return false;
    // The pacing divides by the frame rate: below 1 is refused like a value that is not
    // an integer.
    if (fps_ < 1) {
        showMessageBox(kFpsRangeMessage, this);
        fpsEdit_->SetFocus();
        fpsEdit_->SelectAll();
        return false;
    }
    const int cpu = priorityOf(cpu_);
    const int display = priorityOf(display_);
    const int brightness = slider_->GetValue();
    writeOption(kFps, fps_);
    writeOption(kSkip, skip_);
    writeOption(kCpu, cpu);
    writeOption(kDisplay, display);
    writeOption(kBrtness, brightness);
    writeOption(kKeyInt, ignoreKeypad_ ? 1 : 0);
    writeOption(kDisplayInt, ignoreDisplay_ ? 1 : 0);
    writeOption(kSound, sound_ ? 1 : 0);
    writeOption(kTimeInt, ignoreTime_ ? 1 : 0);
    writeOption(kNPalette, ignorePalettes_ ? 1 : 0);
    writeOption(kRam, saveRam_ ? 1 : 0);
    stereo_->save();
    writeOption(kTiming, consoleTiming_ ? 1 : 0);
    writeOption(kSpeed, speed_);
    // Written only when changed, after the others.
    if (scaleChoice_->GetSelection() + 1 != readOption(kScale))
        writeOption(kScale, scaleChoice_->GetSelection() + 1);
    if (fullScaleChoice_->GetSelection() != readOption(kFullScale))
        writeOption(kFullScale, fullScaleChoice_->GetSelection());
    if (CEmulatorApp* app = emulatorApp()) app->readThreadSettings();
    savedValues_ = controlValues();
    return true;
}

void COptionsDialog::openKeypadConfiguration() {
    CKeypadDialog keypad(this);
    keypad.ShowModal();
}
