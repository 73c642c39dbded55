// Names shown for host keys (Windows virtual-key codes).
#pragma once

#include <array>
#include <cstdint>

struct KeyNameRow {
    uint8_t code;
    const char* name;
};

// Searched in order; the first row with the code gives its name.
extern const std::array<KeyNameRow, 128> keyNameTable;

// The key's name, or "Undefined" when no row holds the code.
const char* keyName(uint8_t code);
