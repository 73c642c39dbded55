#include "app/shortcuts.h"

#include <wx/defs.h>

#include "app/skin_window.h"
#include "host/runner/state_slots.h"

namespace {

std::vector<Shortcut> makeTable() {
    std::vector<Shortcut> table = {
        {'O', wxMOD_CONTROL, ID_OPEN_ROM, "Ctrl+O", ID_OPEN_ROM},
        {'R', wxMOD_CONTROL, ID_RESET_EMULATION, "Ctrl+R", ID_RESET_EMULATION},
        {'Q', wxMOD_CONTROL, ID_QUIT, "Ctrl+Q", ID_QUIT},
        {WXK_ESCAPE, wxMOD_NONE, ID_STOP_EMULATION, "Esc", ID_STOP_EMULATION},
        {WXK_F11, wxMOD_NONE, ID_FULL_SCREEN, "F11", ID_FULL_SCREEN},
        {WXK_RETURN, wxMOD_ALT, ID_FULL_SCREEN, nullptr, 0},
        {WXK_NUMPAD_ENTER, wxMOD_ALT, ID_FULL_SCREEN, nullptr, 0},
        {WXK_F12, wxMOD_NONE, ID_SCREENSHOT, "F12", ID_SCREENSHOT},
        {'P', wxMOD_NONE, ID_PAUSE, "P", ID_PAUSE},
        {WXK_PAUSE, wxMOD_NONE, ID_PAUSE, nullptr, 0},
        {WXK_TAB, wxMOD_NONE, ID_FAST_FORWARD, nullptr, 0},
    };
    // The menu's Save State and Load State use the slot a key chose last.
    for (int slot = 0; slot < kStateSlots; ++slot) {
        const bool first = slot == 0;
        table.push_back({WXK_F1 + slot, wxMOD_SHIFT, ID_SAVE_STATE_SLOT_FIRST + slot,
                         first ? "Shift+F1-F10" : nullptr, first ? ID_SAVE_STATE : 0});
        table.push_back({WXK_F1 + slot, wxMOD_NONE, ID_LOAD_STATE_SLOT_FIRST + slot,
                         first ? "F1-F10" : nullptr, first ? ID_LOAD_STATE : 0});
    }
    return table;
}

} // namespace

const std::vector<Shortcut> shortcutTable = makeTable();

int shortcutCommand(int keyCode, int modifiers) {
    if (keyCode >= 'a' && keyCode <= 'z') keyCode -= 'a' - 'A';
    for (const Shortcut& s : shortcutTable)
        if (s.keyCode == keyCode && s.modifiers == modifiers) return s.command;
    return 0;
}

wxString shortcutLabel(int menuItem) {
    for (const Shortcut& s : shortcutTable)
        if (s.menuItem == menuItem && s.label) return s.label;
    return wxString();
}
