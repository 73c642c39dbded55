#include "host/display/led_display.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/window.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <new>

#include "host/display/program_sound.h"
#include "host/display/quit.h"
#include "host/runner/emulation.h"
#include "host/runner/machine.h"
#include "host/runner/thread_priority.h"
#include "host/surfaces/stereo_settings.h"
#include "services/settings.h"
#include "video/stereo.h"

KeyStateFunction hostKeyDown = nullptr;
PadStateFunction hostPadButtons = nullptr;

namespace {
// Shared by every display: a second frame never starts while one is drawn.
std::atomic<bool> displayFrameInProgress{false};
} // namespace

void PresentedFrame::store(const Surface& frame, const Rect* areas, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int width = frame.width(), height = frame.height();
    pixels_.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::copy_n(frame.row(y), width, pixels_.data() + static_cast<size_t>(y) * width);
    width_ = width;
    height_ = height;
    areas_.clear();
    for (int i = 0; i < count; ++i)
        if (areas[i].inside(width, height) && !areas[i].empty()) areas_.push_back(areas[i]);
    countFrame();
}

void PresentedFrame::storeUnchanged() {
    std::lock_guard<std::mutex> lock(mutex_);
    countFrame();
}

void PresentedFrame::countFrame() {
    const auto now = std::chrono::steady_clock::now();
    if (counted_ == 0) countStart_ = now;
    ++counted_;
    const std::chrono::duration<double> counting = now - countStart_;
    if (counting.count() >= 1.0) {
        framesPerSecond_ = (counted_ - 1) / counting.count();
        counted_ = 1;
        countStart_ = now;
    }
}

double PresentedFrame::framesPerSecond() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return framesPerSecond_;
}

double PresentedFrame::overlayOpacity(std::chrono::steady_clock::time_point now) const {
    if (overlay.text.empty()) return 0;
    const auto age = now - overlay.shown;
    if (age < kOverlayHold) return 1;
    const std::chrono::duration<double> fading = age - kOverlayHold;
    return std::max(0.0, 1.0 - fading / std::chrono::duration<double>(kOverlayFade));
}

RgbImage PresentedFrame::copyRgb(const Rect& area) const {
    RgbImage image;
    image.width = area.width();
    image.height = area.height();
    image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
    uint8_t* out = image.rgb.data();
    for (int y = area.top; y < area.bottom; ++y) {
        const uint32_t* row = pixels_.data() + static_cast<size_t>(y) * width_;
        for (int x = area.left; x < area.right; ++x) {
            *out++ = static_cast<uint8_t>(row[x] >> 16);
            *out++ = static_cast<uint8_t>(row[x] >> 8);
            *out++ = static_cast<uint8_t>(row[x]);
        }
    }
    return image;
}

RgbImage PresentedFrame::picture() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return copyRgb({0, 0, width_, height_});
}

RgbImage PresentedFrame::pictureOnly() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (areas_.empty()) return copyRgb({0, 0, width_, height_});
    // The areas side by side, left to right, as one picture.
    RgbImage image;
    for (const Rect& area : areas_) {
        image.width += area.width();
        image.height = std::max(image.height, area.height());
    }
    image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
    int left = 0;
    for (const Rect& area : areas_) {
        const RgbImage part = copyRgb(area);
        for (int y = 0; y < part.height; ++y)
            std::copy_n(part.rgb.data() + static_cast<size_t>(y) * part.width * 3,
                        static_cast<size_t>(part.width) * 3,
                        image.rgb.data() + (static_cast<size_t>(y) * image.width + left) * 3);
        left += part.width;
    }
    return image;
}

wxRect picturePlacement(int w, int h, const wxSize& client, int fullScale) {
    if (w <= 0 || h <= 0 || client.x <= 0 || client.y <= 0) return wxRect();
    int sw, sh;
    if (fullScale == kFullScaleWhole) {
        const int k = std::max(1, std::min(client.x / w, client.y / h));
        sw = w * k;
        sh = h * k;
    } else {
        const double scale = std::min(double(client.x) / w, double(client.y) / h);
        sw = std::max(1, int(w * scale + 0.5));
        sh = std::max(1, int(h * scale + 0.5));
    }
    return wxRect((client.x - sw) / 2, (client.y - sh) / 2, sw, sh);
}

namespace {

// Blends a line of text into the picture as the window shows it: white on a dark box, at a
// corner, with the given opacity. Drawn into the scaled image so that screenshots, which
// take the picture itself, never hold it.
void blendText(wxImage& image, const wxString& text, double opacity, bool topRight) {
    if (text.empty() || opacity <= 0 || !image.IsOk()) return;
    const int w = image.GetWidth(), h = image.GetHeight();
    const int pixels = std::clamp(h / 16, 10, 40);
    wxFont font(wxFontInfo().Family(wxFONTFAMILY_SWISS).Bold());
    font.SetPixelSize(wxSize(0, pixels));
    wxBitmap mask(1, 1, 24);
    wxMemoryDC dc(mask);
    dc.SetFont(font);
    wxSize extent = dc.GetTextExtent(text);
    const int pad = std::max(2, pixels / 3);
    const int boxW = std::min(w, extent.x + 2 * pad), boxH = std::min(h, extent.y + 2 * pad);
    dc.SelectObject(wxNullBitmap);
    mask = wxBitmap(boxW, boxH, 24);
    dc.SelectObject(mask);
    dc.SetFont(font);
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    dc.SetTextForeground(*wxWHITE);
    dc.DrawText(text, pad, pad);
    dc.SelectObject(wxNullBitmap);
    const wxImage coverage = mask.ConvertToImage();
    const int left = topRight ? w - boxW - pad : pad;
    const int top = topRight ? pad : h - boxH - pad;
    unsigned char* rgb = image.GetData();
    const unsigned char* ink = coverage.GetData();
    for (int y = 0; y < boxH; ++y) {
        if (top + y < 0 || top + y >= h) continue;
        for (int x = 0; x < boxW; ++x) {
            if (left + x < 0 || left + x >= w) continue;
            unsigned char* p = rgb + 3 * (static_cast<size_t>(top + y) * w + left + x);
            const double a = ink[3 * (static_cast<size_t>(y) * boxW + x)] / 255.0;
            for (int c = 0; c < 3; ++c) {
                // The box darkens to 30 %, the text is white over it.
                const double boxed = p[c] * 0.3;
                const double shown = boxed + (255 - boxed) * a;
                p[c] = static_cast<unsigned char>(p[c] + (shown - p[c]) * opacity + 0.5);
            }
        }
    }
}

// Paints the last frame, black around it. The windowed display's window has the picture's
// own proportions (at a whole factor), so there the picture fills it.
void paintFrame(wxWindow* window, const PresentedFrame& frame, int fullScale = kFullScaleFit,
                bool wholeScreen = false) {
    wxAutoBufferedPaintDC dc(window);
    wxSize client = window->GetClientSize();
    if (wholeScreen) {
        // GTK may make a full-screen window a pixel larger than the screen: the picture is
        // centred on what can be seen.
        const int index = wxDisplay::GetFromWindow(window);
        const wxSize screen =
            wxDisplay(unsigned(index == wxNOT_FOUND ? 0 : index)).GetGeometry().GetSize();
        client.DecTo(screen);
    }
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    RgbImage picture = fullScale == kFullScaleScreen ? frame.picture() : frame.pictureOnly();
    const wxRect at = picturePlacement(picture.width, picture.height, client, fullScale);
    if (at.IsEmpty()) return;
    wxImage image(picture.width, picture.height, picture.rgb.data(), true);
    // Shrunk, neighbouring pixels are averaged: dropping every other one breaks up text.
    const bool shrinking = at.width < picture.width || at.height < picture.height;
    wxImage scaled = image.Scale(at.width, at.height,
                                 shrinking ? wxIMAGE_QUALITY_BOX_AVERAGE : wxIMAGE_QUALITY_NEAREST);
    const double opacity = frame.overlayOpacity(std::chrono::steady_clock::now());
    blendText(scaled, wxString::FromUTF8(frame.overlay.text), opacity, false);
    if (frame.overlay.showFps)
        blendText(scaled, wxString::Format("%.0f fps", frame.framesPerSecond()), 1.0, true);
    dc.DrawBitmap(wxBitmap(scaled), at.GetTopLeft());
}

// The windowed display: a child window of the skinned main window.
class DisplayCanvas : public wxWindow {
  public:
    DisplayCanvas(std::shared_ptr<PresentedFrame> frame) : frame_(std::move(frame)) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
    }
    bool create(wxWindow* owner, const wxPoint& at, const wxSize& size) {
        if (!Create(owner, wxID_ANY, at, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE, " "))
            return false;
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { paintFrame(this, *frame_); });
        return true;
    }

  private:
    std::shared_ptr<PresentedFrame> frame_;
};

// The full-screen display: a borderless window over the whole screen showing the picture
// as "FullScale" says, without a pointer. Its keys go to the owner, as if typed there.
class FullScreenWindow : public wxFrame {
  public:
    FullScreenWindow(std::shared_ptr<PresentedFrame> frame) : frame_(std::move(frame)) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
    }
    bool create(wxWindow* owner, const wxPoint& at, const wxSize& size) {
        if (!Create(owner, wxID_ANY, " ", at, size,
                    wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxFRAME_FLOAT_ON_PARENT))
            return false;
        SetBackgroundColour(*wxBLACK);
        fullScale_ = readOption(kFullScale);
        // The picture is drawn on a child that holds the keyboard focus: a frame without
        // one gets no keys under GTK.
        canvas_ = new wxWindow(this, wxID_ANY, wxPoint(0, 0), GetClientSize(),
                               wxBORDER_NONE | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE);
        canvas_->SetBackgroundStyle(wxBG_STYLE_PAINT);
        canvas_->SetCursor(wxCursor(wxCURSOR_BLANK));
        canvas_->Bind(wxEVT_PAINT,
                      [this](wxPaintEvent&) { paintFrame(canvas_, *frame_, fullScale_, true); });
        Bind(wxEVT_SIZE, [this](wxSizeEvent&) { canvas_->SetSize(GetClientSize()); });
        // Every key goes to the main window's shortcuts first (Pause, F12, F1-F10 ...).
        Bind(wxEVT_CHAR_HOOK, [owner](wxKeyEvent& event) {
            if (!owner || !owner->GetEventHandler()->ProcessEvent(event)) event.Skip();
        });
        return true;
    }
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override {
        wxFrame::Refresh(eraseBackground, rect);
        if (canvas_) canvas_->Refresh(eraseBackground, rect);
    }
    wxWindow* canvas() const { return canvas_; }

  private:
    std::shared_ptr<PresentedFrame> frame_;
    wxWindow* canvas_ = nullptr;
    int fullScale_ = kFullScaleWhole;
};

// Whether a window manager that can make windows full screen runs. Without one the
// toolkit's own fallback makes the window a pixel larger than the screen.
bool windowManagerFullScreen() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return true; // not X: the toolkit knows its way
    bool supported = false;
    const Atom netSupported = XInternAtom(display, "_NET_SUPPORTED", True);
    const Atom fullScreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (netSupported != None && fullScreen != None &&
        XGetWindowProperty(display, DefaultRootWindow(display), netSupported, 0, 4096, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const Atom* atoms = reinterpret_cast<const Atom*>(data);
        supported = std::find(atoms, atoms + count, fullScreen) != atoms + count;
    }
    if (data) XFree(data);
    XCloseDisplay(display);
    return supported;
}

// The whole screen the window is on; without a window manager the size is what counts.
bool coverScreen(wxFrame* frame, wxWindow* owner) {
    int index = owner ? wxDisplay::GetFromWindow(owner) : wxNOT_FOUND;
    if (index == wxNOT_FOUND) index = 0;
    const wxRect screen = wxDisplay(static_cast<unsigned>(index)).GetGeometry();
    frame->SetSize(screen);
    frame->Show();
    // Without a window manager the borderless window over the whole screen is all it takes.
    if (windowManagerFullScreen() && !frame->ShowFullScreen(true, wxFULLSCREEN_ALL)) return false;
    frame->Raise();
    frame->Update();
    return true;
}

} // namespace

CLedDisplay::CLedDisplay(CMachine* machine, DisplayPacer& pacer)
    : machine_(machine), pacer_(pacer), presented_(std::make_shared<PresentedFrame>()) {}

CLedDisplay::~CLedDisplay() {
    releaseOutput();
}

bool CLedDisplay::createOutput(int left, int top, int right, int bottom, wxWindow* owner,
                               bool fullScreen) {
    fullScreen_ = fullScreen;
    owner_ = owner;
    const wxPoint at(left, top);
    const wxSize size(right - left, bottom - top);
    if (fullScreen) {
        auto* window = new FullScreenWindow(presented_);
        if (!window->create(owner, at, size)) {
            delete window;
            return false;
        }
        window_ = window;
    } else {
        auto* window = new DisplayCanvas(presented_);
        if (!window->create(owner, at, size)) {
            delete window;
            return false;
        }
        window_ = window;
        window_->Show();
        window_->Update();
    }

    // Every display set-up opens the sound device afresh; without one the program goes
    // on silently.
    if (!programSoundOutput().initSound())
        showMessage("Error in the sound output.\nThe program will continue without sound.");
    if (machine_) machine_->setSoundOutput(&programSoundOutput());

    if (fullScreen) {
        if (!openDisplayDevice()) return failSetup("Error in the display: no screen to show on.");
        if (!enterFullScreen()) return failSetup("Error in the display: no full screen.");
        if (!displayModeAvailable())
            return failSetup("Error in the display: the full screen has no size.");
        if (!createSurfaces()) return failSetup("Error in the display: no memory for the picture.");
    } else {
        if (!openDisplayDevice() || !createSurfaces())
            return failSetup("Error in the display: the picture cannot be shown.");
    }
    return true;
}

bool CLedDisplay::failSetup(const char* message) {
    showMessage(message);
    postQuitMessage();
    return true; // the window exists; the failure has been reported
}

bool CLedDisplay::openDisplayDevice() {
    return wxDisplay::GetCount() > 0;
}

bool CLedDisplay::enterFullScreen() {
    auto* window = static_cast<FullScreenWindow*>(window_);
    if (!coverScreen(window, owner_)) return false;
    window->canvas()->SetFocus();
    return true;
}

void CLedDisplay::showFullScreenView(bool on) {
    if (on == (view_ != nullptr) || fullScreen_) return;
    if (!on) {
        presented_->view = nullptr;
        view_->Hide();
        view_->Destroy();
        view_ = nullptr;
        if (owner_) owner_->Raise();
        return;
    }
    auto* view = new FullScreenWindow(presented_);
    if (!view->create(owner_, wxPoint(0, 0), wxSize(kFullScreenWidth, kFullScreenHeight))) {
        delete view;
        return;
    }
    view_ = view;
    presented_->view = view;
    coverScreen(view, owner_);
    view->canvas()->SetFocus();
}

void CLedDisplay::showOverlay(const std::string& text) {
    presented_->overlay.text = text;
    presented_->overlay.shown = std::chrono::steady_clock::now();
    refreshOverlay();
}

bool CLedDisplay::refreshOverlay() {
    if (presented_->overlay.text.empty() && !presented_->overlay.showFps) return false;
    if (window_) window_->Refresh(false);
    if (view_) view_->Refresh(false);
    PresentedFrame::Overlay& overlay = presented_->overlay;
    if (!overlay.text.empty() && presented_->overlayOpacity(std::chrono::steady_clock::now()) <= 0)
        overlay.text.clear(); // this repaint was the last with it
    return !overlay.text.empty();
}

bool CLedDisplay::displayModeAvailable() {
    const wxSize size = window_->GetClientSize();
    return size.x > 0 && size.y > 0;
}

bool CLedDisplay::createSurfaces() {
    try {
        output_ = std::make_unique<SoftwareOutput>(fullScreen_ ? OutputMode::FullScreen
                                                               : OutputMode::Windowed);
        renderer_ = std::make_unique<LayerRenderer>(*output_, displayFrameInProgress);
    } catch (const std::bad_alloc&) {
        renderer_.reset();
        output_.reset();
        return false;
    }
    output_->setPresentHandler([this](const Surface& frame) { present(frame); });
    presented_->overlay.showFps = readFlag(kShowFps);
    // Read again at each start; the picture has its shape from the first frame on.
    renderer_->setStereo(readStereoSettings());
    return true;
}

void CLedDisplay::present(const Surface& frame) {
    // The whole frame surface (the picture, or the virtual screen in full screen; side by
    // side twice as wide) and where the picture is in it.
    Rect areas[2];
    const int count = output_ ? output_->pictureAreas(areas) : 0;
    presented_->store(frame, areas, count);
    if (window_ && !presented_->refreshPending.exchange(true)) {
        std::shared_ptr<PresentedFrame> presented = presented_;
        wxWindow* window = window_;
        // Queued to the window itself: should it go first, the request goes with it. The
        // full-screen view, if any, is looked up then, on the user-interface thread.
        window->GetEventHandler()->CallAfter([presented, window] {
            presented->refreshPending = false;
            window->Refresh(false);
            if (presented->view) presented->view->Refresh(false);
        });
    }
}

void CLedDisplay::releaseOutput() {
    waitForDisplayThread();
    renderer_.reset();
    output_.reset();
    showFullScreenView(false);
    if (window_) {
        window_->Hide();
        window_->Destroy();
        window_ = nullptr;
    }
}

void CLedDisplay::startDisplayThread() {
    if (threadRunning_ || !renderer_ || !machine_) return;
    if (thread_.joinable()) thread_.join();
    renderer_->applyBrightness(readOption(kBrtness));
    renderer_->setStereo(readStereoSettings());
    startOptions_ = readStartOptions(machine_->timingDefault());
    if (!machine_->running) {
        machine_->keypad().keyDown = hostKeyDown;
        machine_->keypad().padButtons = hostPadButtons;
    }
    threadRunning_ = true;
    thread_ = std::thread(displayThreadMain, this);
}

void CLedDisplay::applyPictureSettings() {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    pendingBrightness_ = readOption(kBrtness);
    pendingStereo_ = readStereoSettings();
    settingsPending_ = true;
    if (machine_) machine_->setPlainLeftEye(pendingStereo_.mode == StereoMode::LeftEye);
    presented_->overlay.showFps = readFlag(kShowFps);
    if (threadRunning_) return; // the display thread draws with them, paused or not
    // Stopped: the picture on the screen changes at once, drawn here.
    settingsPending_ = false;
    if (!renderer_) return;
    renderer_->applyBrightness(pendingBrightness_);
    renderer_->setStereo(pendingStereo_);
    if (machine_ && machine_->pictures().latest()) {
        renderer_->setSource(machine_->pictures().latest());
        renderer_->renderFrame();
    }
}

bool CLedDisplay::picturePending() {
    std::lock_guard<std::mutex> lock(settingsMutex_);
    return settingsPending_;
}

bool CLedDisplay::renderFrame() {
    if (!renderer_) return false;
    bool settingsApplied = false;
    {
        std::lock_guard<std::mutex> lock(settingsMutex_);
        if (settingsPending_) {
            settingsApplied = true;
            settingsPending_ = false;
            renderer_->applyBrightness(pendingBrightness_);
            renderer_->setStereo(pendingStereo_);
        }
    }
    if (machine_) {
        const korrin::Picture* latest = machine_->pictures().latest();
        machine_->pictures().request();
        // The picture drawn last is still the newest (a halted game, a still scene): the
        // screen shows it already.
        if (latest && latest == renderer_->source() && !settingsApplied) {
            presented_->storeUnchanged();
            return true;
        }
        renderer_->setSource(latest);
    }
    return renderer_->renderFrame();
}

void CLedDisplay::waitForDisplayThread() {
    if (!thread_.joinable()) return;
    endRequested_ = true;
    thread_.join();
    endRequested_ = false;
}

void CLedDisplay::displayThreadMain(CLedDisplay* display) {
    applyThreadPriority(display->pacer_.displayPriority());
    CMachine& machine = *display->machine_;
    machine.pictures().request(); // the start-up frame's picture is the first one shown
    machine.Start(display->startOptions_);
    auto escapeCheck = [&] {
        if (!display->fullScreen_) return;
        const KeyStateFunction keyDown = hostKeyDown;
        if (keyDown && keyDown(kEscapeKey)) machine.Stop();
    };
    // Each finished frame once, as soon as it is finished. The wait ends by itself now and
    // then only to look at Escape and at the end of the thread.
    uint64_t shown = machine.framesFinished();
    while (machine.running && !display->endRequested_) {
        const uint64_t finished = machine.waitForFrame(shown, std::chrono::milliseconds(50));
        if (finished != shown && machine.running) {
            shown = finished;
            display->renderFrame();
        } else if (display->picturePending()) {
            display->renderFrame(); // paused: the same frame with new settings
        }
        escapeCheck();
    }
    // Ended by its owner rather than by Stop: emulation must not outlive the display.
    if (display->endRequested_ && machine.running) machine.Stop();
    if (display->fullScreen_ && display->owner_) {
        wxWindow* owner = display->owner_;
        auto* escape = new wxKeyEvent(wxEVT_KEY_DOWN);
        escape->m_keyCode = WXK_ESCAPE;
        escape->SetEventObject(owner);
        escape->SetId(owner->GetId());
        owner->GetEventHandler()->QueueEvent(escape);
    }
    display->threadRunning_ = false;
}
