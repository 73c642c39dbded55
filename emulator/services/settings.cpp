#include "services/settings.h"

#include <cstring>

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
    {kTiming, 0},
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
    {"A Button", 0x0004, 'M', 0},
    {"B Button", 0x0008, 'N', 0},
    {"L Button", 0x0020, 'G', 0},
    {"R Button", 0x0010, 'H', 0},
    {"Select", 0x2000, 'V', 0},
    {"Start", 0x1000, 'B', 0},
    {"ULP", 0x0800, 'E', 0x26},
    {"DLP", 0x0400, 'C', 0x28},
    {"LLP", 0x0200, 'S', 0x25},
    {"RLP", 0x0100, 'F', 0x27},
    {"URP", 0x0040, 'I', 0},
    {"DRP", 0x8000, -1, 0},
    {"LRP", 0x4000, 'J', 0},
    {"RRP", 0x0080, 'L', 0},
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
