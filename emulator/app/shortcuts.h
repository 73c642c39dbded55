// The main windows' keys: one table of key, modifiers and the command it runs. The same
// table labels the command menu's items.
#pragma once

#include <wx/string.h>

#include <vector>

struct Shortcut {
    int keyCode;       // wx key code; letters in upper case
    int modifiers;     // exactly these wxMOD_ flags are held
    int command;       // a main-window command identifier
    const char* label; // shown in the menu beside menuItem; nullptr: not shown
    int menuItem;      // the menu item that shows the label (0: none)
};

// Keys that act while a main window (or its full-screen picture) has the focus: Ctrl+O,
// Ctrl+R, Ctrl+Q, Esc, F11 and Alt+Enter, F12, P and Pause, Tab (held), F1-F10 and
// Shift+F1-F10.
extern const std::vector<Shortcut> shortcutTable;

// The command of a key press, or 0 when the table has none.
int shortcutCommand(int keyCode, int modifiers);
// The label the menu shows beside the item, or an empty text.
wxString shortcutLabel(int menuItem);
