// korrin as a libretro core. The front-end calls retro_run once a frame; each call runs one
// frame of korrin::Core, draws its picture with the desktop's renderer and hands picture,
// sound and keypad through the front-end's callbacks. The front-end owns every file: cartridge
// RAM and states travel as memory.
#include <libretro.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/surfaces/offscreen_display.h"
#include "korrin/korrin.h"
#include "korrin_version.h"
#include "libretro/libretro_options.h"
#include "video/stereo.h"

namespace {

retro_environment_t environment;
retro_video_refresh_t videoRefresh;
retro_audio_sample_t audioSample;
retro_audio_sample_batch_t audioBatch;
retro_input_poll_t inputPoll;
retro_input_state_t inputState;
retro_log_printf_t logPrintf;

void log(retro_log_level level, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (logPrintf)
        logPrintf(level, "[Korrin] %s\n", text);
    else if (level >= RETRO_LOG_WARN)
        std::fprintf(stderr, "[Korrin] %s\n", text);
}

// Room past the state's size at load, so that a state growing a little (a longer optional
// section) still fits the size the front-end was told; the rest of the buffer is zeros.
constexpr size_t kStateSlack = 1024;

struct Instance {
    korrin::Core core;
    OffscreenDisplay display;
    retro_options::PictureOptions picture;
    korrin::CoreOptions coreOptions;
    size_t stateSize = 0;
    int width = kScreenWidth; // of the picture last announced to the front-end
    retro_memory_descriptor memory[2]{};
    std::vector<int16_t> silence; // a frame's worth while the sound is off
};
std::unique_ptr<Instance> instance;

// The left pad on the d-pad; the right pad, which a libretro pad lacks, on the face and
// shoulder buttons the console leaves over (X up, Y left, L2 down, R2 right).
struct ButtonMap {
    unsigned id;
    uint16_t keypad;
    const char* name;
};
using korrin::Button;
constexpr uint16_t kA = keypadBit(Button::A), kB = keypadBit(Button::B), kR = keypadBit(Button::R),
                   kL = keypadBit(Button::L), kRightUp = keypadBit(Button::RightPadUp),
                   kRightRight = keypadBit(Button::RightPadRight),
                   kLeftRight = keypadBit(Button::LeftPadRight),
                   kLeftLeft = keypadBit(Button::LeftPadLeft),
                   kLeftDown = keypadBit(Button::LeftPadDown),
                   kLeftUp = keypadBit(Button::LeftPadUp), kStart = keypadBit(Button::Start),
                   kSelect = keypadBit(Button::Select),
                   kRightLeft = keypadBit(Button::RightPadLeft),
                   kRightDown = keypadBit(Button::RightPadDown);
constexpr ButtonMap kButtons[] = {
    {RETRO_DEVICE_ID_JOYPAD_UP, kLeftUp, "Left D-Pad Up"},
    {RETRO_DEVICE_ID_JOYPAD_DOWN, kLeftDown, "Left D-Pad Down"},
    {RETRO_DEVICE_ID_JOYPAD_LEFT, kLeftLeft, "Left D-Pad Left"},
    {RETRO_DEVICE_ID_JOYPAD_RIGHT, kLeftRight, "Left D-Pad Right"},
    {RETRO_DEVICE_ID_JOYPAD_X, kRightUp, "Right D-Pad Up"},
    {RETRO_DEVICE_ID_JOYPAD_L2, kRightDown, "Right D-Pad Down"},
    {RETRO_DEVICE_ID_JOYPAD_Y, kRightLeft, "Right D-Pad Left"},
    {RETRO_DEVICE_ID_JOYPAD_R2, kRightRight, "Right D-Pad Right"},
    {RETRO_DEVICE_ID_JOYPAD_A, kA, "A"},
    {RETRO_DEVICE_ID_JOYPAD_B, kB, "B"},
    {RETRO_DEVICE_ID_JOYPAD_L, kL, "L"},
    {RETRO_DEVICE_ID_JOYPAD_R, kR, "R"},
    {RETRO_DEVICE_ID_JOYPAD_SELECT, kSelect, "Select"},
    {RETRO_DEVICE_ID_JOYPAD_START, kStart, "Start"},
};
// The analog sticks work as the two pads too, past a third of their travel.
constexpr int16_t kStickThreshold = 0x2AAA;

uint16_t readKeypad() {
    uint16_t bits = 0;
    for (const auto& b : kButtons)
        if (inputState(0, RETRO_DEVICE_JOYPAD, 0, b.id)) bits |= b.keypad;
    const struct {
        unsigned index;
        uint16_t left, right, up, down;
    } sticks[] = {{RETRO_DEVICE_INDEX_ANALOG_LEFT, kLeftLeft, kLeftRight, kLeftUp, kLeftDown},
                  {RETRO_DEVICE_INDEX_ANALOG_RIGHT, kRightLeft, kRightRight, kRightUp, kRightDown}};
    for (const auto& s : sticks) {
        const int16_t x = inputState(0, RETRO_DEVICE_ANALOG, s.index, RETRO_DEVICE_ID_ANALOG_X);
        const int16_t y = inputState(0, RETRO_DEVICE_ANALOG, s.index, RETRO_DEVICE_ID_ANALOG_Y);
        if (x <= -kStickThreshold) bits |= s.left;
        if (x >= kStickThreshold) bits |= s.right;
        if (y <= -kStickThreshold) bits |= s.up;
        if (y >= kStickThreshold) bits |= s.down;
    }
    return bits;
}

void setInputDescriptors() {
    static retro_input_descriptor descriptors[std::size(kButtons) + 5];
    size_t n = 0;
    for (const auto& b : kButtons)
        descriptors[n++] = {0, RETRO_DEVICE_JOYPAD, 0, b.id, b.name};
    descriptors[n++] = {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT,
                        RETRO_DEVICE_ID_ANALOG_X, "Left D-Pad X"};
    descriptors[n++] = {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT,
                        RETRO_DEVICE_ID_ANALOG_Y, "Left D-Pad Y"};
    descriptors[n++] = {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_RIGHT,
                        RETRO_DEVICE_ID_ANALOG_X, "Right D-Pad X"};
    descriptors[n++] = {0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_RIGHT,
                        RETRO_DEVICE_ID_ANALOG_Y, "Right D-Pad Y"};
    descriptors[n] = {0, 0, 0, 0, nullptr};
    environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, descriptors);
}

// Work RAM and cartridge RAM where the processor sees them; both mirror through their
// 16 MiB areas, which the front-end works out from the power-of-two lengths.
void setMemoryMaps(Instance& in) {
    const struct {
        uint64_t flags;
        korrin::Region region;
    } maps[] = {{RETRO_MEMDESC_SYSTEM_RAM, korrin::Region::WorkRam},
                {RETRO_MEMDESC_SAVE_RAM, korrin::Region::CartridgeRam}};
    for (size_t i = 0; i < std::size(maps); ++i) {
        const korrin::MemoryRegion& r = korrin::memoryRegion(maps[i].region);
        in.memory[i] = {
            maps[i].flags, in.core.memory(r.region).data(), 0, r.address, 0xFF000000, 0, r.size,
            r.name};
    }
    retro_memory_map map{in.memory, 2};
    environment(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
}

retro_game_geometry geometry(int width) {
    return {static_cast<unsigned>(width), kScreenHeight, 2 * kScreenWidth, kScreenHeight,
            static_cast<float>(width) / kScreenHeight};
}

// The options as the front-end holds them now.
void readOptions(Instance& in) {
    retro_options::OptionReader reader = [](const char* key) -> const char* {
        retro_variable variable{key, nullptr};
        if (!environment || !environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable)) return nullptr;
        return variable.value;
    };
    retro_options::read(reader, in.picture, in.coreOptions);
}

// Applies the options read; called between frames only. The front-end learns of a new
// picture size from SET_GEOMETRY while a game runs, from the AV info at the load.
void applyOptions(Instance& in, bool running) {
    in.core.setOptions(in.coreOptions);
    in.display.applyBrightness(in.picture.brightness);
    in.display.setStereo(in.picture.stereo);
    const int width = in.display.output().frameSurface().width();
    if (width != in.width) {
        in.width = width;
        if (!running) return;
        retro_game_geometry g = geometry(width);
        environment(RETRO_ENVIRONMENT_SET_GEOMETRY, &g);
    }
}

} // namespace

extern "C" {

RETRO_API unsigned retro_api_version(void) {
    return RETRO_API_VERSION;
}

RETRO_API void retro_set_environment(retro_environment_t callback) {
    environment = callback;
    bool noGame = false;
    callback(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &noGame);
    retro_options::announce(callback);
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) {
    videoRefresh = callback;
}
RETRO_API void retro_set_audio_sample(retro_audio_sample_t callback) {
    audioSample = callback;
}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) {
    audioBatch = callback;
}
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) {
    inputPoll = callback;
}
RETRO_API void retro_set_input_state(retro_input_state_t callback) {
    inputState = callback;
}

RETRO_API void retro_init(void) {
    retro_log_callback logging{};
    logPrintf = environment && environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging)
                    ? logging.log
                    : nullptr;
    instance = std::make_unique<Instance>();
}

RETRO_API void retro_deinit(void) {
    instance.reset();
    logPrintf = nullptr;
}

RETRO_API void retro_get_system_info(retro_system_info* info) {
    *info = {};
    info->library_name = "Korrin";
    info->library_version = KORRIN_VERSION;
    info->valid_extensions = "vb|vboy|bin";
    info->need_fullpath = false;
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    const int width = instance ? instance->width : kScreenWidth;
    info->geometry = geometry(width);
    info->timing.fps = korrin::kFramesPerSecond;
    info->timing.sample_rate = korrin::kSoundSampleRate;
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API bool retro_load_game(const retro_game_info* game) {
    if (!instance || !game || !game->data) {
        log(RETRO_LOG_ERROR, "no image given");
        return false;
    }
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        log(RETRO_LOG_ERROR, "the front-end cannot show XRGB8888 pictures");
        return false;
    }
    Instance& in = *instance;
    std::string name = game->path ? game->path : "image.vb";
    if (const size_t slash = name.find_last_of('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    std::string error;
    if (!in.core.loadImage({static_cast<const uint8_t*>(game->data), game->size}, name, error)) {
        log(RETRO_LOG_ERROR, "cannot load %s: %s", name.c_str(), error.c_str());
        return false;
    }
    readOptions(in);
    applyOptions(in, false);
    in.stateSize = in.core.saveState().size() + kStateSlack;
    setInputDescriptors();
    setMemoryMaps(in);
    const korrin::ImageInfo info = in.core.info();
    log(RETRO_LOG_INFO, "loaded \"%s\" (%u bytes, SHA-1 %s)", info.title.c_str(), info.size,
        korrin::sha1Hex(info.sha1).c_str());
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) {
    return false;
}

RETRO_API void retro_unload_game(void) {
    if (instance) instance->core.unload();
}

RETRO_API unsigned retro_get_region(void) {
    return RETRO_REGION_NTSC;
}

RETRO_API void retro_reset(void) {
    if (instance) instance->core.reset();
}

RETRO_API void retro_run(void) {
    if (!instance) return;
    Instance& in = *instance;
    bool updated = false;
    if (environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated) {
        readOptions(in);
        applyOptions(in, true);
    }
    inputPoll();
    in.core.setKeypad(readKeypad());
    in.core.runFrame();

    // The picture is drawn only for a front-end that shows it: run-ahead's hidden frames
    // and skipped frames are not. Those get the last picture drawn, never a NULL frame: a
    // front-end may still read it (RetroArch 1.14 takes screenshots from it and crashed on
    // NULL before writing the .srm).
    int wanted = 0;
    const bool videoOff =
        environment(RETRO_ENVIRONMENT_GET_AUDIO_VIDEO_ENABLE, &wanted) && !(wanted & 1);
    const Surface& frame = in.display.output().frameSurface();
    if (!videoOff) in.display.renderFrame(in.core.picture());
    videoRefresh(frame.row(0), static_cast<unsigned>(frame.width()),
                 static_cast<unsigned>(frame.height()), frame.width() * sizeof(uint32_t));

    std::span<const int16_t> sound = in.core.sound();
    if (!in.picture.sound) {
        // Silence keeps the front-end's audio clock running at the frame's pace.
        in.silence.assign(sound.size(), 0);
        sound = in.silence;
    }
    // The batch may take fewer frames than offered; hand on the rest.
    for (size_t done = 0; done + 1 < sound.size();) {
        const size_t taken = audioBatch(sound.data() + done, (sound.size() - done) / 2);
        if (taken == 0) break;
        done += 2 * taken;
    }
}

RETRO_API size_t retro_serialize_size(void) {
    return instance && instance->core.loaded() ? instance->stateSize : 0;
}

RETRO_API bool retro_serialize(void* data, size_t size) {
    if (!instance || !instance->core.loaded()) return false;
    const std::vector<uint8_t> state = instance->core.saveState();
    if (state.size() > size) {
        log(RETRO_LOG_ERROR, "the state takes %zu bytes, more than the %zu given", state.size(),
            size);
        return false;
    }
    std::memcpy(data, state.data(), state.size());
    std::memset(static_cast<uint8_t*>(data) + state.size(), 0, size - state.size());
    return true;
}

RETRO_API bool retro_unserialize(const void* data, size_t size) {
    if (!instance || !instance->core.loaded() || !data) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The state file says its own length; what follows it is the padding retro_serialize
    // added.
    size_t length = size;
    if (size >= 16) {
        const size_t declared =
            bytes[12] | bytes[13] << 8 | bytes[14] << 16 | static_cast<size_t>(bytes[15]) << 24;
        if (declared <= size) length = declared;
    }
    std::string error;
    if (!instance->core.loadState({bytes, length}, error)) {
        log(RETRO_LOG_WARN, "state refused: %s", error.c_str());
        return false;
    }
    return true;
}

RETRO_API void retro_cheat_reset(void) {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_API void* retro_get_memory_data(unsigned id) {
    if (!instance) return nullptr;
    switch (id) {
    case RETRO_MEMORY_SAVE_RAM: return instance->core.cartridgeRam().data();
    case RETRO_MEMORY_SYSTEM_RAM: return instance->core.memory(korrin::Region::WorkRam).data();
    default: return nullptr;
    }
}

RETRO_API size_t retro_get_memory_size(unsigned id) {
    switch (id) {
    case RETRO_MEMORY_SAVE_RAM: return korrin::memoryRegion(korrin::Region::CartridgeRam).size;
    case RETRO_MEMORY_SYSTEM_RAM: return korrin::memoryRegion(korrin::Region::WorkRam).size;
    default: return 0;
    }
}

} // extern "C"
