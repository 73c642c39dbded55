// The korrin program itself, run as a user runs it: `korrin --start IMAGE`, then Quit from
// the command menu with the real pointer (xdotool).
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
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

// A folder with a copy of the demo and settings that are not a first start (keys set).
void prepareDemoFolder(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "config" / "Korrin");
    std::ofstream(dir / "config" / "Korrin" / "korrin.conf") << "[Options]\nRAM=1\nFPS=50\n"
                                                             << "[Keypad]\nA\\ Button=77\n";
    std::filesystem::copy_file(demoImage(), dir / "demo.vb",
                               std::filesystem::copy_options::overwrite_existing);
}

// `korrin --start demo.vb` on the folder's settings, as a process of its own.
pid_t startKorrin(const std::filesystem::path& dir) {
    const std::string program = std::string(KORRIN_BINARY_DIR) + "/emulator/app/korrin";
    const std::string config = (dir / "config").string(), demo = (dir / "demo.vb").string();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        execl(program.c_str(), program.c_str(), "--start", demo.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

TEST(ProgramTest, StartsTheImageFromTheCommandLineAndQuitEndsItWithTheSaveFile) {
    ASSERT_TRUE(std::filesystem::exists(demoImage()));
    const auto dir = tempDir() / "program";
    prepareDemoFolder(dir);
    const pid_t pid = startKorrin(dir);
    ASSERT_GE(pid, 0);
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

    // The menu zone, then "Quit", the last item; items are 17 pixels high.
    int quitIndex = 0;
    while (menuCommands[quitIndex].id != ID_QUIT)
        ++quitIndex;
    const int menuX = x + 334 + 10, menuY = y + 40;
    const int quitX = x + 334 + 2 + 54, quitY = y + 47 + quitIndex * 17 + 8;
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

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits for the child's end through a process descriptor, with a deadline: the exit
// status, or -1 when it still runs at the deadline.
int waitExitWithin(pid_t pid, std::chrono::milliseconds limit) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return -2;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(limit.count()));
    close(fd);
    if (polled != 1) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A logout, a shutdown or `kill`: SIGTERM (and SIGINT, SIGHUP) end korrin as Quit does,
// at once, with the cartridge RAM of the run in the save file.
TEST(ProgramTest, TerminationSignalsQuitWithTheSaveFile) {
    ASSERT_TRUE(std::filesystem::exists(demoImage()));
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        const auto dir = tempDir() / ("signal-" + std::to_string(signal));
        prepareDemoFolder(dir);
        // The demo counts its starts in cartridge RAM after its signature: 41 so far.
        std::vector<uint8_t> save(0x7FFF, 0);
        std::memcpy(save.data(), "KDMO", 4);
        save[4] = 41;
        writeFile(dir / "demo.ram", save);

        const pid_t pid = startKorrin(dir);
        ASSERT_GE(pid, 0);
        const std::string window = output(
            "timeout 20 xdotool search --sync --onlyvisible --name 'KORRIN - Korrin' | head -1");
        // Running: the picture is on the screen, so the start was counted.
        int x = -1, y = -1;
        sscanf(output("xdotool getwindowgeometry --shell " + window).c_str(),
               "WINDOW=%*d\nX=%d\nY=%d", &x, &y);
        const bool running = !window.empty() && waitFor([&] {
            const wxImage shown = grabScreen(wxRect(x + 30, y + 94, 384, 224));
            const unsigned char* p = shown.GetData();
            return shown.IsOk() &&
                   std::any_of(p, p + 384 * 224 * 3, [](unsigned char c) { return c; });
        });

        kill(pid, signal);
        const int status = waitExitWithin(pid, std::chrono::seconds(1));
        if (status == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        ASSERT_TRUE(running) << "korrin did not show the demo running";
        EXPECT_EQ(status, 0) << "-1: still running a second after the signal";
        save[4] = 42;
        EXPECT_EQ(readFileBytes(dir / "demo.ram"), save);
        EXPECT_FALSE(std::filesystem::exists(dir / "demo.ram.new"));
    }
}

// A signal while a dialog is up (the Open dialog here) closes the dialog and ends the
// program in order, once: the dialog's own loop must not swallow the quit.
TEST(ProgramTest, TerminationWithTheOpenDialogUpEndsTheProgram) {
    ASSERT_TRUE(std::filesystem::exists(demoImage()));
    const auto dir = tempDir() / "signal-dialog";
    prepareDemoFolder(dir);
    const pid_t pid = startKorrin(dir);
    ASSERT_GE(pid, 0);
    const std::string window =
        output("timeout 20 xdotool search --sync --onlyvisible --name 'KORRIN - Korrin' | head -1");
    int x = -1, y = -1;
    sscanf(output("xdotool getwindowgeometry --shell " + window).c_str(), "WINDOW=%*d\nX=%d\nY=%d",
           &x, &y);
    // The menu, then "Open ROM", its first item.
    std::system(("xdotool mousemove " + std::to_string(x + 344) + " " + std::to_string(y + 40) +
                 " click 1 sleep 1 mousemove " + std::to_string(x + 390) + " " +
                 std::to_string(y + 55) + " sleep 0.3 click 1")
                    .c_str());
    const std::string dialog =
        output("timeout 20 xdotool search --sync --onlyvisible --name '^Open$' | head -1");
    kill(pid, SIGTERM);
    const int status = waitExitWithin(pid, std::chrono::seconds(5));
    if (status == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    ASSERT_FALSE(window.empty()) << "no korrin window";
    ASSERT_FALSE(dialog.empty()) << "the Open dialog did not appear";
    EXPECT_EQ(status, 0) << "-1: still running five seconds after the signal";
    EXPECT_EQ(std::filesystem::file_size(dir / "demo.ram"), 0x7FFFu);
}

} // namespace
} // namespace gui
