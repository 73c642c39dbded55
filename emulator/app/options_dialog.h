// The options dialog: thread priorities, frame pacing, the interrupt switches, sound,
// palettes, cartridge RAM and brightness with a live preview of the brightness ramp.
// Values reach the store only through Save; the dialog stays open until Done.
#pragma once

#include <wx/dialog.h>
#include <wx/image.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/stereo_options.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxRadioButton;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

// The 256 shades of the display under brightness b, as a 256 x 1 red ramp.
wxImage brightnessRamp(int b);

// The ramp stretched over the strip, with a 3-D frame: top and left bright red, bottom and
// right dark red.
class CBrightnessPreview : public wxWindow {
  public:
    CBrightnessPreview(wxWindow* parent, const wxPoint& at, const wxSize& size);
    void setBrightness(int b);
    int brightness() const { return brightness_; }

  private:
    int brightness_ = 0;
};

// An up-down control without a buddy: two arrows, one above the other, that only say
// which was pressed (wxEVT_SPIN_UP or wxEVT_SPIN_DOWN with the control's id).
class CUpDownArrows : public wxWindow {
  public:
    CUpDownArrows(wxWindow* parent, const wxPoint& at, const wxSize& size);
    // Sends the event of the arrow pressed, as a click on it does.
    void press(bool up);

  private:
    int pressed_ = 0; // 1 up, -1 down, while the button is held
};

class COptionsDialog : public wxDialog {
  public:
    // The priority scale of "CPU" and "Display", in radio-button order.
    enum Priority { kIdle = 0, kNormal = 1, kHigh = 2, kRealTime = 3 };
    static constexpr int kPriorities = 4;

    // Reads the store and puts the values into the controls.
    explicit COptionsDialog(wxWindow* parent);

    // Controls to fields. Fails when an edit holds no integer: with report, the validation
    // message is shown and the edit takes the focus; without, nothing is said.
    bool readControls(bool report);
    // Fields to controls.
    void writeControls();

    // The commands, as the controls run them.
    void arrow(bool fpsEdit, bool up);
    void selectPriority(bool cpuGroup, int index);
    void sliderMoved();
    // False when validation refused the edits and nothing was stored.
    bool save();
    void openKeypadConfiguration();

    // Stored priority (1 to 4) of a group's selection values.
    static int priorityOf(const std::array<int, kPriorities>& selection);

    // Fields.
    int32_t fps() const { return fps_; }
    int32_t skip() const { return skip_; }
    const std::array<int, kPriorities>& displaySelection() const { return display_; }
    const std::array<int, kPriorities>& cpuSelection() const { return cpu_; }
    const wxString& brightnessText() const { return brightnessText_; }
    bool consoleTiming() const { return consoleTiming_; }
    int speed() const { return speed_; }

    // Controls.
    wxTextCtrl* fpsEdit() const { return fpsEdit_; }
    wxTextCtrl* skipEdit() const { return skipEdit_; }
    CUpDownArrows* fpsArrows() const { return fpsArrows_; }
    CUpDownArrows* skipArrows() const { return skipArrows_; }
    wxCheckBox* ignoreKeypadBox() const { return ignoreKeypadBox_; }
    wxCheckBox* ignoreDisplayBox() const { return ignoreDisplayBox_; }
    wxCheckBox* soundBox() const { return soundBox_; }
    wxCheckBox* ignoreTimeBox() const { return ignoreTimeBox_; }
    wxCheckBox* ignorePalettesBox() const { return ignorePalettesBox_; }
    wxCheckBox* saveRamBox() const { return saveRamBox_; }
    wxCheckBox* consoleTimingBox() const { return consoleTimingBox_; }
    wxChoice* speedChoice() const { return speedChoice_; }
    // The speed of each entry of the speed choice, in its order (0: unlimited).
    const std::vector<int>& speedValues() const { return speedValues_; }
    wxRadioButton* displayButton(int i) const { return displayButtons_[i]; }
    wxRadioButton* cpuButton(int i) const { return cpuButtons_[i]; }
    wxSlider* slider() const { return slider_; }
    wxStaticText* brightnessLabel() const { return brightnessLabel_; }
    CBrightnessPreview* preview() const { return preview_; }
    wxButton* keypadButton() const { return keypadButton_; }
    wxButton* saveButton() const { return saveButton_; }
    wxButton* doneButton() const { return doneButton_; }
    CStereoOptions* stereoOptions() const { return stereo_.get(); }
    // "Scale" (1x to 4x) and "FullScale" (its three placements), in a row under the rest.
    wxChoice* scaleChoice() const { return scaleChoice_; }
    wxChoice* fullScaleChoice() const { return fullScaleChoice_; }
    static constexpr int kDisplayRowHeight = 22; // dialog units

    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    // Whether the controls hold values that Save has not stored (an edit that is no integer
    // counts as a change).
    bool unsavedChanges();
    // Done, Escape: asks before changes are discarded; true when the dialog closed.
    bool doneCommand();

  private:
    // What the controls say, one number per stored value (empty: an edit holds no integer).
    std::vector<int64_t> controlValues();
    std::vector<int64_t> savedValues_;
    bool confirmDiscard();

    int32_t skip_ = 1;
    int32_t fps_ = 1;
    bool ignoreKeypad_ = false;
    bool ignoreDisplay_ = false;
    bool sound_ = false;
    bool ignoreTime_ = false;
    bool ignorePalettes_ = false;
    bool saveRam_ = false;
    bool consoleTiming_ = true;
    int speed_ = 100;
    std::vector<int> speedValues_;
    // One value per radio button: 0 selected, -1 not.
    std::array<int, kPriorities> display_{};
    std::array<int, kPriorities> cpu_{};
    wxString brightnessText_;

    wxTextCtrl* skipEdit_ = nullptr;
    wxTextCtrl* fpsEdit_ = nullptr;
    CUpDownArrows* skipArrows_ = nullptr;
    CUpDownArrows* fpsArrows_ = nullptr;
    wxCheckBox* ignoreKeypadBox_ = nullptr;
    wxCheckBox* ignoreDisplayBox_ = nullptr;
    wxCheckBox* soundBox_ = nullptr;
    wxCheckBox* ignoreTimeBox_ = nullptr;
    wxCheckBox* ignorePalettesBox_ = nullptr;
    wxCheckBox* saveRamBox_ = nullptr;
    wxCheckBox* consoleTimingBox_ = nullptr;
    wxChoice* speedChoice_ = nullptr;
    std::array<wxRadioButton*, kPriorities> displayButtons_{};
    std::array<wxRadioButton*, kPriorities> cpuButtons_{};
    wxSlider* slider_ = nullptr;
    wxStaticText* brightnessLabel_ = nullptr;
    CBrightnessPreview* preview_ = nullptr;
    wxButton* keypadButton_ = nullptr;
    wxButton* saveButton_ = nullptr;
    wxButton* doneButton_ = nullptr;
    std::unique_ptr<CStereoOptions> stereo_;
    wxChoice* scaleChoice_ = nullptr;
    wxChoice* fullScaleChoice_ = nullptr;
};
