// The skinned command menu: an owner-drawn pop-up that unrolls downward, highlights the item
// under the pointer and, on the first left click anywhere, closes and sends the chosen
// command to its owner. It is built anew each time and deletes itself after that click.
#pragma once

#include <wx/font.h>
#include <wx/popupwin.h>

#include <vector>

class CPopupMenuWindow : public wxPopupWindow {
  public:
    static constexpr int kMaxItems = 20;
    static constexpr int kItemHeight = 17;
    static constexpr int kCharWidth = 12;

    CPopupMenuWindow();
    ~CPopupMenuWindow() override;

    // Appends an item and returns the new count; at most kMaxItems (then nothing is added).
    // An item with a shortcut shows its text on the left and the shortcut on the right; it
    // counts as text, two spaces and shortcut for the width. Command 0 sends nothing.
    int addItem(const wxString& text, int command, const wxString& shortcut = wxString());
    // Shows the menu with its top-left corner at the screen point, unrolling it, and takes
    // the mouse. False when the window cannot be created.
    bool showAt(int x, int y, wxWindow* owner);

    int count() const { return count_; }
    int widest() const { return widest_; }
    wxSize finalSize() const { return {kCharWidth * widest_, kItemHeight * count_}; }
    // Item i's rectangle in client coordinates, from the window's current size.
    wxRect itemRect(int i) const;
    bool highlighted(int i) const { return i >= 0 && i < count_ && items_[i].highlighted; }
    wxString text(int i) const { return i >= 0 && i < count_ ? items_[i].text : wxString(); }
    wxString shortcut(int i) const {
        return i >= 0 && i < count_ ? items_[i].shortcut : wxString();
    }
    int command(int i) const { return i >= 0 && i < count_ ? items_[i].command : 0; }
    const wxFont& font() const { return font_; }
    // The heights the menu passes through while it unrolls, ending with the final one.
    static std::vector<int> unrollHeights(int finalHeight);

  private:
    struct Item {
        wxString text;
        wxString shortcut;
        int command = 0;
        bool highlighted = false;
    };

    void onPaint(wxPaintEvent& event);
    void onMotion(wxMouseEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void drawItem(wxDC& dc, int i);

    wxFont font_;
    Item items_[kMaxItems];
    int count_ = 0;
    int widest_ = 5;
    wxWindow* owner_ = nullptr;
    bool closing_ = false;
};
