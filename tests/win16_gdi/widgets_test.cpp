// The Windows 3.1 drawing: the parts of scroll bars (hit testing and drawing
// must agree), buttons, static text, message box and menu layout.
#include <gtest/gtest.h>

#include <windows.h>

#include "gdi/widgets.h"

using namespace win16::gdi;

// Layout, hit test and the reverse mapping are separate functions, and this sweep over 81
// positions ties them together. If one of them rounds differently from the others, a drag would
// make the thumb jump.
TEST(ScrollBar, ThumbPositionAndHitTestAgreeOverTheRange)
{
    const Rect bar{70, 10, 230, 26};  // the player's 80 x 8 bar at 2 pixels a unit
    ScrollBarParts p0 = scrollBarParts(bar, false, 0, 10000, 0);
    // The arrow buttons are square, as wide as the bar is high: 26 - 10 = 16.
    EXPECT_EQ(p0.lineUp.width(), 16);
    EXPECT_EQ(p0.lineDown.right, bar.right);
    int lastLeft = -1;
    for (int pos = 0; pos <= 10000; pos += 125) {
        ScrollBarParts p = scrollBarParts(bar, false, 0, 10000, pos);
        ASSERT_FALSE(p.thumb.empty());
        EXPECT_GE(p.thumb.left, lastLeft) << "the thumb moves right as pos grows";
        lastLeft = p.thumb.left;
        // The thumb may cover one pixel of either arrow button, so that their outlines fall
        // together instead of doubling.
        EXPECT_GE(p.thumb.left, p.lineUp.right - 1);
        EXPECT_LE(p.thumb.right, p.lineDown.left + 1);
        int mx = (p.thumb.left + p.thumb.right) / 2, my = (bar.top + bar.bottom) / 2;
        EXPECT_EQ(scrollBarHit(p, mx, my), ScrollPart::Thumb) << pos;
        // dragging the thumb to where it is drawn gives a position drawn there too
        int back = scrollBarPosAt(bar, false, 0, 10000, p.thumb.left);
        // Compares pixels, not positions: 10001 positions share fewer than 160 columns, so back
        // may well differ from pos while the thumb stays put.
        EXPECT_EQ(scrollBarParts(bar, false, 0, 10000, back).thumb.left, p.thumb.left) << pos;
        // At the ends of the range the thumb can leave no trough on one side, and an empty
        // rectangle has no point to hit.
        if (!p.pageUp.empty()) {
            EXPECT_EQ(scrollBarHit(p, p.pageUp.left, my), ScrollPart::PageUp);
        }
        if (!p.pageDown.empty()) {
            // The right edge is exclusive, so the last column that belongs to the part is right -
            // 1.
            EXPECT_EQ(scrollBarHit(p, p.pageDown.right - 1, my), ScrollPart::PageDown);
        }
    }
    EXPECT_EQ(scrollBarHit(p0, bar.left + 3, 15), ScrollPart::LineUp);
    EXPECT_EQ(scrollBarHit(p0, bar.right - 3, 15), ScrollPart::LineDown);
    EXPECT_EQ(scrollBarHit(p0, bar.left - 1, 15), ScrollPart::None);
    EXPECT_EQ(scrollBarParts(bar, false, 0, 10000, 20000).thumb.right, scrollBarParts(bar, false, 0, 10000, 10000).thumb.right)
        << "pos is clamped";
    // Drag points far outside the bar, on either side, must give the ends of the range and not
    // values beyond it.
    EXPECT_EQ(scrollBarPosAt(bar, false, 0, 10000, -50), 0);
    EXPECT_EQ(scrollBarPosAt(bar, false, 0, 10000, 5000), 10000);
}

TEST(ScrollBar, EmptyRangeAndDisabledBarShowNoThumb)
{
    const Rect bar{0, 0, 160, 16};
    // With minimum equal to maximum there is nothing to scroll, so the parts come back with an
    // empty thumb.
    EXPECT_TRUE(scrollBarParts(bar, false, 0, 0, 0).thumb.empty());
    // At the maximum the thumb of a vertical bar overlaps the lower arrow by exactly one pixel,
    // the limit the horizontal sweep allows.
    ScrollBarParts vert = scrollBarParts({0, 0, 16, 100}, true, 0, 10, 10);
    EXPECT_EQ(vert.thumb.bottom, vert.lineDown.top + 1);
    EXPECT_EQ(vert.lineUp.height(), 16);

    // the disabled bar's trough has no raised thumb: only trough colour and outline
    Surface on(160, 16), off(160, 16);
    drawScrollBar(on, bar, false, 0, 100, 50, {});
    ScrollLook disabled;
    disabled.enabled = false;
    drawScrollBar(off, bar, false, 0, 100, 50, disabled);
    // The parts know nothing of the enabled state, so they tell where a thumb would stand on both
    // bars. Position 50 of 100 puts it mid-trough, away from the outlines of the arrows.
    ScrollBarParts p = scrollBarParts(bar, false, 0, 100, 50);
    int cx = (p.thumb.left + p.thumb.right) / 2;
    EXPECT_EQ(on.pixel(p.thumb.left, 8), kBlack) << "thumb outline";
    EXPECT_EQ(off.pixel(p.thumb.left, 8), kScrollTrough);
    EXPECT_EQ(off.pixel(cx, 8), kScrollTrough);
    // and its arrows are grey instead of black
    EXPECT_EQ(on.pixel(p.lineUp.left + 8, 8), kBlack);
    // Column 8 and row 8 are the middle of the 16-pixel button, where the arrow has ink.
    EXPECT_EQ(off.pixel(p.lineUp.left + 8, 8), kShadow);
}

// Probes column 5 from the top down, clear of the corners: outline in row 0, bevel in row 1, and
// in row 22 the bevel above the bottom outline.
TEST(PushButton, StatesDrawTheirOwnFrames)
{
    const Rect r{0, 0, 60, 24};
    Surface normal(60, 24), pressed(60, 24), def(60, 24), grey(60, 24);
    drawPushButton(normal, r, "OK", {});
    // In these flag lists the first is pressed, the second default and the last enabled, so the
    // all-false list is the disabled button.
    drawPushButton(pressed, r, "OK", {true, false, false, true});
    drawPushButton(def, r, "OK", {false, true, false, true});
    drawPushButton(grey, r, "OK", {false, false, false, false});
    EXPECT_EQ(normal.pixel(0, 0), kWhite) << "cut corner shows the background";
    EXPECT_EQ(normal.pixel(5, 0), kBlack);
    EXPECT_EQ(normal.pixel(5, 1), kHighlight);
    EXPECT_EQ(normal.pixel(5, 22), kShadow);
    EXPECT_EQ(pressed.pixel(5, 1), kShadow) << "pressed: shadow at the top";
    EXPECT_EQ(def.pixel(5, 1), kBlack) << "default: two-pixel outline";
    int black = 0, greyInk = 0;
    // This inner area leaves out outline and bevel, which use the same black and shadow colours,
    // so what is counted is label ink.
    for (int y = 4; y < 20; ++y)
        for (int x = 10; x < 50; ++x) {
            black += normal.pixel(x, y) == kBlack;
            greyInk += grey.pixel(x, y) == kShadow;
        }
    EXPECT_GT(black, 20) << "the label is drawn";
    EXPECT_GT(greyInk, 20) << "a disabled label is grey";
    EXPECT_NE(pressed.pixels(), normal.pixels());
}

TEST(StaticText, AlignmentMnemonicAndNoPrefix)
{
    // Gives the first and last column holding black, or -1 for both when there is none. Columns
    // are scanned left to right, so last ends up at the rightmost one.
    auto inkColumns = [](const Surface& s) {
        int first = -1, last = -1;
        for (int x = 0; x < s.width(); ++x)
            for (int y = 0; y < s.height(); ++y)
                if (s.pixel(x, y) == kBlack) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return std::make_pair(first, last);
    };
    Surface right(72, 16);
    drawStatic(right, {0, 0, 72, 16}, "0:00.00", SS_RIGHT, true);
    // Seven cells are 56 pixels, so in a width of 72 the text starts at 72 - 56 = 16 and its last
    // cell covers columns 64 to 71.
    EXPECT_GE(inkColumns(right).second, 72 - 8) << "right-aligned text ends at the right edge";
    EXPECT_GE(inkColumns(right).first, 72 - 7 * 8);
    Surface centre(72, 16);
    drawStatic(centre, {0, 0, 72, 16}, "ab", SS_CENTER, true);
    // Two cells are 16 pixels: (72 - 16) / 2 = 28, and the text ends at 44.
    EXPECT_GE(inkColumns(centre).first, 28);
    EXPECT_LE(inkColumns(centre).second, 44);

    // Both get the same string. As a mnemonic mark the & takes no room and "Go" fills two cells;
    // with SS_NOPREFIX it is drawn, and the last letter moves 8 pixels right.
    Surface prefix(40, 16), noPrefix(40, 16);
    drawStatic(prefix, {0, 0, 40, 16}, "&Go", SS_LEFT, true);
    drawStatic(noPrefix, {0, 0, 40, 16}, "&Go", SS_LEFT | SS_NOPREFIX, true);
    EXPECT_EQ(prefix.pixel(3, 13), kBlack) << "G underlined";
    EXPECT_EQ(inkColumns(prefix).second, inkColumns(noPrefix).second - 8) << "the & takes a cell";
}

TEST(StaticText, LinesThatDoNotFitOrEndAreWrapped)
{
    // Ink on the second line of text, rows 16 to 31.
    auto secondLineInk = [](const Surface& s) {
        int n = 0;
        for (int y = 16; y < 32; ++y)
            for (int x = 0; x < s.width(); ++x)
                n += s.pixel(x, y) == kBlack;
        return n;
    };
    // Three cells wide: each of these takes two lines.
    for (const char* text : {"ab cd", "ab\rcd", "ab\r\ncd"}) {
        Surface s(24, 32);
        // "ab cd" needs 40 pixels and has 24, so it breaks at the blank; the other two break at
        // their line ends. "\r\n" must count as one break, or "cd" would land on a third line
        // below the surface and leave no ink here.
        drawStatic(s, {0, 0, 24, 32}, text, SS_LEFT, true);
        EXPECT_GT(secondLineInk(s), 10) << text;
    }
    Surface simple(24, 32);
    drawStatic(simple, {0, 0, 24, 32}, "ab cd", SS_LEFTNOWORDWRAP, true);
    EXPECT_EQ(secondLineInk(simple), 0) << "no wrapping: one line, cut at the edge";
}

// Widths are in pixels at 8 a cell, and 0 sets no limit. "aaa bbb" is exactly 7 cells, fits 56,
// and the blank at the break is dropped.
TEST(WrapText, BreaksAtLineEndsAndWords)
{
    // A blank is preferred to a backslash: "file C:\" would just fit into 8 cells, yet the break
    // comes after "file". A word with neither is cut at the width, as "LONGFOLD" and "ERNAME"
    // show. Empty text still gives one empty line, not an empty list.
    struct Case {
        const char* text;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\rtwo", 0, {"one", "two"}},
        {"one\r\ntwo\nthree", 0, {"one", "two", "three"}},
        {"aaa bbb ccc", 56, {"aaa bbb", "ccc"}},
        {"abcdefghij", 32, {"abcd", "efgh", "ij"}},
        // a path breaks after a backslash; a name longer than the line, inside it
        {"C:\\MUSIC\\SONGS\\A.MP2", 80, {"C:\\MUSIC\\", "SONGS\\", "A.MP2"}},
        {"file C:\\MUSIC\\A.MP2!", 64, {"file", "C:\\", "MUSIC\\", "A.MP2!"}},
        {"X:\\LONGFOLDERNAME", 64, {"X:\\", "LONGFOLD", "ERNAME"}},
        {"", 40, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapText(c.text, c.width, false), c.lines) << c.text;
}

TEST(MessageBoxLayout, IconTextAndCentredButtons)
{
    std::vector<std::string> labels = {"&Yes", "&No", "Cancel"};
    MessageBoxLayout l = layoutMessageBox("First line\rSecond, a little longer", true, labels);
    // The \r forces the second line. These size checks are ASSERTs because the code after them
    // indexes the vectors.
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.icon.width(), 32);
    EXPECT_GE(l.text.left, l.icon.right);
    ASSERT_EQ(l.buttons.size(), 3u);
    int left = l.buttons.front().left, right = l.width - l.buttons.back().right;
    // A leftover of odd width can't be halved evenly, so the two margins may differ by one pixel.
    EXPECT_LE(std::abs(left - right), 1) << "the row is centred";
    for (size_t i = 0; i + 1 < l.buttons.size(); ++i) {
        EXPECT_LT(l.buttons[i].right, l.buttons[i + 1].left);
        // The buttons share one width although their labels differ in length.
        EXPECT_EQ(l.buttons[i].width(), l.buttons[i + 1].width());
    }
    EXPECT_GE(l.buttons[0].top, std::max(l.text.bottom, l.icon.bottom));
    EXPECT_LE(l.buttons[0].bottom, l.height);
    EXPECT_GE(l.width, l.text.right);

    // A long path wraps inside a box of the usual width, after its backslashes.
    std::string path = "Z:\\HOME";
    // The number makes each folder name different. At 300 characters or more the path is at least
    // 2400 pixels long, so it can't fit on one line.
    while (path.size() < 300)
        path += "\\FOLDER" + std::to_string(path.size());
    MessageBoxLayout longPath = layoutMessageBox("Unable to play back file " + path + "!", true, {"OK"});
    EXPECT_LE(longPath.width, 480) << "never wider than a 640-pixel screen less its margins";
    // Makes sure there is a middle line; with fewer than three the loop below would check nothing
    // and pass.
    ASSERT_GE(longPath.lines.size(), 3u);
    // The first line is left out because it may break at a blank of the sentence, and the last
    // because it ends in "!".
    for (size_t i = 1; i + 1 < longPath.lines.size(); ++i)
        EXPECT_EQ(longPath.lines[i].back(), '\\') << longPath.lines[i];

    MessageBoxLayout plain = layoutMessageBox("Hi", false, {"OK"});
    EXPECT_TRUE(plain.icon.empty());
    Surface s(plain.width, plain.height);
    // The last argument picks the default button. Its outline is two pixels thick, so row 1 is
    // black where a plain button has its highlight.
    drawMessageBox(s, plain, nullptr, {"OK"}, 0);
    EXPECT_EQ(s.pixel(plain.buttons[0].left + 5, plain.buttons[0].top + 1), kBlack) << "default button outline";
}

TEST(Menus, BarLayoutAndPopupItems)
{
    std::vector<MenuLook> bar = {{"&File"}, {"&Audio"}, {"&Help"}};
    std::vector<Rect> r = layoutMenuBar(300, bar);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].left, 0);
    EXPECT_EQ(r[1].left, r[0].right);
    EXPECT_EQ(r[2].left, r[1].right);
    // Four visible letters at 8 pixels plus 16 of padding, 48 in all; the & adds nothing.
    EXPECT_EQ(r[0].width(), 4 * 8 + 16);
    bar[2].help = true;
    // Only the laid-out position changes; r still holds the layout from before the flag was set,
    // and its first item is used below.
    EXPECT_EQ(layoutMenuBar(300, bar)[2].right, 300) << "an MF_HELP item stands at the right";

    Surface s(300, kMenuBarHeight);
    bar[1].grayed = true;
    drawMenuBar(s, {0, 0, 300, kMenuBarHeight}, bar, 0);
    EXPECT_EQ(s.pixel(1, 1), kSelection) << "the highlighted item";
    // Half the padding, 8 pixels, stands before the text, and row 13 of the glyph cell holds the
    // underline.
    EXPECT_EQ(s.pixel(r[0].left + 8, 1 + 13), kSelectionText) << "its mnemonic underline";

    // After the text come the flags: the first makes a separator, the second a check mark, the
    // last a sub-menu.
    std::vector<MenuLook> items = {{"&Open..."}, {"", true}, {"E&xit"}, {"&Repeat", false, true}, {"&MPEG", false, false, false, true}};
    std::vector<Rect> pr = layoutPopupMenu(items);
    ASSERT_EQ(pr.size(), 5u);
    EXPECT_LT(pr[1].height(), pr[0].height()) << "a separator is thin";
    // Items touch without a gap, so no row between them belongs to neither.
    for (size_t i = 0; i + 1 < pr.size(); ++i)
        EXPECT_EQ(pr[i].bottom, pr[i + 1].top);
    Rect size = popupMenuSize(items);
    // The extra row leaves room for the frame below the last item.
    EXPECT_EQ(size.bottom, pr.back().bottom + 1);
    Surface m(size.right, size.bottom);
    drawPopupMenu(m, 0, 0, items, -1);
    int checkInk = 0, arrowInk = 0;
    // Column 0 is skipped because the menu's frame runs there and would count as ink of the check
    // mark.
    for (int y = pr[3].top; y < pr[3].bottom; ++y)
        for (int x = 1; x < 15; ++x)
            checkInk += m.pixel(x, y) == kBlack;
    for (int y = pr[4].top; y < pr[4].bottom; ++y)
        for (int x = pr[4].right - 16; x < pr[4].right; ++x)
            arrowInk += m.pixel(x, y) == kBlack;
    EXPECT_GT(checkInk, 5) << "the check mark";
    EXPECT_GT(arrowInk, 5) << "the sub-menu arrow";
    EXPECT_EQ(m.pixel(20, pr[1].top + pr[1].height() / 2), kBlack) << "the separator line";
}

TEST(WindowFrame, ClientAreaInsideCaptionAndBorder)
{
    FrameLook main;
    main.title = "VornSound Player";
    main.thickFrame = main.sysMenu = main.minimizeBox = true;
    // The client rectangle is in window coordinates: the border is taken off each side and the
    // caption off the top as well.
    Rect c = frameClient(330, 80, main);
    EXPECT_EQ(c.left, kThickFrame);
    EXPECT_EQ(c.top, kThickFrame + kCaptionHeight);
    EXPECT_EQ(c.right, 330 - kThickFrame);
    Surface s(330, 80);
    drawFrame(s, main);
    EXPECT_EQ(s.pixel(0, 0), kBlack);
    EXPECT_EQ(s.pixel(165, kThickFrame + 1), kCaption) << "active caption above the title text";
    // The surface starts out white, so a white pixel here shows that drawFrame painted nothing
    // over the client area.
    EXPECT_EQ(s.pixel(c.left + 5, c.top + 5), kWhite) << "the client area is left alone";
    int titleInk = 0;
    // The title has 16 cells, 128 pixels, so centred in 330 it would start at column 101. These
    // columns cover it and keep away from the ends of the caption.
    for (int x = 100; x < 230; ++x)
        for (int y = kThickFrame; y < kThickFrame + kCaptionHeight; ++y)
            titleInk += s.pixel(x, y) == kCaptionText;
    EXPECT_GT(titleInk, 50);
}
