// The keypad configuration: the dialog that maps host keys to the console's fourteen
// buttons over a turning 3-D controller, the key capture window and the Yes/No question.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>
#include <cstdint>
#include <string>

#include "services/settings.h"

class wxButton;
class wxStaticText;
class wxToggleButton;
class wxWindow;
class CPadView;

// The Windows virtual-key code of a wx key event's key code (0 when there is none).
uint8_t virtualKeyFromWxKey(int wxKeyCode);

// "Yes" (the default) and "No" under a message; the caller gives caption and message.
// ShowModal gives wxID_YES, wxID_NO, or wxID_CANCEL when dismissed otherwise.
class CConfirmDialog : public wxDialog {
  public:
    CConfirmDialog(wxWindow* parent, const wxString& caption, const wxString& message);
    const wxString& message() const { return message_; }

  private:
    wxString message_;
};

// Takes the next plain key press. Alt, F10, keys pressed with Alt, mouse clicks and the
// close button do not end it.
class CCaptureKeyDialog : public wxDialog {
  public:
    explicit CCaptureKeyDialog(wxWindow* parent);
    // The captured virtual-key code (valid once the dialog ended with wxID_OK).
    uint8_t key() const { return key_; }
    // What a key-down does: true when it ended the dialog.
    bool keyDown(const wxKeyEvent& event);

  private:
    void onCharHook(wxKeyEvent& event);
    void onClose(wxCloseEvent& event);

    uint8_t key_ = 0;
    bool done_ = false;
};

class CKeypadDialog : public wxDialog {
  public:
    // parent may be nullptr (start-up, before any main window exists).
    explicit CKeypadDialog(wxWindow* parent);
    ~CKeypadDialog() override;

    // The commands, as the buttons run them.
    void selectButton(int index); // index into buttonTable (KeyMap order)
    void changeKey();
    void changeSecondKey(); // the key that presses the button beside the first
    void loadDefault();
    void save();
    // Return, Escape and the close button: true when the dialog closed.
    bool returnCommand();

    uint16_t selectedButton() const { return selectedButton_; }
    const KeyMap& keys() const { return keys_; }
    bool modified() const { return modified_; }
    bool closed() const { return closed_; }
    CPadView* padView() const { return padView_; }
    wxToggleButton* buttonFor(int index) const { return buttons_[index]; }
    wxButton* changeKeyButton() const { return changeKeyButton_; }
    wxButton* secondKeyButton() const { return secondKeyButton_; }
    // What the pad view shows for a button: its key, and " / " and the second one if any.
    std::string keysLabel(int index) const;
    wxButton* loadDefaultButton() const { return loadDefaultButton_; }
    wxButton* saveButton() const { return saveButton_; }
    wxButton* returnButton() const { return returnButton_; }
    // "Gamepad: " and the names of the connected controllers, or "none connected".
    wxStaticText* gamepadLabel() const { return gamepadLabel_; }
    static wxString gamepadText();
    // The hidden frame that gives the pad view its rectangle (client pixels).
    wxRect viewRect() const { return viewRect_; }

  private:
    bool confirm(const wxString& caption, const wxString& message);
    void captureKey(std::array<uint8_t, kButtonCount>& keys);
    void showSelectedKeys();
    void close();

    std::array<wxToggleButton*, kButtonCount> buttons_{};
    wxButton* changeKeyButton_ = nullptr;
    wxButton* secondKeyButton_ = nullptr;
    wxButton* loadDefaultButton_ = nullptr;
    wxButton* saveButton_ = nullptr;
    wxButton* returnButton_ = nullptr;
    wxStaticText* gamepadLabel_ = nullptr;
    wxTimer gamepadTimer_;
    CPadView* padView_ = nullptr;
    wxRect viewRect_;
    uint16_t selectedButton_ = 0;
    KeyMap keys_;
    bool modified_ = false;
    bool closed_ = false;
};
