// The keyboard in menus: Alt and an underlined letter opens a pop-up of the
// menu bar (or chooses a command on the bar); while the core holds a pop-up
// opened so, its underlined letters choose its items.
#pragma once

#include <windows.h>

#include <string>

namespace win16::user {

// The letter after a single "&" in a text, lower case; 0 when there is none.
char mnemonicOf(const std::string& text);

// Alt+letter on `top`'s menu bar. The window gets WM_INITMENU and
// WM_INITMENUPOPUP as the pop-up opens; a command on the bar is chosen at
// once. False when no item of the bar has that letter.
bool openMenuByKey(HWND top, char letter);

// A key while a pop-up opened from the keyboard is held by the core: a
// letter chooses an item (or opens a nested pop-up), Escape closes it, any
// other key is swallowed. False when no such pop-up is open on `top`.
bool keyMenuKey(HWND top, const MSG& msg);

// Forgets a pop-up opened from the keyboard (a click elsewhere).
void closeKeyMenu();

}  // namespace win16::user
