#include "app/stereo_options.h"
#include "host/surfaces/stereo_settings.h"

#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <functional>

#include "services/settings.h"
#include "video/stereo.h"

namespace {

// In "Stereo" order, 0 to 5.
const wxString kModeNames[] = {"Left eye",           "Anaglyph",
                               "Side by side",       "Side by side, crossed",
                               "Left eye, parallax", "Right eye"};
const wxString kColourNames[] = {"Red", "Grey", "Custom"};

} // namespace

uint32_t CStereoOptions::toRgb(const wxColour& c) {
    return uint32_t{c.Red()} << 16 | uint32_t{c.Green()} << 8 | c.Blue();
}

wxColour CStereoOptions::fromRgb(uint32_t rgb) {
    return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

CStereoOptions::CStereoOptions(wxWindow* dialog, int top) {
    auto du = [dialog](int x, int y) { return dialog->ConvertDialogToPixels(wxPoint(x, y)); };
    auto duSize = [dialog](int w, int h) { return dialog->ConvertDialogToPixels(wxSize(w, h)); };

    new wxStaticBox(dialog, wxID_ANY, "Stereo and Colours", du(7, top), duSize(264, 38));
    new wxStaticText(dialog, wxID_ANY, "Stereo:", du(13, top + 12), duSize(30, 9));
    mode_ = new wxChoice(dialog, wxID_ANY, du(45, top + 10), duSize(90, 13), 6, kModeNames);
    new wxStaticText(dialog, wxID_ANY, "Colour:", du(142, top + 12), duSize(30, 9));
    colourChoice_ =
        new wxChoice(dialog, wxID_ANY, du(172, top + 10), duSize(50, 13), 3, kColourNames);
    colour_ = new wxColourPickerCtrl(dialog, wxID_ANY, *wxRED, du(226, top + 9), duSize(40, 14));
    new wxStaticText(dialog, wxID_ANY, "Anaglyph eyes, left:", du(13, top + 26), duSize(75, 9));
    left_ = new wxColourPickerCtrl(dialog, wxID_ANY, *wxRED, du(90, top + 23), duSize(40, 14));
    new wxStaticText(dialog, wxID_ANY, "right:", du(142, top + 26), duSize(25, 9));
    right_ = new wxColourPickerCtrl(dialog, wxID_ANY, *wxCYAN, du(172, top + 23), duSize(40, 14));

    const StereoSettings s = readStereoSettings();
    mode_->SetSelection(static_cast<int>(s.mode));
    colour_->SetColour(fromRgb(s.colour));
    colourChoice_->SetSelection(s.colour == kPureRed      ? kRed
                                : s.colour == kGreyColour ? kGrey
                                                          : kCustom);
    left_->SetColour(fromRgb(s.leftColour));
    right_->SetColour(fromRgb(s.rightColour));

    colourChoice_->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { colourChosen(); });
    colour_->Bind(wxEVT_COLOURPICKER_CHANGED, [this](wxColourPickerEvent&) { colourPicked(); });
}

// Red and grey put their colour into the picker; Custom keeps what it shows.
void CStereoOptions::colourChosen() {
    switch (colourChoice_->GetSelection()) {
    case kRed: colour_->SetColour(fromRgb(kPureRed)); break;
    case kGrey: colour_->SetColour(fromRgb(kGreyColour)); break;
    default: break;
    }
}

void CStereoOptions::colourPicked() {
    const uint32_t rgb = toRgb(colour_->GetColour());
    colourChoice_->SetSelection(rgb == kPureRed ? kRed : rgb == kGreyColour ? kGrey : kCustom);
}

void CStereoOptions::keepSwatchesVisible() {
    std::function<void(wxWindow*)> plain = [&](wxWindow* w) {
        w->SetBackgroundColour(wxNullColour);
        w->SetForegroundColour(wxNullColour);
        for (wxWindow* child : w->GetChildren())
            plain(child);
    };
    for (wxWindow* picker : {colour_, left_, right_})
        plain(picker);
}

std::array<int, 4> CStereoOptions::values() const {
    return {std::max(0, mode_->GetSelection()), static_cast<int>(toRgb(colour_->GetColour())),
            static_cast<int>(toRgb(left_->GetColour())),
            static_cast<int>(toRgb(right_->GetColour()))};
}

void CStereoOptions::save() const {
    const std::array<int, 4> v = values();
    writeOption(kStereo, v[0]);
    writeOption(kColour, v[1]);
    writeOption(kLeftColour, v[2]);
    writeOption(kRightColour, v[3]);
}
