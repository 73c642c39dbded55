// The keypad as the host holds it: keys through the key map and the buttons of game
// controllers, read once per frame and handed to the core as keypad bits.
#pragma once

#include <cstdint>

#include "services/settings.h"

// Host key state: is the key with this key code (see key_names.h) held down?
using KeyStateFunction = bool (*)(uint8_t key);
// Keypad bits held on game controllers, beside the keys.
using PadStateFunction = uint16_t (*)();

struct KeypadInput {
    KeyMap keyMap;
    KeyStateFunction keyDown = nullptr;    // nullptr: no key is held
    PadStateFunction padButtons = nullptr; // nullptr: no controller

    // The buttons held now, as keypad bits 2-15: a button is held when its key or its
    // second key is (a code of 0 is never held), or a controller holds it.
    uint16_t held() const;
};
