#include "host/keystate.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

struct VirtualKey {
    uint8_t code;
    KeySym symbols[2];
};

// Windows virtual-key codes and the X key symbols that stand for them.
const VirtualKey virtualKeys[] = {
    {0x08, {XK_BackSpace}},
    {0x09, {XK_Tab, XK_ISO_Left_Tab}},
    {0x0C, {XK_Clear, XK_KP_Begin}},
    {0x0D, {XK_Return, XK_KP_Enter}},
    {0x10, {XK_Shift_L, XK_Shift_R}},
    {0x11, {XK_Control_L, XK_Control_R}},
    {0x12, {XK_Alt_L, XK_Alt_R}},
    {0x13, {XK_Pause}},
    {0x14, {XK_Caps_Lock}},
    {0x1B, {XK_Escape}},
    {0x20, {XK_space}},
    {0x21, {XK_Prior}},
    {0x22, {XK_Next}},
    {0x23, {XK_End}},
    {0x24, {XK_Home}},
    {0x25, {XK_Left}},
    {0x26, {XK_Up}},
    {0x27, {XK_Right}},
    {0x28, {XK_Down}},
    {0x29, {XK_Select}},
    {0x2B, {XK_Execute}},
    {0x2C, {XK_Print}},
    {0x2D, {XK_Insert}},
    {0x2E, {XK_Delete}},
    {0x2F, {XK_Help}},
    {0x5B, {XK_Super_L}},
    {0x5C, {XK_Super_R}},
    {0x5D, {XK_Menu}},
    {0x6A, {XK_KP_Multiply}},
    {0x6B, {XK_KP_Add}},
    {0x6C, {XK_KP_Separator}},
    {0x6D, {XK_KP_Subtract}},
    {0x6E, {XK_KP_Decimal}},
    {0x6F, {XK_KP_Divide}},
    {0x90, {XK_Num_Lock}},
    {0x91, {XK_Scroll_Lock}},
    {0xA0, {XK_Shift_L}},
    {0xA1, {XK_Shift_R}},
    {0xA2, {XK_Control_L}},
    {0xA3, {XK_Control_R}},
    {0xA4, {XK_Alt_L}},
    {0xA5, {XK_Alt_R}},
    {0xBA, {XK_semicolon}},
    {0xBB, {XK_equal}},
    {0xBC, {XK_comma}},
    {0xBD, {XK_minus}},
    {0xBE, {XK_period}},
    {0xBF, {XK_slash}},
    {0xC0, {XK_grave}},
    {0xDB, {XK_bracketleft}},
    {0xDC, {XK_backslash}},
    {0xDD, {XK_bracketright}},
    {0xDE, {XK_apostrophe}},
};

KeySym symbolOf(uint8_t code, int which) {
    if (code >= 'A' && code <= 'Z') return which == 0 ? XK_a + (code - 'A') : NoSymbol;
    if (code >= '0' && code <= '9') return which == 0 ? XK_0 + (code - '0') : NoSymbol;
    if (code >= 0x60 && code <= 0x69) return which == 0 ? XK_KP_0 + (code - 0x60) : NoSymbol;
    if (code >= 0x70 && code <= 0x87) return which == 0 ? XK_F1 + (code - 0x70) : NoSymbol;
    for (const auto& k : virtualKeys)
        if (k.code == code) return k.symbols[which];
    return NoSymbol;
}

// Key codes of each virtual key (0: none), resolved once per connection.
struct KeyTable {
    std::array<std::array<KeyCode, 2>, 256> codes{};
};

std::mutex connectionMutex; // guards open/close and the sampling below
Display* display = nullptr;
KeyTable table;
char keymap[32];
std::chrono::steady_clock::time_point sampledAt;
bool sampled = false;

bool isDown(KeyCode code) {
    return code != 0 && (keymap[code / 8] & (1 << (code % 8)));
}

} // namespace

bool openKeyState(const char* displayName) {
    std::lock_guard lock(connectionMutex);
    if (display) return true;
    display = XOpenDisplay(displayName);
    if (!display) return false;
    for (int vk = 0; vk < 256; ++vk)
        for (int which = 0; which < 2; ++which) {
            KeySym symbol = symbolOf(static_cast<uint8_t>(vk), which);
            table.codes[vk][which] = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
        }
    sampled = false;
    return true;
}

void closeKeyState() {
    std::lock_guard lock(connectionMutex);
    if (display) XCloseDisplay(display);
    display = nullptr;
}

bool hostKeyStateDown(uint8_t virtualKey) {
    std::lock_guard lock(connectionMutex);
    if (!display) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!sampled || now - sampledAt >= std::chrono::milliseconds(1)) {
        XQueryKeymap(display, keymap);
        sampledAt = now;
        sampled = true;
    }
    const auto& codes = table.codes[virtualKey];
    return isDown(codes[0]) || isDown(codes[1]);
}

int commaVirtualKey() {
    std::lock_guard lock(connectionMutex);
    if (!display) return 188; // no layout to ask: the US answer
    KeyCode code = XKeysymToKeycode(display, XK_comma);
    if (code == 0) return -1;
    // Which shift level of that key types the comma (level 1 is Shift).
    int shift = 0;
    if (XkbKeycodeToKeysym(display, code, 0, 0) != XK_comma &&
        XkbKeycodeToKeysym(display, code, 0, 1) == XK_comma)
        shift = 1;
    return (shift << 8) | 0xBC;
}
