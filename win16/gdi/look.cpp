// Drawing helpers shared by the control, menu and frame drawing.
#include "gdi/look.h"

#include <algorithm>

#include "gdi/sysfont.h"
#include "gdi/widgets.h"

namespace win16::gdi {

// A raised 3-D face inside a one-pixel black outline with cut corners, the
// bevel `depth` pixels deep; `pressed` draws it pushed in.
void raisedBox(Surface& s, const Rect& r, bool pressed, int depth, bool roundCorners)
{
    if (r.width() < 2 || r.height() < 2)
        return;
    Rect in = inset(r, 1);
    s.fillRect(in, kFace);
    s.hline(r.left + (roundCorners ? 1 : 0), r.right - (roundCorners ? 1 : 0), r.top, kBlack);
    s.hline(r.left + (roundCorners ? 1 : 0), r.right - (roundCorners ? 1 : 0), r.bottom - 1, kBlack);
    s.vline(r.left, r.top + (roundCorners ? 1 : 0), r.bottom - (roundCorners ? 1 : 0), kBlack);
    s.vline(r.right - 1, r.top + (roundCorners ? 1 : 0), r.bottom - (roundCorners ? 1 : 0), kBlack);
    if (pressed) {
        s.hline(in.left, in.right, in.top, kShadow);
        s.vline(in.left, in.top, in.bottom, kShadow);
        return;
    }
    for (int i = 0; i < depth; ++i) {
        s.hline(in.left, in.right - i, in.top + i, kHighlight);
        s.vline(in.left + i, in.top, in.bottom - i, kHighlight);
        s.hline(in.left + i + 1, in.right, in.bottom - 1 - i, kShadow);
        s.vline(in.right - 1 - i, in.top + i + 1, in.bottom, kShadow);
    }
}

// A filled triangle pointing `dir` (0 left, 1 right, 2 up, 3 down), its base
// `size` pixels, centred in r.
void triangle(Surface& s, const Rect& r, int dir, int size, Rgba c)
{
    int h = (size + 1) / 2;
    int cx = r.left + r.width() / 2, cy = r.top + r.height() / 2;
    for (int i = 0; i < h; ++i) {
        int half = i;  // the row i from the tip is 2i + 1 pixels long
        switch (dir) {
        case 0: s.vline(cx - h / 2 + i, cy - half, cy + half + 1, c); break;
        case 1: s.vline(cx + h / 2 - i, cy - half, cy + half + 1, c); break;
        case 2: s.hline(cx - half, cx + half + 1, cy - h / 2 + i, c); break;
        default: s.hline(cx - half, cx + half + 1, cy + h / 2 - i, c); break;
        }
    }
}

void disc(Surface& s, int cx2, int cy2, int r2, Rgba c)
{
    // cx2, cy2: centre in half pixels; r2: radius in half pixels
    for (int y = (cy2 - r2) / 2 - 1; y <= (cy2 + r2) / 2 + 1; ++y)
        for (int x = (cx2 - r2) / 2 - 1; x <= (cx2 + r2) / 2 + 1; ++x) {
            int dx = 2 * x + 1 - cx2, dy = 2 * y + 1 - cy2;
            if (dx * dx + dy * dy <= r2 * r2)
                s.setPixel(x, y, c);
        }
}

// A glyph of the system font doubled in size.
void bigChar(Surface& s, int x, int y, char ch, Rgba c)
{
    const uint8_t* g = sysFontGlyph(static_cast<unsigned char>(ch));
    for (int row = 0; row < kSysCharHeight; ++row)
        for (int col = 0; col < kSysCharWidth; ++col)
            if (g[row] & (0x80u >> col))
                s.fillRect({x + 2 * col, y + 2 * row, x + 2 * col + 2, y + 2 * row + 2}, c);
}

ClipGuard::ClipGuard(Surface& s, const Rect& r) : s_(s), had_(s.hasClip()), old_(s.clip())
{
    Rect c = r;
    if (had_) {
        c.left = std::max(c.left, old_.left);
        c.top = std::max(c.top, old_.top);
        c.right = std::min(c.right, old_.right);
        c.bottom = std::min(c.bottom, old_.bottom);
    }
    s.setClip(c);
}

ClipGuard::~ClipGuard()
{
    if (had_)
        s_.setClip(old_);
    else
        s_.clearClip();
}

}  // namespace win16::gdi
