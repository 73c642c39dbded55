#include "app/popup_menu.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/utils.h>

namespace {
const wxColour kItemBack(200, 0, 0);
const wxColour kItemText(255, 255, 255);
const wxColour kShortcutText(255, 170, 170);
const wxColour kHighlightBack(0, 0, 0);
const wxColour kHighlightText(150, 0, 220);
const wxColour kFrameLight(255, 200, 200);
const wxColour kFrameDark(100, 0, 0);
} // namespace

CPopupMenuWindow::CPopupMenuWindow()
    : font_(wxFontInfo(wxSize(8, 16)).FaceName("Liberation Sans").Weight(800)) {}

// Gone with its owner while still open: the pointer must not stay captured.
CPopupMenuWindow::~CPopupMenuWindow() {
    if (HasCapture()) ReleaseMouse();
}

int CPopupMenuWindow::addItem(const wxString& text, int command, const wxString& shortcut) {
    if (count_ >= kMaxItems) return count_;
    const int length = static_cast<int>(text.length()) +
                       (shortcut.empty() ? 0 : 2 + static_cast<int>(shortcut.length()));
    widest_ = std::max(widest_, length);
    items_[count_] = {text, shortcut, command, false};
    return ++count_;
}

std::vector<int> CPopupMenuWindow::unrollHeights(int finalHeight) {
    std::vector<int> heights;
    for (int h = 1; h < finalHeight; h += (h + 1) / 2)
        heights.push_back(h);
    heights.push_back(finalHeight);
    return heights;
}

bool CPopupMenuWindow::showAt(int x, int y, wxWindow* owner) {
    owner_ = owner;
    if (!Create(owner, wxBORDER_NONE)) return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CPopupMenuWindow::onPaint, this);
    Bind(wxEVT_MOTION, &CPopupMenuWindow::onMotion, this);
    Bind(wxEVT_LEFT_DOWN, &CPopupMenuWindow::onLeftDown, this);
    // Only a left click closes the menu; a lost capture leaves it open.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});

    const wxSize size = finalSize();
    const std::vector<int> heights = unrollHeights(size.y);
    SetSize(x, y, size.x, heights.front());
    Show();
    for (int h : heights) {
        SetSize(x, y, size.x, h);
        Refresh(false);
        Update();
    }
    Refresh();
    CaptureMouse();
    return true;
}

wxRect CPopupMenuWindow::itemRect(int i) const {
    const wxSize size = GetClientSize();
    const int step = count_ > 0 ? size.y / count_ : 0;
    return wxRect(wxPoint(1, i * step), wxPoint(size.x - 2, step * (i + 1) - 1));
}

void CPopupMenuWindow::drawItem(wxDC& dc, int i) {
    const wxRect r = itemRect(i);
    const bool on = items_[i].highlighted;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(on ? kHighlightBack : kItemBack));
    dc.DrawRectangle(r);
    dc.SetFont(font_);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.SetTextForeground(on ? kHighlightText : kItemText);
    const wxSize extent = dc.GetTextExtent(items_[i].text);
    if (items_[i].shortcut.empty()) {
        dc.DrawText(items_[i].text, r.x + (r.width - extent.x) / 2, r.y);
        return;
    }
    dc.DrawText(items_[i].text, r.x + kCharWidth / 2, r.y);
    if (!on) dc.SetTextForeground(kShortcutText);
    const wxSize keys = dc.GetTextExtent(items_[i].shortcut);
    dc.DrawText(items_[i].shortcut, r.GetRight() - kCharWidth / 2 - keys.x, r.y);
}

void CPopupMenuWindow::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(kItemBack));
    dc.Clear();
    for (int i = 0; i < count_; ++i)
        drawItem(dc, i);
    // The raised frame: light top and left edges, dark bottom and right.
    dc.SetPen(wxPen(kFrameLight));
    dc.DrawLine(0, 0, size.x - 1, 0);
    dc.DrawLine(0, 0, 0, size.y - 1);
    dc.SetPen(wxPen(kFrameDark));
    dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
    dc.DrawLine(size.x - 1, 0, size.x - 1, size.y);
}

void CPopupMenuWindow::onMotion(wxMouseEvent& event) {
    const wxPoint p = event.GetPosition();
    for (int i = 0; i < count_; ++i) {
        const bool inside = itemRect(i).Contains(p);
        if (inside != items_[i].highlighted) {
            items_[i].highlighted = inside;
            // Only this item is redrawn, at once; the others do not flicker.
            RefreshRect(itemRect(i), false);
        }
    }
    Update();
    event.Skip();
}

void CPopupMenuWindow::onLeftDown(wxMouseEvent&) {
    if (closing_) return;
    closing_ = true;
    const wxPoint pointer = wxGetMousePosition();
    int chosen = -1;
    for (int i = 0; i < count_ && chosen < 0; ++i) {
        wxRect r = itemRect(i);
        r.SetPosition(ClientToScreen(r.GetPosition()));
        if (r.Contains(pointer)) chosen = i;
    }
    if (HasCapture()) ReleaseMouse();
    Hide();
    if (chosen >= 0 && owner_ && items_[chosen].command != 0) {
        wxCommandEvent command(wxEVT_MENU, items_[chosen].command);
        command.SetEventObject(owner_);
        owner_->GetEventHandler()->ProcessEvent(command);
    }
    // Deleted once this handler has returned; should the owner go first, it takes the
    // menu with it and this request goes too.
    CallAfter([this] { Destroy(); });
}
