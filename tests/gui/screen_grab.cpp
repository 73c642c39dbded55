// Screen grabs straight from the X server (kept apart: Xlib's macros clash with gtest).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

namespace gui {

wxImage grabScreen(const wxRect& area) {
    wxImage image;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return image;
    XImage* x = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                          static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                          AllPlanes, ZPixmap);
    if (x) {
        image.Create(area.width, area.height, false);
        for (int y = 0; y < area.height; ++y)
            for (int i = 0; i < area.width; ++i) {
                const unsigned long p = XGetPixel(x, i, y);
                image.SetRGB(i, y, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
            }
        XDestroyImage(x);
    }
    XCloseDisplay(display);
    return image;
}

} // namespace gui
