// Software drawing: an RGBA image with the primitives that the layer's
// controls, message boxes and the player's bitmaps need. Both backends
// show these pixels, so a headless run draws what a window on screen shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace win16::gdi {

using Rgba = uint32_t;  // 0xAARRGGBB

constexpr Rgba kBlack = 0xFF000000u;
constexpr Rgba kWhite = 0xFFFFFFFFu;
constexpr Rgba kLightGray = 0xFFC0C0C0u;  // button face
constexpr Rgba kDarkGray = 0xFF808080u;   // button shadow
constexpr Rgba kNavy = 0xFF000080u;       // active caption, selection

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
};

class Surface {
public:
    Surface() = default;
    Surface(int width, int height, Rgba fill = kWhite);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<Rgba>& pixels() const { return px_; }
    Rgba pixel(int x, int y) const;      // 0 outside
    void setPixel(int x, int y, Rgba c);  // clipped

    // Every primitive clips to the surface and to clip() when one is set.
    void setClip(const Rect& r) { clip_ = r; hasClip_ = true; }
    void clearClip() { hasClip_ = false; }
    bool hasClip() const { return hasClip_; }
    const Rect& clip() const { return clip_; }

    void fill(Rgba c);
    void fillRect(const Rect& r, Rgba c);
    void frameRect(const Rect& r, Rgba c);  // one-pixel outline inside r
    void invertRect(const Rect& r);
    void hline(int x0, int x1, int y, Rgba c);  // x0 .. x1-1
    void vline(int x, int y0, int y1, Rgba c);  // y0 .. y1-1
    void dottedRect(const Rect& r);             // focus rectangle

    // Copies src's srcRect into dst, scaled by nearest neighbour; with
    // invert the colours are inverted (NOTSRCCOPY).
    void stretchBlt(const Rect& dst, const Surface& src, const Rect& srcRect, bool invert);
    // Copies src with alpha 0 pixels left out (icons with their mask).
    void blendBlt(int x, int y, const Surface& src);

    // Text in the system font, top-left at (x, y); returns the advance.
    // With mnemonic, "&x" underlines x and "&&" draws one "&".
    int drawText(int x, int y, std::string_view text, Rgba c, bool mnemonic = false);

private:
    bool clipped(int x, int y) const;
    int width_ = 0, height_ = 0;
    std::vector<Rgba> px_;
    Rect clip_;
    bool hasClip_ = false;
};

// System font metrics: a fixed 8 x 16 cell, so a dialog unit is 2 x 2 pixels.
constexpr int kSysCharWidth = 8;
constexpr int kSysCharHeight = 16;
int textWidth(std::string_view text, bool mnemonic = false);

// Image files.
struct ImageShape {
    int width = 0, height = 0, bitsPerPixel = 0;
};
// The shape of a .bmp or .ico file (an icon: its first image), from its
// headers alone: true exactly when decodeBmp / decodeIco decodes the file.
bool inspectBmp(const uint8_t* data, size_t size, ImageShape& out);
bool inspectIco(const uint8_t* data, size_t size, ImageShape& out);
bool decodeBmp(const uint8_t* data, size_t size, Surface& out, int& bitsPerPixel);
bool decodeIco(const uint8_t* data, size_t size, Surface& out, int& bitsPerPixel);  // first image, mask as alpha
bool writePng(const Surface& s, const std::string& path);

}  // namespace win16::gdi
