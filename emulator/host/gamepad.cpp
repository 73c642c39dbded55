#include "host/gamepad.h"

#include <algorithm>

namespace {

constexpr int kAxisThreshold = 16384; // half way

} // namespace

PadMapping defaultPadMapping() {
    using B = SDL_GameControllerButton;
    auto both = [](uint8_t a, uint8_t b) { return std::array<uint8_t, 2>{a, b}; };
    PadMapping m;
    // KeyMap order: A, B, L, R, Select, Start, ULP, DLP, LLP, RLP, URP, DRP, LRP, RRP.
    m.inputs = {{
        both(padButton(SDL_CONTROLLER_BUTTON_A), 0),
        both(padButton(SDL_CONTROLLER_BUTTON_B), 0),
        both(padButton(SDL_CONTROLLER_BUTTON_LEFTSHOULDER),
             padAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, true)),
        both(padButton(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER),
             padAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, true)),
        both(padButton(SDL_CONTROLLER_BUTTON_BACK), 0),
        both(padButton(SDL_CONTROLLER_BUTTON_START), 0),
        both(padButton(B::SDL_CONTROLLER_BUTTON_DPAD_UP),
             padAxis(SDL_CONTROLLER_AXIS_LEFTY, false)),
        both(padButton(B::SDL_CONTROLLER_BUTTON_DPAD_DOWN),
             padAxis(SDL_CONTROLLER_AXIS_LEFTY, true)),
        both(padButton(B::SDL_CONTROLLER_BUTTON_DPAD_LEFT),
             padAxis(SDL_CONTROLLER_AXIS_LEFTX, false)),
        both(padButton(B::SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
             padAxis(SDL_CONTROLLER_AXIS_LEFTX, true)),
        both(padAxis(SDL_CONTROLLER_AXIS_RIGHTY, false), 0),
        both(padAxis(SDL_CONTROLLER_AXIS_RIGHTY, true), 0),
        both(padAxis(SDL_CONTROLLER_AXIS_RIGHTX, false), 0),
        both(padAxis(SDL_CONTROLLER_AXIS_RIGHTX, true), 0),
    }};
    return m;
}

std::string padSection(const std::string& guid) {
    return "Gamepad/" + guid;
}

PadMapping readPadMapping(const std::string& guid) {
    const std::string section = padSection(guid);
    PadMapping m = defaultPadMapping();
    for (int i = 0; i < kButtonCount; ++i) {
        const int value = settingsStore().getInt(section.c_str(), buttonTable[i].valueName, -1);
        if (value < 0) continue; // not stored: the default
        m.inputs[i] = {static_cast<uint8_t>(value & 0xFF),
                       static_cast<uint8_t>((value >> 8) & 0xFF)};
    }
    return m;
}

void writePadMapping(const std::string& guid, const PadMapping& mapping) {
    const std::string section = padSection(guid);
    for (int i = 0; i < kButtonCount; ++i)
        settingsStore().writeInt(section.c_str(), buttonTable[i].valueName,
                                 mapping.inputs[i][0] | mapping.inputs[i][1] << 8);
}

CGamepadInput::~CGamepadInput() {
    close();
}

bool CGamepadInput::open() {
    if (started_) return true;
    // The program ends on its own signals; SDL is not to take them over.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Sticks and buttons are read while another window has the focus as well.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    started_ = true;
    // The controllers present now; later ones arrive as device events.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        add(i);
    return true;
}

void CGamepadInput::close() {
    for (Open& o : open_)
        SDL_GameControllerClose(o.controller);
    open_.clear();
    buttons_ = 0;
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    started_ = false;
}

void CGamepadInput::add(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    for (const Open& o : open_)
        if (o.id == id) return;
    SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
    if (!controller) return;
    char guid[33];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(deviceIndex), guid, sizeof guid);
    const char* name = SDL_GameControllerName(controller);
    Open o{controller, id, {name ? name : "Game controller", guid}, readPadMapping(guid)};
    // Stored at the first connection, so the settings show what each input does.
    if (settingsStore().getInt(padSection(guid).c_str(), buttonTable[0].valueName, -1) < 0)
        writePadMapping(guid, o.mapping);
    open_.push_back(std::move(o));
}

void CGamepadInput::remove(SDL_JoystickID id) {
    auto it = std::find_if(open_.begin(), open_.end(), [id](const Open& o) { return o.id == id; });
    if (it == open_.end()) return;
    SDL_GameControllerClose(it->controller);
    open_.erase(it);
}

uint16_t CGamepadInput::poll() {
    if (!started_) return 0;
    SDL_PumpEvents();
    SDL_Event events[16];
    int n;
    while ((n = SDL_PeepEvents(events, 16, SDL_GETEVENT, SDL_CONTROLLERDEVICEADDED,
                               SDL_CONTROLLERDEVICEREMOVED)) > 0) {
        for (int i = 0; i < n; ++i) {
            if (events[i].type == SDL_CONTROLLERDEVICEADDED)
                add(events[i].cdevice.which);
            else if (events[i].type == SDL_CONTROLLERDEVICEREMOVED)
                remove(events[i].cdevice.which);
        }
    }
    // Everything else about sticks and buttons is read as state below.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
    uint16_t bits = 0;
    for (const Open& o : open_) {
        SDL_GameController* c = o.controller;
        bits |= padKeypadBits(o.mapping, [c](uint8_t input) {
            if (input < kPadAxisBase)
                return SDL_GameControllerGetButton(
                           c, static_cast<SDL_GameControllerButton>(input - 1)) != 0;
            const int axis = (input - kPadAxisBase) / 2;
            const int value =
                SDL_GameControllerGetAxis(c, static_cast<SDL_GameControllerAxis>(axis));
            return (input - kPadAxisBase) % 2 ? value > kAxisThreshold : value < -kAxisThreshold;
        });
    }
    buttons_.store(bits, std::memory_order_relaxed);
    return bits;
}

std::vector<CGamepadInput::Pad> CGamepadInput::connected() const {
    std::vector<Pad> pads;
    for (const Open& o : open_)
        pads.push_back(o.pad);
    return pads;
}

CGamepadInput& programGamepads() {
    static CGamepadInput* pads = [] {
        // Never destroyed: the keypad keeps reading its buttons until the program ends.
        auto* made = new CGamepadInput;
        return made;
    }();
    return *pads;
}
