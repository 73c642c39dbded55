#include "services/settings.h"

#include <cstring>

#include "korrin/korrin.h"

using korrin::Button;

namespace {

MemorySettingsStore builtInStore;
SettingsStore* currentStore = &builtInStore;

std::string key(const char* section, const char* name) {
    return std::string(section) + '\n' + name;
}

struct OptionDefault {
    const char* name;
    int value;
};

constexpr OptionDefault optionDefaults[] = {
    {kStyle, 1},
    {kFps, 1},
    {kSkip, 1},
    {kCpu, 2},
    {kDisplay, 2},
    {kBrtness, 0},
    {kKeyInt, 0},
    {kDisplayInt, 0},
    {kTimeInt, 0},
    {kSound, 0},
    {kNPalette, 0},
    {kRam, 0},
    {kStereo, 0},
    {kColour, 0xFF0000},
    {kLeftColour, 0xFF0000},
    {kRightColour, 0x00FFFF},
    {kTiming, kTimingDefault},
    {kSpeed, 100},
    {kScale, 1},
    {kFullScale, 0},
    {kShowFps, 0},
};

} // namespace

int MemorySettingsStore::getInt(const char* section, const char* name, int defaultValue) {
    auto it = values_.find(key(section, name));
    return it == values_.end() ? defaultValue : it->second;
}

void MemorySettingsStore::writeInt(const char* section, const char* name, int value) {
    values_[key(section, name)] = value;
}

std::string MemorySettingsStore::getString(const char* section, const char* name,
                                           const std::string& defaultValue) {
    auto it = texts_.find(key(section, name));
    return it == texts_.end() ? defaultValue : it->second;
}

void MemorySettingsStore::writeString(const char* section, const char* name,
                                      const std::string& value) {
    texts_[key(section, name)] = value;
}

bool MemorySettingsStore::has(const char* section, const char* name) const {
    return values_.count(key(section, name)) != 0;
}

SettingsStore& settingsStore() {
    return *currentStore;
}

void setSettingsStore(SettingsStore* store) {
    currentStore = store ? store : &builtInStore;
}

int optionDefault(const char* name) {
    for (const auto& d : optionDefaults)
        if (std::strcmp(d.name, name) == 0) return d.value;
    return 0;
}

int readOption(const char* name) {
    return settingsStore().getInt(kOptions, name, optionDefault(name));
}

bool readFlag(const char* name) {
    return readOption(name) != 0;
}

void writeOption(const char* name, int value) {
    settingsStore().writeInt(kOptions, name, value);
}

// The arrow keys drive the left d-pad beside the letters (virtual-key codes 0x25-0x28).
const std::array<ButtonInfo, kButtonCount> buttonTable = {{
    {"A Button", keypadBit(Button::A), 'M', 0},
    {"B Button", keypadBit(Button::B), 'N', 0},
    {"L Button", keypadBit(Button::L), 'G', 0},
    {"R Button", keypadBit(Button::R), 'H', 0},
    {"Select", keypadBit(Button::Select), 'V', 0},
    {"Start", keypadBit(Button::Start), 'B', 0},
    {"ULP", keypadBit(Button::LeftPadUp), 'E', 0x26},
    {"DLP", keypadBit(Button::LeftPadDown), 'C', 0x28},
    {"LLP", keypadBit(Button::LeftPadLeft), 'S', 0x25},
    {"RLP", keypadBit(Button::LeftPadRight), 'F', 0x27},
    {"URP", keypadBit(Button::RightPadUp), 'I', 0},
    {"DRP", keypadBit(Button::RightPadDown), -1, 0},
    {"LRP", keypadBit(Button::RightPadLeft), 'J', 0},
    {"RRP", keypadBit(Button::RightPadRight), 'L', 0},
}};

namespace {
// The second key of a button is kept under its own name, beside the first.
std::string secondName(const ButtonInfo& b) {
    return std::string(b.valueName) + " Second";
}
} // namespace

KeyMap readKeyMap() {
    KeyMap map;
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonInfo& b = buttonTable[i];
        map.codes[i] = static_cast<uint8_t>(settingsStore().getInt(kKeypad, b.valueName, 0));
        map.second[i] =
            static_cast<uint8_t>(settingsStore().getInt(kKeypad, secondName(b).c_str(), 0));
    }
    return map;
}

void writeKeyMap(const KeyMap& map) {
    for (int i = 0; i < kButtonCount; ++i) {
        const ButtonInfo& b = buttonTable[i];
        settingsStore().writeInt(kKeypad, b.valueName, map.codes[i]);
        settingsStore().writeInt(kKeypad, secondName(b).c_str(), map.second[i]);
    }
}

void writeDefaultKeyMap(int commaKey) {
    for (const auto& b : buttonTable) {
        settingsStore().writeInt(kKeypad, b.valueName, b.defaultKey < 0 ? commaKey : b.defaultKey);
        settingsStore().writeInt(kKeypad, secondName(b).c_str(), b.defaultSecond);
    }
}
