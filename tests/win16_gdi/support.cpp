/*
 * Gives the GDI tests their resource look-up, temporary folder, trace reader and picture files.
 * The look-up answers for one instance only, from the table compiled into the test binary. The
 * picture builders share one path: pixels become padded rows, a header is written to describe
 * them, and the parts are joined with offsets computed from their sizes. The trace reader keeps
 * its file in its own temporary folder, so the trace must be closed before that folder goes.
 */
#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <strings.h>

#include "core/resources.h"
#include "core/trace.h"

// The kernel's resource look-up, reduced to the one module these tests
// have: the player's resources compiled into the test binary, as the program's.
namespace win16 {

HINSTANCE programInstance() { return gditest::kProgram; }

const res::Entry* findResource(HINSTANCE inst, uint16_t type, const char* name)
{
    // A null name must stop here: it counts as an integer resource and would otherwise match an
    // unnamed entry numbered 0.
    if (inst != gditest::kProgram || !name)
        return nullptr;
    const res::Table* t = Win16ModuleResources();
    for (uint32_t i = 0; i < t->count; ++i) {
        const res::Entry& e = t->entries[i];
        if (e.type != type)
            continue;
        // An entry that has a name is found by that name only, ignoring case, and its number is
        // not looked at. MAKEINTRESOURCE(7) finds only an unnamed entry numbered 7.
        if (IS_INTRESOURCE(name) ? (!e.name && e.number == LOWORD(name)) : (e.name && !strcasecmp(e.name, name)))
            return &e;
    }
    return nullptr;
}

}  // namespace win16

namespace gditest {

TempDir::TempDir()
{
    // mkdtemp writes the final name over the X's, so it needs a writable string of its own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "w16gdi-XXXXXX").string();
    if (!mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const
{
    // The temporary stream is closed at the end of this statement, so the file is complete on
    // return. Folders inside the name are not created.
    std::ofstream(file(name), std::ios::binary) << bytes;
}

TraceCapture::TraceCapture() { win16::Trace::instance().open(dir_.file("trace")); }

// This body runs before dir_ is destroyed, so the trace is closed while its folder still exists.
TraceCapture::~TraceCapture() { win16::Trace::instance().close(); }

std::vector<std::string> TraceCapture::lines()
{
    win16::Trace::instance().close();
    std::ifstream in(dir_.file("trace"));
    std::vector<std::string> out;
    std::string line;
    // Cuts through the first space, so "812 freelib x" gives "freelib x". A line without a space
    // stays whole, because npos + 1 wraps to 0.
    while (std::getline(in, line))
        out.push_back(line.substr(line.find(' ') + 1));
    win16::Trace::instance().open(dir_.file("trace"));
    return out;
}

namespace {

void put16(std::vector<uint8_t>& b, uint32_t v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void put32(std::vector<uint8_t>& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

std::vector<uint8_t> dibRows(int width, int height, int bpp, const std::vector<uint32_t>& pixels, bool topDown)
{
    // Rows are padded to 4 bytes: 24 pixels at 4 bpp are 96 bits, (96 + 31) / 32 = 3 words, 12
    // bytes.
    size_t stride = ((static_cast<size_t>(width) * bpp + 31) / 32) * 4;
    std::vector<uint8_t> rows;
    for (int r = 0; r < height; ++r) {
        int y = topDown ? r : height - 1 - r;
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < width; ++x) {
            uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            if (bpp <= 8) {
                int per = 8 / bpp;
                // The leftmost pixel takes the highest bits: at 4 bpp pixel 0 shifts by 4 and
                // pixel 1 by 0. An index too large for bpp would spill into its left neighbour.
                row[x / per] |= static_cast<uint8_t>(p << ((per - 1 - x % per) * bpp));
            } else {
                size_t at = static_cast<size_t>(x) * (bpp / 8);
                row[at] = p & 0xFF;
                row[at + 1] = (p >> 8) & 0xFF;
                row[at + 2] = (p >> 16) & 0xFF;
                if (bpp == 32)
                    row[at + 3] = (p >> 24) & 0xFF;
            }
        }
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

std::vector<uint8_t> infoHeader(int width, int height, int bpp, size_t imageSize, size_t colours, bool core)
{
    std::vector<uint8_t> h;
    if (core) {
        put32(h, 12);
        put16(h, width);
        put16(h, height);
        put16(h, 1);
        put16(h, bpp);
        return h;
    }
    put32(h, 40);
    put32(h, static_cast<uint32_t>(width));
    put32(h, static_cast<uint32_t>(height));
    put16(h, 1);
    put16(h, bpp);
    put32(h, 0);
    put32(h, static_cast<uint32_t>(imageSize));
    put32(h, 0);
    put32(h, 0);
    put32(h, static_cast<uint32_t>(colours));
    put32(h, 0);
    return h;
}

void putPalette(std::vector<uint8_t>& b, const std::vector<uint32_t>& palette, bool core)
{
    for (uint32_t c : palette) {
        b.push_back(c & 0xFF);
        b.push_back((c >> 8) & 0xFF);
        b.push_back((c >> 16) & 0xFF);
        if (!core)
            b.push_back(0);
    }
}

}  // namespace

std::vector<uint8_t> makeBmp(int width, int height, int bpp, const std::vector<uint32_t>& pixels,
                             const std::vector<uint32_t>& palette, bool topDown, bool coreHeader)
{
    std::vector<uint8_t> rows = dibRows(width, height, bpp, pixels, topDown);
    // A negative height marks the rows as stored top-down.
    std::vector<uint8_t> info =
        infoHeader(width, topDown ? -height : height, bpp, rows.size(), bpp <= 8 ? palette.size() : 0, coreHeader);
    std::vector<uint8_t> pal;
    putPalette(pal, palette, coreHeader);
    std::vector<uint8_t> b = {'B', 'M'};
    // With a 40-byte header and 16 colours the pixels start at 14 + 40 + 64 = 118.
    uint32_t offset = static_cast<uint32_t>(14 + info.size() + pal.size());
    put32(b, offset + static_cast<uint32_t>(rows.size()));
    put32(b, 0);
    put32(b, offset);
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), pal.begin(), pal.end());
    b.insert(b.end(), rows.begin(), rows.end());
    return b;
}

std::vector<uint8_t> makeIco(int width, int height, int bpp, const std::vector<uint32_t>& pixels,
                             const std::vector<uint32_t>& palette, const std::vector<bool>& transparent)
{
    std::vector<uint8_t> rows = dibRows(width, height, bpp, pixels, false);
    std::vector<uint32_t> maskBits(transparent.begin(), transparent.end());
    std::vector<uint8_t> mask = dibRows(width, height, 1, maskBits, false);
    // An icon's header counts the colour rows and the mask rows together, hence the doubled
    // height.
    std::vector<uint8_t> img = infoHeader(width, 2 * height, bpp, rows.size() + mask.size(),
                                          bpp <= 8 ? palette.size() : 0, false);
    putPalette(img, palette, false);
    img.insert(img.end(), rows.begin(), rows.end());
    img.insert(img.end(), mask.begin(), mask.end());
    std::vector<uint8_t> b;
    put16(b, 0);
    put16(b, 1);
    put16(b, 1);
    b.push_back(static_cast<uint8_t>(width));
    b.push_back(static_cast<uint8_t>(height));
    // 4 bpp gives 16; at 8 bpp 256 wraps to 0, which is how the format writes it.
    b.push_back(bpp <= 8 ? static_cast<uint8_t>(1u << bpp) : 0);
    b.push_back(0);
    put16(b, 1);
    put16(b, bpp);
    put32(b, static_cast<uint32_t>(img.size()));
    // The image follows the 6-byte header and one 16-byte directory entry.
    put32(b, 22);
    b.insert(b.end(), img.begin(), img.end());
    return b;
}

void expectButtonHeader(HBITMAP bm)
{
    BITMAP info{};
    ASSERT_EQ(GetObject(bm, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 24);
    EXPECT_EQ(info.bmHeight, 24);
    EXPECT_EQ(info.bmBitsPixel, 4);
    EXPECT_EQ(info.bmPlanes, 1);
    EXPECT_EQ(info.bmWidthBytes, 12);
}

}  // namespace gditest
