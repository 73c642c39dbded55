// The core inside the real RetroArch, headless: the menu off, its own HOME and configuration
// in a temporary folder that goes with the test, null video, or for screenshots SDL2 video on
// the test program's own Xvfb (RetroArch tells the core that null video shows no frames, so
// none are drawn; the screenshot is the core's frame as it came, not the window's).
// What RetroArch shows, saves and plays is checked against korrin-run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/surfaces/png_image.h"
#include "korrin/korrin.h"
#include "retro_frontend.h"
#include "sound/sound_support.h"
#include "support/tone.h"
#include "support/xvfb.h"
#include "video/stereo.h"

namespace {

namespace fs = std::filesystem;

const auto* const xvfb = ::testing::AddGlobalTestEnvironment(new testing_support::XvfbEnvironment);

const fs::path kRunner = fs::path(KORRIN_BINARY_DIR) / "emulator" / "tools" / "korrin-run";
constexpr uint32_t kSaveMagic = 0x4F4D444B; // the demo's cartridge RAM signature

std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

bool haveRetroArch() {
    return std::system("command -v retroarch >/dev/null 2>&1") == 0;
}

uint32_t wordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// The core's state inside a state file of RetroArch's (its container, the core's bytes in
// it; the state file says its own length); empty when there is none.
std::vector<uint8_t> coreState(const std::vector<uint8_t>& saved) {
    const std::string magic = "KORRINST";
    const auto at = std::search(saved.begin(), saved.end(), magic.begin(), magic.end());
    const size_t offset = at - saved.begin();
    if (at == saved.end() || offset + 16 > saved.size()) return {};
    const size_t length = wordAt(saved, offset + 12);
    if (offset + length > saved.size()) return {};
    return {at, at + static_cast<std::ptrdiff_t>(length)};
}

// One folder for everything RetroArch and korrin-run write: configuration, HOME, saves,
// states, screenshots and a copy of the demo. Removed with the session.
class Session {
  public:
    std::map<std::string, std::string> config;  // beside the defaults below
    std::map<std::string, std::string> options; // core options
    fs::path dir;

    Session() {
        std::string pattern = (fs::temp_directory_path() / "korrin-retroarch-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        fs::create_directories(dir / "saves");
        fs::create_directories(dir / "states");
        fs::copy_file(retro_test::kDemoImage, dir / "demo.vb");
        const fs::path so = KORRIN_LIBRETRO_SO;
        config = {
            {"video_driver", "null"},
            {"audio_driver", "null"},
            {"input_driver", "null"},
            {"input_joypad_driver", "null"},
            {"menu_driver", "null"},
            // The core's information from the repository; RetroArch finds it only for cores
            // in its core folder, and must not write its cache beside it.
            {"libretro_info_path", KORRIN_LIBRETRO_INFO_DIR},
            {"libretro_directory", so.parent_path().string()},
            {"core_info_cache_enable", "false"},
            {"savefile_directory", (dir / "saves").string()},
            {"savestate_directory", (dir / "states").string()},
            {"system_directory", dir.string()},
            {"screenshot_directory", dir.string()},
            {"savestate_file_compression", "false"},
            {"config_save_on_exit", "false"},
            {"global_core_options", "true"},
            {"core_options_path", (dir / "options.cfg").string()},
            {"video_fullscreen", "false"},
        };
    }
    ~Session() {
        std::error_code ignored;
        if (!std::getenv("KORRIN_KEEP_SESSION")) fs::remove_all(dir, ignored);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Runs RetroArch on the demo for the frames given; with a screenshot path, the picture
    // of the last frame goes there (through SDL2 video, or with nullVideo through the null
    // driver, which shows nothing). Returns the exit status (the log is in log.txt).
    int retroArch(int frames, const fs::path& screenshot = {}, bool nullVideo = false) {
        const std::string command = retroArchCommand(frames, screenshot, nullVideo) +
                                    " </dev/null >" + quoted(dir / "log.txt") + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // RetroArch with its stdin command interface on: each command the test sends is a
    // line; replies go to reply.txt, the log to log.txt.
    std::FILE* startWithCommands(int frames) {
        config["stdin_cmd_enable"] = "true";
        config["quit_press_twice"] = "false";
        const std::string command = retroArchCommand(frames, {}, true) + " >" +
                                    quoted(dir / "reply.txt") + " 2>" + quoted(dir / "log.txt");
        return popen(command.c_str(), "w");
    }
    std::string replies() const {
        std::ifstream in(dir / "reply.txt");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string log() const {
        std::ifstream in(dir / "log.txt");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // korrin-run on the same demo; the arguments follow the image.
    int korrinRun(const std::string& arguments) {
        const std::string command = quoted(kRunner) + " " + quoted(dir / "demo.vb") + " " +
                                    arguments + " >>" + quoted(dir / "korrin-run.txt") + " 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    std::string retroArchCommand(int frames, const fs::path& screenshot, bool nullVideo) {
        if (!screenshot.empty() && !nullVideo) {
            config["video_driver"] = "sdl2";
            config["video_gpu_screenshot"] = "false";
            config["video_vsync"] = "false";
        } else {
            config["video_driver"] = "null";
        }
        write(dir / "retroarch.cfg", config);
        write(dir / "options.cfg", options);
        std::ostringstream command;
        command << "cd " << quoted(dir) << " && HOME=" << quoted(dir)
                << " XDG_CONFIG_HOME=" << quoted(dir) << " exec timeout 120 retroarch --config "
                << quoted(dir / "retroarch.cfg") << " -L " << quoted(KORRIN_LIBRETRO_SO) << " "
                << quoted(dir / "demo.vb") << " --verbose --max-frames=" << frames;
        if (!screenshot.empty())
            command << " --max-frames-ss --max-frames-ss-path=" << quoted(screenshot);
        return command.str();
    }
    static void write(const fs::path& path, const std::map<std::string, std::string>& values) {
        std::ofstream out(path);
        for (const auto& [key, value] : values)
            out << key << " = \"" << value << "\"\n";
    }
};

RgbImage picture(const fs::path& path) {
    RgbImage image;
    std::string error;
    EXPECT_TRUE(readPng(path.string(), image, &error)) << path << ": " << error;
    return image;
}

class RetroArch : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveRetroArch())
            GTEST_SKIP() << "RetroArch is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(fs::exists(retro_test::kDemoImage));
        ASSERT_TRUE(fs::exists(kRunner));
    }
    // Screenshots need a display for RetroArch's video.
    static bool noDisplay() { return testing_support::XvfbEnvironment::missing(); }
    Session session;
};

// RetroArch's frame N is korrin-run's start-up run and N - 1 frames, under console time.
TEST_F(RetroArch, ScreenshotsAreKorrinRunsPictures) {
    if (noDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    const struct {
        const char* stereo;
        int setting; // korrin-run's "Stereo"
        int frames;
    } cases[] = {
        {"left_eye", 0, 100}, {"anaglyph", 1, 100}, {"side_by_side", 2, 77},
        {"crossed", 3, 77},   {"right_eye", 5, 60}, {"left_eye", 0, 1},
    };
    RgbImage plain;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stereo) + " after " + std::to_string(c.frames));
        session.options["korrin_stereo"] = c.stereo;
        const fs::path shot = session.dir / "shot.png", expected = session.dir / "expected.png";
        fs::remove(shot);
        // Each run from a fresh cartridge RAM, as korrin-run's: the demo shows its starts.
        fs::remove(session.dir / "saves" / "demo.srm");
        ASSERT_EQ(session.retroArch(c.frames, shot), 0) << session.log();
        ASSERT_EQ(session.korrinRun("--frames " + std::to_string(c.frames - 1) +
                                    " --set Timing=1 --set Sound=1 --set Stereo=" +
                                    std::to_string(c.setting) + " --png " + quoted(expected)),
                  0);
        const RgbImage got = picture(shot), want = picture(expected);
        EXPECT_EQ(got.width, sideBySide(static_cast<StereoMode>(c.setting)) ? 768 : 384);
        EXPECT_EQ(got.height, 224);
        EXPECT_TRUE(got == want);
        if (c.frames == 100 && c.setting == 0) plain = got;
        if (c.frames == 100 && c.setting != 0) {
            EXPECT_FALSE(got == plain);
        }
    }
}

// The null video driver reports video off, and RetroArch still takes its screenshot from
// the frame the core handed: the last picture, never NULL, so it ends normally and writes
// the .srm (a NULL frame crashed it before the .srm was written).
TEST_F(RetroArch, AScreenshotUnderNullVideoEndsNormallyAndKeepsTheSrm) {
    const fs::path srm = session.dir / "saves" / "demo.srm";
    fs::remove(srm);
    ASSERT_EQ(session.retroArch(10, session.dir / "null.png", true), 0) << session.log();
    EXPECT_EQ(retro_test::readBytes(srm).size(), 0x8000u);
}

// RetroArch writes cartridge RAM to its .srm at the exit and gives it back at the next load.
TEST_F(RetroArch, SaveRamGoesToTheSrmAndComesBack) {
    const fs::path srm = session.dir / "saves" / "demo.srm";
    for (uint32_t start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_EQ(session.retroArch(10), 0) << session.log();
        const std::vector<uint8_t> ram = retro_test::readBytes(srm);
        ASSERT_EQ(ram.size(), 0x8000u);
        EXPECT_EQ(wordAt(ram, 0), kSaveMagic);
        EXPECT_EQ(wordAt(ram, 4), start); // the demo counts its starts there
    }
    // The first run's RAM as korrin-run leaves it after the same frames.
    const fs::path dump = session.dir / "cartram.bin";
    ASSERT_EQ(
        session.korrinRun("--frames 9 --set Timing=1 --set Sound=1 --dump 0x06000000:0x8000:" +
                          quoted(dump)),
        0);
    std::vector<uint8_t> expected = retro_test::readBytes(dump);
    ASSERT_EQ(expected.size(), 0x8000u);
    expected[4] = 2; // one start more
    EXPECT_EQ(retro_test::readBytes(srm), expected);
}

// A state RetroArch saves (its automatic state at the exit) holds exactly korrin-run's state
// of the same frame, and RetroArch loading it (automatically at the start) goes on exactly
// as korrin-run loading it does.
TEST_F(RetroArch, StatesSavedByRetroArchContinueExactly) {
    if (noDisplay()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it)";
    session.config["savestate_auto_save"] = "true";
    ASSERT_EQ(session.retroArch(60), 0) << session.log();
    const std::vector<uint8_t> state =
        coreState(retro_test::readBytes(session.dir / "states" / "demo.state.auto"));
    ASSERT_FALSE(state.empty()) << "no state in RetroArch's file";
    const fs::path expected = session.dir / "expected.state";
    ASSERT_EQ(session.korrinRun("--frames 59 --set Timing=1 --set Sound=1 --save-state " +
                                quoted(expected)),
              0);
    EXPECT_EQ(state, retro_test::readBytes(expected));

    session.config["savestate_auto_save"] = "false";
    session.config["savestate_auto_load"] = "true";
    const fs::path shot = session.dir / "shot.png";
    ASSERT_EQ(session.retroArch(40, shot), 0) << session.log();
    EXPECT_NE(session.log().find("Auto-loading save state"), std::string::npos);
    // RetroArch 1.14 finishes the automatic load as a task after the first frame it runs
    // (the start-up run, which the load then replaces), so the picture is that of the
    // state's 39th frame; a front-end that loads before its first frame shows the 40th.
    const RgbImage got = picture(shot);
    bool matched = false;
    for (int frames : {39, 40}) {
        const fs::path continued = session.dir / ("continued" + std::to_string(frames) + ".png");
        ASSERT_EQ(session.korrinRun("--load-state " + quoted(expected) + " --frames " +
                                    std::to_string(frames) +
                                    " --set Timing=1 --set Sound=1 --png " + quoted(continued)),
                  0);
        matched = matched || got == picture(continued);
    }
    EXPECT_TRUE(matched) << "the picture is no frame of the state's continuation";
    // Nor the picture of a run from the start.
    const fs::path fresh = session.dir / "fresh.png";
    ASSERT_EQ(session.korrinRun("--frames 39 --set Timing=1 --set Sound=1 --png " + quoted(fresh)),
              0);
    EXPECT_FALSE(got == picture(fresh));
}

// RetroArch's memory commands read the console's memory at the processor's addresses
// through the core's memory map, and its SAVE_STATE command saves what korrin-run loads.
TEST_F(RetroArch, CommandsReadMemoryAndSaveStates) {
    std::FILE* retroArch = session.startWithCommands(1000000);
    ASSERT_NE(retroArch, nullptr);
    // Asked again until the game has run its first frame and the RAM holds the start count.
    const std::string cartridge = "READ_CORE_MEMORY 6000000 4B 44 4D 4F 01 00 00 00";
    for (int attempt = 0; attempt < 300 && session.replies().find(cartridge) == std::string::npos;
         ++attempt) {
        std::fputs("READ_CORE_MEMORY 6000000 8\n", retroArch);
        std::fflush(retroArch);
        usleep(100000);
    }
    const std::string commands[] = {"READ_CORE_MEMORY 500001c 4", // the start count in work RAM
                                    "READ_CORE_MEMORY 6008000 8", // cartridge RAM's mirror
                                    "READ_CORE_MEMORY 7000000 4", // the image is not mapped
                                    "SAVE_STATE"};
    for (const auto& c : commands) {
        std::fputs((c + "\n").c_str(), retroArch);
        std::fflush(retroArch);
    }
    // The state is written by a task of RetroArch's; quit once it is there whole.
    const fs::path stateFile = session.dir / "states" / "demo.state";
    for (int attempt = 0; attempt < 300 && coreState(retro_test::readBytes(stateFile)).empty();
         ++attempt)
        usleep(100000);
    std::fputs("QUIT\n", retroArch);
    std::fflush(retroArch);
    EXPECT_EQ(pclose(retroArch), 0);
    const std::string replies = session.replies();
    EXPECT_NE(replies.find(cartridge), std::string::npos) << replies;
    EXPECT_NE(replies.find("READ_CORE_MEMORY 500001c 01 00 00 00"), std::string::npos) << replies;
    EXPECT_NE(replies.find("READ_CORE_MEMORY 6008000 4B 44 4D 4F 01 00 00 00"), std::string::npos)
        << replies;
    EXPECT_NE(replies.find("READ_CORE_MEMORY 7000000 -1"), std::string::npos) << replies;

    const std::vector<uint8_t> state = coreState(retro_test::readBytes(stateFile));
    ASSERT_FALSE(state.empty()) << session.log();
    const fs::path file = session.dir / "commanded.state";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(state.data()),
               static_cast<std::streamsize>(state.size()));
    EXPECT_EQ(session.korrinRun("--load-state " + quoted(file) + " --frames 1 --set Timing=1"), 0);
}

// The pitch of a steady sound over its second half (past the note's start and the output
// stage settling), crossings counted with a quarter of its swing as hysteresis.
double pitch(const std::vector<double>& samples, double rate) {
    const size_t from = samples.size() / 2;
    if (from == samples.size()) return 0;
    const auto [low, high] = std::minmax_element(samples.begin() + long(from), samples.end());
    return tone::frequency(samples, from, samples.size(), rate, (*high - *low) / 4);
}

// A steady tone as RetroArch plays it (through ALSA's file plugin at 48 kHz): the pitch the
// console's documents give for the channel's frequency register, 5 MHz / ((2048 - F) x 32).
TEST_F(RetroArch, SoundReachesRetroArchAtItsPitch) {
    constexpr uint32_t kF = 0x700;
    const double expected = 5'000'000.0 / ((2048 - kF) * 32.0); // 610.35 Hz
    // Waveform 0 a square; channel 1 plays it at F with both levels and the envelope full.
    const v810::AssemblyResult tone = sound_test::assembleSoundProgram(sound_test::note(1, kF));
    ASSERT_TRUE(tone.ok()) << tone.errorText();
    // The session runs its "demo.vb": the tone takes its place.
    std::ofstream(session.dir / "demo.vb", std::ios::binary)
        .write(reinterpret_cast<const char*>(tone.bytes.data()),
               static_cast<std::streamsize>(tone.bytes.size()));

    const fs::path capture = session.dir / "sound.raw";
    std::ofstream(session.dir / ".asoundrc")
        << "pcm.korrin_capture {\n  type file\n  slave.pcm \"null\"\n  file \"" << capture.string()
        << "\"\n  format \"raw\"\n}\n";
    session.config["audio_driver"] = "alsa";
    session.config["audio_device"] = "korrin_capture";
    session.config["audio_out_rate"] = "48000";
    session.config["audio_rate_control"] = "false";
    ASSERT_EQ(session.retroArch(30), 0) << session.log();
    const std::string log = session.log();
    // RetroArch's ALSA driver plays 32-bit floats where the device takes them, else 16 bits.
    const bool floats = log.find("Using floating point format") != std::string::npos;
    const std::vector<uint8_t> raw = retro_test::readBytes(capture);
    std::vector<double> played;
    const size_t frame = floats ? 8 : 4;
    for (size_t i = 0; i + frame <= raw.size(); i += frame) {
        if (floats) {
            float l, r;
            std::memcpy(&l, &raw[i], 4);
            std::memcpy(&r, &raw[i + 4], 4);
            played.push_back(l + r);
        } else {
            int16_t l, r;
            std::memcpy(&l, &raw[i], 2);
            std::memcpy(&r, &raw[i + 2], 2);
            played.push_back(l + r);
        }
    }
    ASSERT_GT(played.size(), 48000u * 20 / 50)
        << "RetroArch played " << played.size() << " frames of sound for 30 frames";
    EXPECT_NEAR(pitch(played, 48000), expected, expected * 0.005);
}

} // namespace
