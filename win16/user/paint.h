// Painting: update regions, the WM_ERASEBKGND / WM_PAINT cycle, device
// contexts over a window's part of its top-level window's client surface,
// and the picture of a whole window for snapshots.
#pragma once

#include <windows.h>

#include "gdi/surface.h"
#include "user/window.h"

namespace win16::user {

// A minimised window's picture: its icon (32 x 32) with a margin of 2.
constexpr int kIconAreaSize = 36;

// Whether windows paint now: while the backend shows their pixels, while
// the trace records what is drawn, and while a picture is being taken.
// Otherwise no surface is kept for a window, no WM_PAINT is sent and no
// control is drawn; update regions are kept, and a picture paints anew.
bool painting();

// A top-level window's client area, (0, 0) at its top left: its icon's
// area while minimised. Its surface has this size whenever it paints.
gdi::Rect clientArea(const Window& top);

// Gives a top-level window the surface its client area needs now (none
// while nothing paints); a new one is painted whole.
void fitSurface(Window& top);

// Adds r (client pixels of h; null: all of it) to h's update region. The
// children under it are invalidated too, since erasing paints over them.
void invalidate(HWND h, const gdi::Rect* r, bool erase);
void validate(HWND h);

// The part of the top-level surface that changed, for the next present.
void markDirty(Window& top, const gdi::Rect& surfaceRect);

// Paints h (and its invalid children) now, outside the queue (UpdateWindow).
void updateNow(HWND h);

// A DC over h's client area, clipped to `clip` (client pixels of h).
HDC windowDC(HWND h, const gdi::Rect& clip, int controlId = -1);

// The picture of a top-level window: its menu bar and client area.
gdi::Surface windowPicture(HWND h);

// The default erase: the dialog background, or the icon's background.
void fillBackground(HWND h, HDC dc, bool icon);

void refreshMenuBar(Window& w);

}  // namespace win16::user
