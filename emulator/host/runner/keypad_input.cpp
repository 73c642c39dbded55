#include "host/runner/keypad_input.h"

uint16_t KeypadInput::held() const {
    uint16_t word = padButtons ? static_cast<uint16_t>(padButtons() & 0xFFFC) : 0;
    if (!keyDown) return word;
    for (int i = 0; i < kButtonCount; ++i) {
        const uint8_t first = keyMap.codes[i];
        const uint8_t second = keyMap.second[i];
        if ((first != 0 && keyDown(first)) || (second != 0 && keyDown(second)))
            word |= buttonTable[i].keypadMask;
    }
    return word;
}
