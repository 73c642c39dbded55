// The settings every part of the emulator reads: integer values in the sections
// "Options" and "Keypad" of a per-user store, reached through one small interface.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    virtual int getInt(const char* section, const char* name, int defaultValue) = 0;
    // Write failures are ignored by every caller, so there is nothing to return.
    virtual void writeInt(const char* section, const char* name, int value) = 0;
    // Text values (the recent images' paths); a store without them keeps none.
    virtual std::string getString(const char* section, const char* name,
                                  const std::string& defaultValue) {
        (void)section, (void)name;
        return defaultValue;
    }
    virtual void writeString(const char* section, const char* name, const std::string& value) {
        (void)section, (void)name, (void)value;
    }
};

// Plain in-memory store: tests and the headless runner.
class MemorySettingsStore : public SettingsStore {
  public:
    int getInt(const char* section, const char* name, int defaultValue) override;
    void writeInt(const char* section, const char* name, int value) override;
    std::string getString(const char* section, const char* name,
                          const std::string& defaultValue) override;
    void writeString(const char* section, const char* name, const std::string& value) override;
    bool has(const char* section, const char* name) const;
    void clear() {
        values_.clear();
        texts_.clear();
    }

  private:
    std::map<std::string, int> values_;
    std::map<std::string, std::string> texts_;
};

// The store in use; a MemorySettingsStore until the application selects another.
SettingsStore& settingsStore();
void setSettingsStore(SettingsStore* store); // nullptr returns to the built-in memory store

inline constexpr const char* kOptions = "Options";
inline constexpr const char* kKeypad = "Keypad";

// "Options" value names.
inline constexpr const char* kStyle = "Style";
inline constexpr const char* kFps = "FPS";
inline constexpr const char* kSkip = "Skip";
inline constexpr const char* kCpu = "CPU";
inline constexpr const char* kDisplay = "Display";
inline constexpr const char* kBrtness = "Brtness";
inline constexpr const char* kKeyInt = "KeyInt";
inline constexpr const char* kDisplayInt = "DisplayInt";
inline constexpr const char* kTimeInt = "TimeInt";
inline constexpr const char* kSound = "Sound";
inline constexpr const char* kNPalette = "NPalette";
inline constexpr const char* kRam = "RAM";
// How the two eyes are shown, and the display colours
// (0xRRGGBB): full brightness, and the anaglyph's left and right eye.
inline constexpr const char* kStereo = "Stereo";
inline constexpr const char* kColour = "Colour";
inline constexpr const char* kLeftColour = "LeftColour";
inline constexpr const char* kRightColour = "RightColour";
// What an instruction is charged: 1 its own clocks (the console's time), 0 a flat 50 clocks
// (8000 instructions a 400,000-clock frame). Every chip runs on console time either way.
inline constexpr const char* kTiming = "Timing";
// Console-time pacing in percent of the console's speed; 0: as fast as the host allows.
inline constexpr const char* kSpeed = "Speed";
inline constexpr int kTimingDefault = 1; // every program's
// The skinned windows' size and the full-screen placement.
inline constexpr const char* kScale = "Scale"; // 1-4: the skinned windows' size factor
// Full screen: 0 the largest whole factor that fits, 1 fit keeping the aspect ratio,
// 2 the 640 x 480 screen with the picture at its top-left corner, scaled to fit.
inline constexpr const char* kFullScale = "FullScale";
// The DAT store the desktop names cartridges with (text; default: "QuorVBoy.dat.db"
// beside the program).
inline constexpr const char* kDatFile = "DatFile";
// A frames-per-second counter over the picture (0 off, 1 on).
inline constexpr const char* kShowFps = "ShowFps";

// An "Options" value with its default (unknown names default to 0).
int readOption(const char* name);
// Booleans are stored as 0 or 1; any non-zero value counts as on.
bool readFlag(const char* name);
void writeOption(const char* name, int value);
int optionDefault(const char* name);

// The console's fourteen buttons, in KeyMap order, with the keypad register bit each drives.
inline constexpr int kButtonCount = 14;
struct ButtonInfo {
    const char* valueName;
    uint16_t keypadMask;
    int defaultKey;    // -1: the comma key of the keyboard layout
    int defaultSecond; // a second key that presses the button as well; 0: none
};
extern const std::array<ButtonInfo, kButtonCount> buttonTable;

// Two keys per button (virtual-key codes, 0 for none); either presses it.
struct KeyMap {
    std::array<uint8_t, kButtonCount> codes{};
    std::array<uint8_t, kButtonCount> second{};
};

// Only the low 8 bits of a stored value count; a missing value reads 0. The second key of
// a button is stored as "<name> Second" ("ULP Second").
KeyMap readKeyMap();
void writeKeyMap(const KeyMap& map);
// commaKey: the layout's translation of ',' (virtual-key code with shift state), or -1.
void writeDefaultKeyMap(int commaKey);
