// The user's input, from the backend or from a script, turned into the
// messages the mouse and keyboard would give. Both paths go through here,
// so a scripted click does exactly what a mouse click does.
#pragma once

#include <windows.h>

#include <string>

namespace win16::user {

// Client pixels of the top-level window `top`.
void mouseDown(HWND top, int x, int y);
void mouseMove(HWND top, int x, int y);
void mouseUp(HWND top, int x, int y);
void keyDown(HWND top, UINT vk, bool shift = false, bool alt = false);
void typeChar(HWND top, char c, bool alt = false);
// Whether Shift is held, as of the last key message taken from the queue.
bool shiftHeld();
// A key message as it leaves the queue: the Shift state follows it, and it
// goes to the control that has the focus now in its window.
void takeKeyMessage(MSG& msg);

// A menu command of `top`'s menu; false when the item is missing or
// disabled, or the window takes no input. The command is posted, as the
// mouse gives it; `now`: sent, as a key of the window gives it, so that
// the next key meets the window as the command left it.
bool chooseMenu(HWND top, UINT id, bool now = false);
// The window's Close (system menu).
bool closeWindow(HWND top);

}  // namespace win16::user
