// The application object: start-up, the settings store, the in-memory thread settings,
// the frame pacing rule and the creation of the main window.
#pragma once

#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/dialogs.h"
#include "app/settings_store.h"
#include "host/display/pacing.h"

class CMachine;
class CSkinWindow;

// The dialogs shown modally just now, innermost last.
class ModalDialogs : public wxModalDialogHook {
  public:
    const std::vector<wxDialog*>& open() const { return open_; }

  protected:
    int Enter(wxDialog* dialog) override;
    void Exit(wxDialog* dialog) override;

  private:
    std::vector<wxDialog*> open_;
};

class CEmulatorApp : public wxApp, public DisplayPacer {
  public:
    CEmulatorApp();
    ~CEmulatorApp() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    // The start-up sequence after the command line: the store, "Style", the thread
    // settings, the main window; then the image of the command line, if any.
    bool startUp();
    // Selects the per-user store and installs the message, progress and key-state hooks.
    void selectStore();

    // "FPS" (raised to 1 when 0 or less), "Skip" and "Display" into memory.
    void readThreadSettings();
    // Replaces the main window with a new one of the style (2 compact, 3 full-screen
    // panel, anything else large); writes "Style". False when the window cannot be made.
    // machine: the one the previous window handed over (nullptr: a new one); start: go on
    // running it in the new window.
    bool createMainWindow(int style, std::unique_ptr<CMachine> machine = nullptr,
                          bool start = false);
    CSkinWindow* mainWindow() const { return mainWindow_.get(); }

    int displayPriority() const override { return displayPriority_; }
    int32_t fps() const { return fps_; }
    int32_t skip() const { return skip_; }
    int32_t style() const { return style_; }

    // Ends the program (the main loop ends); tests replace it.
    virtual void postQuitMessage();

    // Opens the game controllers and polls them on this thread from now on.
    void startGamepads();
    // Polls the controllers as often as the main window's emulation needs them: at once
    // when it starts or resumes, rarely while nothing runs.
    void followEmulation();

    // What the command line asks for: an image to open and whether to start it.
    void setInitialImage(const wxString& path, bool start);

    // SIGTERM, SIGINT, SIGHUP: the Quit path, run from the event loop.
    void quitOnSignal();

  private:
    bool parseCommandLine();
    void installSignalHandlers();
    void endModalDialogs();
    void quitWhenOutermost();
    static void onSignal(int signal);

    std::unique_ptr<CConfigSettingsStore> store_;
    MessageBoxSink messageSink_;
    ReadProgressSink progressSink_;
    wxWeakRef<CSkinWindow> mainWindow_;
    int32_t style_ = 1;
    std::atomic<int32_t> fps_{1};
    std::atomic<int32_t> skip_{1};
    std::atomic<int32_t> displayPriority_{2};
    wxTimer gamepadTimer_;
    bool gamepadsOpen_ = false;
    wxTimer quitRetry_;
    ModalDialogs modalDialogs_;
    wxString initialImage_;
    bool startImage_ = false;
    bool quitBySignal_ = false;
    int exitStatus_ = 0;
};

// The running application object, or nullptr (when wx runs another application class).
CEmulatorApp* emulatorApp();
