// The options dialog's row for the two eyes and the display colours: "Stereo", the colour
// of full brightness (red, grey or any colour) and the anaglyph's two eye colours.
#pragma once

#include <wx/colour.h>

#include <array>
#include <cstdint>

class wxChoice;
class wxColourPickerCtrl;
class wxWindow;

class CStereoOptions {
  public:
    // Entries of the colour choice.
    enum ColourChoice { kRed = 0, kGrey = 1, kCustom = 2 };
    static constexpr uint32_t kGreyColour = 0xFFFFFF; // shades of grey up to white

    // Builds the controls in a group at `top` (dialog units) across the dialog, and reads
    // the store into them.
    CStereoOptions(wxWindow* dialog, int top);
    // Height of the group and the margin under it, in dialog units.
    static constexpr int kHeight = 42;

    // Gives the colour pickers back the toolkit's own colours after the dialog's red on
    // black, which would paint over the colour they show.
    void keepSwatchesVisible();

    // Writes "Stereo", "Colour", "LeftColour" and "RightColour".
    void save() const;
    // The values save would write, in that order.
    std::array<int, 4> values() const;

    wxChoice* modeChoice() const { return mode_; }
    wxChoice* colourChoice() const { return colourChoice_; }
    wxColourPickerCtrl* colourPicker() const { return colour_; }
    wxColourPickerCtrl* leftPicker() const { return left_; }
    wxColourPickerCtrl* rightPicker() const { return right_; }

    static uint32_t toRgb(const wxColour& c);
    static wxColour fromRgb(uint32_t rgb);

  private:
    void colourChosen();
    void colourPicked();

    wxChoice* mode_ = nullptr;
    wxChoice* colourChoice_ = nullptr;
    wxColourPickerCtrl* colour_ = nullptr;
    wxColourPickerCtrl* left_ = nullptr;
    wxColourPickerCtrl* right_ = nullptr;
};
