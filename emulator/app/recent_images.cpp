#include "app/recent_images.h"

#include <algorithm>

#include "services/settings.h"

namespace {

std::string valueName(int i) {
    return "File" + std::to_string(i + 1);
}

void writeRecentImages(const std::vector<std::string>& paths) {
    for (int i = 0; i < kRecentCount; ++i)
        settingsStore().writeString(kRecent, valueName(i).c_str(),
                                    i < static_cast<int>(paths.size()) ? paths[i] : "");
}

} // namespace

std::vector<std::string> readRecentImages() {
    std::vector<std::string> paths;
    for (int i = 0; i < kRecentCount; ++i) {
        std::string path = settingsStore().getString(kRecent, valueName(i).c_str(), "");
        if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(std::move(path));
    }
    return paths;
}

void addRecentImage(const std::string& path) {
    std::vector<std::string> paths = readRecentImages();
    paths.erase(std::remove(paths.begin(), paths.end(), path), paths.end());
    paths.insert(paths.begin(), path);
    if (paths.size() > kRecentCount) paths.resize(kRecentCount);
    writeRecentImages(paths);
}

void removeRecentImage(const std::string& path) {
    std::vector<std::string> paths = readRecentImages();
    const auto end = std::remove(paths.begin(), paths.end(), path);
    if (end == paths.end()) return;
    paths.erase(end, paths.end());
    writeRecentImages(paths);
}
