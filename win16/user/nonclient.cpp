/*
 * Works out how much room a window's border, caption and menu bar take, and which of these parts
 * lies under a screen point. The style bits are first turned into metrics, which then serve both
 * to grow a client area into a frame and to split a frame into hit zones. No state is kept, so
 * callers must pass metrics made from the same style and menu.
 */
#include "user/nonclient.h"

#include "gdi/widgets.h"

namespace win16::user {

FrameMetrics frameMetrics(uint32_t style, bool hasMenu)
{
    FrameMetrics m;
    if (style & WS_THICKFRAME)
        m.border = gdi::kThickFrame;
    else if (style & DS_MODALFRAME)
        m.border = gdi::kModalFrame;
    else if (style & (WS_BORDER | WS_DLGFRAME))
        m.border = gdi::kThinFrame;
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so the whole mask is compared;
    // one bit alone gives just a thin border.
    if ((style & WS_CAPTION) == WS_CAPTION)
        m.caption = gdi::kCaptionHeight;
    if (hasMenu)
        m.menu = gdi::kMenuBarHeight;
    return m;
}

gdi::Rect frameForClient(int x, int y, int cx, int cy, const FrameMetrics& m)
{
    gdi::Rect r;
    r.left = x;
    r.top = y;
    // With a border of 4 and a caption of 20, a client area of 200 x 100 gets a frame of 208 x
    // 128.
    r.right = x + cx + 2 * m.border;
    r.bottom = y + cy + 2 * m.border + m.caption + m.menu;
    return r;
}

int hitTest(const gdi::Rect& f, uint32_t style, const FrameMetrics& m, int px, int py)
{
    if (px < f.left || px >= f.right || py < f.top || py >= f.bottom)
        return HTNOWHERE;
    const int b = m.border;
    const bool inLeft = px < f.left + b, inRight = px >= f.right - b;
    const bool inTop = py < f.top + b, inBottom = py >= f.bottom - b;
    if (inLeft || inRight || inTop || inBottom) {
        if (!(style & WS_THICKFRAME))
            return HTBORDER;
        // Corners reach along each edge as far as a caption is high.
        const int grip = gdi::kCaptionHeight;
        const bool nearLeft = px < f.left + grip, nearRight = px >= f.right - grip;
        const bool nearTop = py < f.top + grip, nearBottom = py >= f.bottom - grip;
        if (inLeft)
            return nearTop ? HTTOPLEFT : nearBottom ? HTBOTTOMLEFT : HTLEFT;
        if (inRight)
            return nearTop ? HTTOPRIGHT : nearBottom ? HTBOTTOMRIGHT : HTRIGHT;
        if (inTop)
            return nearLeft ? HTTOPLEFT : nearRight ? HTTOPRIGHT : HTTOP;
        return nearLeft ? HTBOTTOMLEFT : nearRight ? HTBOTTOMRIGHT : HTBOTTOM;
    }
    int y = py - (f.top + b);
    if (y < m.caption) {
        const int box = m.caption;
        // `right` starts at 1 on the last column inside the border: with a caption of 20, 1 to 20
        // is the maximize box and 21 to 40 the minimize box.
        int x = px - (f.left + b), right = (f.right - b) - px;
        if ((style & WS_SYSMENU) && x < box)
            return HTSYSMENU;
        if ((style & WS_MAXIMIZEBOX) && (style & WS_MINIMIZEBOX)) {
            if (right <= box)
                return HTMAXBUTTON;
            if (right <= 2 * box)
                return HTMINBUTTON;
        } else if ((style & WS_MINIMIZEBOX) && right <= box) {
            return HTMINBUTTON;
        }
        return HTCAPTION;
    }
    y -= m.caption;
    if (y < m.menu)
        return HTMENU;
    return HTCLIENT;
}

}  // namespace win16::user
