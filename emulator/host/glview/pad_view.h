// The keypad dialog's turning controller: the body, fourteen buttons (the selected one
// purple) with its key name beside it, and a spinning wire sphere around the viewer.
#pragma once

#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <memory>

#include "host/glview/gl_label.h"
#include "host/glview/gl_view.h"

// The tumble angle A and zoom divisor Z, shared by every view for the whole run.
struct TumbleState {
    float angle = 0.0f;
    float zoom = 0.3f;
};
// One frame's step of A and Z; gives the sphere's scale.
float advanceTumble(TumbleState& state);

class CPadView : public CGLView {
  public:
    CPadView(wxWindow* parent, const wxRect& rect);
    ~CPadView() override;

    bool initGL() override;
    void drawScene() override;

    // Highlights the button with this keypad bit and shows the text beside it; 0 changes
    // nothing.
    void selectButton(uint16_t bit, const std::string& text);

    uint16_t selectedButton() const { return selected_; }
    const CGLLabel* label() const { return label_.get(); }
    float rotationX() const { return rotationX_; }
    float rotationY() const { return rotationY_; }
    bool dragging() const { return dragging_; }
    int cursorTurn() const { return cursorTurn_; }
    // Frames drawn by this view.
    long frames() const { return frames_; }
    // Window pixel (origin top-left) of the label's place in the last frame drawn, or
    // (-1, -1) when no label was drawn.
    wxPoint labelPixel() const { return labelPixel_; }
    // True when the button (drawing order 0..13) was drawn purple in the last frame.
    bool drawnPurple(int order) const { return purple_[order]; }
    // The colour buffer of the last frame (read before swapping).
    const wxImage& lastFrame() const { return lastFrame_; }
    void keepFrames(bool keep) { keepFrames_ = keep; }

    static TumbleState& tumble();

  private:
    void onTimer(wxTimerEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);
    void onSetFocus(wxFocusEvent& event);

    wxTimer timer_;
    float rotationX_ = 0.0f;
    float rotationY_ = 0.0f;
    bool dragging_ = false;
    wxPoint lastMouse_;
    int cursorTurn_ = 0;
    wxCursor dragCursors_[2];
    uint16_t selected_ = 0;
    std::unique_ptr<CGLLabel> label_;
    bool labelBuilt_ = false;
    long frames_ = 0;
    wxPoint labelPixel_{-1, -1};
    bool purple_[14] = {};
    bool keepFrames_ = false;
    wxImage lastFrame_;
};
