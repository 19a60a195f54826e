// Drawing helpers shared by the control, menu and frame drawing.
#pragma once

#include "gdi/surface.h"

namespace win16::gdi {

inline Rect inset(const Rect& r, int d) { return {r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// The top of a line of system-font text centred in r.
inline int textTop(const Rect& r) { return r.top + (r.height() - kSysCharHeight) / 2; }

// A raised 3-D face inside a one-pixel black outline (corners cut when
// roundCorners), the bevel `depth` pixels deep; `pressed` draws it pushed in.
void raisedBox(Surface& s, const Rect& r, bool pressed, int depth = 2, bool roundCorners = true);

// A filled triangle pointing `dir` (0 left, 1 right, 2 up, 3 down), its base
// `size` pixels, centred in r.
void triangle(Surface& s, const Rect& r, int dir, int size, Rgba c);

// A filled disc; centre and radius in half pixels.
void disc(Surface& s, int cx2, int cy2, int r2, Rgba c);

// A glyph of the system font doubled in size.
void bigChar(Surface& s, int x, int y, char ch, Rgba c);

// Narrows the surface's clip to r for the guard's lifetime.
class ClipGuard {
public:
    ClipGuard(Surface& s, const Rect& r);
    ~ClipGuard();
    ClipGuard(const ClipGuard&) = delete;
    ClipGuard& operator=(const ClipGuard&) = delete;

private:
    Surface& s_;
    bool had_;
    Rect old_;
};

}  // namespace win16::gdi
