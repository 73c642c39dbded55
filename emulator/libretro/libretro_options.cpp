#include "libretro/libretro_options.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace retro_options {
namespace {

constexpr const char* kStereoKey = "korrin_stereo";
constexpr const char* kColourKey = "korrin_colour";
constexpr const char* kLeftColourKey = "korrin_left_colour";
constexpr const char* kRightColourKey = "korrin_right_colour";
constexpr const char* kBrightnessKey = "korrin_brightness";
constexpr const char* kTimingKey = "korrin_timing";
constexpr const char* kFixedShadesKey = "korrin_fixed_shades";
constexpr const char* kSoundKey = "korrin_sound";

// Stereo values in the order of StereoMode.
#define KORRIN_STEREO_VALUES                                                                 \
    {"left_eye", "Left eye, no parallax"}, {"anaglyph", "Anaglyph (left and right colours)"}, \
        {"side_by_side", "Side by side"}, {"crossed", "Side by side, crossed"},               \
        {"left_parallax", "Left eye with parallax"}, {"right_eye", "Right eye"},              \
        {nullptr, nullptr}
constexpr retro_core_option_value kStereoValues[] = {KORRIN_STEREO_VALUES};

#define KORRIN_COLOURS                                                                       \
    {"0xFF0000", "Red"}, {"0x00FFFF", "Cyan"}, {"0xFFFFFF", "White"}, {"0x00FF00", "Green"},  \
        {"0x0000FF", "Blue"}, {"0xFF00FF", "Magenta"}, {"0xFFFF00", "Yellow"},                \
        {"0xFFBF00", "Amber"}, {"0xFF8000", "Orange"}, {nullptr, nullptr}

const retro_core_option_v2_category kCategories[] = {
    {"picture", "Picture", "The stereo mode, the display colours and the brightness."},
    {"system", "System", "How the console runs."},
    {nullptr, nullptr, nullptr},
};

const retro_core_option_v2_definition kDefinitions[] = {
    {kStereoKey, "Picture > Stereo Mode", "Stereo Mode",
     "How the console's two eyes reach the screen: the left eye alone (no parallax), both "
     "tinted and mixed for red/cyan glasses, side by side (parallel or crossed viewing), or "
     "one eye with its parallax.",
     nullptr, "picture",
     {KORRIN_STEREO_VALUES},
     "left_eye"},
    {kColourKey, "Picture > Display Colour", "Display Colour",
     "The colour of the console's LEDs at full brightness, in every mode but anaglyph.",
     nullptr, "picture", {KORRIN_COLOURS}, "0xFF0000"},
    {kLeftColourKey, "Picture > Anaglyph Left Colour", "Anaglyph Left Colour",
     "The left eye's colour in anaglyph mode.", nullptr, "picture", {KORRIN_COLOURS},
     "0xFF0000"},
    {kRightColourKey, "Picture > Anaglyph Right Colour", "Anaglyph Right Colour",
     "The right eye's colour in anaglyph mode.", nullptr, "picture", {KORRIN_COLOURS},
     "0x00FFFF"},
    {kBrightnessKey, "Picture > Brightness", "Brightness",
     "Darker or brighter shades than the console's own, in five steps either way.", nullptr,
     "picture",
     {{"-5", nullptr}, {"-4", nullptr}, {"-3", nullptr}, {"-2", nullptr}, {"-1", nullptr},
      {"0", nullptr}, {"1", nullptr}, {"2", nullptr}, {"3", nullptr}, {"4", nullptr},
      {"5", nullptr}, {nullptr, nullptr}},
     "0"},
    {kTimingKey, "System > Timing", "Timing",
     "Frames are 400,000 clocks of the 20 MHz processor, 50 a second, as on the console. "
     "Console time charges each instruction its own clocks; the flat rule charges every "
     "instruction 50 clocks (8000 a frame), whatever it costs on the console.",
     nullptr, "system",
     {{"console", "Console time"}, {"instructions", "Flat 50 clocks an instruction"}, {nullptr, nullptr}},
     "console"},
    {kSoundKey, "System > Sound", "Sound",
     "Hands the console's sound to the front-end. Off, the front-end gets silence and the "
     "console plays on unheard (the desktop's \"Sound Enabled\").",
     nullptr, "system", {{"enabled", nullptr}, {"disabled", nullptr}, {nullptr, nullptr}},
     "enabled"},
    {kFixedShadesKey, "Picture > Fixed Shades", "Fixed Shades",
     "Draws with fixed shades instead of the game's palette registers.", nullptr, "picture",
     {{"disabled", nullptr}, {"enabled", nullptr}, {nullptr, nullptr}}, "disabled"},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {{nullptr, nullptr}}, nullptr},
};

const char* valueOr(OptionReader reader, const char* key) {
    if (const char* value = reader(key)) return value;
    for (const auto& d : kDefinitions)
        if (d.key && std::strcmp(d.key, key) == 0) return d.default_value;
    return "";
}

// A colour value of the list, or the fallback for anything else.
uint32_t colourOf(const char* value, uint32_t fallback) {
    char* end = nullptr;
    const unsigned long colour = std::strtoul(value, &end, 16);
    return end != value && *end == '\0' && colour <= 0xFFFFFF ? static_cast<uint32_t>(colour)
                                                             : fallback;
}

} // namespace

void announce(retro_environment_t environment) {
    unsigned version = 0;
    if (environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version >= 2) {
        retro_core_options_v2 options{const_cast<retro_core_option_v2_category*>(kCategories),
                                      const_cast<retro_core_option_v2_definition*>(kDefinitions)};
        if (environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &options)) return;
    }
    // Variables: "Description; default|other|..." with the default first.
    static std::string texts[std::size(kDefinitions)];
    static retro_variable variables[std::size(kDefinitions)];
    size_t n = 0;
    for (const auto& d : kDefinitions) {
        if (!d.key) break;
        std::string& text = texts[n];
        text = std::string(d.desc) + "; " + d.default_value;
        for (const auto& v : d.values) {
            if (!v.value) break;
            if (std::strcmp(v.value, d.default_value) != 0) text += std::string("|") + v.value;
        }
        variables[n++] = {d.key, text.c_str()};
    }
    variables[n] = {nullptr, nullptr};
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, variables);
}

void read(OptionReader reader, PictureOptions& picture, korrin::CoreOptions& core) {
    const char* stereo = valueOr(reader, kStereoKey);
    picture.stereo.mode = StereoMode::LeftEye;
    for (int i = 0; kStereoValues[i].value; ++i)
        if (std::strcmp(stereo, kStereoValues[i].value) == 0) picture.stereo.mode = stereoModeFrom(i);
    picture.stereo.colour = colourOf(valueOr(reader, kColourKey), kPureRed);
    picture.stereo.leftColour = colourOf(valueOr(reader, kLeftColourKey), kPureRed);
    picture.stereo.rightColour = colourOf(valueOr(reader, kRightColourKey), kCyan);
    const int brightness = std::atoi(valueOr(reader, kBrightnessKey));
    picture.brightness = brightness < -5 || brightness > 5 ? 0 : brightness;
    core.consoleTiming = std::strcmp(valueOr(reader, kTimingKey), "instructions") != 0;
    picture.sound = std::strcmp(valueOr(reader, kSoundKey), "disabled") != 0;
    core.ignorePalettes = std::strcmp(valueOr(reader, kFixedShadesKey), "enabled") == 0;
    core.plainLeftEye = picture.stereo.mode == StereoMode::LeftEye;
}

} // namespace retro_options
