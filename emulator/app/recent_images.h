// The last images opened, newest first, kept in the settings store's "Recent" section as
// "File1" to "File8".
#pragma once

#include <string>
#include <vector>

inline constexpr int kRecentCount = 8;
inline constexpr const char* kRecent = "Recent";

std::vector<std::string> readRecentImages();
// Puts the path first; an entry already in the list moves up, the ninth goes.
void addRecentImage(const std::string& path);
void removeRecentImage(const std::string& path);
