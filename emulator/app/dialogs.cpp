#include "app/dialogs.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "app/artwork_bitmaps.h"
#include "korrin_version.h"
#include "resources/artwork.h"

namespace {
const wxString kApplicationName = "Korrin";
}

void applyDialogColours(wxWindow* window) {
    window->SetBackgroundColour(kDialogBackground);
    window->SetForegroundColour(kDialogText);
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel()) applyDialogColours(child);
}

wxString bytesToText(const std::string& bytes) {
    return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
}

CMessageBox::CMessageBox(wxWindow* parent, const wxString& message, const wxString& extended)
    : wxDialog(parent, wxID_ANY, kApplicationName), message_(message), extended_(extended) {
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticBitmap(this, wxID_ANY,
                                wxArtProvider::GetBitmap(wxART_WARNING, wxART_MESSAGE_BOX)),
             0, wxALL, 12);
    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(new wxStaticText(this, wxID_ANY, message));
    if (!extended.empty()) {
        auto* details = new wxStaticText(this, wxID_ANY, wxString());
        details->SetLabelText(extended); // as it stands: a path may hold a '&'
        details->SetFont(details->GetFont().Smaller());
        texts->Add(details, 0, wxTOP, 8);
    }
    top->Add(texts, 1, wxALIGN_CENTER_VERTICAL | wxALL, 12);
    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 1, wxEXPAND);
    all->Add(new wxButton(this, wxID_OK, "OK"), 0, wxALIGN_CENTER | wxBOTTOM, 10);
    SetSizerAndFit(all);
    applyDialogColours(this);
    CentreOnParent();
}

void showMessageBox(const wxString& message, wxWindow* parent, const wxString& extended) {
    if (!parent && wxTheApp) parent = wxTheApp->GetTopWindow();
    CMessageBox box(parent, message, extended);
    box.ShowModal();
}

void MessageBoxSink::message(const char* text) {
    const wxString message = wxString::FromUTF8(text);
    // A stop from the full-screen display thread writes the save file there; what it has to
    // say waits for the user-interface thread.
    if (!wxIsMainThread()) {
        if (wxTheApp) wxTheApp->CallAfter([message] { showMessageBox(message); });
        return;
    }
    showMessageBox(message);
}

CReadProgressDialog::CReadProgressDialog(wxWindow* parent, const wxString& caption,
                                         const wxString& text, int range)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxCAPTION) {
    auto* all = new wxBoxSizer(wxVERTICAL);
    text_ = new wxStaticText(this, wxID_ANY, text);
    bar_ = new wxGauge(this, wxID_ANY, std::max(range, 1), wxDefaultPosition, wxSize(220, -1));
    label_ = new wxStaticText(this, wxID_ANY, "0%");
    all->Add(text_, 0, wxALL, 10);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(bar_, 1, wxALIGN_CENTER_VERTICAL);
    row->Add(label_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
    all->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(all);
    // Room for "100%" without a relayout.
    label_->SetMinSize(label_->GetTextExtent("100%"));
    Layout();
    applyDialogColours(this);
}

void CReadProgressDialog::step(const wxString& label) {
    bar_->SetValue(std::min(bar_->GetValue() + 1, bar_->GetRange()));
    // Repaint when the label changes: at most a hundred times, however large the image.
    if (label_->GetLabel() != label) {
        label_->SetLabel(label);
        Update();
    }
}

int CReadProgressDialog::position() const {
    return bar_->GetValue();
}
int CReadProgressDialog::range() const {
    return bar_->GetRange();
}
wxString CReadProgressDialog::label() const {
    return label_->GetLabel();
}
wxString CReadProgressDialog::text() const {
    return text_->GetLabel();
}

void ReadProgressSink::begin(const char* caption, const char* text, int range) {
    end();
    wxWindow* owner = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    dialog_ = new CReadProgressDialog(owner, wxString::FromUTF8(caption), wxString::FromUTF8(text),
                                      range);
    dialog_->CentreOnParent();
    dialog_->Show();
    dialog_->Update();
    if (owner) owner->Update();
}

void ReadProgressSink::step(const char* label) {
    if (dialog_) dialog_->step(wxString::FromUTF8(label));
}

void ReadProgressSink::end() {
    if (!dialog_) return;
    dialog_->Hide();
    dialog_->Destroy();
    dialog_ = nullptr;
}

CRomInfoDialog::CRomInfoDialog(wxWindow* parent, const wxString& title,
                               const wxString& manufacturer, const wxString& gameCode,
                               const wxString& version)
    : wxDialog(parent, wxID_ANY, "ROM Information") {
    // Laid out in dialog units: 151 x 95.
    auto du = [this](int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); };
    auto duSize = [this](int w, int h) { return ConvertDialogToPixels(wxSize(w, h)); };
    SetClientSize(duSize(151, 95));
    const wxString labels[4] = {"Title:", "Manufacturer:", "Game ID:", "Version:"};
    const wxString values[4] = {title, manufacturer, gameCode, version};
    for (int i = 0; i < 4; ++i) {
        new wxStaticText(this, wxID_ANY, labels[i], du(7, 9 + 16 * i), duSize(52, 9));
        fields_[i] = new wxTextCtrl(this, wxID_ANY, values[i], du(62, 7 + 16 * i), duSize(80, 12),
                                    wxTE_READONLY | wxBORDER_SIMPLE);
    }
    auto* close = new wxButton(this, wxID_OK, "Close", du(51, 74), duSize(50, 14));
    close->SetDefault();
    SetEscapeId(wxID_OK);
    applyDialogColours(this);
    CentreOnParent();
}

wxString CRomInfoDialog::field(int i) const {
    return i >= 0 && i < 4 ? fields_[i]->GetValue() : wxString();
}

CAnimationCtrl::CAnimationCtrl(wxWindow* parent, std::vector<wxBitmap> frames, int framesPerSecond)
    : wxWindow(parent, wxID_ANY), frames_(std::move(frames)), timer_(this) {
    const wxSize size = frames_.empty() ? wxSize(1, 1) : frames_[0].GetSize();
    SetMinSize(size);
    SetSize(size);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        if (!frames_.empty()) dc.DrawBitmap(frames_[frame_], 0, 0);
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { advance(); });
    if (frames_.size() > 1) timer_.Start(1000 / std::max(framesPerSecond, 1));
}

void CAnimationCtrl::advance() {
    if (frames_.empty()) return;
    frame_ = (frame_ + 1) % static_cast<int>(frames_.size());
    Refresh(false);
}

namespace {
std::vector<wxBitmap> aboutFrames() {
    std::vector<wxBitmap> frames;
    for (int i = 0; i < artwork::kAboutFrameCount; ++i) {
        wxBitmap frame = artworkBitmap(artwork::kAboutFirstFrame + i);
        if (frame.IsOk()) frames.push_back(frame);
    }
    return frames;
}
} // namespace

CAboutDialog::CAboutDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Korrin") {
    animation_ = new CAnimationCtrl(this, aboutFrames(), artwork::kAboutFramesPerSecond);
    auto* heading = new wxBoxSizer(wxVERTICAL);
    auto* title = new wxStaticText(this, wxID_ANY,
                                   "Korrin " KORRIN_VERSION ", a Virtual Boy emulator\n"
                                   "for Linux and Windows");
    title->SetFont(title->GetFont().Bold());
    heading->Add(title, 0, wxBOTTOM, 6);
    heading->Add(new wxStaticText(this, wxID_ANY, "Written by the Korrin authors; MIT licence."));

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(animation_, 0, wxALL, 10);
    top->Add(heading, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT | wxTOP | wxBOTTOM, 10);

    auto* all = new wxBoxSizer(wxVERTICAL);
    all->Add(top, 0, wxEXPAND);
    const int wrap = 380;
    auto* credits = new wxStaticText(
        this, wxID_ANY,
        "Korrin runs Virtual Boy cartridge images: the NEC V810 processor, the timer, the "
        "keypad, the video unit's worlds and objects (left eye, in red) and the sound "
        "unit. Host keys stand for the console's fourteen buttons.");
    credits->Wrap(wrap);
    auto* notice = new wxStaticText(
        this, wxID_ANY,
        "Virtual Boy is a trademark of Nintendo. Korrin is not affiliated with or endorsed "
        "by Nintendo. Use only cartridge images you are entitled to use.");
    notice->Wrap(wrap);
    all->Add(credits, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    all->Add(notice, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    auto* ok = new wxButton(this, wxID_OK, "OK");
    ok->SetDefault();
    all->Add(ok, 0, wxALIGN_CENTER | wxBOTTOM, 10);
    SetSizerAndFit(all);
    applyDialogColours(this);
    CentreOnParent();
}
