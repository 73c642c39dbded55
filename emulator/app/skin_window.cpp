#include "app/skin_window.h"

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <algorithm>
#include <climits>

#include "app/artwork_bitmaps.h"
#include "app/dialogs.h"
#include "app/emulator_app.h"
#include "app/options_dialog.h"
#include "app/popup_menu.h"
#include "app/recent_images.h"
#include "app/shortcuts.h"
#include "host/images/cartridge_name.h"
#include "host/images/image_reader.h"
#include "host/runner/state_slots.h"
#include "host/surfaces/png_image.h"
#include "resources/artwork.h"
#include "services/settings.h"

// The eight basic commands and the state commands first, the window's own after them.
const std::vector<MenuCommand> menuCommands = {
    {ID_OPEN_ROM, "Open ROM"},     {ID_ROM_INFO, "Show Info"},
    {ID_OPTIONS, "Options"},       {ID_START_EMULATION, "Start"},
    {ID_STOP_EMULATION, "Stop"},   {ID_RESET_EMULATION, "Reset"},
    {ID_SAVE_STATE, "Save State"}, {ID_LOAD_STATE, "Load State"},
    {ID_ABOUT, "About"},           {ID_QUIT, "Quit"},
    {ID_RECENT, "Recent"},         {ID_FULL_SCREEN, "Full Screen"},
    {ID_SCREENSHOT, "Screenshot"}, {ID_PAUSE, "Pause"},
};

// GTK matches every pattern of a group on its own, so no space after the ';', and "*"
// rather than "*.*" shows files without an extension as well.
const char* const kRomFileFilter = "Virtual Boy ROM (*.vb)|*.vb|Binary ROM (*.bin)|*.bin|"
                                   "Object File (*.obj;*.o)|*.obj;*.o|"
                                   "Archived ROM (*.zip;*.7z;*.gz)|*.zip;*.7z;*.gz|"
                                   "All Files (*.*)|*";

namespace {

wxRect zone(int left, int top, int right, int bottom) {
    return wxRect(left, top, right - left, bottom - top);
}

const wxColour kKey(artwork::kKeyRed, artwork::kKeyGreen, artwork::kKeyBlue);

// Regions are built from this many rectangles at a time, then OR-ed into the result.
constexpr size_t kRectsPerRegion = 2000;

} // namespace

std::vector<wxRect> keyRuns(const wxImage& image, const wxColour& key, const wxColour& tolerance) {
    std::vector<wxRect> runs;
    if (!image.IsOk()) return runs;
    const int lowR = key.Red(), highR = std::min(255, key.Red() + tolerance.Red());
    const int lowG = key.Green(), highG = std::min(255, key.Green() + tolerance.Green());
    const int lowB = key.Blue(), highB = std::min(255, key.Blue() + tolerance.Blue());
    const int w = image.GetWidth(), h = image.GetHeight();
    const unsigned char* rgb = image.GetData();
    auto transparent = [&](int x, int y) {
        const unsigned char* p = rgb + 3 * (static_cast<size_t>(y) * w + x);
        return p[0] >= lowR && p[0] <= highR && p[1] >= lowG && p[1] <= highG && p[2] >= lowB &&
               p[2] <= highB;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (transparent(x, y)) continue;
            const int x0 = x;
            while (x < w && !transparent(x, y))
                ++x;
            runs.emplace_back(x0, y, x - x0, 1);
        }
    }
    return runs;
}

wxRegion bitmapToRegion(const wxBitmap& bitmap, const wxColour& key, const wxColour& tolerance) {
    if (!bitmap.IsOk()) return wxRegion();
    const std::vector<wxRect> runs = keyRuns(bitmap.ConvertToImage(), key, tolerance);
    wxRegion result;
    for (size_t start = 0; start < runs.size(); start += kRectsPerRegion) {
        wxRegion part;
        const size_t end = std::min(runs.size(), start + kRectsPerRegion);
        for (size_t i = start; i < end; ++i)
            part.Union(runs[i]);
        if (start == 0)
            result = part;
        else
            result.Union(part);
    }
    return result;
}

CSkinWindow::CSkinWindow(const SkinLayout& layout) : baseLayout_(layout), layout_(layout) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
}

namespace {

wxRect scaled(const wxRect& r, int k) {
    return wxRect(r.x * k, r.y * k, r.width * k, r.height * k);
}

SkinLayout scaledLayout(const SkinLayout& l, int k) {
    SkinLayout s = l;
    s.size = l.size * k;
    s.dragZone = scaled(l.dragZone, k);
    s.minimizeZone = scaled(l.minimizeZone, k);
    s.switchZone = scaled(l.switchZone, k);
    s.quitZone = scaled(l.quitZone, k);
    s.menuZone = scaled(l.menuZone, k);
    s.display = scaled(l.display, k);
    s.menuOffset = l.menuOffset * k;
    return s;
}

wxBitmap scaledArtwork(int id, int k) {
    wxBitmap bitmap = artworkBitmap(id);
    if (k == 1 || !bitmap.IsOk()) return bitmap;
    wxImage image = bitmap.ConvertToImage();
    return wxBitmap(
        image.Scale(image.GetWidth() * k, image.GetHeight() * k, wxIMAGE_QUALITY_NEAREST));
}

// Files dropped on a main window or its display.
class ImageDropTarget : public wxFileDropTarget {
  public:
    explicit ImageDropTarget(CSkinWindow* window) : window_(window) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        window_->dropFiles(files);
        return !files.empty();
    }

  private:
    CSkinWindow* window_;
};

} // namespace

void CSkinWindow::applyScale(int scale) {
    // Only the windows with a display grow; never beyond the screen the window is on.
    scale = std::clamp(scale, 1, 4);
    if (!baseLayout_.hasDisplay) scale = 1;
    int index = wxDisplay::GetFromWindow(this);
    const wxRect screen =
        wxDisplay(static_cast<unsigned>(index == wxNOT_FOUND ? 0 : index)).GetClientArea();
    while (scale > 1 && (baseLayout_.size.x * scale > screen.width ||
                         baseLayout_.size.y * scale > screen.height))
        --scale;
    const bool changed = scale != scale_ || !skin_.IsOk();
    scale_ = scale;
    layout_ = scaledLayout(baseLayout_, scale);
    if (!changed) return;
    skin_ = scaledArtwork(layout_.skin, scale);
    minimizePressed_ = scaledArtwork(layout_.minimizePressed, scale);
    switchPressed_ = scaledArtwork(layout_.switchPressed, scale);
    quitPressed_ = scaledArtwork(layout_.quitPressed, scale);
    menuPressed_ = scaledArtwork(layout_.menuPressed, scale);
    if (!GetHandle()) return; // create() goes on from here
    SetSizeHints(wxDefaultSize, wxDefaultSize);
    SetClientSize(layout_.size);
    SetSizeHints(layout_.size, layout_.size);
    if (display_ && display_->window() && !display_->fullScreen())
        display_->window()->SetSize(layout_.display);
    if (skin_.IsOk()) {
        shape_ = bitmapToRegion(skin_, kKey, wxColour(0, 0, 0));
        SetShape(shape_);
    }
    Refresh();
}

CSkinWindow::~CSkinWindow() {
    // Both threads end before anything they use goes: the save file is written by the
    // machine's Stop, then the display is released once its thread has ended.
    endEmulation();
    if (display_) {
        display_->releaseOutput();
        display_.reset();
    }
    machine_.reset();
}

bool CSkinWindow::create() {
    applyScale(readOption(kScale));
    // GTK sizes a window that is not resizable to what its contents ask for, which is
    // nothing here; so resizable without a border, and held at its size by the hints.
    if (!Create(nullptr, wxID_ANY, "Korrin", wxPoint(0, 0), layout_.size,
                wxBORDER_NONE | wxFRAME_SHAPED | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxRESIZE_BORDER |
                    wxCLIP_CHILDREN))
        return false;
    SetClientSize(layout_.size);
    SetSizeHints(layout_.size, layout_.size);

    Bind(wxEVT_PAINT, &CSkinWindow::onPaint, this);
    // No automatic layout: a frame would stretch its only child, the display, over itself.
    Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
    Bind(wxEVT_LEFT_DOWN, &CSkinWindow::onLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CSkinWindow::onLeftUp, this);
    Bind(wxEVT_MOTION, &CSkinWindow::onMotion, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSkinWindow::onCaptureLost, this);
    Bind(wxEVT_CHAR_HOOK, &CSkinWindow::onCharHook, this);
    Bind(wxEVT_KEY_DOWN, &CSkinWindow::onKeyDown, this);
    pauseKeyRelease_.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { watchPauseKeyRelease(); }, pauseKeyRelease_.GetId());
    overlayTimer_.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { overlayTick(); }, overlayTimer_.GetId());
    overlayTimer_.Start(kOverlayTick);
    Bind(wxEVT_CLOSE_WINDOW, &CSkinWindow::onClose, this);
    bindStateCommands();
    Bind(wxEVT_MENU, &CSkinWindow::onCommand, this);
    SetDropTarget(new ImageDropTarget(this));

    try {
        if (!machine_) machine_ = std::make_unique<CMachine>();
        machine_->setTimingDefault(kTimingDefault);
    } catch (const std::exception&) {
        showMessage(layout_.machineError);
        emulatorApp()->postQuitMessage();
        return true;
    }
    if (layout_.hasDisplay) {
        CEmulatorApp* app = emulatorApp();
        display_ = std::make_unique<CLedDisplay>(machine_.get(), *app);
        const wxRect& d = layout_.display;
        if (!display_->createOutput(d.GetLeft(), d.GetTop(), d.GetRight() + 1, d.GetBottom() + 1,
                                    this, false)) {
            display_.reset();
            showMessage("Error: Invalid LED Windows");
            app->postQuitMessage();
            return true;
        }
        // The display covers part of the window: drops there count as well.
        display_->window()->SetDropTarget(new ImageDropTarget(this));
    }
    if (!skin_.IsOk() || !minimizePressed_.IsOk() || !switchPressed_.IsOk() ||
        !quitPressed_.IsOk() || !menuPressed_.IsOk()) {
        showMessage("Error: Invalid Resources");
        emulatorApp()->postQuitMessage();
        return true;
    }
    SetIcons(applicationIcons());
    SetCursor(applicationCursor());
    shape_ = bitmapToRegion(skin_, kKey, wxColour(0, 0, 0));
    SetShape(shape_);
    return true;
}

void CSkinWindow::showMessage(const wxString& text) {
    showMessageBox(text, this);
}

void CSkinWindow::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    if (skin_.IsOk()) dc.DrawBitmap(skin_, 0, 0);
    const wxBitmap* pressed = nullptr;
    switch (hotState_) {
    case kHotMinimize: pressed = &minimizePressed_; break;
    case kHotSwitch: pressed = &switchPressed_; break;
    case kHotQuit: pressed = &quitPressed_; break;
    case kHotMenu: pressed = &menuPressed_; break;
    default: break;
    }
    const wxRect* z = zoneOf(hotState_);
    if (pressed && z && pressed->IsOk()) dc.DrawBitmap(*pressed, z->GetTopLeft());
}

const wxRect* CSkinWindow::zoneOf(int hotState) const {
    switch (hotState) {
    case kHotMinimize: return &layout_.minimizeZone;
    case kHotSwitch: return &layout_.switchZone;
    case kHotQuit: return &layout_.quitZone;
    case kHotMenu: return &layout_.menuZone;
    default: return nullptr;
    }
}

void CSkinWindow::onLeftDown(wxMouseEvent& event) {
    const wxPoint p = ScreenToClient(wxGetMousePosition());
    if (hotState_ == kHotNone) {
        if (layout_.dragZone.Contains(p)) {
            CaptureMouse();
            dragAnchor_ = wxGetMousePosition();
            hotState_ = kHotDragging;
        } else {
            for (int state : {kHotMinimize, kHotSwitch, kHotQuit, kHotMenu}) {
                const wxRect* z = zoneOf(state);
                if (!z->Contains(p)) continue;
                CaptureMouse();
                hotState_ = state;
                RefreshRect(*z, true);
                break;
            }
        }
    }
    event.Skip();
}

void CSkinWindow::onMotion(wxMouseEvent& event) {
    if (hotState_ == kHotDragging) {
        const wxPoint p = wxGetMousePosition();
        Move(GetPosition() + (p - dragAnchor_));
        dragAnchor_ = p;
    }
    event.Skip();
}

void CSkinWindow::onCaptureLost(wxMouseCaptureLostEvent&) {
    const wxRect* z = zoneOf(hotState_);
    hotState_ = kHotNone;
    if (z) RefreshRect(*z, true);
}

void CSkinWindow::onLeftUp(wxMouseEvent& event) {
    if (hotState_ == kHotNone) {
        event.Skip();
        return;
    }
    const wxPoint p = ScreenToClient(wxGetMousePosition());
    if (HasCapture()) ReleaseMouse();
    const int state = hotState_;
    hotState_ = kHotNone;
    switch (state) {
    case kHotDragging: Refresh(true); break;
    case kHotMinimize:
        if (layout_.minimizeZone.Contains(p)) Iconize(true);
        RefreshRect(layout_.minimizeZone, true);
        break;
    case kHotSwitch:
        if (layout_.switchZone.Contains(p)) {
            // The game goes on in the new window from the frame it has reached.
            bool running = false;
            std::unique_ptr<CMachine> machine = handOverMachine(running);
            if (emulatorApp()->createMainWindow(layout_.nextStyle, std::move(machine), running))
                return;
            showMessage("Fatal Error Changing Windows");
            emulatorApp()->postQuitMessage();
        } else {
            RefreshRect(layout_.switchZone, true);
        }
        break;
    case kHotQuit:
        if (layout_.quitZone.Contains(p)) onQuit();
        RefreshRect(layout_.quitZone, true);
        break;
    case kHotMenu:
        if (layout_.menuZone.Contains(p)) openMenu();
        RefreshRect(layout_.menuZone, true);
        break;
    default: break;
    }
    event.Skip();
}

void CSkinWindow::openMenu() {
    auto* menu = new CPopupMenuWindow;
    for (const MenuCommand& c : menuCommands)
        menu->addItem(c.text, c.id, shortcutLabel(c.id));
    showPopup(menu);
}

bool CSkinWindow::showPopup(CPopupMenuWindow* menu) {
    const wxPoint at = ClientToScreen(wxPoint(layout_.menuZone.GetLeft() + layout_.menuOffset.x,
                                              layout_.menuZone.GetBottom() + 1));
    if (!menu->showAt(at.x, at.y, this)) {
        delete menu;
        return false;
    }
    lastMenu_ = menu;
    return true;
}

// The recent images as a second menu in the place of the first, newest first.
void CSkinWindow::openRecentMenu() {
    auto* menu = new CPopupMenuWindow;
    const std::vector<std::string> paths = readRecentImages();
    for (size_t i = 0; i < paths.size(); ++i) {
        wxString name = wxFileName(wxString::FromUTF8(paths[i])).GetFullName();
        if (name.length() > 40) name = name.Left(37) + "...";
        menu->addItem(name, ID_RECENT_FIRST + static_cast<int>(i));
    }
    if (paths.empty()) menu->addItem("(none)", 0);
    showPopup(menu);
}

void CSkinWindow::openRecent(int index) {
    const std::vector<std::string> paths = readRecentImages();
    if (index < 0 || index >= static_cast<int>(paths.size())) return;
    openRom(wxString::FromUTF8(paths[index]));
}

bool CSkinWindow::handleShortcut(int keyCode, int modifiers) {
    const int command = shortcutCommand(keyCode, modifiers);
    // Fast-forward is read from the key state by the emulation thread itself.
    if (command == 0 || command == ID_FAST_FORWARD) return false;
    if (command == ID_PAUSE) {
        pauseKeyPressed();
        return true;
    }
    // Escape also leaves the windowed display's full-screen view.
    if (keyCode == WXK_ESCAPE && display_ && display_->fullScreenView())
        display_->showFullScreenView(false);
    if (command >= ID_SAVE_STATE_SLOT_FIRST && command < ID_LOAD_STATE_SLOT_FIRST + kStateSlots) {
        // The state is taken or loaded while the key is down.
        runCommand(command);
        return true;
    }
    // Posted, as Escape's Stop always was: the key handler returns first.
    QueueEvent(new wxCommandEvent(wxEVT_MENU, command));
    return true;
}

void CSkinWindow::onCharHook(wxKeyEvent& event) {
    if (handleShortcut(event.GetKeyCode(), event.GetModifiers())) return;
    event.Skip();
}

void CSkinWindow::dropFiles(const wxArrayString& files) {
    if (files.empty()) return;
    // After the drop has finished: the load may show its progress and messages.
    const wxString path = files[0];
    CallAfter([this, path] { openRom(path); });
}

// The full-screen display thread posts its Escape here when it ends.
void CSkinWindow::onKeyDown(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE)
        QueueEvent(new wxCommandEvent(wxEVT_MENU, ID_STOP_EMULATION));
    event.Skip();
}

namespace {
constexpr uint8_t kPauseKey = 0x13; // virtual-key code
}

// A held key repeats its key-down, and the toolkit does not say reliably which ones are
// repeats: one toggle per press, until the key state shows it released.
void CSkinWindow::pauseKeyPressed() {
    if (pauseKeyHeld_) return;
    pauseKeyHeld_ = true;
    togglePause();
    pauseKeyRelease_.Start(30);
}

void CSkinWindow::watchPauseKeyRelease() {
    const KeyStateFunction keyDown = hostKeyDown;
    if (keyDown && (keyDown('P') || keyDown(kPauseKey))) return;
    pauseKeyHeld_ = false;
    pauseKeyRelease_.Stop();
}

namespace {
const wxString kPausedMark = " (Paused)";
}

void CSkinWindow::togglePause() {
    if (!machine_ || !machine_->running) return;
    machine_->setPaused(!machine_->paused());
    showPaused(machine_->paused());
    showOverlay(machine_->paused() ? "Paused" : "");
    if (CEmulatorApp* app = emulatorApp()) app->followEmulation();
}

bool CSkinWindow::emulationRunning() const {
    if (!machine_ || machine_->paused()) return false;
    return machine_->running || (display_ && display_->displayThreadRunning());
}

void CSkinWindow::showOverlay(const wxString& text) {
    if (display_) display_->showOverlay(text.utf8_string());
    watchOverlay(); // it fades
    // Without a picture (the full-screen panel between runs) the callers' title notices
    // and dialogs say it.
}

void CSkinWindow::watchOverlay() {
    if (!overlayTimer_.IsRunning()) overlayTimer_.Start(kOverlayTick);
}

// Fast-forward is held on the key state, not a command: its message follows the machine.
void CSkinWindow::overlayTick() {
    if (!display_) {
        overlayTimer_.Stop();
        return;
    }
    const bool running = machine_ && (machine_->running || display_->displayThreadRunning());
    const bool fast = machine_ && machine_->running && machine_->fastForwarding();
    if (fast)
        display_->showOverlay("Fast-forward");
    else if (fastForwardShown_)
        display_->showOverlay("");
    fastForwardShown_ = fast;
    const bool fading = display_->refreshOverlay();
    // Nothing runs and no message fades: nothing to watch until one starts.
    if (!running && !fading) overlayTimer_.Stop();
}

void CSkinWindow::showPaused(bool paused) {
    wxString title = GetTitle();
    title.Replace(kPausedMark, "");
    if (paused) title += kPausedMark;
    if (title != GetTitle()) SetTitle(title);
}

// Closed by the system: the same path as Quit, so the save file is written.
void CSkinWindow::onClose(wxCloseEvent&) {
    onQuit();
}

void CSkinWindow::runCommand(int id) {
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(this);
    GetEventHandler()->ProcessEvent(command);
}

void CSkinWindow::onCommand(wxCommandEvent& event) {
    const int id = event.GetId();
    if (id >= ID_RECENT_FIRST && id < ID_RECENT_FIRST + kRecentCount) {
        openRecent(id - ID_RECENT_FIRST);
        return;
    }
    switch (id) {
    case ID_OPEN_ROM: onOpenRom(); break;
    case ID_ROM_INFO: onRomInfo(); break;
    case ID_OPTIONS: {
        COptionsDialog options(this);
        options.ShowModal();
        // A new "Scale", brightness, stereo mode or colour shows at once.
        applyScale(readOption(kScale));
        if (display_) display_->applyPictureSettings();
        watchOverlay(); // a frame counter switched on shows at the next tick
        break;
    }
    case ID_RECENT: openRecentMenu(); break;
    case ID_PAUSE: togglePause(); break;
    case ID_FULL_SCREEN: toggleFullScreen(); break;
    case ID_SCREENSHOT: onScreenshot(); break;
    case ID_START_EMULATION: startEmulation(); break;
    case ID_STOP_EMULATION: stopEmulation(); break;
    case ID_RESET_EMULATION: onReset(); break;
    case ID_ABOUT: {
        CAboutDialog about(this);
        about.ShowModal();
        break;
    }
    case ID_QUIT: onQuit(); break;
    default: event.Skip(); break;
    }
}

void CSkinWindow::onOpenRom() {
    // The folder of the last image opened, where the next one most likely is.
    wxString folder;
    const std::vector<std::string> recent = readRecentImages();
    if (!recent.empty()) folder = wxFileName(wxString::FromUTF8(recent.front())).GetPath();
    wxFileDialog dialog(this, "Open", folder, wxEmptyString, kRomFileFilter,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return;
    openRom(dialog.GetPath());
}

bool CSkinWindow::openRom(const wxString& path) {
    if (!machine_) {
        showMessage("Internal Error in Korrin");
        return false;
    }
    wxFileName absolute(path);
    absolute.MakeAbsolute();
    const std::string file(absolute.GetFullPath().fn_str());
    // Read before anything stops: an image that cannot be opened leaves the game running.
    ImageRead image;
    if (!readImage(file, image)) {
        removeRecentImage(absolute.GetFullPath().utf8_string());
        showOverlay("Cannot open " + absolute.GetFullName());
        showMessageBox("Dump Error: Invalid ROM, please check it.", this,
                       wxString::FromUTF8(image.error) + "\n" + absolute.GetFullPath());
        return false;
    }
    // The display thread reads video memory; it ends before the load resets it.
    endEmulation();
    const bool loaded = machine_->LoadImageBytes(std::move(image.bytes), file, image.member);
    if (loaded) {
        addRecentImage(absolute.GetFullPath().utf8_string());
        const CartridgeName& name = cartridge();
        // Said once: what the catalogue calls it, or why it may not play.
        if (!name.warning.empty())
            showOverlay(wxString::FromUTF8(name.warning));
        else if (!name.name.empty())
            showOverlay(wxString::FromUTF8(name.name));
    } else {
        removeRecentImage(absolute.GetFullPath().utf8_string());
        showMessageBox("Dump Error: Invalid ROM, please check it.", this,
                       wxString::FromUTF8(machine_->loadError()) + "\n" + absolute.GetFullPath());
    }
    setRomTitle();
    return loaded;
}

void CSkinWindow::setRomTitle() {
    SetTitle(romDisplayName().empty() ? wxString("Korrin") : romDisplayName() + " - Korrin");
}

const CartridgeName& CSkinWindow::cartridge() {
    const korrin::Core& core = machine_->core();
    if (!machine_->loaded) {
        cartridge_ = CartridgeName{};
    } else if (const korrin::Sha1Digest sha1 = core.info().sha1; sha1 != cartridgeSha1_) {
        const std::span<const uint8_t> image = core.image();
        cartridge_ =
            nameCartridge(image.data(), image.size(),
                          settingsStore().getString(kOptions, kDatFile, defaultDatStore()));
        cartridgeSha1_ = sha1;
    }
    return cartridge_;
}

wxString CSkinWindow::romDisplayName() {
    if (!machine_ || !machine_->loaded) return wxString();
    if (const CartridgeName& name = cartridge(); !name.name.empty())
        return wxString::FromUTF8(name.name);
    std::string title = romTitle(*machine_);
    title = title.substr(0, title.find(' '));
    if (!title.empty()) return bytesToText(title);
    // No title in the header: the image's file name says which game it is.
    const wxString name = wxString::FromUTF8(machine_->core().info().name);
    return name.BeforeLast('.').empty() ? name : name.BeforeLast('.');
}

wxString screenshotDirectory() {
    wxString base;
    if (!wxGetEnv("XDG_PICTURES_DIR", &base) || !wxIsAbsolutePath(base))
        base = wxFileName::GetHomeDir() + "/Pictures";
    return base + "/Korrin";
}

wxString screenshotFileName(const wxString& title, const wxDateTime& time) {
    wxString name;
    for (wxUniChar c : title.Strip(wxString::both)) {
        const bool refused = c < 0x20 || wxString("/\\:*?\"<>|").Find(c) != wxNOT_FOUND;
        name += refused ? wxUniChar('_') : c;
    }
    if (name.empty()) name = "Korrin";
    return name + " " + time.Format("%Y-%m-%d %H-%M-%S") + ".png";
}

// F12: the picture as it was last presented, as a PNG file; the title bar says where.
void CSkinWindow::onScreenshot() {
    RgbImage picture;
    if (display_) picture = display_->pictureOnly();
    if (picture.width <= 0 || picture.height <= 0) {
        showTitleNotice("No picture to save");
        return;
    }
    const wxString directory = screenshotDirectory();
    wxFileName::Mkdir(directory, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const wxString title = machine_ ? bytesToText(romTitle(*machine_)) : wxString();
    const wxString name = screenshotFileName(title, wxDateTime::Now());
    wxString path = directory + "/" + name;
    // Two in one second: a number before the extension, never over an earlier picture.
    for (int n = 2; wxFileName::Exists(path); ++n)
        path = directory + "/" + name.BeforeLast('.') + wxString::Format(" (%d).png", n);
    std::string error;
    if (!writePng(std::string(path.fn_str()), picture, &error)) {
        showTitleNotice("Screenshot failed: " + wxString::FromUTF8(error));
    } else {
        lastScreenshot_ = path;
        showTitleNotice("Screenshot saved to " + path);
    }
}

void CSkinWindow::toggleFullScreen() {
    if (display_) display_->showFullScreenView(!display_->fullScreenView());
}

void CSkinWindow::onRomInfo() {
    if (!machine_) return;
    if (!machine_->loaded) {
        showMessage("First, Open a ROM.");
        return;
    }
    CRomInfoDialog dialog(this, bytesToText(romTitle(*machine_)),
                          bytesToText(romManufacturer(*machine_)),
                          bytesToText(romGameCode(*machine_)), bytesToText(romVersion(*machine_)));
    dialog.ShowModal();
}

void CSkinWindow::startEmulation() {
    if (!machine_) return;
    if (!machine_->loaded) {
        showMessage("First, Open a ROM.");
        return;
    }
    // Start while emulation runs does nothing: one display thread per display.
    if (display_) display_->startDisplayThread();
    watchOverlay();
    if (CEmulatorApp* app = emulatorApp()) app->followEmulation();
}

void CSkinWindow::stopEmulation() {
    if (!machine_) return;
    if (machine_->loaded)
        machine_->Stop();
    else
        showMessage("First, Open a ROM.");
    showPaused(false);
}

void CSkinWindow::onReset() {
    // Applied between two batches while emulation runs, never inside an instruction.
    if (machine_) machine_->requestReset();
}

void CSkinWindow::onQuit() {
    if (machine_) machine_->Stop();
    emulatorApp()->postQuitMessage();
}

std::unique_ptr<CMachine> CSkinWindow::handOverMachine(bool& running) {
    running = machine_ && machine_->running;
    // Threads end before the machine moves: the display goes with this window.
    endEmulation();
    if (running) machine_->continueAtNextStart();
    return std::move(machine_);
}

void CSkinWindow::endEmulation() {
    if (machine_ && machine_->running) machine_->Stop();
    if (display_) display_->waitForDisplayThread();
    showPaused(false);
}

namespace {

SkinLayout largeLayout() {
    SkinLayout l;
    l.size = {455, 339};
    l.skin = artwork::kSkinLarge;
    l.dragZone = zone(25, 10, 331, 47);
    l.minimizeZone = zone(343, 16, 361, 32);
    l.switchZone = zone(361, 16, 379, 32);
    l.quitZone = zone(379, 16, 397, 32);
    l.menuZone = zone(334, 34, 400, 47);
    l.minimizePressed = artwork::kLargeMinimizePressed;
    l.switchPressed = artwork::kLargeSwitchPressed;
    l.quitPressed = artwork::kLargeQuitPressed;
    l.menuPressed = artwork::kLargeMenuPressed;
    l.hasDisplay = true;
    l.display = zone(30, 94, 414, 318);
    l.nextStyle = 2;
    l.menuOffset = {2, 0};
    l.machineError = "Error: Cannot Create V810 Emu.";
    return l;
}

SkinLayout compactLayout() {
    SkinLayout l;
    l.size = {230, 112};
    l.skin = artwork::kSkinCompact;
    l.dragZone = zone(4, 48, 19, 141);
    l.minimizeZone = zone(5, 41, 17, 48);
    l.switchZone = zone(5, 31, 17, 41);
    l.quitZone = zone(5, 19, 17, 31);
    l.menuZone = zone(5, 4, 17, 16);
    l.minimizePressed = artwork::kCompactMinimizePressed;
    l.switchPressed = artwork::kCompactSwitchPressed;
    l.quitPressed = artwork::kCompactQuitPressed;
    l.menuPressed = artwork::kCompactMenuPressed;
    l.hasDisplay = true;
    l.display = zone(34, 0, 226, 112);
    l.nextStyle = 3;
    l.menuOffset = {15, 0};
    l.machineError = "Error: Cannot Create V810 Processor.";
    return l;
}

SkinLayout panelLayout() {
    SkinLayout l;
    l.size = {203, 232};
    l.skin = artwork::kSkinFullScreen;
    l.dragZone = zone(78, 22, 190, 50);
    l.minimizeZone = zone(102, 149, 184, 165);
    l.switchZone = zone(43, 172, 184, 188);
    l.quitZone = zone(142, 128, 185, 144);
    l.menuZone = zone(104, 63, 186, 79);
    l.minimizePressed = artwork::kPanelMinimizePressed;
    l.switchPressed = artwork::kPanelSwitchPressed;
    l.quitPressed = artwork::kPanelQuitPressed;
    l.menuPressed = artwork::kPanelMenuPressed;
    l.hasDisplay = false;
    l.nextStyle = 1;
    l.menuOffset = {15, 0};
    l.machineError = "Error: Cannot Create V810 Processor.";
    return l;
}

} // namespace

CLargeSkinWindow::CLargeSkinWindow() : CSkinWindow(largeLayout()) {}
CCompactSkinWindow::CCompactSkinWindow() : CSkinWindow(compactLayout()) {}
CFullScreenSkinWindow::CFullScreenSkinWindow() : CSkinWindow(panelLayout()) {}

void CFullScreenSkinWindow::startEmulation() {
    if (!machine_) return;
    if (!machine_->loaded) {
        showMessage("First, Open a ROM.");
        return;
    }
    if (display_) return; // already full screen
    display_ = std::make_unique<CLedDisplay>(machine_.get(), *emulatorApp());
    if (!display_->createOutput(0, 0, kFullScreenWidth, kFullScreenHeight, this, true)) {
        display_.reset();
        showMessage("Error in DD FullScreen.");
        emulatorApp()->postQuitMessage();
        return;
    }
    display_->startDisplayThread();
    watchOverlay();
    emulatorApp()->followEmulation();
}

// The panel's picture is full screen exactly while it runs.
void CFullScreenSkinWindow::toggleFullScreen() {
    if (display_)
        stopEmulation();
    else
        startEmulation();
}

void CFullScreenSkinWindow::stopEmulation() {
    if (machine_) {
        if (machine_->loaded)
            machine_->Stop();
        else
            showMessage("First, Open a ROM.");
    }
    showPaused(false);
    if (display_) {
        display_->releaseOutput(); // waits for the display thread
        display_.reset();
    }
}
