// The player's own resources, compiled from res/maudio.rc into this test:
// the button pictures pixel by pixel, the icon, the two window templates
// and the menu.
#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>

#include "core/resources.h"
#include "gdi/dc.h"
#include "support.h"

using namespace win16::gdi;

namespace {

// Checks resources linked into the test binary against descriptions written out by hand. The
// picture and icon tests load by name through the GDI calls, look at the surface behind the handle
// and then release it. The template tests bypass those calls: entry() searches the module's
// resource table and its data is cast to the type that was asked for. Counts are asserted before
// items are indexed, so a short table ends the test instead of being read past its end.
struct Picture {
    const char* name;
    bool play;
    bool greyed;
};

// Is (x, y) a pixel of the symbol: a right-pointing triangle 6 x 12 or an
// 8 x 8 square, both centred in 24 x 24.
bool inSymbol(bool play, int x, int y)
{
    if (!play)
        return x >= 8 && x < 16 && y >= 8 && y < 16;
    if (y < 6 || y >= 18)
        return false;
    // r is the row within the triangle, 0 to 11. The width grows to the middle and shrinks again:
    // row 0 gives 1, rows 5 and 6 both give min(5, 6) + 1 = 6, and row 11 gives 1. The left edge
    // stays at column 9.
    int r = y - 6;
    int w = std::min(r, 11 - r) + 1;
    return x >= 9 && x < 9 + w;
}

}  // namespace

TEST(ButtonPictures, MatchTheirDescriptionPixelByPixel)
{
    const Picture pictures[] = {
        {"butUpNFwd", true, false},
        {"butUpStop", false, false},
        {"butUpGNFwd", true, true},
        {"butUpGStop", false, true},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        HBITMAP bm = LoadBitmap(gditest::kProgram, p.name);
        ASSERT_NE(bm, 0);
        // A fatal failure inside the helper would merely return from the helper; this macro makes
        // it end the test as well.
        ASSERT_NO_FATAL_FAILURE(gditest::expectButtonHeader(bm));
        const Surface* s = bitmapSurface(bm);
        ASSERT_NE(s, nullptr);
        for (int i = 0; i < 24; ++i) {
            EXPECT_EQ(s->pixel(i, 0), kBlack) << "top outline at " << i;
            EXPECT_EQ(s->pixel(i, 23), kBlack) << "bottom outline at " << i;
            EXPECT_EQ(s->pixel(0, i), kBlack) << "left outline at " << i;
            EXPECT_EQ(s->pixel(23, i), kBlack) << "right outline at " << i;
        }
        // The bevel is two pixels wide on each side, inside the outline. Starting at 3 and
        // stopping at 20 leaves out the corners, where highlight and shadow meet.
        for (int i = 3; i < 21; ++i)
            for (int d : {1, 2}) {
                EXPECT_EQ(s->pixel(i, d), kWhite) << "top highlight " << i << "," << d;
                EXPECT_EQ(s->pixel(d, i), kWhite) << "left highlight " << d << "," << i;
                EXPECT_EQ(s->pixel(i, 23 - d), kDarkGray) << "bottom shadow " << i;
                EXPECT_EQ(s->pixel(23 - d, i), kDarkGray) << "right shadow " << i;
            }
        int black = 0, symbolPixels = 0;
        // Columns and rows 3 to 20 are what remains within outline and bevel; every pixel there is
        // either face or symbol.
        for (int y = 3; y < 21; ++y)
            for (int x = 3; x < 21; ++x) {
                Rgba c = s->pixel(x, y);
                if (!inSymbol(p.play, x, y)) {
                    EXPECT_EQ(c, kLightGray) << "face at " << x << "," << y;
                    continue;
                }
                ++symbolPixels;
                black += c == kBlack;
                // A greyed symbol is a checkerboard: pixels with an even x + y are black, the
                // others have the colour of the face.
                Rgba want = !p.greyed || (x + y) % 2 == 0 ? kBlack : kLightGray;
                EXPECT_EQ(c, want) << "symbol at " << x << "," << y;
            }
        // The triangle has 2 * (1 + 2 + 3 + 4 + 5 + 6) = 42 pixels, the square 8 * 8 = 64.
        EXPECT_EQ(symbolPixels, p.play ? 42 : 64);
        // The checkerboard splits both shapes evenly, leaving 21 black pixels in the triangle and
        // 32 in the square.
        EXPECT_EQ(black, p.greyed ? symbolPixels / 2 : symbolPixels);
        EXPECT_TRUE(DeleteObject(bm));
    }
}

TEST(ButtonPictures, PlayTriangleRowsGrowToSixAndShrink)
{
    HBITMAP bm = LoadBitmap(gditest::kProgram, "BUTUPNFWD");  // names ignore case
    ASSERT_NE(bm, 0);
    const Surface* s = bitmapSurface(bm);
    // Written out rather than computed, so this test does not depend on the formula in inSymbol().
    const int widths[12] = {1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1};
    for (int r = 0; r < 12; ++r) {
        int run = 0, first = -1;
        // The scan stays inside the bevel, as the black outline would otherwise be counted in
        // every row.
        for (int x = 3; x < 21; ++x)
            if (s->pixel(x, 6 + r) == kBlack) {
                run += 1;
                if (first < 0)
                    first = x;
            }
        EXPECT_EQ(run, widths[r]) << "row " << r;
        EXPECT_EQ(first, 9) << "row " << r;
    }
    DeleteObject(bm);
}

TEST(ProgramIcon, Is32By32In256ColoursWithATransparentBackground)
{
    HICON icon = LoadIcon(gditest::kProgram, "MFWicon");
    ASSERT_NE(icon, 0);
    const Surface* s = iconSurface(icon);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->width(), 32);
    EXPECT_EQ(s->height(), 32);
    EXPECT_EQ(s->pixel(0, 0) >> 24, 0u) << "corner is transparent";
    int opaque = 0;
    for (Rgba c : s->pixels())
        opaque += (c >> 24) == 0xFF;
    // Loose bounds: the icon must show a real drawing, yet leave part of its 1024 pixels
    // transparent.
    EXPECT_GT(opaque, 100);
    EXPECT_LT(opaque, 32 * 32);
    EXPECT_EQ(iconName(icon), "MFWicon");
    EXPECT_TRUE(DestroyIcon(icon));
    // Once destroyed, the handle must no longer lead to a surface.
    EXPECT_EQ(iconSurface(icon), nullptr);
}

namespace {

// Finds a named resource of the given type, ignoring case, or returns null. The name is tested
// before strcasecmp because an entry may have none. The result points into the module's own table,
// so callers do not free it.
const win16::res::Entry* entry(uint16_t type, const char* name)
{
    const win16::res::Table* t = Win16ModuleResources();
    for (uint32_t i = 0; i < t->count; ++i)
        if (t->entries[i].type == type && t->entries[i].name && !strcasecmp(t->entries[i].name, name))
            return &t->entries[i];
    return nullptr;
}

}  // namespace

TEST(PlayerTemplates, ModuleNameAndDescriptionComeFromTheDefinition)
{
    const win16::res::Table* t = Win16ModuleResources();
    EXPECT_STREQ(t->moduleName, "MAUDIO");
    EXPECT_STREQ(t->description, "Demo Playback Application for MPEG Audio");
}

TEST(PlayerTemplates, MainAndNoMenuFormsHoldTheFourControls)
{
    constexpr uint32_t kChildVisible = WS_CHILD | WS_VISIBLE;
    struct Form {
        const char* name;
        const char* caption;
        const char* menu;
        uint32_t style;
        uint32_t scrollStyle;
    };
    // Both forms share position, size and controls. They differ in caption, menu, window style and
    // the SBS_TOPALIGN bit of the scroll bar; a null menu means that the dialog must have none.
    const Form forms[] = {
        {"MAIN", "VornSound Player", "MAINMEN",
         WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX, kChildVisible | SBS_HORZ},
        {"NMMAIN", "VORN MPEG Audio Player", nullptr, WS_CAPTION | DS_MODALFRAME,
         kChildVisible | SBS_HORZ | SBS_TOPALIGN},
    };
    for (const Form& f : forms) {
        SCOPED_TRACE(f.name);
        const win16::res::Entry* e = entry(win16::res::kDialog, f.name);
        ASSERT_NE(e, nullptr);
        // The cast is valid because entry() matched the type kDialog.
        auto* d = static_cast<const win16::res::Dialog*>(e->data);
        EXPECT_EQ(d->x, 50);
        EXPECT_EQ(d->y, 8);
        EXPECT_EQ(d->cx, 161);
        EXPECT_EQ(d->cy, 18);
        EXPECT_EQ(d->style, f.style);
        EXPECT_STREQ(d->caption, f.caption);
        if (f.menu)
            EXPECT_STREQ(d->menu, f.menu);
        else
            EXPECT_EQ(d->menu, nullptr);
        EXPECT_EQ(d->font, nullptr);
        ASSERT_EQ(d->count, 4);
        struct Item {
            const char* cls;
            const char* text;
            uint16_t id;
            int16_t x, y, cx, cy;
            uint32_t style;
        };
        // The order matters, since items are compared by index. The text of the scroll bar is an
        // empty string, not null.
        const Item want[] = {
            {"BUTTON", "PLAY", 501, 3, 3, 12, 12, kChildVisible | BS_OWNERDRAW},
            {"BUTTON", "STOP", 506, 19, 3, 12, 12, kChildVisible | BS_OWNERDRAW},
            {"SCROLLBAR", "", 520, 35, 5, 80, 8, f.scrollStyle},
            {"STATIC", "0:00.00", 516, 121, 5, 36, 12, kChildVisible | WS_GROUP | SS_RIGHT},
        };
        for (int i = 0; i < 4; ++i) {
            const win16::res::DialogItem& it = d->items[i];
            EXPECT_STREQ(it.cls, want[i].cls);
            EXPECT_STREQ(it.text, want[i].text);
            EXPECT_EQ(it.id, want[i].id);
            EXPECT_EQ(it.x, want[i].x);
            EXPECT_EQ(it.y, want[i].y);
            EXPECT_EQ(it.cx, want[i].cx);
            EXPECT_EQ(it.cy, want[i].cy);
            EXPECT_EQ(it.style, want[i].style) << "control " << it.id;
            // No control may be a tab stop; stating it separately keeps the rule visible should
            // the expected styles change.
            EXPECT_EQ(it.style & WS_TABSTOP, 0u);
        }
    }
}

TEST(PlayerTemplates, MainMenuHasFileAudioAndHelp)
{
    const win16::res::Entry* e = entry(win16::res::kMenu, "MAINMEN");
    ASSERT_NE(e, nullptr);
    auto* m = static_cast<const win16::res::Menu*>(e->data);
    ASSERT_EQ(m->count, 3);
    EXPECT_STREQ(m->items[0].text, "&File");
    EXPECT_EQ(m->items[0].flags, MF_POPUP);
    ASSERT_EQ(m->items[0].count, 3);
    EXPECT_STREQ(m->items[0].items[0].text, "&Open...");
    EXPECT_EQ(m->items[0].items[0].id, 1000);
    // The separator takes index 1, so Exit is the third item.
    EXPECT_EQ(m->items[0].items[1].flags, MF_SEPARATOR);
    EXPECT_STREQ(m->items[0].items[2].text, "E&xit");
    EXPECT_EQ(m->items[0].items[2].id, 1010);
    EXPECT_STREQ(m->items[1].text, "&Audio");
    ASSERT_EQ(m->items[1].count, 1);
    EXPECT_STREQ(m->items[1].items[0].text, "&Repeat");
    EXPECT_EQ(m->items[1].items[0].id, 1020);
    EXPECT_STREQ(m->items[2].text, "&Help");
    EXPECT_EQ(m->items[2].id, 550);
    // Help is a command on the bar itself: it has no popup flag and no items, and carries its own
    // id.
    EXPECT_EQ(m->items[2].flags, 0);
    EXPECT_EQ(m->items[2].count, 0);
}
