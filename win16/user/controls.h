// The standard controls of a dialog box. Each is a window procedure over
// the control state kept in its Window; all draw through the layer's own
// Windows 3.1 look into the top-level window's client surface.
#pragma once

#include <windows.h>

#include "user/window.h"

namespace win16::user {

LRESULT CALLBACK buttonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK scrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK staticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK editProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK comboProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

// The control kind for a dialog template's class name (any case).
Kind controlKind(const char* cls);
WNDPROC controlProc(Kind kind);

// WM_COMMAND to the parent as Win16 sends it: wParam = id,
// lParam = MAKELPARAM(hwndCtl, code).
void notifyParent(const Window& ctl, UINT code);

// Draws a control now (not through the queue), e.g. while a button is held.
void redrawControl(HWND h);

// A control's rectangle on its top-level window's surface, and the surface.
gdi::Surface* controlSurface(HWND h, gdi::Rect& rect);

// Script and mouse helpers.
bool isPushLike(const Window& w);  // takes a click: buttons of every kind but group boxes
int buttonType(const Window& w);
void selectComboItem(Window& w, int index, bool notify);
// What a combo box covers of its parent now: its closed box, and below it
// the list while dropped.
gdi::Rect comboShownRect(const Window& w);
void setScrollPos(Window& w, int pos, bool redraw);

}  // namespace win16::user
