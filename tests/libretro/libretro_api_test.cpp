// The core's libretro API driven in-process, on the demo cartridge: what the front-end is
// told, pictures against the desktop's renderer on a core of its own, the keypad, states,
// cartridge RAM, memory maps and options.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "host/surfaces/offscreen_display.h"
#include "korrin/korrin.h"
#include "retro_frontend.h"

namespace {

using retro_test::CoreApi;
using retro_test::Frontend;

// Work RAM offsets of the demo's variables (gp is the start of work RAM).
constexpr size_t kStartsVariable = 0x1C;
constexpr size_t kKeysVariable = 0x20;
constexpr uint32_t kSaveMagic = 0x4F4D444B; // "KDMO", the demo's cartridge RAM signature

// The picture and sound of a korrin::Core of the test's own, run as the core should run it.
struct Reference {
    std::vector<uint32_t> picture;
    int width = 0;
    std::vector<std::vector<int16_t>> sound; // per frame
};

korrin::CoreOptions defaultCoreOptions();

// The core run for `frames` frames, from frame `optionsFrom` on with the options and the
// stereo mode given (before it with the defaults), and its last picture as the desktop's
// renderer shows it.
Reference reference(int frames, const korrin::CoreOptions& options, const StereoSettings& stereo,
                    int brightness = 0, int optionsFrom = 0) {
    const std::vector<uint8_t> image = retro_test::readBytes(retro_test::kDemoImage);
    korrin::Core core;
    std::string error;
    EXPECT_TRUE(core.loadImage(image, "demo.vb", error)) << error;
    // As the libretro core does: the plain left eye is drawn without parallax.
    korrin::CoreOptions drawn = options;
    drawn.plainLeftEye = stereo.mode == StereoMode::LeftEye;
    korrin::CoreOptions before = defaultCoreOptions();
    before.plainLeftEye = true;
    core.setOptions(optionsFrom > 0 ? before : drawn);
    Reference r;
    for (int i = 0; i < frames; ++i) {
        if (i == optionsFrom && i > 0) core.setOptions(drawn);
        core.runFrame();
        const auto sound = core.sound();
        r.sound.emplace_back(sound.begin(), sound.end());
    }
    OffscreenDisplay display;
    display.applyBrightness(brightness);
    display.setStereo(stereo);
    display.renderFrame(core.picture());
    const Surface& frame = display.output().frameSurface();
    r.width = frame.width();
    for (int y = 0; y < frame.height(); ++y)
        r.picture.insert(r.picture.end(), frame.row(y), frame.row(y) + frame.width());
    return r;
}

korrin::CoreOptions defaultCoreOptions() {
    korrin::CoreOptions o;
    o.consoleTiming = true;
    return o;
}

class LibretroApi : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(CoreApi::get().error.empty()) << CoreApi::get().error;
        ASSERT_TRUE(std::filesystem::exists(retro_test::kDemoImage));
    }
};

TEST_F(LibretroApi, TellsTheFrontEndTheConsolesTimingPictureAndFiles) {
    Frontend f;
    CoreApi& api = CoreApi::get();
    EXPECT_EQ(api.retro_api_version(), RETRO_API_VERSION);
    retro_system_info info{};
    api.retro_get_system_info(&info);
    EXPECT_STREQ(info.valid_extensions, "vb|vboy|bin");
    EXPECT_FALSE(info.need_fullpath);

    ASSERT_TRUE(f.loadDemo());
    retro_system_av_info av{};
    api.retro_get_system_av_info(&av);
    EXPECT_EQ(av.timing.fps, korrin::kFramesPerSecond);
    EXPECT_EQ(av.timing.sample_rate, korrin::kSoundSampleRate);
    EXPECT_EQ(av.geometry.base_width, 384u);
    EXPECT_EQ(av.geometry.base_height, 224u);
    EXPECT_EQ(av.geometry.max_width, 768u); // side by side
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 384.0f / 224.0f);
    ASSERT_TRUE(f.pixelFormat);
    EXPECT_EQ(*f.pixelFormat, RETRO_PIXEL_FORMAT_XRGB8888);

    EXPECT_EQ(api.retro_get_memory_size(RETRO_MEMORY_SAVE_RAM), 0x8000u);
    EXPECT_EQ(api.retro_get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 0x10000u);
    // The map shows the same memory at the processor's addresses.
    ASSERT_EQ(f.memoryMap.size(), 2u);
    const struct {
        uint64_t flags;
        unsigned id;
        size_t start, length;
    } areas[] = {{RETRO_MEMDESC_SYSTEM_RAM, RETRO_MEMORY_SYSTEM_RAM, 0x05000000, 0x10000},
                 {RETRO_MEMDESC_SAVE_RAM, RETRO_MEMORY_SAVE_RAM, 0x06000000, 0x8000}};
    for (size_t i = 0; i < std::size(areas); ++i) {
        SCOPED_TRACE(i);
        const retro_memory_descriptor& d = f.memoryMap[i];
        EXPECT_EQ(d.flags, areas[i].flags);
        EXPECT_EQ(d.ptr, f.memory(areas[i].id));
        EXPECT_EQ(d.start, areas[i].start);
        EXPECT_EQ(d.len, areas[i].length);
        EXPECT_EQ(d.offset, 0u);
    }
}

TEST_F(LibretroApi, PicturesAndSoundAreTheCoresFrameByFrame) {
    for (int frames : {1, 2, 60}) {
        SCOPED_TRACE(frames);
        Frontend f;
        ASSERT_TRUE(f.loadDemo());
        const Reference ref = reference(frames, defaultCoreOptions(), {});
        for (int i = 0; i < frames; ++i) {
            f.run();
            EXPECT_EQ(f.frameSound, ref.sound[i]) << "frame " << i;
        }
        EXPECT_EQ(f.width, 384u);
        EXPECT_EQ(f.height, 224u);
        EXPECT_EQ(f.picture, ref.picture);
    }
}

// The demo's start-up tune plays over its first frames; with the sound option off the
// front-end gets silence of the same length, and the console plays on unchanged.
TEST_F(LibretroApi, SoundOffHandsOnSilenceOfTheFramesLength) {
    Frontend f;
    ASSERT_TRUE(f.loadDemo());
    f.setOption("korrin_sound", "disabled");
    const Reference ref = reference(30, defaultCoreOptions(), {});
    bool refHeard = false;
    for (int i = 0; i < 30; ++i) {
        f.run();
        ASSERT_EQ(f.frameSound.size(), ref.sound[i].size()) << "frame " << i;
        EXPECT_TRUE(
            std::all_of(f.frameSound.begin(), f.frameSound.end(), [](int16_t s) { return s == 0; }))
            << "frame " << i;
        refHeard = refHeard || std::any_of(ref.sound[i].begin(), ref.sound[i].end(),
                                           [](int16_t s) { return s != 0; });
    }
    EXPECT_TRUE(refHeard); // the same frames with sound on are not silent
    EXPECT_EQ(f.picture, ref.picture);
}

// Frames the front-end will not show are not drawn: it is handed the last picture again,
// never a NULL frame, whether it could repeat one or not; drawing resumes with the right
// picture.
TEST_F(LibretroApi, HiddenFramesAreNotDrawn) {
    for (bool canDupe : {true, false}) {
        SCOPED_TRACE(canDupe);
        Frontend f;
        f.canDupe = canDupe;
        ASSERT_TRUE(f.loadDemo());
        f.run(30);
        const std::vector<uint32_t> shown = f.picture;
        f.audioVideo = 2;
        f.run(10);
        EXPECT_EQ(f.dupes, 0);
        EXPECT_EQ(f.picture, shown);
        f.audioVideo = 3;
        f.run();
        EXPECT_EQ(f.picture, reference(41, defaultCoreOptions(), {}).picture);
    }
}

// Each front-end button reaches the keypad word the demo reads each frame as its own bit.
TEST_F(LibretroApi, EveryButtonReachesItsKeypadBit) {
    const struct {
        unsigned id;
        uint16_t bit;
    } buttons[] = {
        {RETRO_DEVICE_ID_JOYPAD_A, 0x0004},     {RETRO_DEVICE_ID_JOYPAD_B, 0x0008},
        {RETRO_DEVICE_ID_JOYPAD_R, 0x0010},     {RETRO_DEVICE_ID_JOYPAD_L, 0x0020},
        {RETRO_DEVICE_ID_JOYPAD_X, 0x0040},     {RETRO_DEVICE_ID_JOYPAD_R2, 0x0080},
        {RETRO_DEVICE_ID_JOYPAD_RIGHT, 0x0100}, {RETRO_DEVICE_ID_JOYPAD_LEFT, 0x0200},
        {RETRO_DEVICE_ID_JOYPAD_DOWN, 0x0400},  {RETRO_DEVICE_ID_JOYPAD_UP, 0x0800},
        {RETRO_DEVICE_ID_JOYPAD_START, 0x1000}, {RETRO_DEVICE_ID_JOYPAD_SELECT, 0x2000},
        {RETRO_DEVICE_ID_JOYPAD_Y, 0x4000},     {RETRO_DEVICE_ID_JOYPAD_L2, 0x8000},
    };
    Frontend f;
    ASSERT_TRUE(f.loadDemo());
    f.run(3);
    EXPECT_EQ(f.word(RETRO_MEMORY_SYSTEM_RAM, kKeysVariable) & 0xFFFC, 0u);
    std::set<std::string> names;
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.id);
        f.joypad = {b.id};
        f.run();
        EXPECT_EQ(f.word(RETRO_MEMORY_SYSTEM_RAM, kKeysVariable) & 0xFFFC, b.bit);
        // Described to the front-end, each under a name of its own.
        auto it = std::find_if(f.inputs.begin(), f.inputs.end(), [&](const auto& input) {
            return input.first == (RETRO_DEVICE_JOYPAD << 16 | b.id);
        });
        ASSERT_NE(it, f.inputs.end());
        names.insert(it->second);
    }
    EXPECT_EQ(names.size(), std::size(buttons));

    // The sticks are the two pads, past a third of their travel.
    f.joypad.clear();
    const struct {
        unsigned index, axis;
        int16_t value;
        uint16_t bit;
    } sticks[] = {
        {RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X, 32767, 0x0100},
        {RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_Y, -32768, 0x0800},
        {RETRO_DEVICE_INDEX_ANALOG_RIGHT, RETRO_DEVICE_ID_ANALOG_X, -20000, 0x4000},
        {RETRO_DEVICE_INDEX_ANALOG_RIGHT, RETRO_DEVICE_ID_ANALOG_Y, 20000, 0x8000},
        {RETRO_DEVICE_INDEX_ANALOG_RIGHT, RETRO_DEVICE_ID_ANALOG_Y, 5000, 0x0000},
    };
    for (const auto& s : sticks) {
        SCOPED_TRACE(s.value);
        f.analog = {{{s.index, s.axis}, s.value}};
        f.run();
        EXPECT_EQ(f.word(RETRO_MEMORY_SYSTEM_RAM, kKeysVariable) & 0xFFFC, s.bit);
    }
}

TEST_F(LibretroApi, StatesHaveOneSizeAndContinueExactly) {
    Frontend f;
    ASSERT_TRUE(f.loadDemo());
    const size_t size = CoreApi::get().retro_serialize_size();
    ASSERT_GT(size, 0x50000u); // video memory, work RAM and cartridge RAM at least
    f.run(40);
    EXPECT_EQ(CoreApi::get().retro_serialize_size(), size);
    const std::vector<uint8_t> state = f.serialize();
    ASSERT_EQ(state.size(), size);
    EXPECT_EQ(f.serialize(), state); // the same console, the same bytes

    // Thirty frames with the buttons moving, twice from the same state.
    auto play = [&] {
        std::vector<std::vector<uint32_t>> pictures;
        std::vector<std::vector<int16_t>> sound;
        for (int i = 0; i < 30; ++i) {
            f.joypad = i % 10 < 5 ? std::set<unsigned>{RETRO_DEVICE_ID_JOYPAD_RIGHT,
                                                       RETRO_DEVICE_ID_JOYPAD_A}
                                  : std::set<unsigned>{RETRO_DEVICE_ID_JOYPAD_UP};
            f.run();
            pictures.push_back(f.picture);
            sound.push_back(f.frameSound);
        }
        return std::pair{pictures, f.serialize()};
    };
    const auto first = play();
    ASSERT_NE(first.second, state);
    ASSERT_TRUE(f.unserialize(state));
    EXPECT_EQ(f.serialize(), state);
    const auto second = play();
    EXPECT_EQ(second.first, first.first);
    EXPECT_EQ(second.second, first.second);
}

TEST_F(LibretroApi, AFreshCoreTakesAStateOfTheSameImage) {
    std::vector<uint8_t> state;
    {
        Frontend f;
        ASSERT_TRUE(f.loadDemo());
        f.run(25);
        state = f.serialize();
    }
    Frontend g;
    ASSERT_TRUE(g.loadDemo());
    ASSERT_TRUE(g.unserialize(state));
    EXPECT_EQ(g.serialize(), state);
    g.run(10);
    EXPECT_EQ(g.picture, reference(35, defaultCoreOptions(), {}).picture);
}

TEST_F(LibretroApi, RefusedStatesChangeNothing) {
    Frontend f;
    ASSERT_TRUE(f.loadDemo());
    f.run(20);
    const std::vector<uint8_t> good = f.serialize();
    std::vector<uint8_t> flipped = good;
    flipped[good.size() / 2] ^= 0x40;
    std::vector<uint8_t> noise(good.size());
    std::mt19937 random(32);
    for (auto& b : noise)
        b = static_cast<uint8_t>(random());
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 3);
    std::vector<uint8_t> otherImage;
    {
        // A state of another image: the demo with one byte of its padding changed.
        std::vector<uint8_t> image = retro_test::readBytes(retro_test::kDemoImage);
        image[image.size() - 0x300] ^= 1;
        Frontend other;
        ASSERT_TRUE(other.load(image));
        other.run(20);
        otherImage = other.serialize();
    }
    // The other front-end's core is gone; this one is started afresh with the same state.
    Frontend g;
    ASSERT_TRUE(g.loadDemo());
    ASSERT_TRUE(g.unserialize(good));
    for (const auto* bad : {&flipped, &noise, &truncated, &otherImage}) {
        g.logs.clear();
        EXPECT_FALSE(g.unserialize(*bad));
        EXPECT_EQ(g.serialize(), good);
        // The front-end's log says why.
        ASSERT_EQ(g.logs.size(), 1u);
        EXPECT_EQ(g.logs[0].first, RETRO_LOG_WARN);
        EXPECT_NE(g.logs[0].second.find("state refused: "), std::string::npos);
    }
    EXPECT_FALSE(CoreApi::get().retro_unserialize(nullptr, 0));
}

// Cartridge RAM is the front-end's save file: what it puts there after the load is what the
// game finds, and what the game writes is there for the front-end to save.
TEST_F(LibretroApi, CartridgeRamIsTheSaveFile) {
    Frontend f;
    ASSERT_TRUE(f.loadDemo());
    uint8_t* ram = f.memory(RETRO_MEMORY_SAVE_RAM);
    ASSERT_NE(ram, nullptr);
    EXPECT_TRUE(std::all_of(ram, ram + 0x8000, [](uint8_t b) { return b == 0; }));
    f.run(2);
    EXPECT_EQ(f.word(RETRO_MEMORY_SAVE_RAM, 0), kSaveMagic);
    EXPECT_EQ(f.word(RETRO_MEMORY_SAVE_RAM, 4), 1u);
    EXPECT_EQ(f.word(RETRO_MEMORY_SYSTEM_RAM, kStartsVariable), 1u);

    Frontend g;
    ASSERT_TRUE(g.loadDemo());
    const uint32_t saved[2] = {kSaveMagic, 41};
    std::memcpy(g.memory(RETRO_MEMORY_SAVE_RAM), saved, sizeof saved);
    g.run(2);
    EXPECT_EQ(g.word(RETRO_MEMORY_SAVE_RAM, 4), 42u);
    EXPECT_EQ(g.word(RETRO_MEMORY_SYSTEM_RAM, kStartsVariable), 42u);
    // A reset starts the game again on the same cartridge RAM.
    CoreApi::get().retro_reset();
    g.run(2);
    EXPECT_EQ(g.word(RETRO_MEMORY_SAVE_RAM, 4), 43u);
}

// Each option's values against the desktop's renderer on a core of the test's own set so.
TEST_F(LibretroApi, OptionsChangeThePictureAtTheNextFrame) {
    const auto stereo = [](StereoMode mode, uint32_t colour = kPureRed, uint32_t left = kPureRed,
                           uint32_t right = kCyan) {
        return StereoSettings{mode, colour, left, right};
    };
    korrin::CoreOptions instructions = defaultCoreOptions();
    instructions.consoleTiming = false;
    korrin::CoreOptions fixedShades = defaultCoreOptions();
    fixedShades.ignorePalettes = true;
    const struct {
        std::vector<std::pair<std::string, std::string>> options;
        StereoSettings stereo;
        int brightness = 0;
        korrin::CoreOptions core = defaultCoreOptions();
    } cases[] = {
        {{}, stereo(StereoMode::LeftEye)},
        {{{"korrin_stereo", "anaglyph"}}, stereo(StereoMode::Anaglyph)},
        {{{"korrin_stereo", "anaglyph"},
          {"korrin_left_colour", "0x00FF00"},
          {"korrin_right_colour", "0xFF00FF"}},
         stereo(StereoMode::Anaglyph, kPureRed, 0x00FF00, 0xFF00FF)},
        {{{"korrin_stereo", "side_by_side"}, {"korrin_colour", "0xFFFFFF"}},
         stereo(StereoMode::SideBySide, 0xFFFFFF)},
        {{{"korrin_stereo", "crossed"}}, stereo(StereoMode::Crossed)},
        {{{"korrin_stereo", "left_parallax"}}, stereo(StereoMode::LeftParallax)},
        {{{"korrin_stereo", "right_eye"}, {"korrin_colour", "0xFFBF00"}},
         stereo(StereoMode::RightEye, 0xFFBF00)},
        {{{"korrin_brightness", "-3"}}, stereo(StereoMode::LeftEye), -3},
        {{{"korrin_brightness", "5"}}, stereo(StereoMode::LeftEye), 5},
        {{{"korrin_timing", "instructions"}}, stereo(StereoMode::LeftEye), 0, instructions},
        {{{"korrin_fixed_shades", "enabled"}}, stereo(StereoMode::LeftEye), 0, fixedShades},
        // Values the core does not have read as the defaults.
        {{{"korrin_stereo", "holographic"}, {"korrin_colour", "purple"}},
         stereo(StereoMode::LeftEye)},
    };
    const Reference plain = reference(60, defaultCoreOptions(), {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "defaults"
                                       : c.options[0].first + "=" + c.options[0].second);
        const bool timingChange =
            c.core.consoleTiming != defaultCoreOptions().consoleTiming || c.core.ignorePalettes;
        Frontend f;
        // Options that change the emulation are set before the load, the others on the way.
        if (timingChange)
            for (const auto& [key, value] : c.options)
                f.values[key] = value;
        ASSERT_TRUE(f.loadDemo());
        f.run(59);
        if (!timingChange)
            for (const auto& [key, value] : c.options)
                f.setOption(key, value);
        f.run();
        const Reference ref = reference(60, c.core, c.stereo, c.brightness, timingChange ? 0 : 59);
        EXPECT_EQ(f.width, static_cast<unsigned>(ref.width));
        EXPECT_EQ(f.picture, ref.picture);
        if (!c.options.empty() && c.options[0].second != "holographic") {
            EXPECT_NE(f.picture, plain.picture);
        }
        // The geometry follows the picture's width, told the front-end when it changes.
        if (ref.width != 384) {
            ASSERT_EQ(f.geometries.size(), 1u);
            EXPECT_EQ(f.geometries[0].base_width, 768u);
            EXPECT_FLOAT_EQ(f.geometries[0].aspect_ratio, 768.0f / 224.0f);
            f.setOption("korrin_stereo", "left_eye");
            f.run();
            ASSERT_EQ(f.geometries.size(), 2u);
            EXPECT_EQ(f.geometries[1].base_width, 384u);
            EXPECT_EQ(f.width, 384u);
        } else {
            EXPECT_TRUE(f.geometries.empty());
        }
    }
}

// A mode chosen before the load is in the AV info the front-end asks for after it.
TEST_F(LibretroApi, TheAvInfoHasThePictureSizeOfTheOptions) {
    for (const char* mode : {"side_by_side", "anaglyph"}) {
        SCOPED_TRACE(mode);
        Frontend f;
        f.values["korrin_stereo"] = mode;
        ASSERT_TRUE(f.loadDemo());
        retro_system_av_info av{};
        CoreApi::get().retro_get_system_av_info(&av);
        const unsigned width = std::string(mode) == "anaglyph" ? 384 : 768;
        EXPECT_EQ(av.geometry.base_width, width);
        EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, width / 224.0f);
        f.run();
        EXPECT_EQ(f.width, width);
        EXPECT_TRUE(f.geometries.empty());
    }
}

// Picture options leave the game alone: a run with the stereo mode changing every few
// frames ends with the same work RAM and cartridge RAM as one without. (The stereo mode
// decides which eyes the console draws, so video memory may differ; brightness alone
// leaves the whole state as it is.)
TEST_F(LibretroApi, PictureOptionsLeaveTheConsoleAlone) {
    std::vector<uint8_t> plainState;
    std::vector<uint8_t> plainRam;
    {
        Frontend plain;
        ASSERT_TRUE(plain.loadDemo());
        plain.run(40);
        plainState = plain.serialize();
        const uint8_t* ram = plain.memory(RETRO_MEMORY_SYSTEM_RAM);
        plainRam.assign(ram, ram + 0x10000);
    }
    {
        Frontend brighter;
        ASSERT_TRUE(brighter.loadDemo());
        for (int i = 0; i < 40; ++i) {
            if (i % 7 == 0) brighter.setOption("korrin_brightness", std::to_string(i % 11 - 5));
            brighter.run();
        }
        EXPECT_EQ(brighter.serialize(), plainState);
    }
    Frontend changing;
    ASSERT_TRUE(changing.loadDemo());
    const char* modes[] = {"anaglyph", "side_by_side", "right_eye", "crossed", "left_eye"};
    for (int i = 0; i < 40; ++i) {
        if (i % 5 == 0) changing.setOption("korrin_stereo", modes[i / 5 % std::size(modes)]);
        if (i % 7 == 0) changing.setOption("korrin_brightness", std::to_string(i % 11 - 5));
        changing.run();
    }
    EXPECT_GE(changing.geometries.size(), 3u);
    const uint8_t* ram = changing.memory(RETRO_MEMORY_SYSTEM_RAM);
    EXPECT_TRUE(std::equal(plainRam.begin(), plainRam.end(), ram));
}

// Front-ends without core options get the same options as variables, the default first.
TEST_F(LibretroApi, OptionsFallBackToVariables) {
    std::map<std::string, std::string> defaults;
    std::map<std::string, std::vector<std::string>> values;
    {
        Frontend v2;
        EXPECT_TRUE(v2.variableTexts.empty());
        defaults = v2.optionDefaults;
        values = v2.optionValues;
    }
    const std::set<std::string> keys = {
        "korrin_stereo",     "korrin_colour", "korrin_left_colour", "korrin_right_colour",
        "korrin_brightness", "korrin_timing", "korrin_sound",       "korrin_fixed_shades"};
    std::set<std::string> announced;
    for (const auto& [key, value] : defaults)
        announced.insert(key);
    EXPECT_EQ(announced, keys);
    EXPECT_EQ(defaults["korrin_stereo"], "left_eye");
    EXPECT_EQ(defaults["korrin_timing"], "console");
    EXPECT_EQ(values["korrin_stereo"].size(), 6u);
    EXPECT_EQ(values["korrin_brightness"].size(), 11u);

    Frontend v1(0);
    EXPECT_EQ(v1.variableTexts.size(), keys.size());
    EXPECT_EQ(v1.optionDefaults, defaults);
    for (const auto& [key, list] : values) {
        std::vector<std::string> sorted = list, got = v1.optionValues[key];
        std::sort(sorted.begin(), sorted.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, sorted) << key;
    }
    // And they work as variables.
    ASSERT_TRUE(v1.loadDemo());
    v1.setOption("korrin_stereo", "side_by_side");
    v1.run();
    EXPECT_EQ(v1.width, 768u);
}

} // namespace
