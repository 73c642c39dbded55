// The emulator's dialogs and messages, all red text on black: message boxes, the image
// reading progress window, ROM information and the about dialog.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "host/runner/machine.h"

class wxGauge;
class wxStaticText;
class wxTextCtrl;

inline const wxColour kDialogBackground(0, 0, 0);
inline const wxColour kDialogText(255, 0, 0);

// Red on black for the window and every control in it.
void applyDialogColours(wxWindow* window);

// Cartridge bytes as text: each byte is its own character (Latin-1), so nothing is lost
// or rejected.
wxString bytesToText(const std::string& bytes);

// A message box: the text, the exclamation icon, an OK button, caption "Korrin".
class CMessageBox : public wxDialog {
  public:
    // extended: a second, smaller text under the message (the details), or empty.
    CMessageBox(wxWindow* parent, const wxString& message, const wxString& extended = wxString());
    const wxString& message() const { return message_; }
    const wxString& extendedMessage() const { return extended_; }

  private:
    wxString message_;
    wxString extended_;
};

// Shows a message box modally over the main window (or none).
void showMessageBox(const wxString& message, wxWindow* parent = nullptr,
                    const wxString& extended = wxString());

// The core's messages as message boxes.
class MessageBoxSink : public MessageSink {
  public:
    void message(const char* text) override;
};

// The modeless window shown while an image is read.
class CReadProgressDialog : public wxDialog {
  public:
    CReadProgressDialog(wxWindow* parent, const wxString& caption, const wxString& text, int range);
    void step(const wxString& label);
    int position() const;
    int range() const;
    wxString label() const;
    wxString text() const;

  private:
    wxStaticText* text_;
    wxGauge* bar_;
    wxStaticText* label_;
};

// Feeds the core's progress reports into a CReadProgressDialog over the main window.
class ReadProgressSink : public ProgressSink {
  public:
    void begin(const char* caption, const char* text, int range) override;
    void step(const char* label) override;
    void end() override;
    CReadProgressDialog* dialog() const { return dialog_; }

  private:
    CReadProgressDialog* dialog_ = nullptr;
};

class CRomInfoDialog : public wxDialog {
  public:
    CRomInfoDialog(wxWindow* parent, const wxString& title, const wxString& manufacturer,
                   const wxString& gameCode, const wxString& version);
    // The four strings as the dialog shows them.
    wxString field(int i) const;

  private:
    wxTextCtrl* fields_[4];
};

// Plays a sequence of frames at a fixed rate in an endless loop.
class CAnimationCtrl : public wxWindow {
  public:
    CAnimationCtrl(wxWindow* parent, std::vector<wxBitmap> frames, int framesPerSecond);
    int frame() const { return frame_; }
    int frameCount() const { return static_cast<int>(frames_.size()); }
    // Advances one frame, as the timer does.
    void advance();

  private:
    std::vector<wxBitmap> frames_;
    int frame_ = 0;
    wxTimer timer_;
};

class CAboutDialog : public wxDialog {
  public:
    explicit CAboutDialog(wxWindow* parent);
    CAnimationCtrl* animation() const { return animation_; }

  private:
    CAnimationCtrl* animation_;
};
