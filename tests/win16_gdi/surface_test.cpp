// Surface primitives and the system font.
#include <gtest/gtest.h>

#include "gdi/surface.h"
#include "gdi/sysfont.h"

using namespace win16::gdi;

// Drawing that reaches past an edge must be cut there, not refused or wrapped, and right and
// bottom edges are exclusive throughout.
TEST(Surface, PrimitivesStayInsideTheSurfaceAndTheClip)
{
    Surface s(10, 10, kWhite);
    s.fillRect({-5, -5, 3, 3}, kBlack);
    EXPECT_EQ(s.pixel(0, 0), kBlack);
    EXPECT_EQ(s.pixel(2, 2), kBlack);
    EXPECT_EQ(s.pixel(3, 3), kWhite);
    EXPECT_EQ(s.pixel(-1, 0), 0u) << "outside reads 0";
    // The clip must hold for fill and setPixel alike: 5,5 is the last pixel inside, and 6,6 is
    // already out.
    s.setClip({4, 4, 6, 6});
    s.fill(kNavy);
    s.setPixel(7, 7, kNavy);
    EXPECT_EQ(s.pixel(4, 4), kNavy);
    EXPECT_EQ(s.pixel(5, 5), kNavy);
    EXPECT_EQ(s.pixel(6, 6), kWhite);
    EXPECT_EQ(s.pixel(7, 7), kWhite);
    s.clearClip();
    s.frameRect({0, 0, 10, 10}, kDarkGray);
    EXPECT_EQ(s.pixel(9, 9), kDarkGray);
    EXPECT_EQ(s.pixel(9, 5), kDarkGray);
    EXPECT_EQ(s.pixel(8, 8), kWhite);
    // The rectangle reaches beyond the surface on purpose. Only the colour channels flip: the grey
    // frame pixel becomes 7F in each, while alpha stays FF.
    s.invertRect({8, 8, 20, 20});
    EXPECT_EQ(s.pixel(8, 8), kBlack);
    EXPECT_EQ(s.pixel(9, 9), 0xFF7F7F7Fu);
}

TEST(Surface, StretchBltMirrorsANegativeExtent)
{
    Surface src(3, 1, kBlack);
    // The two ends get different colours, so a plain copy can't pass for a mirrored one.
    src.setPixel(0, 0, 0xFF0000FFu);
    src.setPixel(2, 0, 0xFFFF0000u);
    Surface dst(3, 1, kWhite);
    dst.stretchBlt({3, 0, 0, 1}, src, {0, 0, 3, 1}, false);  // right < left: mirrored
    EXPECT_EQ(dst.pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(dst.pixel(2, 0), 0xFF0000FFu);
}

TEST(SystemFont, TextWidthCountsCellsAndMnemonics)
{
    // A cell is 8 pixels. With mnemonics on, "&File" counts 4 cells, "A&&B" counts 3 because the
    // pair draws one &, and a lone & at the end counts nothing: 8 x 8 = 64.
    struct Case {
        const char* text;
        bool mnemonic;
        int width;
    } cases[] = {
        {"", false, 0},          {"Play", false, 32},    {"&File", true, 32}, {"&File", false, 40},
        {"A&&B", true, 24},      {"trailing&", true, 64}, {"\xE9t\xE9", false, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textWidth(c.text, c.mnemonic), c.width) << c.text;
}

TEST(SystemFont, DrawTextUnderlinesTheMnemonicAndBoxesOtherBytes)
{
    Surface s(32, 16, kWhite);
    int adv = s.drawText(0, 0, "&Ex", kBlack, true);
    EXPECT_EQ(adv, 16);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(s.pixel(x, kSysUnderlineRow), kBlack) << "underline under E at " << x;
    // Ink of the letter itself may touch the underline row, so the check is only that the row
    // isn't filled across the cell.
    int under = 0;
    for (int x = 8; x < 16; ++x)
        under += s.pixel(x, kSysUnderlineRow) == kBlack;
    EXPECT_LT(under, 8) << "x is not underlined";

    // every printable glyph but the blank has ink; other bytes get the box
    for (int c = 33; c <= 126; ++c) {
        const uint8_t* g = sysFontGlyph(static_cast<unsigned char>(c));
        int ink = 0;
        for (int r = 0; r < 16; ++r)
            ink += g[r] != 0;
        EXPECT_GT(ink, 0) << "glyph " << c;
    }
    // These compare pointers: bytes outside the printable range share one box glyph.
    EXPECT_EQ(sysFontGlyph(200), sysFontGlyph(7));
    EXPECT_NE(sysFontGlyph(200), sysFontGlyph('A'));
    for (int r = 0; r < 16; ++r)
        EXPECT_EQ(sysFontGlyph(' ')[r], 0);
}
