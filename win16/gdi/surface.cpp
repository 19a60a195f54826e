// The software Surface: clipped primitives, blits and system-font text.
#include "gdi/surface.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "gdi/sysfont.h"

namespace win16::gdi {

// Draws into and copies between rectangles of 32-bit pixels held row by row, so that pixel (x, y)
// sits at y * width + x. Solid shapes end in fillRect, which cuts its rectangle once and then
// writes whole rows, while blits, the focus outline and single pixels ask clipped() for each
// pixel. Both routes combine the surface's edges with the optional clip, which has to be set
// before the drawing it should limit. drawText and textWidth read "&" the same way, so a caller
// can measure a string, place it and then draw it. Negative sizes become 0, giving a surface
// without pixels.
Surface::Surface(int width, int height, Rgba fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      px_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill)
{
}

bool Surface::clipped(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return true;
    // The edges were tested above whether or not a clip is set, so a clip that reaches past the
    // surface cannot let an index leave px_.
    return hasClip_ && (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom);
}

Rgba Surface::pixel(int x, int y) const
{
    // The clip is not consulted: it limits drawing, not reading.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return px_[static_cast<size_t>(y) * width_ + x];
}

void Surface::setPixel(int x, int y, Rgba c)
{
    if (!clipped(x, y))
        px_[static_cast<size_t>(y) * width_ + x] = c;
}

namespace {

// r cut to the surface and the clip.
Rect bounds(const Rect& r, int w, int h, bool hasClip, const Rect& clip)
{
    // When r misses the surface or the clip, the result has right at or below left, or bottom at
    // or above top. Callers must take such a rectangle as nothing to draw.
    Rect b{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w), std::min(r.bottom, h)};
    if (hasClip) {
        b.left = std::max(b.left, clip.left);
        b.top = std::max(b.top, clip.top);
        b.right = std::min(b.right, clip.right);
        b.bottom = std::min(b.bottom, clip.bottom);
    }
    return b;
}

}  // namespace

// Goes through fillRect, so a clip that is set limits this too.
void Surface::fill(Rgba c) { fillRect({0, 0, width_, height_}, c); }

void Surface::fillRect(const Rect& r, Rgba c)
{
    Rect b = bounds(r, width_, height_, hasClip_, clip_);
    // Must come before the pointer arithmetic: an inverted rectangle has a negative width, which
    // would become a huge byte count in memcpy.
    if (b.empty())
        return;
    Rgba* first = px_.data() + static_cast<size_t>(b.top) * width_ + b.left;
    std::fill_n(first, b.width(), c);
    // Wider rows are copied from the first in one piece each (a control's
    // background on every tick); narrow ones (lines) are set as they are.
    bool wide = b.width() >= 16;
    for (int y = b.top + 1; y < b.bottom; ++y) {
        Rgba* row = first + static_cast<size_t>(y - b.top) * width_;
        if (wide)
            std::memcpy(row, first, static_cast<size_t>(b.width()) * sizeof(Rgba));
        else
            std::fill_n(row, b.width(), c);
    }
}

void Surface::frameRect(const Rect& r, Rgba c)
{
    if (r.empty())
        return;
    hline(r.left, r.right, r.top, c);
    hline(r.left, r.right, r.bottom - 1, c);
    vline(r.left, r.top, r.bottom, c);
    vline(r.right - 1, r.top, r.bottom, c);
}

void Surface::invertRect(const Rect& r)
{
    Rect b = bounds(r, width_, height_, hasClip_, clip_);
    // A rectangle without area runs no iteration. The mask spares alpha, so a second call with the
    // same rectangle and clip restores the pixels.
    for (int y = b.top; y < b.bottom; ++y)
        for (int x = b.left; x < b.right; ++x)
            px_[static_cast<size_t>(y) * width_ + x] ^= 0x00FFFFFFu;
}

void Surface::hline(int x0, int x1, int y, Rgba c) { fillRect({x0, y, x1, y + 1}, c); }

void Surface::vline(int x, int y0, int y1, Rgba c) { fillRect({x, y0, x + 1, y1}, c); }

void Surface::dottedRect(const Rect& r)
{
    // every other pixel of the outline inverted, as the platform's focus rectangle
    auto dot = [this](int x, int y) {
        if (!clipped(x, y))
            px_[static_cast<size_t>(y) * width_ + x] ^= 0x00FFFFFFu;
    };
    if (r.empty())
        return;
    // Inverting a pixel twice restores it, so the bottom row is skipped when it is also the top
    // row.
    for (int x = r.left; x < r.right; x += 2) {
        dot(x, r.top);
        if (r.bottom - 1 > r.top)
            dot(x, r.bottom - 1);
    }
    // Starts two rows down and stops before the bottom row because the loop above has already
    // inverted dots there.
    for (int y = r.top + 2; y < r.bottom - 1; y += 2) {
        dot(r.left, y);
        if (r.right - 1 > r.left)
            dot(r.right - 1, y);
    }
}

void Surface::stretchBlt(const Rect& dst, const Surface& src, const Rect& srcRect, bool invert)
{
    // A negative extent mirrors: the rectangle runs back from its origin.
    int dw = dst.width(), dh = dst.height();
    int sw = srcRect.width(), sh = srcRect.height();
    if (dw == 0 || dh == 0 || sw == 0 || sh == 0)
        return;
    // Two negative extents cancel out; the image is mirrored only when the signs differ.
    bool flipX = (dw < 0) != (sw < 0), flipY = (dh < 0) != (sh < 0);
    int adw = std::abs(dw), adh = std::abs(dh), asw = std::abs(sw), ash = std::abs(sh);
    int dx0 = dw < 0 ? dst.right : dst.left, dy0 = dh < 0 ? dst.bottom : dst.top;
    int sx0 = sw < 0 ? srcRect.right : srcRect.left, sy0 = sh < 0 ? srcRect.bottom : srcRect.top;
    for (int j = 0; j < adh; ++j) {
        int y = dy0 + j;
        // Maps each target row down to a source row: 2 rows stretched to 5 give 0, 0, 0, 1, 1, and
        // 1, 1, 1, 0, 0 when flipped. The product is taken in 64 bits so that large extents do not
        // overflow.
        int sj = static_cast<int>(static_cast<int64_t>(j) * ash / adh);
        int sy = sy0 + (flipY ? ash - 1 - sj : sj);
        if (sy < 0 || sy >= src.height())
            continue;
        for (int i = 0; i < adw; ++i) {
            int x = dx0 + i;
            if (clipped(x, y))
                continue;
            int si = static_cast<int>(static_cast<int64_t>(i) * asw / adw);
            int sx = sx0 + (flipX ? asw - 1 - si : si);
            if (sx < 0 || sx >= src.width())
                continue;
            // The copy is made opaque whatever the source's alpha; icons that need their mask go
            // through blendBlt.
            Rgba c = src.px_[static_cast<size_t>(sy) * src.width_ + sx] | 0xFF000000u;
            if (invert)
                c ^= 0x00FFFFFFu;
            px_[static_cast<size_t>(y) * width_ + x] = c;
        }
    }
}

void Surface::blendBlt(int x, int y, const Surface& src)
{
    for (int j = 0; j < src.height(); ++j)
        for (int i = 0; i < src.width(); ++i) {
            Rgba s = src.px_[static_cast<size_t>(j) * src.width_ + i];
            uint32_t a = s >> 24;
            if (a == 0 || clipped(x + i, y + j))
                continue;
            Rgba& d = px_[static_cast<size_t>(y + j) * width_ + (x + i)];
            if (a == 255) {
                d = s;
                continue;
            }
            // Adding 127 rounds to the nearest value: 200 over 100 at alpha 128 is 38427 / 255 =
            // 150.
            auto mix = [a](uint32_t sc, uint32_t dc) { return (sc * a + dc * (255 - a) + 127) / 255; };
            uint32_t r = mix((s >> 16) & 0xFF, (d >> 16) & 0xFF);
            uint32_t g = mix((s >> 8) & 0xFF, (d >> 8) & 0xFF);
            uint32_t b = mix(s & 0xFF, d & 0xFF);
            d = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
}

int Surface::drawText(int x, int y, std::string_view text, Rgba c, bool mnemonic)
{
    // The read-out is drawn on every tick: clip once, not for each pixel.
    Rect b = bounds({0, 0, width_, height_}, width_, height_, hasClip_, clip_);
    int pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(text[i]);
        bool underline = false;
        if (mnemonic && ch == '&') {
            if (i + 1 >= text.size())
                break;  // a lone "&" at the end shows nothing
            ch = static_cast<unsigned char>(text[++i]);
            underline = ch != '&';
        }
        const uint8_t* glyph = sysFontGlyph(ch);
        for (int row = 0; row < kSysCharHeight; ++row) {
            int py = y + row;
            // b lies inside the surface, so this test and the column test below keep the writes
            // within px_.
            if (!glyph[row] || py < b.top || py >= b.bottom)
                continue;
            Rgba* line = px_.data() + static_cast<size_t>(py) * width_;
            for (int col = 0; col < kSysCharWidth; ++col) {
                int px = pen + col;
                if ((glyph[row] & (0x80u >> col)) && px >= b.left && px < b.right)
                    line[px] = c;
            }
        }
        if (underline)
            hline(pen, pen + kSysCharWidth, y + kSysUnderlineRow, c);
        pen += kSysCharWidth;
    }
    // The full advance, clipped or not, equal to textWidth for the same arguments.
    return pen - x;
}

// Counts the cells drawText would fill, so its handling of "&" must stay in step: "&File" is 4
// cells or 32 pixels with mnemonic set, 5 cells without.
int textWidth(std::string_view text, bool mnemonic)
{
    int n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (mnemonic && text[i] == '&') {
            if (i + 1 >= text.size())
                break;
            ++i;
        }
        ++n;
    }
    return n * kSysCharWidth;
}

}  // namespace win16::gdi
