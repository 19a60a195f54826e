// The non-client frame of a top-level window: border, caption and menu bar,
// in one place, for the window's size, the hit test and the snapshots.
#pragma once

#include <windows.h>

#include "gdi/surface.h"

namespace win16::user {

struct FrameMetrics {
    int border = 0;   // on every side
    int caption = 0;  // caption bar height (0 without WS_CAPTION)
    int menu = 0;     // menu bar height (0 without a menu)
};

FrameMetrics frameMetrics(uint32_t style, bool hasMenu);

// The frame rectangle around a client area of cx x cy at (x, y) on the screen.
gdi::Rect frameForClient(int x, int y, int cx, int cy, const FrameMetrics& m);

// The hit-test code (HT*) of screen point (px, py) for a window whose frame
// is `frame`.
int hitTest(const gdi::Rect& frame, uint32_t style, const FrameMetrics& m, int px, int py);

}  // namespace win16::user
