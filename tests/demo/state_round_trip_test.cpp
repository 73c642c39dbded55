// Save states end to end: the demo run for A + B frames in one process must leave exactly
// the memory, registers and picture of a run of A frames saved to a state file, then loaded
// by a fresh process that runs the other B frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path kRunner = fs::path(KORRIN_BINARY_DIR) / "emulator" / "tools" / "korrin-run";
const fs::path kImage = fs::path(KORRIN_BINARY_DIR) / "demo.vb";

std::vector<uint8_t> readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a run leaves behind: every memory area and register file, and the picture.
const struct {
    const char* name;
    const char* range;
} kDumps[] = {
    {"vram", "0:0x40000"},         {"vipregs", "0x5F800:0x72"},    {"sound", "0x01000000:0x600"},
    {"hwregs", "0x02000000:0x40"}, {"wram", "0x05000000:0x10000"}, {"cartram", "0x06000000:0x8000"},
};

class StateRoundTrip : public ::testing::Test {
  protected:
    fs::path dir;

    void SetUp() override {
        ASSERT_TRUE(fs::exists(kRunner)) << kRunner << " is not built";
        ASSERT_TRUE(fs::exists(kImage)) << kImage << " is not built";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("korrin-state-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    int run(const std::string& arguments) {
        const std::string command = kRunner.string() + " " + kImage.string() + " " + arguments +
                                    " >" + (dir / "output.txt").string() + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() {
        const std::vector<uint8_t> bytes = readBytes(dir / "output.txt");
        return std::string(bytes.begin(), bytes.end());
    }
    std::string dumpArguments(const std::string& prefix) {
        std::string arguments = " --png " + (dir / (prefix + ".png")).string();
        for (const auto& d : kDumps)
            arguments +=
                std::string(" --dump ") + d.range + ":" + (dir / (prefix + "." + d.name)).string();
        return arguments;
    }
};

TEST_F(StateRoundTrip, SplitRunEqualsWholeRun) {
    // Held buttons move the ship and play notes; without them the demo idles on its timer.
    const struct {
        const char* what;
        const char* options;
        int a, b;
    } cases[] = {
        {"no buttons", "", 120, 80},
        {"A and the left pad held", "--hold A,LLP,ULP", 75, 125},
        {"state right after the start-up batch", "--hold Start", 0, 60},
        // Console time: the timer's next step and the last frame's overrun go with the state.
        {"console time, no buttons", "--set Timing=1", 90, 70},
        {"console time, A and the right pad held", "--set Timing=1 --hold A,URP,RRP", 61, 99},
        {"console time, right after the start-up frame", "--set Timing=1 --hold Start", 0, 45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string state = (dir / "s.kst").string();
        const std::string options = std::string(" ") + c.options;
        ASSERT_EQ(run("--frames " + std::to_string(c.a + c.b) + options + dumpArguments("whole")),
                  0)
            << output();
        ASSERT_EQ(run("--frames " + std::to_string(c.a) + options + " --save-state " + state), 0)
            << output();
        ASSERT_EQ(run("--load-state " + state + " --frames " + std::to_string(c.b) + options +
                      dumpArguments("split")),
                  0)
            << output();
        for (const auto& d : kDumps) {
            SCOPED_TRACE(d.name);
            const std::vector<uint8_t> whole = readBytes(dir / (std::string("whole.") + d.name));
            EXPECT_FALSE(whole.empty());
            EXPECT_EQ(whole, readBytes(dir / (std::string("split.") + d.name)));
        }
        EXPECT_EQ(readBytes(dir / "whole.png"), readBytes(dir / "split.png"));
        EXPECT_LT(fs::file_size(state), 400u * 1024);
    }
}

TEST_F(StateRoundTrip, RefusedFileExitsOneWithItsMessage) {
    const fs::path state = dir / "s.kst";
    ASSERT_EQ(run("--frames 2 --save-state " + state.string()), 0) << output();
    const std::vector<uint8_t> bytes = readBytes(state);
    std::ofstream(dir / "cut.kst", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), 1000);
    EXPECT_EQ(run("--load-state " + (dir / "cut.kst").string() + " --frames 1"), 1);
    EXPECT_EQ(output(), "korrin-run: " + (dir / "cut.kst").string() + ": truncated: 1000 of " +
                            std::to_string(bytes.size()) + " bytes\n");

    // A state of the demo does not fit another image.
    std::vector<uint8_t> other = readBytes(kImage);
    other[0] ^= 1;
    std::ofstream(dir / "other.vb", std::ios::binary)
        .write(reinterpret_cast<const char*>(other.data()), static_cast<long>(other.size()));
    const std::string command = kRunner.string() + " " + (dir / "other.vb").string() +
                                " --load-state " + state.string() + " >" +
                                (dir / "output.txt").string() + " 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(output().find("made for another image (SHA-1 "), std::string::npos) << output();
    EXPECT_NE(output().find("\"demo.vb\""), std::string::npos) << output();

    // A state file that cannot be written is a failure of the run.
    EXPECT_EQ(run("--frames 1 --save-state " + (dir / "no" / "such" / "dir.kst").string()), 1);
    EXPECT_NE(output().find("korrin-run: cannot write "), std::string::npos) << output();
}

} // namespace
