#include "host/display/led_display.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/window.h>

#include <chrono>
#include <new>

#include "core/emulation.h"
#include "core/hardware.h"
#include "core/machine.h"
#include "services/settings.h"
#include "host/display/program_sound.h"
#include "host/display/quit.h"
#include "video/stereo.h"

KeyStateFunction hostKeyDown = nullptr;
PadStateFunction hostPadButtons = nullptr;

namespace {
// Shared by every display: a second frame never starts while one is drawn.
std::atomic<bool> displayFrameInProgress{false};
} // namespace

void PresentedFrame::store(const Surface& frame, int width, int height) {
    std::lock_guard<std::mutex> lock(mutex_);
    width = std::min(width, frame.width());
    height = std::min(height, frame.height());
    pixels_.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::copy_n(frame.row(y), width, pixels_.data() + static_cast<size_t>(y) * width);
    width_ = width;
    height_ = height;
}

RgbImage PresentedFrame::picture() const {
    std::lock_guard<std::mutex> lock(mutex_);
    RgbImage image;
    image.width = width_;
    image.height = height_;
    image.rgb.resize(pixels_.size() * 3);
    for (size_t i = 0; i < pixels_.size(); ++i) {
        image.rgb[3 * i] = static_cast<uint8_t>(pixels_[i] >> 16);
        image.rgb[3 * i + 1] = static_cast<uint8_t>(pixels_[i] >> 8);
        image.rgb[3 * i + 2] = static_cast<uint8_t>(pixels_[i]);
    }
    return image;
}

namespace {

// Paints the last frame, scaled by the same factor in both directions to fit the client
// area and centred, black around it. The windowed display's window has the picture's own
// proportions, so there the picture fills it.
void paintFrame(wxWindow* window, const PresentedFrame& frame) {
    wxAutoBufferedPaintDC dc(window);
    const wxSize client = window->GetClientSize();
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    RgbImage picture = frame.picture();
    if (picture.width <= 0 || picture.height <= 0 || client.x <= 0 || client.y <= 0) return;
    const double scale =
        std::min(double(client.x) / picture.width, double(client.y) / picture.height);
    const int w = std::max(1, int(picture.width * scale + 0.5));
    const int h = std::max(1, int(picture.height * scale + 0.5));
    wxImage image(picture.width, picture.height, picture.rgb.data(), true);
    wxBitmap bitmap(image.Scale(w, h, wxIMAGE_QUALITY_NEAREST));
    dc.DrawBitmap(bitmap, (client.x - w) / 2, (client.y - h) / 2);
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

// The full-screen display: a borderless window over the whole screen showing the 640 x 480
// virtual screen, without a pointer.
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
        SetCursor(wxCursor(wxCURSOR_BLANK));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { paintFrame(this, *frame_); });
        // Pause works in full screen too: its keys go on to the main window, which owns
        // the machine. (Escape is the display thread's own.)
        Bind(wxEVT_CHAR_HOOK, [owner](wxKeyEvent& event) {
            const int key = event.GetKeyCode();
            if (owner && (key == WXK_PAUSE || key == 'P' || key == 'p')) {
                auto* copy = new wxKeyEvent(event);
                copy->SetEventType(wxEVT_KEY_DOWN);
                copy->SetEventObject(owner);
                owner->GetEventHandler()->QueueEvent(copy);
                return;
            }
            event.Skip();
        });
        return true;
    }

  private:
    std::shared_ptr<PresentedFrame> frame_;
};

// Best effort: a priority the system refuses leaves the thread as it is.
void applyThreadPriority(int priority) {
    sched_param param{};
    switch (priority) {
    case 1: pthread_setschedparam(pthread_self(), SCHED_IDLE, &param); break;
    case 3: setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -10); break;
    case 4:
        // Round-robin rather than first-in-first-out: the poll loop must never lock out
        // the threads it shares a processor with.
        param.sched_priority = 1;
        pthread_setschedparam(pthread_self(), SCHED_RR, &param);
        break;
    default: break;
    }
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
        showMessage("Error in DirectSound.\nThe program will continue without sound.");
    if (machine_) machine_->console().sound = &programSoundOutput();

    if (fullScreen) {
        if (!openDisplayDevice()) return failSetup("Error in DirectDraw1.");
        if (!enterFullScreen()) return failSetup("Error in DirectDraw2.");
        if (!displayModeAvailable()) return failSetup("Error in DirectDraw3.");
        if (!createSurfaces()) return failSetup("Error in DirectDraw4.");
    } else {
        if (!openDisplayDevice() || !createSurfaces()) return failSetup("Error in DirectDraw.");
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
    // The whole screen the owner is on; without a window manager the size is what counts.
    int index = owner_ ? wxDisplay::GetFromWindow(owner_) : wxNOT_FOUND;
    if (index == wxNOT_FOUND) index = 0;
    const wxRect screen = wxDisplay(static_cast<unsigned>(index)).GetGeometry();
    window_->SetSize(screen);
    window_->Show();
    auto* frame = static_cast<wxFrame*>(window_);
    if (!frame->ShowFullScreen(true, wxFULLSCREEN_ALL)) return false;
    frame->Raise();
    frame->Update();
    return true;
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
    // Read again at each start; the picture has its shape from the first frame on.
    renderer_->setStereo(readStereoSettings());
    return true;
}

void CLedDisplay::present(const Surface& frame) {
    // The whole frame surface: the picture, or the virtual screen in full screen; side by
    // side twice as wide. The window scales it to fit, keeping its proportions.
    presented_->store(frame, frame.width(), frame.height());
    if (window_ && !presented_->refreshPending.exchange(true)) {
        std::shared_ptr<PresentedFrame> presented = presented_;
        wxWindow* window = window_;
        // Queued to the window itself: should it go first, the request goes with it.
        window->GetEventHandler()->CallAfter([presented, window] {
            presented->refreshPending = false;
            window->Refresh(false);
        });
    }
}

void CLedDisplay::releaseOutput() {
    waitForDisplayThread();
    renderer_.reset();
    output_.reset();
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
        machine_->console().keyDown = hostKeyDown;
        machine_->console().padButtons = hostPadButtons;
    }
    threadRunning_ = true;
    thread_ = std::thread(displayThreadMain, this);
}

bool CLedDisplay::renderFrame() {
    if (!renderer_) return false;
    if (machine_) {
        renderer_->setSource(machine_->pictures().latest());
        machine_->pictures().request();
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
    if (machine.consoleTiming()) {
        // Each finished frame once, as soon as it is finished. The wait ends by itself now
        // and then only to look at Escape and at the end of the thread.
        uint64_t shown = machine.framesFinished();
        while (machine.running && !display->endRequested_) {
            const uint64_t finished = machine.waitForFrame(shown, std::chrono::milliseconds(50));
            if (finished != shown && machine.running) {
                shown = finished;
                display->renderFrame();
            }
            escapeCheck();
        }
    } else {
        while (machine.running && !display->endRequested_) {
            if (display->pacer_.frameDue()) display->renderFrame();
            escapeCheck();
            // Yield between polls; the pacing itself is decided by frameDue alone.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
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
