// The korrin program itself, run as a user runs it: `korrin --start IMAGE`, then Quit from
// the command menu with the real pointer (xdotool).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

#include "gui_support.h"

namespace gui {
namespace {

std::string output(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            text += buffer;
        pclose(p);
    }
    return text;
}

// Waits for the child to end; -1 when it is still running at the limit.
int waitExit(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

TEST(ProgramTest, StartsTheImageFromTheCommandLineAndQuitEndsItWithTheSaveFile) {
    ASSERT_TRUE(std::filesystem::exists(demoImage()));
    const auto dir = tempDir() / "program";
    const auto config = dir / "config";
    std::filesystem::create_directories(config / "Korrin");
    std::ofstream(config / "Korrin" / "korrin.conf") << "[Options]\nRAM=1\nFPS=50\n"
                                                     // keys set: not a first start
                                                     << "[Keypad]\nA\\ Button=77\n";
    const auto demo = dir / "demo.vb";
    std::filesystem::copy_file(demoImage(), demo,
                               std::filesystem::copy_options::overwrite_existing);

    const std::string program = std::string(KORRIN_BINARY_DIR) + "/emulator/app/korrin";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        execl(program.c_str(), program.c_str(), "--start", demo.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    // The window is titled after the image once it is open.
    const std::string window =
        output("timeout 20 xdotool search --sync --onlyvisible --name 'KORRIN - Korrin' | head -1");
    ASSERT_FALSE(window.empty()) << "no korrin window";
    const std::string geometry = output("xdotool getwindowgeometry --shell " + window);
    int x = -1, y = -1, w = 0, h = 0;
    sscanf(geometry.c_str(), "WINDOW=%*d\nX=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &x, &y, &w, &h);
    EXPECT_EQ(w, 455);
    EXPECT_EQ(h, 339);

    // Emulation runs and its picture is in the display area; no save file yet.
    const wxRect display(x + 30, y + 94, 384, 224);
    EXPECT_TRUE(waitFor([&] {
        const wxImage shown = grabScreen(display);
        const unsigned char* p = shown.GetData();
        return shown.IsOk() && std::any_of(p, p + 384 * 224 * 3, [](unsigned char c) { return c; });
    }));
    EXPECT_FALSE(std::filesystem::exists(dir / "demo.ram"));

    // The menu zone, then "Quit", the eighth item of 17 pixels.
    const int menuX = x + 334 + 10, menuY = y + 40;
    const int quitX = x + 334 + 2 + 54, quitY = y + 47 + 7 * 17 + 8;
    std::system(("xdotool mousemove " + std::to_string(menuX) + " " + std::to_string(menuY) +
                 " click 1 sleep 1 mousemove " + std::to_string(quitX) + " " +
                 std::to_string(quitY) + " sleep 0.3 click 1")
                    .c_str());
    const int status = waitExit(pid, std::chrono::seconds(20));
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(std::filesystem::exists(dir / "demo.ram"));
    EXPECT_EQ(std::filesystem::file_size(dir / "demo.ram"), 0x7FFFu);
}

} // namespace
} // namespace gui
