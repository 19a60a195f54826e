// Message boxes: a window of the layer, drawn by the layer (so that a
// snapshot shows it) and shown by the backend, with its own modal loop.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace win16::user {

// The open message box on top, or 0.
HWND openMessageBox();
// Ends the box with the button whose result is `result`; false when the box
// has no such button.
bool endMessageBox(HWND box, int result);
// Ends the box whose backend token is `token` (the backend's BoxResult).
void endMessageBoxByToken(uint16_t token, int result);

// The box itself, without the trace lines of MessageBox.
int runMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style);

}  // namespace win16::user
