// The frame hit test of a sizing window, and of one without a sizing frame.
#include <gtest/gtest.h>

#include "gdi/widgets.h"
#include "support.h"
#include "user/dialog.h"
#include "user/nonclient.h"
#include "user/window.h"

using namespace w16test;
namespace u = win16::user;

TEST(HitTest, EveryPartOfAThickFrameWindowHasItsCode)
{
    const uint32_t style = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
    u::FrameMetrics m = u::frameMetrics(style, true);
    ASSERT_EQ(m.border, win16::gdi::kThickFrame);
    // The frame is worked out from a client area 322 wide and 36 high, and the points below are
    // taken from its edges and metrics, so they follow if a metric changes.
    const win16::gdi::Rect f = u::frameForClient(100, 50, 322, 36, m);
    // The client point lies 10 rows above the frame's bottom, past the border but well within the
    // 36 client rows.
    const int b = m.border, cx = (f.left + f.right) / 2, cy = f.bottom - 10, midY = (f.top + f.bottom) / 2;
    // From the top come border, caption, menu bar and client; each of these points is halfway down
    // its own strip.
    const int capY = f.top + b + m.caption / 2, menuY = f.top + b + m.caption + m.menu / 2;
    struct Case {
        const char* name;
        int x, y;
        int code;
    };
    // The right and bottom edges are exclusive, so the last pixel is at right - 1. Corners reach
    // along the edges: 10 pixels from the end still counts as a corner, while the middle of a side
    // gives the plain edge code. With no maximise box in the style, the minimise box is the one
    // next to the right border.
    const Case cases[] = {
        {"left edge", f.left, midY, HTLEFT},
        {"right edge", f.right - 1, midY, HTRIGHT},
        {"top edge", cx, f.top, HTTOP},
        {"bottom edge", cx, f.bottom - 1, HTBOTTOM},
        {"top-left corner", f.left, f.top, HTTOPLEFT},
        {"top-right corner", f.right - 1, f.top, HTTOPRIGHT},
        {"bottom-left corner", f.left, f.bottom - 1, HTBOTTOMLEFT},
        {"bottom-right corner", f.right - 1, f.bottom - 1, HTBOTTOMRIGHT},
        {"left edge near the top", f.left, f.top + 10, HTTOPLEFT},
        {"top edge near the right", f.right - 10, f.top, HTTOPRIGHT},
        {"caption", cx, capY, HTCAPTION},
        {"system menu box", f.left + b + 2, capY, HTSYSMENU},
        {"minimise box", f.right - b - 2, capY, HTMINBUTTON},
        {"menu bar", cx, menuY, HTMENU},
        {"client", cx, cy, HTCLIENT},
        {"outside", f.right + 5, cy, HTNOWHERE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(u::hitTest(f, style, m, c.x, c.y), c.code) << c.name;

    // Without WS_THICKFRAME the same corner pixel must give HTBORDER, which offers no sizing.
    const uint32_t modal = WS_CAPTION | DS_MODALFRAME;
    u::FrameMetrics mm = u::frameMetrics(modal, false);
    win16::gdi::Rect g = u::frameForClient(0, 0, 100, 40, mm);
    EXPECT_EQ(u::hitTest(g, modal, mm, g.left, g.top), HTBORDER) << "no sizing frame";
    EXPECT_EQ(u::hitTest(g, modal, mm, 50, g.top + mm.border + 2), HTCAPTION);
}

TEST(HitTest, DefWindowProcTestsTheDialogsOwnFrame)
{
    Session run;
    HWND h = u::createDialog(program(), dialogTemplate("BUTTONS"), "BUTTONS", 0, nullptr);
    // WM_NCHITTEST carries screen coordinates, x in the low word and y in the high one, so points
    // come from the window's rect as it stands. This is a reference into the window and must not
    // be used after DestroyWindow.
    const auto& f = u::getWindow(h)->rect;
    EXPECT_EQ(DefWindowProc(h, WM_NCHITTEST, 0, MAKELPARAM(f.right - 1, f.bottom - 1)), HTBOTTOMRIGHT);
    EXPECT_EQ(DefWindowProc(h, WM_NCHITTEST, 0, MAKELPARAM(f.left + 40, f.bottom - 20)), HTCLIENT);
    DestroyWindow(h);
}
