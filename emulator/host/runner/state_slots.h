// The desktop's save-state slots: ten per image, in the per-user data folder, named after
// the image's SHA-1 and the slot number.
#pragma once

#include <string>

#include "korrin/korrin.h"

inline constexpr int kStateSlots = 10;

// $XDG_DATA_HOME/Korrin/states (an XDG_DATA_HOME that is not an absolute path is ignored),
// else ~/.local/share/Korrin/states; on Windows %LOCALAPPDATA%\Korrin\states. Empty when
// none of them is known.
std::string stateDirectory();

// <directory>/<SHA-1 in hex>-<slot>.kst for slot 1 to kStateSlots; empty without a
// directory.
std::string stateSlotPath(const korrin::Sha1Digest& image, int slot);
