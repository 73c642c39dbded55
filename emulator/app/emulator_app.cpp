#include "app/emulator_app.h"

#include <SDL2/SDL_hints.h>
#include <wx/cmdline.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/keypad_dialog.h"
#include "app/skin_window.h"
#include "host/display/led_display.h"
#include "host/display/program_sound.h"
#include "host/display/quit.h"
#include "host/gamepad.h"
#include "host/keystate.h"
#include "host/runner/emulation.h"
#include "host/runner/machine.h"
#include "services/settings.h"
#include "video/palette.h"

CEmulatorApp* emulatorApp() {
    return dynamic_cast<CEmulatorApp*>(wxTheApp);
}

CEmulatorApp::CEmulatorApp() {
    SetAppName("korrin");
    SetVendorName("Korrin");
}

CEmulatorApp::~CEmulatorApp() = default;

bool CEmulatorApp::OnInit() {
    if (!parseCommandLine()) return false;
    installSignalHandlers();
    return startUp();
}

int CEmulatorApp::OnRun() {
    // A signal during start-up (a dialog before the main window) ends the program here.
    const int status = quitBySignal_ ? 0 : wxApp::OnRun();
    return exitStatus_ != 0 ? exitStatus_ : status;
}

// SIGTERM, SIGINT and SIGHUP end the program as Quit does: emulation stops, the save file is
// written. wx's handler only notes the signal and wakes the event loop through a pipe; the
// work happens in onSignal, on the user-interface thread.
void CEmulatorApp::installSignalHandlers() {
    // SDL would otherwise take SIGINT and SIGTERM for a quit event nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    modalDialogs_.Register();
    quitRetry_.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { quitWhenOutermost(); }, quitRetry_.GetId());
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        SetSignalHandler(signal, &CEmulatorApp::onSignal);
}

void CEmulatorApp::onSignal(int) {
    if (CEmulatorApp* app = emulatorApp()) app->quitOnSignal();
}

void CEmulatorApp::quitOnSignal() {
    if (quitBySignal_) return;
    quitBySignal_ = true;
    // A second signal ends the program at once, should this quit ever hang. (Straight to
    // the system: wx is walking its own handler table while it calls us.)
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
    // Nobody may be there to answer a message box (a logout, a shutdown): what the stop has
    // to say about the save file goes to standard error, and into the exit status.
    setMessageSink(nullptr);
    endModalDialogs();
    if (mainWindow_ && mainWindow_->machine() && !mainWindow_->machine()->Stop()) exitStatus_ = 1;
    quitWhenOutermost();
}

// Every dialog shown modally, as the toolkit opens it: the native file dialogs are in no
// list of windows.
int ModalDialogs::Enter(wxDialog* dialog) {
    open_.push_back(dialog);
    return wxID_NONE;
}

void ModalDialogs::Exit(wxDialog* dialog) {
    const auto at = std::find(open_.rbegin(), open_.rend(), dialog);
    if (at != open_.rend()) open_.erase(std::next(at).base());
}

void CEmulatorApp::endModalDialogs() {
    std::vector<wxDialog*> open = modalDialogs_.open();
    // The innermost first: an outer dialog's loop only ends once the inner ones have.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if ((*it)->IsModal()) (*it)->EndModal(wxID_CANCEL);
}

// Asked from inside a dialog's modal loop, the toolkit would end that loop instead of the
// program's: the quit waits until the dialogs have returned.
void CEmulatorApp::quitWhenOutermost() {
    const wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (active && GetMainLoop() && active != GetMainLoop()) {
        endModalDialogs(); // also one a handler opened after the signal
        quitRetry_.StartOnce(10);
        return;
    }
    postQuitMessage();
}

// korrin [--start] [IMAGE]; main() has answered --help, --version and usage errors.
bool CEmulatorApp::parseCommandLine() {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i].utf8_string());
    const KorrinCommandLine line = parseKorrinCommandLine(args);
    if (!line.error.empty() || line.help || line.version) {
        std::fprintf(stderr, "%s", korrinUsage);
        return false;
    }
    setInitialImage(wxString::FromUTF8(line.image), line.start);
    return true;
}

void CEmulatorApp::setInitialImage(const wxString& path, bool start) {
    initialImage_ = path;
    startImage_ = start && !path.empty();
}

void CEmulatorApp::selectStore() {
    store_ = std::make_unique<CConfigSettingsStore>();
    setSettingsStore(store_.get());
    setMessageSink(&messageSink_);
    setProgressSink(&progressSink_);
    setQuitHandler([this] { postQuitMessage(); });
    if (openKeyState()) hostKeyDown = hostKeyStateDown;
}

bool CEmulatorApp::startUp() {
    selectStore();
    // The one sound output of the run, listening to the bus from now on.
    programSoundOutput();
    startGamepads();
    style_ = readOption(kStyle);
    // First start (or the key cleared): the default keys, and the keypad dialog to look at
    // them, before any main window.
    if (settingsStore().getInt(kKeypad, buttonTable[0].valueName, 0) == 0) {
        writeDefaultKeyMap(commaVirtualKey());
        // A new player keeps progress and hears the game; a choice already stored stays.
        for (const char* name : {kRam, kSound})
            if (settingsStore().getInt(kOptions, name, -1) == -1) writeOption(name, 1);
        CKeypadDialog keypad(nullptr);
        keypad.ShowModal();
    }
    readThreadSettings();
    if (!createMainWindow(style_)) return false;
    if (!initialImage_.empty() && mainWindow_) {
        // Once the window is on the screen, as if the user had opened the image.
        CallAfter([this] {
            if (!mainWindow_) return;
            mainWindow_->openRom(initialImage_);
            if (startImage_ && mainWindow_ && mainWindow_->machine() &&
                mainWindow_->machine()->loaded)
                mainWindow_->runCommand(ID_START_EMULATION);
        });
    }
    return true;
}

void CEmulatorApp::startGamepads() {
    if (!programGamepads().open()) return;
    // Each machine a display starts reads the controllers beside the keys.
    hostPadButtons = [] { return programGamepads().buttons(); };
    gamepadTimer_.SetOwner(this);
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            programGamepads().poll();
            followEmulation();
        },
        gamepadTimer_.GetId());
    gamepadsOpen_ = true;
    followEmulation();
}

void CEmulatorApp::followEmulation() {
    if (!gamepadsOpen_) return;
    const CSkinWindow* window = mainWindow();
    const bool running = window && window->emulationRunning();
    const int interval = static_cast<int>(programGamepads().pollInterval(running).count());
    if (gamepadTimer_.IsRunning() && gamepadTimer_.GetInterval() == interval) return;
    // A console starting with a controller plugged in reads it from its first frame on.
    if (running && interval < gamepadTimer_.GetInterval()) programGamepads().poll();
    gamepadTimer_.Start(interval);
}

int CEmulatorApp::OnExit() {
    gamepadsOpen_ = false;
    gamepadTimer_.Stop();
    programGamepads().close();
    // Main windows left at exit go here, while the store and hooks still exist.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* skin = dynamic_cast<CSkinWindow*>(window)) skin->Hide();
    programSoundOutput().release();
    setQuitHandler(nullptr);
    setProgressSink(nullptr);
    setMessageSink(nullptr);
    return wxApp::OnExit();
}

void CEmulatorApp::readThreadSettings() {
    // The pacing divides by "FPS": a stored 0 or less is raised to 1.
    fps_ = std::max(1, readOption(kFps));
    skip_ = readOption(kSkip);
    displayPriority_ = readOption(kDisplay);
    // A new speed takes effect at the next frame of running emulation.
    if (CSkinWindow* window = mainWindow())
        if (CMachine* machine = window->machine()) machine->setSpeed(readOption(kSpeed));
}

bool CEmulatorApp::createMainWindow(int style, std::unique_ptr<CMachine> machine, bool start) {
    CSkinWindow* window = nullptr;
    if (style == 2)
        window = new CCompactSkinWindow;
    else if (style == 3)
        window = new CFullScreenSkinWindow;
    else
        window = new CLargeSkinWindow;
    CSkinWindow* previous = mainWindow_.get();
    // The new window is the main window before it exists, so that destroying the previous
    // one does not end the program.
    SetTopWindow(window);
    const bool carried = machine != nullptr;
    window->adoptMachine(std::move(machine));
    if (!window->create()) {
        delete window;
        SetTopWindow(previous);
        return false;
    }
    mainWindow_ = window;
    window->Show();
    window->Update();
    window->Centre(wxBOTH);
    if (previous) previous->Destroy();
    style_ = style;
    writeOption(kStyle, style);
    if (carried && window->machine() && window->machine()->loaded) {
        window->setRomTitle();
        if (start) window->runCommand(ID_START_EMULATION);
    }
    return true;
}

void CEmulatorApp::postQuitMessage() {
    ExitMainLoop();
}
