// Save states on the desktop: Shift+F1-F10 save, F1-F10 load, the menu's Save State and
// Load State use the slot chosen last; the window title confirms, a refused file says why.
#include <wx/uiaction.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/core_access.h"
#include "core/processor_state.h"
#include "core/state_file.h"
#include "gui_support.h"

namespace gui {
namespace {

namespace fs = std::filesystem;

using StateCommandsTest = GuiTest;

fs::path slotFile(int slot) {
    std::ifstream in(demoImage(), std::ios::binary);
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    const char* data = std::getenv("XDG_DATA_HOME");
    return fs::path(data) / "Korrin" / "states" /
           (sha1Hex(sha1Of(image.data(), image.size())) + "-" + std::to_string(slot) + ".kst");
}

TEST_F(StateCommandsTest, KeysSaveAndLoadSlotsWhileRunning) {
    ASSERT_TRUE(fs::exists(demoImage()));
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    wxTEST_DIALOG(window->runCommand(ID_SAVE_STATE), expectMessage("First, Open a ROM."));
    wxTEST_DIALOG(window->runCommand(ID_LOAD_STATE), expectMessage("First, Open a ROM."));

    window->openRom(demoImage().string());
    ASSERT_EQ(window->GetTitle(), "KORRIN - Korrin");
    window->runCommand(ID_START_EMULATION);
    ASSERT_TRUE(waitFor([&] { return window->machine()->running.load(); }));

    // Typed on the keyboard: Shift+F2 saves slot 2.
    wxUIActionSimulator sim;
    window->Raise();
    window->SetFocus();
    settle(3);
    sim.Char(WXK_F2, wxMOD_SHIFT);
    ASSERT_TRUE(waitFor([&] { return window->GetTitle() == "KORRIN - Korrin - State 2 saved"; }))
        << window->GetTitle();
    EXPECT_TRUE(fs::exists(slotFile(2)));
    EXPECT_LT(fs::file_size(slotFile(2)), 400u * 1024);
    EXPECT_EQ(window->stateSlot(), 2);

    // F2 loads it back while the game runs; the menu's Load State uses slot 2 too.
    sim.Char(WXK_F2);
    ASSERT_TRUE(waitFor([&] { return window->GetTitle() == "KORRIN - Korrin - State 2 loaded"; }))
        << window->GetTitle();
    window->runCommand(ID_LOAD_STATE);
    EXPECT_EQ(window->GetTitle(), "KORRIN - Korrin - State 2 loaded");
    EXPECT_TRUE(window->machine()->running);

    // The notice goes after a few seconds.
    EXPECT_TRUE(waitFor([&] { return window->GetTitle() == "KORRIN - Korrin"; }));

    // An empty slot says so; a damaged file is refused with its reason.
    window->runCommand(ID_LOAD_STATE_SLOT_FIRST + 3);
    EXPECT_EQ(window->GetTitle(), "KORRIN - Korrin - State 4 is empty");
    fs::create_directories(slotFile(3).parent_path());
    writeFile(slotFile(3), {'n', 'o', 't', ' ', 'a', ' ', 's', 't', 'a', 't', 'e'});
    wxTEST_DIALOG(window->runCommand(ID_LOAD_STATE_SLOT_FIRST + 2),
                  expectMessage("Load State 3: not a Korrin state file (wrong magic)"));
    EXPECT_TRUE(window->machine()->running);
    window->runCommand(ID_STOP_EMULATION);
    EXPECT_TRUE(waitFor([&] { return !window->machine()->running; }));
    fs::remove_all(slotFile(2).parent_path());
}

// Loaded while stopped, the state is in the console at once, and the menu's Save State
// (clicked) writes the slot chosen last.
TEST_F(StateCommandsTest, MenuCommandsWhileStopped) {
    ASSERT_TRUE(fs::exists(demoImage()));
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    window->openRom(demoImage().string());
    ProcessorState& cpu = korrin::consoleOf(window->machine()->core()).cpu;
    cpu.r[9] = 7;
    window->runCommand(ID_SAVE_STATE_SLOT_FIRST + 4); // slot 5, the console right after reset
    EXPECT_TRUE(fs::exists(slotFile(5)));
    EXPECT_EQ(window->stateSlot(), 5);
    cpu.PC = 0x07000000;
    cpu.r[9] = 99;
    window->runCommand(ID_LOAD_STATE);
    EXPECT_EQ(cpu.PC, 0xFFFFFFF0u);
    EXPECT_EQ(cpu.r[9], 7u);
    fs::remove(slotFile(5));
    clickMenuItem(window, ID_SAVE_STATE);
    EXPECT_TRUE(fs::exists(slotFile(5)));
    EXPECT_EQ(window->GetTitle(), "KORRIN - Korrin - State 5 saved");
    fs::remove_all(slotFile(5).parent_path());
}

} // namespace
} // namespace gui
