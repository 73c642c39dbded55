#include "host/runner/state_slots.h"

#include <cstdlib>
#include <filesystem>

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

std::string stateDirectory() {
    namespace fs = std::filesystem;
    fs::path base = environment("XDG_DATA_HOME");
    if (base.empty() || !base.is_absolute()) {
        const std::string home = environment("HOME");
        if (home.empty()) return "";
        base = fs::path(home) / ".local" / "share";
    }
    return (base / "Korrin" / "states").string();
}

std::string stateSlotPath(const korrin::Sha1Digest& image, int slot) {
    const std::string directory = stateDirectory();
    if (directory.empty()) return "";
    return (std::filesystem::path(directory) /
            (korrin::sha1Hex(image) + "-" + std::to_string(slot) + ".kst"))
        .string();
}
