// Device contexts and the C-linkage GDI calls: blits with their raster
// operations, origins and clips, the selection rules of bitmaps, and the
// trace lines of owner-drawn pictures and minimised icons; pictures
// decoded only when drawn, and the DC of a window that has no pixels.
#include <gtest/gtest.h>

#include <cstring>

#include "core/resources.h"
#include "gdi/dc.h"
#include "gdi/objects.h"
#include "kernel/module.h"
#include "support.h"

using namespace win16::gdi;

namespace {

// A memory DC holding the named program bitmap; both freed at the end.
struct PictureDC {
    // The members are declared in the order bm, dc, old, so the bitmap is loaded before the DC is
    // made. The default bitmap of the DC is kept in old for the destructor.
    explicit PictureDC(const char* name) : bm(LoadBitmap(gditest::kProgram, name)), dc(CreateCompatibleDC(0))
    {
        old = SelectObject(dc, bm);
    }
    ~PictureDC()
    {
        // The default bitmap goes back first: DeleteObject refuses a bitmap that is still selected
        // in a DC.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bm);
    }
    // Gives the bitmap's own surface and not a copy, so the reference must not outlive this
    // object. The bitmap must have been loaded.
    const Surface& pixels() const { return *bitmapSurface(bm); }
    HBITMAP bm;
    HDC dc;
    HGDIOBJ old;
};

}  // namespace

TEST(StretchBlt, DoublesEveryPixelAndInvertsForNotSrcCopy)
{
    PictureDC pic("butUpNFwd");
    ASSERT_NE(pic.bm, 0);
    for (DWORD rop : {SRCCOPY, NOTSRCCOPY}) {
        SCOPED_TRACE(rop == SRCCOPY ? "SRCCOPY" : "NOTSRCCOPY");
        // A new surface for each operation, so that the second pass cannot succeed on pixels left
        // by the first.
        Surface win(48, 48, 0xFF123456u);
        // The arguments are the surface, the origin that drawing coordinates are added to, and the
        // clip as left, top, right, bottom in surface coordinates.
        HDC dc = createSurfaceDC(&win, {0, 0}, {0, 0, 48, 48});
        ASSERT_TRUE(StretchBlt(dc, 0, 0, 48, 48, pic.dc, 0, 0, 24, 24, rop));
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x) {
                // Each source pixel covers a block of 2 x 2, so (46, 46) and (47, 47) both come
                // from source pixel (23, 23).
                Rgba src = pic.pixels().pixel(x / 2, y / 2);
                // The inversion changes the three colour bytes and leaves the alpha byte, so an
                // opaque pixel stays opaque.
                Rgba want = rop == SRCCOPY ? src : (src ^ 0x00FFFFFFu);
                ASSERT_EQ(win.pixel(x, y), want) << x << "," << y;
            }
        releaseSurfaceDC(dc);
    }
}

TEST(StretchBlt, ShrinksByNearestNeighbourAndKeepsToOriginAndClip)
{
    PictureDC pic("butUpStop");
    Surface win(40, 40, kWhite);
    // a control at (10, 10), 12 x 12, clipped to its own rectangle
    HDC dc = createSurfaceDC(&win, {10, 10}, {10, 10, 22, 22});
    // The blit is 24 x 24 but the clip only 12 x 12. Clipping must cut the picture without scaling
    // or moving it: window pixel (21, 21) shows source pixel (11, 11), and (22, 22) stays white.
    ASSERT_TRUE(StretchBlt(dc, 0, 0, 24, 24, pic.dc, 0, 0, 24, 24, SRCCOPY));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            bool inside = x >= 10 && x < 22 && y >= 10 && y < 22;
            Rgba want = inside ? pic.pixels().pixel(x - 10, y - 10) : kWhite;
            ASSERT_EQ(win.pixel(x, y), want) << x << "," << y;
        }
    // half size: every other source pixel
    Surface small(12, 12, kWhite);
    // Shrinking picks pixels and does not average them, so (5, 3) is exactly source pixel (10, 6).
    HDC sdc = createSurfaceDC(&small, {0, 0}, {0, 0, 12, 12});
    ASSERT_TRUE(StretchBlt(sdc, 0, 0, 12, 12, pic.dc, 0, 0, 24, 24, SRCCOPY));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(small.pixel(x, y), pic.pixels().pixel(2 * x, 2 * y));
    releaseSurfaceDC(dc);
    releaseSurfaceDC(sdc);
}

TEST(StretchBlt, CheapRasterOperations)
{
    PictureDC pic("butUpStop");
    Surface win(24, 24, 0xFF0000FFu);
    HDC dc = createSurfaceDC(&win, {0, 0}, {0, 0, 24, 24});
    // These two operations need no source, so a source DC of 0 is accepted; SRCCOPY below fails
    // with it.
    ASSERT_TRUE(BitBlt(dc, 0, 0, 4, 4, 0, 0, 0, BLACKNESS));
    ASSERT_TRUE(BitBlt(dc, 4, 0, 4, 4, 0, 0, 0, WHITENESS));
    // The three pixels lie at the edges of the squares: the last of the black one, the first of
    // the white one, and the first beyond both, which must keep its colour.
    EXPECT_EQ(win.pixel(3, 3), kBlack);
    EXPECT_EQ(win.pixel(4, 0), kWhite);
    EXPECT_EQ(win.pixel(8, 0), 0xFF0000FFu);
    ASSERT_TRUE(BitBlt(dc, 0, 8, 24, 16, pic.dc, 0, 8, SRCINVERT));
    EXPECT_EQ(win.pixel(10, 10), 0xFF0000FFu ^ (kBlack & 0x00FFFFFFu));  // black symbol: unchanged
    // An XOR of whole pixels would cancel two opaque alpha bytes. The blit has to leave the window
    // opaque, so the expected value gets its alpha back.
    EXPECT_EQ(win.pixel(5, 20), (0xFF0000FFu ^ kLightGray) | 0xFF000000u);
    EXPECT_FALSE(BitBlt(dc, 0, 0, 4, 4, 0, 0, 0, SRCCOPY)) << "no source DC";
    // 999 is not the handle of any DC made here, so the call must fail and not draw.
    EXPECT_FALSE(BitBlt(999, 0, 0, 4, 4, pic.dc, 0, 0, SRCCOPY)) << "stale destination";
    releaseSurfaceDC(dc);
}

TEST(StretchBlt, TracesTheBitmapOfAnOwnerDrawnControl)
{
    gditest::TraceCapture trace;
    PictureDC play("butUpGNFwd");
    Surface win(80, 40, kWhite);
    // The last argument is the control id that starts the trace line. The DC below is made without
    // one and therefore leaves no trace.
    HDC item = createSurfaceDC(&win, {6, 6}, {6, 6, 30, 30}, 501);
    HDC plain = createSurfaceDC(&win, {0, 0}, {0, 0, 80, 40});
    StretchBlt(item, 0, 0, 24, 24, play.dc, 0, 0, 24, 24, SRCCOPY);
    StretchBlt(item, 0, 0, 24, 24, play.dc, 0, 0, 24, 24, NOTSRCCOPY);
    StretchBlt(plain, 0, 0, 24, 24, play.dc, 0, 0, 24, 24, SRCCOPY);  // not a control: no line
    BitBlt(item, 0, 0, 24, 24, 0, 0, 0, BLACKNESS);                   // no bitmap: no line
    std::vector<std::string> want = {"draw 501 \"butUpGNFwd\" SRCCOPY", "draw 501 \"butUpGNFwd\" NOTSRCCOPY"};
    EXPECT_EQ(trace.lines(), want);
    releaseSurfaceDC(item);
    releaseSurfaceDC(plain);
}

TEST(DrawIcon, DrawsWithItsMaskAndTracesOnlyInAMinimisedWindow)
{
    gditest::TraceCapture trace;
    HICON icon = LoadIcon(gditest::kProgram, "MFWicon");
    ASSERT_NE(icon, 0);
    Surface win(36, 36, 0xFF00FF00u);
    HDC dc = createSurfaceDC(&win, {0, 0}, {0, 0, 36, 36});
    // The first draw comes before setIconic, so it paints but must not leave a trace line. The
    // second paints the same pixels again, which changes nothing in the comparison below.
    ASSERT_TRUE(DrawIcon(dc, 2, 2, icon));
    EXPECT_TRUE(trace.lines().empty());
    setIconic(dc, true);
    ASSERT_TRUE(DrawIcon(dc, 2, 2, icon));
    EXPECT_EQ(trace.lines(), std::vector<std::string>{"icon \"MFWicon\" 2 2"});
    const Surface* pic = iconSurface(icon);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            Rgba p = pic->pixel(x, y);
            // An alpha byte of 0 marks a pixel that the mask leaves out; there the green of the
            // window must remain.
            Rgba want = (p >> 24) ? p : 0xFF00FF00u;  // the background shows through the mask
            ASSERT_EQ(win.pixel(x + 2, y + 2), want) << x << "," << y;
        }
    // The icon starts at (2, 2), so the corner lies outside it.
    EXPECT_EQ(win.pixel(0, 0), 0xFF00FF00u);
    releaseSurfaceDC(dc);
    DestroyIcon(icon);
}

// The steps build on each other: the bitmap moves from DC a to DC b and is deleted only after b is
// gone, so their order cannot be changed freely.
TEST(GdiObjects, SelectionAndDeletionRules)
{
    HBITMAP bm = LoadBitmap(gditest::kProgram, "butUpStop");
    ASSERT_NE(bm, 0);
    HDC a = CreateCompatibleDC(0), b = CreateCompatibleDC(0);
    HGDIOBJ defaultBitmap = SelectObject(a, bm);
    EXPECT_NE(defaultBitmap, 0) << "a new memory DC holds a default bitmap";
    EXPECT_EQ(SelectObject(b, bm), 0) << "a bitmap is in one DC at a time";
    EXPECT_FALSE(DeleteObject(bm)) << "a selected bitmap is not deleted";
    // At this point a no longer holds the default bitmap, so the refusal comes from its being a
    // stock object and not from its being selected.
    EXPECT_FALSE(DeleteObject(defaultBitmap)) << "the default bitmap is a stock object";
    // SelectObject returns what was selected before, here bm. That frees it for b, where the same
    // call failed above.
    EXPECT_EQ(SelectObject(a, defaultBitmap), bm);
    EXPECT_NE(SelectObject(b, bm), 0);
    EXPECT_TRUE(DeleteDC(b)) << "deleting the DC releases the bitmap";
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_FALSE(DeleteDC(a)) << "a stale DC";
    // This works only because deleting b let go of the bitmap, which nobody had selected out.
    EXPECT_TRUE(DeleteObject(bm));
    BITMAP info{};
    EXPECT_EQ(GetObject(bm, sizeof info, &info), 0) << "a stale bitmap";
    EXPECT_EQ(LoadBitmap(gditest::kProgram, "noSuchPicture"), 0);
    EXPECT_EQ(LoadBitmap(2, "butUpStop"), 0) << "a module without that resource";
}

TEST(GdiObjects, GetObjectCopiesNoMoreThanAsked)
{
    HBITMAP bm = LoadBitmap(gditest::kProgram, "butUpNFwd");
    // Without a buffer the call only tells how many bytes the whole structure takes.
    EXPECT_EQ(GetObject(bm, 0, nullptr), static_cast<int>(sizeof(BITMAP)));
    // The eight bytes beyond the structure and the 0xAB pattern make a write past the requested
    // size visible without harming other memory.
    unsigned char buf[sizeof(BITMAP) + 8];
    std::memset(buf, 0xAB, sizeof buf);
    EXPECT_EQ(GetObject(bm, 8, buf), 8);
    EXPECT_EQ(buf[8], 0xAB) << "wrote past the size";
    BITMAP info;
    // Only the first eight bytes were filled, which is enough for bmWidth; the other fields of
    // info must not be read.
    std::memcpy(&info, buf, 8);
    EXPECT_EQ(info.bmWidth, 24);
    DeleteObject(bm);
}

TEST(GdiObjects, StockIconsAreSharedAndNeverDestroyed)
{
    HICON hand = LoadIcon(0, IDI_HAND);
    ASSERT_NE(hand, 0);
    // The second load gives the same handle, so destroying it for one user would take it from the
    // others; DestroyIcon therefore refuses.
    EXPECT_EQ(LoadIcon(0, IDI_HAND), hand);
    EXPECT_FALSE(DestroyIcon(hand));
    for (LPCSTR id : {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK}) {
        const Surface* s = iconSurface(LoadIcon(0, id));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->width(), 32);
        // The top byte of a pixel is its alpha: 0 in the corner, 0xFF in the middle.
        EXPECT_EQ(s->pixel(0, 0) >> 24, 0u) << "a stock icon has a transparent corner";
        EXPECT_EQ(s->pixel(16, 16) >> 24, 0xFFu);
    }
    EXPECT_EQ(LoadIcon(0, MAKEINTRESOURCE(1)), 0);
}

namespace {
// Reads the object's picture without asking for its pixels, since iconSurface would decode it and
// spoil the check. The handle must be that of a live bitmap or icon, as the object is used without
// a further test.
const Picture& pictureOf(HGDIOBJ h)
{
    GdiObject* o = Objects::instance().get(h, GdiObject::Bitmap);
    if (!o)
        o = Objects::instance().get(h, GdiObject::Icon);
    return o->picture;
}
}  // namespace

// The checks go from loading through drawing nowhere to drawing for real. Their order matters,
// because a picture once decoded stays so and could no longer show that the earlier steps left it
// alone.
TEST(GdiObjects, LoadedPicturesAreDecodedOnlyWhenDrawn)
{
    HBITMAP bm = LoadBitmap(gditest::kProgram, "butUpStop");
    HICON icon = LoadIcon(gditest::kProgram, "MFWicon");
    ASSERT_NE(bm, 0);
    ASSERT_NE(icon, 0);
    ASSERT_NO_FATAL_FAILURE(gditest::expectButtonHeader(bm));
    EXPECT_FALSE(pictureOf(bm).decoded()) << "its size comes from the header";
    EXPECT_FALSE(pictureOf(icon).decoded());

    // A window that paints nothing has no pixels: its DC takes every call
    // and draws nowhere, without decoding what it is given.
    Surface none;
    HDC blind = createSurfaceDC(&none, {0, 0}, {0, 0, 100, 40}, 501);
    ASSERT_NE(blind, 0);
    HDC mem = CreateCompatibleDC(blind);
    // Selecting the bitmap must not decode it either; the check after the blind calls covers this
    // as well.
    HGDIOBJ old = SelectObject(mem, bm);
    EXPECT_TRUE(StretchBlt(blind, 0, 0, 48, 48, mem, 0, 0, 24, 24, SRCCOPY));
    EXPECT_TRUE(BitBlt(blind, 0, 0, 4, 4, 0, 0, 0, BLACKNESS));
    EXPECT_TRUE(DrawIcon(blind, 2, 2, icon));
    EXPECT_FALSE(pictureOf(bm).decoded());
    EXPECT_FALSE(pictureOf(icon).decoded());
    releaseSurfaceDC(blind);

    // Drawn for real: decoded once, the same pixels as the file decoded whole.
    Surface win(24, 24, kWhite);
    HDC dc = createSurfaceDC(&win, {0, 0}, {0, 0, 24, 24});
    ASSERT_TRUE(BitBlt(dc, 0, 0, 24, 24, mem, 0, 0, SRCCOPY));
    EXPECT_TRUE(pictureOf(bm).decoded());
    // The reference comes from decoding the resource bytes directly, apart from the path through
    // LoadBitmap and BitBlt, so an error in that path cannot hide in both results.
    const win16::res::Entry* e = win16::findResource(gditest::kProgram, win16::res::kBitmap, "butUpStop");
    Surface whole;
    int bpp = 0;
    ASSERT_TRUE(decodeBmp(static_cast<const uint8_t*>(e->data), e->size, whole, bpp));
    EXPECT_EQ(win.pixels(), whole.pixels());
    // The icon was never drawn on a real surface, so it is this call that decodes it.
    EXPECT_EQ(iconSurface(icon)->width(), 32) << "asked for its pixels";
    EXPECT_TRUE(pictureOf(icon).decoded());

    releaseSurfaceDC(dc);
    // The bitmap must leave the DC before DeleteObject, which refuses one that is still selected.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
    DestroyIcon(icon);
}
