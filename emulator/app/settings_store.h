// The per-user settings store behind the core's SettingsStore: wxConfig with the company
// level "Korrin" and the application "korrin". On Linux a file under the XDG config
// directory ($XDG_CONFIG_HOME, else ~/.config): Korrin/korrin.conf, with the sections
// [Options] and [Keypad]; on Windows the registry key Software\Korrin\korrin.
#pragma once

#include <memory>
#include <string>

#include "services/settings.h"

class wxConfigBase;

class CConfigSettingsStore : public SettingsStore {
  public:
    CConfigSettingsStore();
    ~CConfigSettingsStore() override;

    // A value that is missing, not an integer or outside 32 bits reads as the default.
    int getInt(const char* section, const char* name, int defaultValue) override;
    // Written at once (the file and its directory are created on the first write).
    void writeInt(const char* section, const char* name, int value) override;
    std::string getString(const char* section, const char* name,
                          const std::string& defaultValue) override;
    void writeString(const char* section, const char* name, const std::string& value) override;

    // Where the values live (a file path on Linux, the key on Windows).
    std::string location() const { return location_; }

  private:
    void makeDirectory();

    std::unique_ptr<wxConfigBase> config_;
    std::string location_;
};
