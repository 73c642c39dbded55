#include "app/settings_store.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/utils.h>

#ifndef __WINDOWS__
#include <wx/fileconf.h>
#endif

#include <climits>

namespace {

const wxString kVendor = "Korrin";
const wxString kApplication = "korrin";

wxString keyOf(const char* section, const char* name) {
    return wxString("/") + wxString::FromUTF8(section) + "/" + wxString::FromUTF8(name);
}

#ifndef __WINDOWS__
wxString configFilePath() {
    wxString base;
    if (!wxGetEnv("XDG_CONFIG_HOME", &base) || base.empty() || !wxIsAbsolutePath(base))
        base = wxFileName::GetHomeDir() + "/.config";
    wxFileName file(base + "/" + kVendor, kApplication + ".conf");
    return file.GetFullPath();
}
#endif

} // namespace

CConfigSettingsStore::CConfigSettingsStore() {
#ifdef __WINDOWS__
    config_ = std::make_unique<wxConfig>(kApplication, kVendor);
    location_ = "HKEY_CURRENT_USER\\Software\\Korrin\\korrin";
#else
    const wxString path = configFilePath();
    config_ = std::make_unique<wxFileConfig>(kApplication, kVendor, path, wxEmptyString,
                                             wxCONFIG_USE_LOCAL_FILE);
    location_ = path.utf8_string();
#endif
    // Plain names: no environment variables expanded in values.
    config_->SetExpandEnvVars(false);
}

CConfigSettingsStore::~CConfigSettingsStore() = default;

int CConfigSettingsStore::getInt(const char* section, const char* name, int defaultValue) {
#ifdef __WINDOWS__
    long number = 0; // a registry DWORD
    if (!config_->Read(keyOf(section, name), &number)) return defaultValue;
    return static_cast<int>(number);
#endif
    wxString text;
    if (!config_->Read(keyOf(section, name), &text)) return defaultValue;
    long long value = 0;
    text.Trim(true).Trim(false);
    if (!text.ToLongLong(&value) || value < INT_MIN || value > INT_MAX) return defaultValue;
    return static_cast<int>(value);
}

std::string CConfigSettingsStore::getString(const char* section, const char* name,
                                            const std::string& defaultValue) {
    wxString text;
    if (!config_->Read(keyOf(section, name), &text)) return defaultValue;
    return text.utf8_string();
}

void CConfigSettingsStore::writeString(const char* section, const char* name,
                                       const std::string& value) {
    makeDirectory();
    config_->Write(keyOf(section, name), wxString::FromUTF8(value));
    config_->Flush();
}

void CConfigSettingsStore::makeDirectory() {
#ifndef __WINDOWS__
    // wxFileConfig does not create the directory of its file.
    wxFileName::Mkdir(wxFileName(wxString::FromUTF8(location_)).GetPath(), wxS_DIR_DEFAULT,
                      wxPATH_MKDIR_FULL);
#endif
}

void CConfigSettingsStore::writeInt(const char* section, const char* name, int value) {
    makeDirectory();
    // Failures are ignored, as the store's writers expect.
    config_->Write(keyOf(section, name), static_cast<long>(value));
    config_->Flush();
}
