// Console timing in the desktop program: the demo at the console's 50 frames a second,
// Speed, pause (P or Pause) and fast-forward (Tab held), as a player meets them.
#include <wx/uiaction.h>

#include <chrono>
#include <cstdlib>

#include "core/bus.h"
#include "core/core_access.h"
#include "gui_support.h"
#include "host/display/program_sound.h"
#include "host/runner/machine.h"
#include "services/settings.h"

namespace gui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using TimingTest = GuiTest;

// Frames the machine finishes per second over a span of real time, counted from the end
// of one frame; the event loop runs meanwhile.
double frameRate(CMachine& machine, Clock::duration span) {
    const uint64_t first = machine.waitForFrame(machine.framesFinished(), 1000ms);
    const Clock::time_point start = Clock::now();
    waitFor([&] { return Clock::now() >= start + span; }, 60s);
    const uint64_t last = machine.framesFinished();
    return double(last - first) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Frames finished over a span, after the frame in progress has had time to end.
uint64_t framesDuring(CMachine& machine, Clock::duration span) {
    settle(3);
    waitFor([] { return false; }, 100ms);
    const uint64_t before = machine.framesFinished();
    waitFor([] { return false; }, std::chrono::duration_cast<std::chrono::milliseconds>(span));
    return machine.framesFinished() - before;
}

void typeKey(CSkinWindow* window, int key) {
    window->Raise();
    window->SetFocus();
    settle(3);
    wxUIActionSimulator sim;
    sim.Char(key);
    settle(5);
}

TEST_F(TimingTest, TheDemoRunsAtFiftyFramesASecondAndTwiceThatAtSpeed200) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    window->openRom(demoImage().string());
    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->machine()->running.load(); }));
    CMachine& machine = *window->machine();
    EXPECT_TRUE(machine.consoleTiming()); // the desktop's default

    EXPECT_NEAR(frameRate(machine, 10s), 50.0, 1.0); // within 2 %

    writeOption(kSpeed, 200); // as the options dialog's Save does
    app().readThreadSettings();
    EXPECT_NEAR(frameRate(machine, 3s), 100.0, 8.0);

    // The demo's own frame counter (work RAM word 0) went up once per frame step: every
    // frame but the start-up one.
    clickMenuItem(window, ID_STOP_EMULATION);
    ASSERT_TRUE(waitFor([&] { return !machine.running; }));
    EXPECT_EQ(readWord(korrin::consoleOf(machine.core()), 0x05000000),
              machine.framesFinished() - 1);
}

TEST_F(TimingTest, PauseHoldsTheFramesSilentlyAndSaysSoInTheTitle) {
    for (int style : {1, 2}) {
        CSkinWindow* window = openWindow(style);
        ASSERT_NE(window, nullptr);
        window->openRom(demoImage().string());
        window->runCommand(ID_START_EMULATION);
        ASSERT_TRUE(waitFor([&] { return window->machine()->running.load(); }));
        CMachine& machine = *window->machine();
        const wxString title = window->GetTitle();

        typeKey(window, 'P');
        ASSERT_TRUE(waitFor([&] { return machine.paused(); }, 3s)) << style;
        EXPECT_EQ(window->GetTitle(), title + " (Paused)");
        EXPECT_EQ(framesDuring(machine, 600ms), 0u) << style;
        EXPECT_TRUE(programSoundOutput().muted());

        // The Pause key goes on again (handed to the window as the toolkit reports it).
        wxKeyEvent pauseKey(wxEVT_CHAR_HOOK);
        pauseKey.m_keyCode = WXK_PAUSE;
        pauseKey.SetEventObject(window);
        window->GetEventHandler()->ProcessEvent(pauseKey);
        EXPECT_FALSE(machine.paused());
        EXPECT_EQ(window->GetTitle(), title);
        EXPECT_GT(framesDuring(machine, 400ms), 10u) << style;
        EXPECT_FALSE(programSoundOutput().muted());

        // Stopped while paused: it stops, and starts again unpaused.
        typeKey(window, 'P');
        ASSERT_TRUE(waitFor([&] { return machine.paused(); }, 3s)) << style;
        clickMenuItem(window, ID_STOP_EMULATION);
        ASSERT_TRUE(waitFor([&] { return !machine.running; }));
        EXPECT_EQ(window->GetTitle(), title);
        window->runCommand(ID_START_EMULATION);
        ASSERT_TRUE(waitFor([&] { return machine.running.load(); }));
        EXPECT_FALSE(machine.paused());
        EXPECT_GT(framesDuring(machine, 400ms), 10u) << style;
        clickMenuItem(window, ID_STOP_EMULATION);
        ASSERT_TRUE(waitFor([&] { return !machine.running; }));
    }
}

TEST_F(TimingTest, HoldingTabRunsAsFastAsItCanWithoutSound) {
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    window->openRom(demoImage().string());
    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->machine()->running.load(); }));
    CMachine& machine = *window->machine();

    ASSERT_EQ(std::system("xdotool keydown Tab"), 0);
    EXPECT_TRUE(waitFor([] { return programSoundOutput().muted(); }));
    const double fast = frameRate(machine, 1s);
    ASSERT_EQ(std::system("xdotool keyup Tab"), 0);
    // Faster than the console's pace; how much faster depends on this machine's load.
    EXPECT_GT(fast, 60.0);
    EXPECT_TRUE(waitFor([] { return !programSoundOutput().muted(); }));
    // Back at the console's pace, without a pause to make up for the frames run ahead.
    EXPECT_NEAR(frameRate(machine, 2s), 50.0, 2.0);
    clickMenuItem(window, ID_STOP_EMULATION);
}

} // namespace
} // namespace gui
