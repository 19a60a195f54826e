// Picture files: .bmp of every depth and row order, .ico with its mask,
// malformed files refused without reading past their end, and PNG output
// read back with libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>

#include "gdi/surface.h"
#include "support.h"

using namespace win16::gdi;

namespace {

// Builds small picture files in memory, decodes them and compares the result pixel by pixel with
// the picture that went in. The expected colours come from the same formulas as the stored values,
// while the makers in gditest lay out the file bytes. The BMP and ICO tests put the same bytes
// through the decoder and the header inspection, since both must accept and refuse alike. The PNG
// test runs the other way: it writes a surface and lets libpng read it. Pixels are 0xAARRGGBB;
// palette entries leave the top byte zero.
const std::vector<uint32_t> kPalette16 = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                          0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                          0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// A 5 x 3 picture (odd width, so rows are padded) in a depth's terms: the
// pixel values and what they decode to.
struct Case {
    int bpp;
    bool topDown;
    bool core;
};

// Clears and refills all three vectors, so used ones may be passed in. Values and colours run row
// by row from the top, whatever order the file stores; the palette stays empty above 8 bits.
void picture(int bpp, std::vector<uint32_t>& values, std::vector<uint32_t>& palette, std::vector<Rgba>& want)
{
    const int w = 5, h = 3;
    values.clear();
    want.clear();
    palette.clear();
    if (bpp <= 8) {
        int n = 1 << bpp;
        // Entries from 16 up are made distinct by multiplying: entry 16 is 0x102030. The mask
        // matters for entry 255 alone, whose product 0x010100FD would spill into the alpha byte.
        for (int i = 0; i < n; ++i)
            palette.push_back(i < 16 ? kPalette16[i] : (static_cast<uint32_t>(i) * 0x010203u) & 0xFFFFFF);
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t v;
            Rgba c;
            if (bpp <= 8) {
                // The modulo keeps the index inside the palette. Pixel (4, 2) gives 28 + 6 + 1 =
                // 35, which is index 3 at 4 bits and 35 at 8 bits.
                v = static_cast<uint32_t>(x * 7 + y * 3 + 1) % (1u << bpp);
                c = 0xFF000000u | palette[v];
            } else {
                // The largest channel values are 160, 180 and 49, so no channel carries into the
                // next. Pixel (4, 2) is 0xA0B431.
                v = (static_cast<uint32_t>(x * 40) << 16) | (static_cast<uint32_t>(y * 90) << 8) | (x * 11 + 5);
                // The stored top byte is zero even at 32 bits, yet the decoded pixel must be
                // opaque.
                c = 0xFF000000u | v;
            }
            values.push_back(v);
            want.push_back(c);
        }
}

}  // namespace

TEST(DecodeBmp, EveryDepthAndRowOrder)
{
    const Case cases[] = {
        {1, false, false}, {1, true, false}, {4, false, false}, {4, true, false}, {8, false, false},
        {8, true, false},  {24, false, false}, {24, true, false}, {32, false, false}, {32, true, false},
        {4, false, true},  {8, false, true},  {24, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("bpp " + std::to_string(c.bpp) + (c.topDown ? " top-down" : " bottom-up") +
                     (c.core ? " core header" : ""));
        std::vector<uint32_t> values, palette;
        std::vector<Rgba> want;
        picture(c.bpp, values, palette, want);
        // A core header cannot express top-down rows, so the flag is dropped for it whatever the
        // table says.
        std::vector<uint8_t> file = gditest::makeBmp(5, 3, c.bpp, values, palette, c.topDown && !c.core, c.core);
        Surface s;
        int bpp = 0;
        ASSERT_TRUE(decodeBmp(file.data(), file.size(), s, bpp));
        EXPECT_EQ(bpp, c.bpp);
        ASSERT_EQ(s.width(), 5);
        ASSERT_EQ(s.height(), 3);
        EXPECT_EQ(s.pixels(), want);
        ImageShape shape;
        ASSERT_TRUE(inspectBmp(file.data(), file.size(), shape));
        EXPECT_EQ(shape.width, 5);
        EXPECT_EQ(shape.height, 3);
        EXPECT_EQ(shape.bitsPerPixel, c.bpp);
    }
}

TEST(DecodeBmp, RefusesMalformedFilesAndEveryTruncation)
{
    std::vector<uint32_t> values, palette;
    std::vector<Rgba> want;
    picture(4, values, palette, want);
    std::vector<uint8_t> good = gditest::makeBmp(5, 3, 4, values, palette, false);
    Surface s;
    int bpp;
    ImageShape shape;
    // every shorter file: the decoder must notice, not read past the end;
    // nor may the look at the headers take what the decoder refuses
    for (size_t n = 0; n < good.size(); ++n) {
        // Each prefix gets a buffer of its own length, so an overread leaves the vector instead of
        // landing on the remaining good bytes.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
        EXPECT_FALSE(decodeBmp(cut.data(), cut.size(), s, bpp)) << "length " << n;
        EXPECT_FALSE(inspectBmp(cut.data(), cut.size(), shape)) << "length " << n;
    }
    struct Damage {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    // Offsets count from the start of the file, headers included. Byte 47 is the second byte of
    // the little-endian palette count at 46, so 0x10 there is worth 0x10 * 256 = 4096.
    const Damage damage[] = {
        {"magic", 0, 'X'},
        {"zero width", 18, 0},
        {"three planes", 26, 3},
        {"7 bits per pixel", 28, 7},
        {"run-length compression", 30, 2},
        {"palette of 4096 entries", 47, 0x10},
    };
    for (const Damage& d : damage) {
        std::vector<uint8_t> bad = good;
        bad[d.offset] = d.value;
        // The width fills bytes 18 to 21, and it is zero only when all four are.
        if (d.offset == 18)
            bad[19] = bad[20] = bad[21] = 0;
        EXPECT_FALSE(decodeBmp(bad.data(), bad.size(), s, bpp)) << d.what;
        EXPECT_FALSE(inspectBmp(bad.data(), bad.size(), shape)) << d.what;
    }
    EXPECT_FALSE(decodeBmp(nullptr, 0, s, bpp));
    EXPECT_FALSE(inspectBmp(nullptr, 0, shape));
}

TEST(DecodeIco, DepthsWithTheMaskAsAlpha)
{
    for (int depth : {4, 8, 32}) {
        SCOPED_TRACE("bpp " + std::to_string(depth));
        const int n = 16;
        std::vector<uint32_t> values, palette;
        std::vector<bool> transparent;
        if (depth <= 8)
            palette.assign(kPalette16.begin(), kPalette16.end());
        // Pixels use indices 0 to 15, so the filler colour 0x123456 shows up only if an index is
        // misread.
        if (depth == 8)
            palette.resize(256, 0x123456);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                // 32-bit pixels carry no alpha here: the mask must give it
                values.push_back(depth <= 8 ? static_cast<uint32_t>(x % 16) : (0x010101u * (x * 16)));
                // The colours depend on x alone, so this mask, clear in the top two rows but not
                // the bottom ones, is what reveals an image decoded upside down.
                transparent.push_back(x < 4 || y < 2);
            }
        std::vector<uint8_t> file = gditest::makeIco(n, n, depth, values, palette, transparent);
        Surface s;
        int bpp = 0;
        ASSERT_TRUE(decodeIco(file.data(), file.size(), s, bpp));
        EXPECT_EQ(bpp, depth);
        ASSERT_EQ(s.width(), n);
        ASSERT_EQ(s.height(), n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                Rgba c = s.pixel(x, y);
                bool clear = x < 4 || y < 2;
                ASSERT_EQ(c >> 24, clear ? 0u : 0xFFu) << x << "," << y;
                // The colour beneath a transparent pixel is left open; only its alpha is fixed.
                if (!clear) {
                    Rgba rgb = depth <= 8 ? kPalette16[x % 16] : (0x010101u * (x * 16));
                    ASSERT_EQ(c & 0xFFFFFF, rgb) << x << "," << y;
                }
            }
        ImageShape shape;
        ASSERT_TRUE(inspectIco(file.data(), file.size(), shape));
        EXPECT_EQ(shape.width, n);
        EXPECT_EQ(shape.height, n);
        EXPECT_EQ(shape.bitsPerPixel, depth);
        // The mask bytes are required as well, even at 32 bits, because no pixel here brings its
        // own alpha.
        for (size_t cut = 0; cut < file.size(); ++cut) {
            ASSERT_FALSE(decodeIco(file.data(), cut, s, bpp)) << "length " << cut;
            ASSERT_FALSE(inspectIco(file.data(), cut, shape)) << "length " << cut;
        }
    }
}

TEST(DecodeIco, KeepsTheAlphaOfA32BitImage)
{
    std::vector<uint32_t> values;
    // 256 pixels carry the alphas 0 to 255 once each. The mask passed below is opaque throughout,
    // so an alpha taken from it would be 0xFF everywhere.
    for (int i = 0; i < 16 * 16; ++i)
        values.push_back((static_cast<uint32_t>(i % 256) << 24) | 0x00FF8000u);
    std::vector<uint8_t> file = gditest::makeIco(16, 16, 32, values, {}, std::vector<bool>(256, false));
    Surface s;
    int bpp;
    ASSERT_TRUE(decodeIco(file.data(), file.size(), s, bpp));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(s.pixel(x, y), (static_cast<uint32_t>(y * 16 + x) << 24) | 0x00FF8000u) << x << "," << y;
    // Its mask may be left out (the alpha says it all), but no byte of its
    // colours: the look at the headers agrees with the decoder on every length.
    const size_t mask = 16 * 4;  // rows of 4 bytes
    std::vector<uint8_t> bare(file.begin(), file.end() - mask);
    uint32_t bytes;  // the image's size in the directory
    // The size sits 8 bytes into the first entry, after the 6-byte directory header. Offset 14 is
    // not a multiple of 4, hence memcpy.
    std::memcpy(&bytes, &bare[6 + 8], 4);
    // Without this the entry would claim 64 bytes that the shortened file no longer has.
    bytes -= mask;
    std::memcpy(&bare[6 + 8], &bytes, 4);
    ImageShape shape;
    EXPECT_TRUE(inspectIco(bare.data(), bare.size(), shape));
    EXPECT_TRUE(decodeIco(bare.data(), bare.size(), s, bpp));
    for (size_t cut = 0; cut < file.size(); ++cut)
        ASSERT_EQ(inspectIco(file.data(), cut, shape), decodeIco(file.data(), cut, s, bpp)) << "length " << cut;
}

TEST(WritePng, RoundTripsEveryPixelWithAlpha)
{
    gditest::TempDir dir;
    Surface s(7, 4, kWhite);
    // Alpha falls from 255 to 75 across a row, so colours altered by their alpha would not survive
    // the comparison. Pixel (6, 3) is 0x4BD8B409.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x)
            s.setPixel(x, y, (static_cast<uint32_t>(255 - x * 30) << 24) | (x * 36 << 16) | (y * 60 << 8) | (x + y));
    std::string path = dir.file("shot.png");
    ASSERT_TRUE(writePng(s, path));

    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it: 7 * 4
    // * 4 = 112 bytes.
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> buf(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr));
    ASSERT_EQ(img.width, 7u);
    ASSERT_EQ(img.height, 4u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) {
            const uint8_t* p = &buf[(y * 7 + x) * 4];
            Rgba got = (static_cast<uint32_t>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
            ASSERT_EQ(got, s.pixel(x, y)) << x << "," << y;
        }
    EXPECT_FALSE(writePng(s, dir.file("no/such/folder/shot.png")));
    // A default surface has no pixels to write, so this must fail although the folder exists.
    EXPECT_FALSE(writePng(Surface(), dir.file("empty.png")));
}
