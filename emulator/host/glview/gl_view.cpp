#include "host/glview/gl_view.h"

#include <wx/dcclient.h>
#include <wx/msgdlg.h>

#include <GL/gl.h>
#include <GL/glu.h>

#if defined(__WXGTK__) && !defined(__WXGTK4__)
#include <X11/Xutil.h>
#endif

namespace {

constexpr uint8_t scale3[8] = {0, 36, 73, 109, 146, 182, 219, 255};
constexpr uint8_t scale2[4] = {0, 85, 170, 255};
constexpr uint8_t scale1[2] = {0, 255};

uint8_t component(int index, int bits, int shift) {
    const int value = (index >> shift) & ((1 << bits) - 1);
    switch (bits) {
    case 1: return scale1[value];
    case 2: return scale2[value];
    default: return scale3[value];
    }
}

struct FixedColour {
    int entry;
    PaletteColour colour;
};
// The system colours that a 3-3-2 palette keeps in place.
constexpr FixedColour fixedColours[12] = {
    {3, {0x80, 0, 0}},         {24, {0, 0x80, 0}},        {27, {0x80, 0x80, 0}},
    {64, {0, 0, 0x80}},        {67, {0x80, 0, 0x80}},     {88, {0, 0x80, 0x80}},
    {173, {0xC0, 0xC0, 0xC0}}, {181, {0xC0, 0xDC, 0xC0}}, {236, {0xA6, 0xCA, 0xF0}},
    {247, {0xFF, 0xFB, 0xF0}}, {164, {0xA0, 0xA0, 0xA4}}, {91, {0x80, 0x80, 0x80}},
};

wxGLAttributes requestedFormat() {
    // Window, OpenGL, double-buffered, RGBA, 16 colour bits, 16 depth bits, main plane.
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().DoubleBuffer().BufferSize(16).Depth(16).Level(0).EndList();
    return attributes;
}

wxGLAttributes fallbackFormat() {
    wxGLAttributes attributes;
    attributes.PlatformDefaults().EndList();
    return attributes;
}

bool formatAvailable() {
    return wxGLCanvas::IsDisplaySupported(requestedFormat());
}

} // namespace

std::vector<PaletteColour> buildLogicalPalette(int colourBits, int redBits, int redShift,
                                               int greenBits, int greenShift, int blueBits,
                                               int blueShift) {
    std::vector<PaletteColour> entries;
    auto fits = [](int bits, int shift) {
        return bits >= 1 && bits <= 3 && shift >= 0 && shift < 8;
    };
    if (colourBits < 1 || colourBits > 8 || !fits(redBits, redShift) ||
        !fits(greenBits, greenShift) || !fits(blueBits, blueShift))
        return entries;
    entries.resize(size_t(1) << colourBits);
    for (int i = 0; i < int(entries.size()); ++i)
        entries[i] = {component(i, redBits, redShift), component(i, greenBits, greenShift),
                      component(i, blueBits, blueShift)};
    if (colourBits == 8 && redBits == 3 && redShift == 0 && greenBits == 3 && greenShift == 3 &&
        blueBits == 2 && blueShift == 6)
        for (const auto& fixed : fixedColours)
            entries[fixed.entry] = fixed.colour;
    return entries;
}

std::function<void(wxWindow*, const wxString&)>& CGLView::messageHandler() {
    static std::function<void(wxWindow*, const wxString&)> handler = [](wxWindow* window,
                                                                        const wxString& text) {
        wxMessageBox(text, "Korrin", wxOK | wxICON_EXCLAMATION, window);
    };
    return handler;
}

CGLView::CGLView(wxWindow* parent, const wxRect& rect)
    : wxGLCanvas(parent, formatAvailable() ? requestedFormat() : fallbackFormat(), wxID_ANY,
                 rect.GetPosition(), rect.GetSize(),
                 wxCLIP_CHILDREN | wxCLIP_SIBLINGS | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS) {
    formatChosen_ = formatAvailable();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CGLView::onPaint, this);
    Bind(wxEVT_SIZE, &CGLView::onSize, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CGLView::onEraseBackground, this);
}

CGLView::~CGLView() {
    // The context goes first, then the palette; the window takes its drawable with it.
    context_.reset();
    paletteColours_.clear();
}

bool CGLView::ensureInit() {
    if (initDone_) return hasContext();
    if (!IsShownOnScreen()) return false;
    initDone_ = true;
    return initGL();
}

bool CGLView::makeCurrent() {
    return context_ && SetCurrent(*context_);
}

bool CGLView::initGL() {
    if (!formatChosen_) {
        messageHandler()(this, kFormatChoiceError);
        return false;
    }
#if defined(__WXGTK__) && defined(GDK_WINDOWING_X11) || defined(__WXX11__)
    // A colour-index visual needs the palette; true-colour visuals (the usual case) do not.
    if (const auto* info = static_cast<const XVisualInfo*>(GetXVisualInfo())) {
        if (info->c_class == PseudoColor && info->depth <= 8) {
            auto bitsOf = [](unsigned long mask, int& shift) {
                shift = 0;
                while (mask && !(mask & 1)) {
                    mask >>= 1;
                    ++shift;
                }
                int bits = 0;
                while (mask & 1) {
                    mask >>= 1;
                    ++bits;
                }
                return bits;
            };
            int rs, gs, bs;
            const int rb = bitsOf(info->red_mask, rs), gb = bitsOf(info->green_mask, gs),
                      bb = bitsOf(info->blue_mask, bs);
            paletteColours_ = buildLogicalPalette(info->depth, rb, rs, gb, gs, bb, bs);
        }
    }
#endif
    auto context = std::make_unique<wxGLContext>(this);
    if (!context->IsOK() || !SetCurrent(*context)) {
        messageHandler()(this, kFormatSetError);
        return false;
    }
    context_ = std::move(context);

    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glEnable(GL_NORMALIZE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthFunc(GL_LESS);
    const wxSize size = GetClientSize();
    width_ = size.x;
    height_ = size.y;
    glViewport(0, 0, size.x, size.y);
    setProjection(850000.0);
    return true;
}

void CGLView::setProjection(double farPlane) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = height_ == 0 ? 1.0 : double(width_) / double(height_);
    gluPerspective(45.0, aspect, 3.0, farPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void CGLView::drawScene() {
    if (!makeCurrent()) return;
    glFinish();
    SwapBuffers();
}

void CGLView::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (ensureInit()) drawScene();
}

void CGLView::onSize(wxSizeEvent& event) {
    event.Skip();
    const wxSize size = event.GetSize();
    const int w = size.x, h = size.y;
    if (h == 0 || !hasContext() || !makeCurrent()) return;
    glViewport(0, 0, w, h);
    const bool smaller = w < width_ || h < height_;
    width_ = w;
    height_ = h;
    setProjection(85.0);
    if (smaller) drawScene();
}
