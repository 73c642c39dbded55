// Host key state by Windows virtual-key code, readable from any thread without focus.
#pragma once

#include <cstdint>

// Opens a private connection to the X display (DISPLAY) for key-state queries. Without a
// display every key reads as up. Safe to call more than once.
bool openKeyState(const char* displayName = nullptr);
void closeKeyState();

// Is the key with this virtual-key code held down now? The keyboard is sampled at most
// once a millisecond: the fourteen buttons of one keypad read share one round trip.
bool hostKeyStateDown(uint8_t virtualKey);

// The layout's translation of ',' as the system gives it: virtual-key code in bits 0-7,
// shift state in bits 8-15; -1 when no key types a comma.
int commaVirtualKey();
