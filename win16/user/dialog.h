// Dialog boxes from templates, their modal loop and the dialog manager's
// default handling.
#pragma once

#include <windows.h>

#include <string>

#include "core/resources.h"
#include "user/modal.h"
#include "user/window.h"

namespace win16::user {

// A dialog unit is a quarter of the system font's average width and an
// eighth of its height: with the 8 x 16 font, 2 x 2 pixels.
constexpr int kDluX = 2;
constexpr int kDluY = 2;

// Makes the dialog window and its controls from a template; sends nothing.
HWND createDialog(HINSTANCE inst, const res::Dialog& tmpl, const std::string& templateName,
                  HWND owner, W16DLGPROC proc);

// The focus to a dialog's control as the dialog manager gives it (Tab, a
// mnemonic, the dialog's first focus, the keyboard back after a box): an
// edit field's whole text is selected, so that what is typed replaces it.
void focusControl(HWND c);

// The dialog manager's own keys: Enter, Escape, Tab and Shift+Tab, the
// arrows in a group of buttons, Space on a button, mnemonics, Alt+letter on
// the menu bar; then the keys the window's program gives it (user/accel.h).
bool dialogKey(HWND dlg, const MSG& msg);

LRESULT defDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace win16::user
