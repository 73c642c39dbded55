#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class KorrinAsmCli : public ::testing::Test {
  protected:
    void SetUp() override {
        tool_ = fs::path(KORRIN_BINARY_DIR) / "emulator" / "tools" / "korrin-asm";
        if (!fs::exists(tool_)) GTEST_SKIP() << "korrin-asm is not built";
        dir_ = fs::temp_directory_path() / ("korrin-asm-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    int run(const std::string& args) {
        std::string command = tool_.string() + " " + args + " 2>" + (dir_ / "stderr.txt").string();
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name) << text;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path tool_, dir_;
};

TEST_F(KorrinAsmCli, BuildsACartridgeImageWithAResetStub) {
    write("game.s", "main: br main\n");
    ASSERT_EQ(run("--size 2K --fill 0xFF --entry main " + (dir_ / "game.s").string()), 0)
        << read("stderr.txt");
    std::string image = read("game.vb");
    ASSERT_EQ(image.size(), 2048u);
    EXPECT_EQ(static_cast<uint8_t>(image[0]), 0x00); // br main = 0x8A00
    EXPECT_EQ(static_cast<uint8_t>(image[1]), 0x8A);
    EXPECT_EQ(static_cast<uint8_t>(image[2]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(image[2048 - 16]), 0x20); // movhi at size - 16
    EXPECT_EQ(static_cast<uint8_t>(image[2048 - 15]), 0xBC);
}

TEST_F(KorrinAsmCli, ReportsErrorsAndWritesNothing) {
    write("bad.s", "nop\nadd r1\n");
    EXPECT_EQ(run((dir_ / "bad.s").string() + " -o " + (dir_ / "bad.bin").string()), 1);
    EXPECT_NE(read("stderr.txt").find("bad.s:2: error:"), std::string::npos) << read("stderr.txt");
    EXPECT_FALSE(fs::exists(dir_ / "bad.bin"));
    EXPECT_EQ(run("--size 1000 " + (dir_ / "bad.s").string()), 1);
    EXPECT_NE(read("stderr.txt").find("bad image size"), std::string::npos);
}

} // namespace
