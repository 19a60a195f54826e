// Shared helpers of the GDI tests: a temporary folder, the automation trace
// captured into a string, and small picture files written byte by byte.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gdi/surface.h"

namespace gditest {

// The instance whose resources are the player's own (res/maudio.rc).
constexpr HINSTANCE kProgram = 1;

// A fresh mkdtemp folder, removed with its files at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

// Captures the trace lines written between start and stop, without the
// clock field.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    std::vector<std::string> lines();

private:
    TempDir dir_;
};

// What GetObject says of one of the player's button pictures: 24 by 24
// pixels of 16 colours in one plane, 12 bytes a row (test failures, not
// exceptions; wrap in ASSERT_NO_FATAL_FAILURE to stop there).
void expectButtonHeader(HBITMAP bm);

// A .bmp file: `bpp` 1, 4, 8 (palette of 2^bpp entries), 24 or 32; pixels
// given as palette indices (<= 8 bpp) or 0xRRGGBB, row 0 at the top.
std::vector<uint8_t> makeBmp(int width, int height, int bpp, const std::vector<uint32_t>& pixels,
                             const std::vector<uint32_t>& palette, bool topDown, bool coreHeader = false);
// A one-image .ico: colour part as makeBmp (bottom-up), and the AND mask
// (1 transparent) row 0 at the top.
std::vector<uint8_t> makeIco(int width, int height, int bpp, const std::vector<uint32_t>& pixels,
                             const std::vector<uint32_t>& palette, const std::vector<bool>& transparent);

}  // namespace gditest
