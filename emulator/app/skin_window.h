// The skinned main windows: borderless pop-ups cut from their skin bitmap by the green
// colour key, with a drag zone and four button zones (minimize, switch style, quit, menu).
// A main window owns its machine and, in styles 1 and 2, its windowed display.
#pragma once

#include <wx/datetime.h>
#include <wx/frame.h>
#include <wx/region.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <memory>
#include <vector>

#include "host/display/led_display.h"
#include "host/images/cartridge_name.h"
#include "host/runner/machine.h"

class CPopupMenuWindow;

enum CommandId : int {
    ID_OPEN_ROM = 2000,
    ID_START_EMULATION = 2001,
    ID_STOP_EMULATION = 2002,
    ID_RESET_EMULATION = 2003,
    ID_ROM_INFO = 2004,
    ID_OPTIONS = 32782,
    ID_ABOUT = 57664,
    ID_QUIT = 57665,
    // Save states: the menu's two act on the current slot; the slot commands (slot n is
    // FIRST + n - 1) choose the slot as well.
    ID_SAVE_STATE = 2030,
    ID_LOAD_STATE = 2031,
    ID_SAVE_STATE_SLOT_FIRST = 2040, // to 2049
    ID_LOAD_STATE_SLOT_FIRST = 2050, // to 2059
    // The window's own commands.
    ID_FULL_SCREEN = 2010,  // the picture on the whole screen, or back
    ID_SCREENSHOT = 2011,   // the picture as a PNG file
    ID_RECENT = 2012,       // the list of recent images
    ID_PAUSE = 2013,        // hold emulation at a frame boundary, or let it go on
    ID_FAST_FORWARD = 2014, // while its key is held; read by the emulation thread
    ID_RECENT_FIRST = 2020, // to ID_RECENT_FIRST + 7: open that recent image
};

struct MenuCommand {
    int id;
    const char* text;
};
// The command menu's items, in menu order.
extern const std::vector<MenuCommand> menuCommands;

// Where F12 puts its pictures: $XDG_PICTURES_DIR/Korrin, else ~/Pictures/Korrin.
wxString screenshotDirectory();
// A file name from the image title and the time, without characters a file system refuses.
wxString screenshotFileName(const wxString& title, const wxDateTime& time);

// Zones in client coordinates, left/top inclusive, right/bottom exclusive.
struct SkinLayout {
    wxSize size;
    int skin;
    wxRect dragZone, minimizeZone, switchZone, quitZone, menuZone;
    int minimizePressed, switchPressed, quitPressed, menuPressed;
    bool hasDisplay;
    wxRect display;
    int nextStyle;
    wxPoint menuOffset; // from the menu zone's left and bottom
    const char* machineError;
};

enum HotState : int {
    kHotNone = 0,
    kHotDragging = 1,
    kHotMinimize = 2,
    kHotSwitch = 3,
    kHotQuit = 4,
    kHotMenu = 5,
};

// Rectangle runs (one pixel high) of the pixels that are not within tolerance of the key.
std::vector<wxRect> keyRuns(const wxImage& image, const wxColour& key, const wxColour& tolerance);
// The window region of a bitmap: every pixel but those of the colour key. An empty region
// when there is no bitmap.
wxRegion bitmapToRegion(const wxBitmap& bitmap, const wxColour& key, const wxColour& tolerance);

// The open-file dialog's filter.
extern const char* const kRomFileFilter;

class CSkinWindow : public wxFrame {
  public:
    explicit CSkinWindow(const SkinLayout& layout);
    ~CSkinWindow() override;

    // Creates the window and does the creation handler's set-up. False only when the
    // window itself cannot be created; set-up failures show their message and post quit.
    bool create();
    // Before create: the machine of the window this one replaces, image and state with it.
    void adoptMachine(std::unique_ptr<CMachine> machine) { machine_ = std::move(machine); }
    // Ends emulation and gives the machine away; running tells whether it was running.
    std::unique_ptr<CMachine> handOverMachine(bool& running);

    const SkinLayout& layout() const { return layout_; }
    CMachine* machine() const { return machine_.get(); }
    CLedDisplay* display() const { return display_.get(); }
    // Whether a console runs, or is about to (its display thread starts it), unpaused.
    bool emulationRunning() const;
    int hotState() const { return hotState_; }
    const wxRegion& shape() const { return shape_; }
    // The menu opened last from the menu zone, while it exists.
    CPopupMenuWindow* lastMenu() const { return lastMenu_.get(); }
    // The size factor of the skin in use (the "Scale" setting, within what the screen holds).
    int scale() const { return scale_; }
    // Draws skin, shape, zones and display at the factor (1 to 4).
    void applyScale(int scale);

    // Open ROM once the file has been chosen. Returns whether the image loaded; an image
    // that cannot be read leaves the loaded one, running or not, as it was.
    bool openRom(const wxString& path);
    // The title after the loaded image ("Korrin" when none is).
    void setRomTitle();
    // What the title and the messages call the loaded image: the catalogue's name, else
    // the header's title, else the file's name; empty when none is loaded.
    wxString romDisplayName();
    // The loaded image by QuorVBoy's catalogue (worked out once per image).
    const CartridgeName& cartridge();
    // Runs a command as the menu sends it: synchronously.
    void runCommand(int id);
    // The slot that Save State and Load State use (1 to 10), and the path of its file.
    int stateSlot() const { return stateSlot_; }
    // P or Pause: holds running emulation at a frame boundary, or lets it go on; the title
    // says so while it is held.
    void togglePause();
    // Handles a key as the main window does; true when the key ran a command.
    bool handleShortcut(int keyCode, int modifiers);
    // Files dropped on the window or its display: the first is opened.
    void dropFiles(const wxArrayString& files);
    // The last screenshot written (empty before the first).
    const wxString& lastScreenshot() const { return lastScreenshot_; }
    // A short message over the picture, fading after two seconds; in the title bar for a
    // moment when no picture is shown.
    void showOverlay(const wxString& text);
    // Keeps the overlay's timer going while emulation runs or a message fades.
    void watchOverlay();
    bool overlayWatched() const { return overlayTimer_.IsRunning(); }

  protected:
    virtual void startEmulation();
    virtual void stopEmulation();
    virtual void toggleFullScreen();
    // Stops emulation (writing the save file) and waits for the display thread.
    void endEmulation();
    void showMessage(const wxString& text);
    // The title with or without the pause mark.
    void showPaused(bool paused);

    std::unique_ptr<CLedDisplay> display_;
    std::unique_ptr<CMachine> machine_;

  private:
    void onPaint(wxPaintEvent& event);
    void onLeftDown(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onMotion(wxMouseEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onKeyDown(wxKeyEvent& event);
    void onClose(wxCloseEvent& event);
    void onCommand(wxCommandEvent& event);

    void onOpenRom();
    void onRomInfo();
    void onReset();
    void onQuit();
    // Save states (state_commands.cpp).
    void bindStateCommands();
    bool stateCommand(int id);
    bool chooseStateSlot(int slot);
    void saveStateSlot(int slot);
    void loadStateSlot(int slot);
    void showTitleNotice(const wxString& notice);
    // P or Pause pressed: one toggle per press, however long the key is held.
    void pauseKeyPressed();
    void watchPauseKeyRelease();
    void onScreenshot();
    void openRecentMenu();
    void openRecent(int index);

    const wxRect* zoneOf(int hotState) const;
    void openMenu();
    bool showPopup(CPopupMenuWindow* menu);

    SkinLayout baseLayout_; // at scale 1
    SkinLayout layout_;     // at the scale in use
    int scale_ = 1;
    wxString lastScreenshot_;
    wxBitmap skin_;
    wxBitmap minimizePressed_, switchPressed_, quitPressed_, menuPressed_;
    wxRegion shape_;
    int hotState_ = kHotNone;
    wxPoint dragAnchor_;
    wxWeakRef<CPopupMenuWindow> lastMenu_;
    int stateSlot_ = 1;
    CartridgeName cartridge_;
    korrin::Sha1Digest cartridgeSha1_{};
    wxTimer noticeTimer_;
    wxString titleBeforeNotice_, noticeTitle_;
    bool pauseKeyHeld_ = false;
    wxTimer pauseKeyRelease_;
    // Repaints fading messages and the frame counter, and watches fast-forward, while
    // emulation runs or a message fades; stopped otherwise, so an idle window stays idle.
    static constexpr int kOverlayTick = 100; // milliseconds
    wxTimer overlayTimer_;
    bool fastForwardShown_ = false;
    void overlayTick();
};

class CLargeSkinWindow : public CSkinWindow {
  public:
    CLargeSkinWindow();
};

class CCompactSkinWindow : public CSkinWindow {
  public:
    CCompactSkinWindow();
};

// Style 3: no display between commands; Start goes full screen until Stop.
class CFullScreenSkinWindow : public CSkinWindow {
  public:
    CFullScreenSkinWindow();

  protected:
    void startEmulation() override;
    void stopEmulation() override;
    void toggleFullScreen() override;
};
