// The keys a program gives its dialog window: the accelerator table of the
// dialog's module named as its template, else the one named as the module. The dialog manager's own keys,
// and those of the control with the focus, come first; the terminal view
// hands its keys in the same way, so both read this one table.
#pragma once

#include <windows.h>

namespace win16::user {

// `msg` (a key or character message of the dialog `dlg`) as the window's
// command, or as a key of its scroll bar; false when it is neither.
bool windowKey(HWND dlg, const MSG& msg);

// Whether the window offers the command `cmd` now, as its keys tell: of a
// pair of entries of one key, the first only while it is idle, the second
// only while it is busy; any other command always.
bool commandOffered(HWND dlg, uint16_t cmd);

}  // namespace win16::user
