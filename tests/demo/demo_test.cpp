// The demo cartridge end to end: korrin-run plays demo.vb for a fixed number of frames, with
// and without held buttons; the picture must equal a golden PNG exactly and the program's
// variables in work RAM must tell what the buttons did. KORRIN_UPDATE_GOLDEN=1 rewrites the
// golden pictures in tests/demo/golden/ from this build's output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "host/surfaces/png_image.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRunner = fs::path(KORRIN_BINARY_DIR) / "emulator" / "tools" / "korrin-run";
const fs::path kImage = fs::path(KORRIN_BINARY_DIR) / "demo.vb";

// The demo's variables: work RAM words at these offsets (see the program's V_ names).
enum Variable : size_t {
    kFrames = 0x00,
    kVsync = 0x04,
    kTicks = 0x08,
    kShipX = 0x0C,
    kShipY = 0x10,
    kPaused = 0x14,
    kNotes = 0x18,
    kStarts = 0x1C,
    kKeys = 0x20,
    kFade = 0x28,
};
constexpr uint32_t kShipX0 = 40, kShipY0 = 150, kShipMinX = 8, kShipMaxY = 168;

uint32_t word(const std::vector<uint8_t>& bytes, size_t offset) {
    if (offset + 4 > bytes.size()) return 0xDEADBEEF;
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string quoted(const fs::path& path) {
    std::string text = "'";
    for (char c : path.string())
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

// A private directory per test, so save files and pictures of parallel runs never meet.
class Demo : public ::testing::Test {
  protected:
    fs::path dir;

    void SetUp() override {
        ASSERT_TRUE(fs::exists(kRunner)) << kRunner << " is not built";
        ASSERT_TRUE(fs::exists(kImage)) << kImage << " is not built";
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A parameterised test's name holds a '/': one folder, not a folder in a folder.
        std::string name = info->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir = fs::temp_directory_path() / ("korrin-demo-" + std::to_string(getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Nothing stays in the temporary folder; a failure shows what the runner said.
        if (HasFailure()) std::printf("korrin-run said:\n%s\n", output().c_str());
        fs::remove_all(dir);
    }

    // Runs korrin-run on `image` with the arguments; returns its exit status.
    int run(const fs::path& image, const std::string& arguments) {
        const std::string command = quoted(kRunner) + " " + quoted(image) + " " + arguments + " >" +
                                    quoted(dir / "output.txt") + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() {
        const std::vector<uint8_t> bytes = readFile(dir / "output.txt");
        return std::string(bytes.begin(), bytes.end());
    }
};

void expectGolden(const fs::path& picture, const std::string& name, int width = 384) {
    const fs::path golden = fs::path(KORRIN_SOURCE_DIR) / "tests" / "demo" / "golden" / name;
    const char* update = std::getenv("KORRIN_UPDATE_GOLDEN");
    if (update && *update && std::string(update) != "0") {
        fs::create_directories(golden.parent_path());
        fs::copy_file(picture, golden, fs::copy_options::overwrite_existing);
        std::printf("updated %s\n", golden.string().c_str());
        return;
    }
    RgbImage expected, actual;
    std::string error;
    ASSERT_TRUE(readPng(golden.string(), expected, &error))
        << error << " (KORRIN_UPDATE_GOLDEN=1 creates it)";
    ASSERT_TRUE(readPng(picture.string(), actual, &error)) << error;
    ASSERT_EQ(actual.width, width);
    ASSERT_EQ(actual.height, 224);
    ASSERT_EQ(expected.width, actual.width);
    ASSERT_EQ(expected.height, actual.height);
    int differences = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (expected.pixel(x, y) != actual.pixel(x, y) && differences++ == 0) {
                firstX = x;
                firstY = y;
            }
    if (differences) {
        const fs::path kept = fs::path(KORRIN_BINARY_DIR) / "golden-actual" / name;
        fs::create_directories(kept.parent_path());
        fs::copy_file(picture, kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << name << ": " << differences << " pixels differ, first at " << firstX << ","
                      << firstY << "; this run's picture is " << kept;
    }
}

// ---------------------------------------------------------------------------------------

TEST(DemoImage, IsAPowerOfTwoWithItsHeader) {
    const std::vector<uint8_t> image = readFile(kImage);
    ASSERT_GE(image.size(), 1024u);
    EXPECT_EQ(image.size() & (image.size() - 1), 0u) << image.size();
    const size_t h = image.size() - 0x220;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[h]), 12),
              std::string("KORRIN DEMO\0", 12));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[h + 0x19]), 2), "KR"); // maker
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[h + 0x1B]), 4), "KDMO");
    EXPECT_EQ(image[h + 0x1F], 0); // version 1.0
}

struct Scenario {
    const char* name;
    int frames;
    const char* hold; // nullptr: no button
    const char* golden;
    int stereo = 0; // the "Stereo" setting of the picture
};

// Each scenario's picture is compared whole; its variables are checked below by name.
const Scenario kScenarios[] = {
    {"idle", 300, nullptr, "demo_300.png"},
    {"fade", 20, nullptr, "demo_fade_20.png"},
    {"pad_right_down", 60, "RLP,DLP", "demo_pad_60.png"},
    {"pad_left_up", 40, "LLP,ULP", nullptr},
    {"start", 100, "Start", "demo_paused_100.png"},
    {"a", 30, "A", nullptr},
    // Depth: the panel behind the screen, the emblem a little behind, the texts in front,
    // the stars around the screen's plane.
    {"anaglyph", 300, nullptr, "demo_anaglyph_300.png", 1},
    {"side_by_side", 300, nullptr, "demo_side_by_side_300.png", 2},
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class DemoScenario : public Demo, public ::testing::WithParamInterface<Scenario> {};

TEST_P(DemoScenario, PictureAndVariables) {
    const Scenario& s = GetParam();
    std::string arguments = "--frames " + std::to_string(s.frames) + " --png " +
                            quoted(dir / "picture.png") +
                            " --dump 0x05000000:64:" + (dir / "wram.bin").string() +
                            " --dump 0x01000000:0x600:" + (dir / "sound.bin").string();
    if (s.hold) arguments += std::string(" --hold ") + s.hold;
    if (s.stereo) arguments += " --set Stereo=" + std::to_string(s.stereo);
    ASSERT_EQ(run(kImage, arguments), 0) << output();
    if (s.golden) expectGolden(dir / "picture.png", s.golden, s.stereo == 2 ? 768 : 384);

    const std::vector<uint8_t> ram = readFile(dir / "wram.bin");
    ASSERT_EQ(ram.size(), 64u);
    const std::vector<uint8_t> sound = readFile(dir / "sound.bin");
    ASSERT_EQ(sound.size(), 0x600u);
    const uint32_t frames = word(ram, kFrames);
    const std::string name = s.name;

    // The video interrupt ticks once a frame; a tick that meets the timer handler is lost,
    // never more than a few.
    const uint32_t ticks = word(ram, kVsync);
    EXPECT_LE(ticks, static_cast<uint32_t>(s.frames));
    EXPECT_GE(ticks, static_cast<uint32_t>(s.frames) - 5);
    if (name != "start") {
        EXPECT_EQ(frames, ticks) << "every tick animates a frame";
    }
    EXPECT_GT(word(ram, kTicks), 0u) << "the timer interrupt never came";
    EXPECT_EQ(word(ram, kStarts), 1u) << "cartridge RAM starts empty without the RAM option";
    EXPECT_EQ(word(ram, kFade), std::min(ticks, 42u)) << "the fade goes on while paused";

    if (name == "idle" || name == "fade") {
        EXPECT_EQ(word(ram, kShipX), kShipX0);
        EXPECT_EQ(word(ram, kShipY), kShipY0);
        EXPECT_EQ(word(ram, kPaused), 0u);
        EXPECT_EQ(word(ram, kKeys), 0x0002u); // bit 1 always reads 1
    } else if (name == "pad_right_down") {
        EXPECT_EQ(word(ram, kShipX), kShipX0 + 2 * frames); // two pixels a frame
        EXPECT_EQ(word(ram, kShipY), kShipMaxY);            // stopped at the bottom
        EXPECT_EQ(word(ram, kKeys), 0x0502u);
    } else if (name == "pad_left_up") {
        EXPECT_EQ(word(ram, kShipX), kShipMinX);
        EXPECT_EQ(word(ram, kShipY), kShipY0 - 2 * frames);
    } else if (name == "start") {
        EXPECT_EQ(word(ram, kPaused), 1u);
        EXPECT_EQ(frames, 0u) << "paused from the first frame on";
        EXPECT_EQ(word(ram, kShipX), kShipX0);
    } else if (name == "a") {
        EXPECT_EQ(word(ram, kNotes), 1u) << "a held button plays one note";
        // Channel 1: waveform 0 (a sine) at F = 0x69D (440 Hz), levels 15, an envelope
        // from 15 falling every 6 x 15.36 ms, playing without an interval.
        EXPECT_EQ(sound[0x400], 0x80);
        EXPECT_EQ(sound[0x404], 0xFF);
        EXPECT_EQ(sound[0x408], 0x9D);
        EXPECT_EQ(sound[0x40C], 0x06);
        EXPECT_EQ(sound[0x410], 0xF5);
        EXPECT_EQ(sound[0x414], 1);
        EXPECT_EQ(sound[0x418], 0);
    }
    if (name != "a") {
        EXPECT_EQ(word(ram, kNotes), 0u);
        EXPECT_EQ(sound[0x40C], 0) << "no note without A";
    }
    // The start-up tune's first notes: the melody on channel 2 plays waveform 1 (the
    // square), the bass on channel 3 waveform 2 (the saw), the drum is channel 6's noise.
    EXPECT_EQ(sound[0x458], 1);
    EXPECT_EQ(sound[0x498], 2);
    EXPECT_EQ(sound[0x554] & 0x0F, 1); // S6EV1: envelope on (the last hit changes the tap)
    // The five waveforms, 6-bit sample i of waveform w at 0x80 w + 4 i: a sine around 32,
    // a square, a saw, a triangle and a sine an octave up. The modulation table after
    // them is not used.
    auto sample = [&](int t, int i) { return sound[0x80 * t + 4 * i]; };
    EXPECT_EQ(sample(0, 0), 32);
    EXPECT_EQ(sample(0, 8), (128 + 127) / 4);
    EXPECT_EQ(sample(0, 24), (128 - 127) / 4);
    EXPECT_EQ(sample(1, 15), 63);
    EXPECT_EQ(sample(1, 16), 0);
    EXPECT_EQ(sample(2, 0), 0);
    EXPECT_EQ(sample(2, 31), 62);
    EXPECT_EQ(sample(3, 15), 62);
    EXPECT_EQ(sample(3, 16), 62);
    EXPECT_EQ(sample(3, 31), 2);
    EXPECT_EQ(sample(4, 4), (128 + 127) / 4);
    EXPECT_EQ(sample(4, 31), (128 - 49) / 4); // sin(124)
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(sound[0x280 + 4 * i], 0);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoScenario, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return std::string(info.param.name); });

// Every stereo mode shows the same two eyes: the anaglyph's red is the left eye and its
// green and blue the right, the crossed pair swaps the halves of the side-by-side one, and
// the single-eye modes are its halves. The plain left eye has no parallax, so it differs.
TEST_F(Demo, StereoModesShowTheSameTwoEyes) {
    std::vector<RgbImage> pictures;
    for (int mode = 0; mode <= 5; ++mode) {
        const fs::path png = dir / ("stereo" + std::to_string(mode) + ".png");
        ASSERT_EQ(run(kImage, "--frames 120 --set Stereo=" + std::to_string(mode) + " --png " +
                                  quoted(png)),
                  0)
            << output();
        RgbImage picture;
        std::string error;
        ASSERT_TRUE(readPng(png.string(), picture, &error)) << error;
        pictures.push_back(picture);
    }
    const RgbImage &plain = pictures[0], &anaglyph = pictures[1], &pair = pictures[2],
                   &crossed = pictures[3], &left = pictures[4], &right = pictures[5];
    ASSERT_EQ(pair.width, 768);
    ASSERT_EQ(crossed.width, 768);
    for (const RgbImage* single : {&plain, &anaglyph, &left, &right})
        ASSERT_EQ(single->width, 384);
    int mismatches = 0, depth = 0;
    for (int y = 0; y < 224; ++y)
        for (int x = 0; x < 384; ++x) {
            const uint32_t l = pair.pixel(x, y), r = pair.pixel(384 + x, y);
            const uint32_t lr = (l >> 16) & 0xFF, rr = (r >> 16) & 0xFF;
            mismatches += l != (lr << 16) || r != (rr << 16); // red only
            mismatches += anaglyph.pixel(x, y) != ((lr << 16) | (rr << 8) | rr);
            mismatches += crossed.pixel(x, y) != r || crossed.pixel(384 + x, y) != l;
            mismatches += left.pixel(x, y) != l || right.pixel(x, y) != r;
            depth += l != r;
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(depth, 2000) << "the eyes differ where the demo has depth";
    EXPECT_FALSE(plain == left) << "the plain left eye has no parallax";
}

// The start counter lives in cartridge RAM: with the RAM option the save file beside the
// image carries it from one run to the next; without it every run counts from zero.
TEST_F(Demo, StartCounterSurvivesInTheSaveFile) {
    const fs::path image = dir / "demo.vb";
    fs::copy_file(kImage, image);
    const fs::path save = dir / "demo.ram";
    auto starts = [&](const std::string& options) -> uint32_t {
        const fs::path dump = dir / "cart.bin";
        fs::remove(dump);
        EXPECT_EQ(run(image, "--frames 5 " + options + " --dump 0x06000000:8:" + dump.string()), 0)
            << output();
        const std::vector<uint8_t> bytes = readFile(dump);
        EXPECT_EQ(word(bytes, 0), 0x4F4D444Bu) << "the signature \"KDMO\"";
        return word(bytes, 4);
    };

    EXPECT_EQ(starts("--set RAM=1"), 1u);
    ASSERT_TRUE(fs::exists(save));
    EXPECT_EQ(fs::file_size(save), 0x7FFFu);
    EXPECT_EQ(starts("--set RAM=1"), 2u);
    EXPECT_EQ(starts("--set RAM=1"), 3u);
    EXPECT_EQ(word(readFile(save), 4), 3u);

    EXPECT_EQ(starts(""), 1u) << "without the option the save file is not read";
    EXPECT_EQ(word(readFile(save), 4), 3u) << "... nor written";

    // A save file from something else (no signature) starts the count afresh.
    std::vector<uint8_t> foreign(0x7FFF, 0x5A);
    std::ofstream(save, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(foreign.data()), foreign.size());
    EXPECT_EQ(starts("--set RAM=1"), 1u);
}

} // namespace
