// What the desktop program says about save files: a short save is kept and the stop tells
// where the RAM went, in a message box on the user-interface thread even when the stop
// ran on another thread (the full-screen display thread stops emulation itself).
#include <thread>

#include "gui_support.h"
#include "host/runner/machine.h"
#include "services/settings.h"

namespace gui {
namespace {

using SaveFileMessageTest = GuiTest;

TEST_F(SaveFileMessageTest, AShortSaveIsKeptAndTheStopSaysWhereTheRamWent) {
    writeOption(kRam, 1);
    CSkinWindow* window = openWindow(1);
    ASSERT_NE(window, nullptr);
    const auto dir = tempDir() / "short-save";
    std::filesystem::create_directories(dir);
    writeFile(dir / "game.vb", makeImage(4096, "GAME", "KR", "GAME", 1));
    const std::vector<uint8_t> oldSave(100, 0x5C);
    writeFile(dir / "game.ram", oldSave);
    wxTEST_DIALOG(window->openRom((dir / "game.vb").string()),
                  expectMessage("The RAM file exists but doesn't have a valid size (0x7FFF)."));
    ASSERT_TRUE(window->machine()->loaded);

    const wxString said = "The RAM file " + (dir / "game.ram").string() +
                          " was not replaced because it doesn't have a valid size (0x7FFF). "
                          "Cartridge RAM was saved to " +
                          (dir / "game.ram.new").string() + ".";
    bool stopped = true;
    std::thread other([&] { stopped = window->machine()->Stop(); });
    other.join();
    EXPECT_FALSE(stopped);
    wxTEST_DIALOG(settle(), expectMessage(said));
    EXPECT_EQ(std::filesystem::file_size(dir / "game.ram"), oldSave.size());
    EXPECT_EQ(std::filesystem::file_size(dir / "game.ram.new"), 0x7FFFu);

    // The Stop command right after: the same RAM, already saved, nothing more to say.
    window->runCommand(ID_STOP_EMULATION);
    settle();
}

} // namespace
} // namespace gui
