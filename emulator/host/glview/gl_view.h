// A reusable OpenGL child window: pixel format, rendering context, palette when the
// visual needs one, and the projection kept in step with the window's size.
#pragma once

#include <wx/glcanvas.h>
#include <wx/palette.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

inline constexpr const char* kFormatChoiceError = "Error de Programa en seleccion de Formato.";
inline constexpr const char* kFormatSetError = "Error de Programa en habilitacion de Formato.";

struct PaletteColour {
    uint8_t red, green, blue;
    bool operator==(const PaletteColour&) const = default;
};

// The logical palette of a palette-based format: 2^colourBits entries whose red, green and
// blue come from the bits of the entry number at the format's shifts and widths. The
// 8-bit 3-3-2 layout (red at 0, green at 3, blue at 6) also gets twelve fixed colours.
// An empty result for more than 8 colour bits or channel widths outside 1 to 3 bits.
std::vector<PaletteColour> buildLogicalPalette(int colourBits, int redBits, int redShift,
                                               int greenBits, int greenShift, int blueBits,
                                               int blueShift);

class CGLView : public wxGLCanvas {
  public:
    // A visible child window of the rectangle; the rendering context is made when the
    // window first exists on the screen.
    CGLView(wxWindow* parent, const wxRect& rect);
    ~CGLView() override;

    // Creates the context and sets the fixed state; false (after a message) on failure.
    virtual bool initGL();
    // One frame; the base only finishes and swaps.
    virtual void drawScene();

    bool hasContext() const { return context_ != nullptr; }
    bool initialised() const { return initDone_; }
    // Makes the context current; false when there is none.
    bool makeCurrent();
    // The palette in use (only for palette-based visuals).
    const std::vector<PaletteColour>& palette() const { return paletteColours_; }

    // How the view reports its two format failures; a message box by default.
    static std::function<void(wxWindow*, const wxString&)>& messageHandler();

  protected:
    // Runs initGL once the window can take a context.
    bool ensureInit();
    void setProjection(double farPlane);
    int lastWidth() const { return width_; }
    int lastHeight() const { return height_; }

  private:
    void onPaint(wxPaintEvent& event);
    void onSize(wxSizeEvent& event);
    void onEraseBackground(wxEraseEvent&) {}

    bool formatChosen_ = false;
    bool initDone_ = false;
    std::unique_ptr<wxGLContext> context_;
    std::vector<PaletteColour> paletteColours_;
    int width_ = 0;
    int height_ = 0;
};
