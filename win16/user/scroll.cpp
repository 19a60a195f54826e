// SCROLLBAR: the scroll bar control and SetScrollRange / SetScrollPos. The
// thumb is drawn where the program put it, except while it is dragged,
// when it follows the mouse.
#include "core/trace.h"
#include "gdi/widgets.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/paint.h"

namespace win16::user {

namespace {
// Turns mouse, keyboard and timer input on a scroll bar into WM_VSCROLL or WM_HSCROLL messages to
// its parent. The input code never changes sbPos: the bar stays put until the program answers
// through SetScrollPos, which stores the clamped position and repaints if the thumb moves. A press
// takes the capture and records the held part, mouse moves and timer ticks work from that record,
// and the release clears it. The parent's handler may destroy the bar, so the window is looked up
// again before any use after a send.
bool vertical(const Window& w) { return (w.style & SBS_VERT) != 0; }

gdi::Rect localRect(const Window& w) { return gdi::Rect{0, 0, w.rect.width(), w.rect.height()}; }

int shownPos(const Window& w) { return w.tracking ? w.trackPos : w.sbPos; }

constexpr UINT kRepeatTimer = 1;
constexpr UINT kRepeatDelayMs = 400;  // before the first repeat
constexpr UINT kRepeatRateMs = 50;

// Any part not listed comes out as SB_PAGEDOWN, so None and Thumb have to be sorted out before the
// call, as the button press does.
int partCode(gdi::ScrollPart part)
{
    switch (part) {
    case gdi::ScrollPart::LineUp: return SB_LINEUP;
    case gdi::ScrollPart::LineDown: return SB_LINEDOWN;
    case gdi::ScrollPart::PageUp: return SB_PAGEUP;
    default: return SB_PAGEDOWN;
    }
}

// The position travels in the low word of lParam and the control's handle in the high one. Only 16
// bits survive: -5 goes out as 0xFFFB, and 70000 wraps to 4464.
void send(Window& w, int code, int pos)
{
    if (!w.parent)
        return;
    UINT msg = vertical(w) ? WM_VSCROLL : WM_HSCROLL;
    sendMessage(w.parent, msg, static_cast<WPARAM>(code),
                MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(pos)), w.hwnd));
}

void paint(Window& w)
{
    gdi::Rect r;
    gdi::Surface* s = controlSurface(w.hwnd, r);
    if (!s)
        return;
    gdi::ScrollLook look;
    look.enabled = w.enabled;
    look.pressed = static_cast<gdi::ScrollPart>(w.sbPart);
    s->setClip(r);
    gdi::drawScrollBar(*s, r, vertical(w), w.sbMin, w.sbMax, shownPos(w), look);
    s->clearClip();
}

// The keys of a scroll bar that has the focus: the arrows a line, Page Up
// and Page Down a page, Home and End the ends; -1 for any other key.
int keyCode(WPARAM vk)
{
    switch (vk) {
    case VK_LEFT: case VK_UP: return SB_LINEUP;
    case VK_RIGHT: case VK_DOWN: return SB_LINEDOWN;
    case VK_PRIOR: return SB_PAGEUP;
    case VK_NEXT: return SB_PAGEDOWN;
    case VK_HOME: return SB_TOP;
    case VK_END: return SB_BOTTOM;
    }
    // Zero cannot stand for "no key", since SB_LINEUP is 0; callers test for >= 0.
    return -1;
}

// A reversed range such as 10..5 pins every position to its minimum, 10; in 0..100 a position of
// 130 becomes 100.
int clampPos(const Window& w, int pos)
{
    if (w.sbMax < w.sbMin)
        return w.sbMin;
    return pos < w.sbMin ? w.sbMin : pos > w.sbMax ? w.sbMax : pos;
}
}  // namespace

void setScrollPos(Window& w, int pos, bool redraw)
{
    int old = w.sbPos;
    w.sbPos = clampPos(w, pos);
    // During a drag the new position is stored but not drawn, because the picture follows trackPos
    // until the release.
    if (!redraw || w.tracking)
        return;
    // The bar's picture depends on the position only through its thumb: a
    // new position on the same pixels (the player's every tick) draws nothing.
    gdi::Rect a = gdi::scrollBarParts(localRect(w), vertical(w), w.sbMin, w.sbMax, old).thumb;
    gdi::Rect b = gdi::scrollBarParts(localRect(w), vertical(w), w.sbMin, w.sbMax, w.sbPos).thumb;
    if (a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
        invalidate(w.hwnd, nullptr, true);
}

LRESULT CALLBACK scrollBarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    // The words are signed: with the capture held the mouse can be left of or above the bar, and
    // 0xFFFD must read as -3, not 65533.
    const int x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
    switch (msg) {
    case WM_PAINT:
        validate(h);
        paint(*w);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_KEYDOWN:
        if (w->enabled && keyCode(wp) >= 0)
            send(*w, keyCode(wp), w->sbPos);
        return 0;
    case WM_LBUTTONDOWN: {
        if (!w->enabled)
            return 0;
        gdi::ScrollBarParts parts =
            gdi::scrollBarParts(localRect(*w), vertical(*w), w->sbMin, w->sbMax, w->sbPos);
        gdi::ScrollPart part = gdi::scrollBarHit(parts, x, y);
        if (part == gdi::ScrollPart::None)
            return 0;
        // The capture brings later moves and the release here even from outside the bar; the other
        // cases compare it with h to tell whether a press is under way.
        setCaptureWindow(h);
        w->sbPart = static_cast<int>(part);
        if (part == gdi::ScrollPart::Thumb) {
            w->tracking = true;
            w->trackPos = w->sbPos;
            // Keeps the grabbed spot under the mouse: pressed at 47 on a thumb starting at 40, the
            // offset is 7, so a move to 60 puts the thumb's start at 53.
            w->trackGrab = vertical(*w) ? y - parts.thumb.top : x - parts.thumb.left;
            redrawControl(h);
            return 0;
        }
        redrawControl(h);
        w->mouseInside = true;
        send(*w, partCode(part), w->sbPos);
        // Held, the arrow or the trough repeats, as on the platform.
        if (getWindow(h))
            setSystemTimer(h, kRepeatTimer, kRepeatDelayMs);
        return 0;
    }
    case kSysTimer: {
        // Losing the capture, as when EnableWindow disables the held bar, ends the repeat at the
        // next tick.
        if (wp != kRepeatTimer || captureWindow() != h || w->tracking || !w->sbPart) {
            killSystemTimer(h, kRepeatTimer);
            return 0;
        }
        // Rearmed before the send, after which w is not touched again. On an exact clock a held
        // arrow steps at 0, 400, 450 and 500 ms.
        setSystemTimer(h, kRepeatTimer, kRepeatRateMs);
        if (w->mouseInside)
            send(*w, partCode(static_cast<gdi::ScrollPart>(w->sbPart)), w->sbPos);
        return 0;
    }
    case WM_MOUSEMOVE: {
        if (captureWindow() != h)
            return 0;
        if (!w->tracking) {
            // A held arrow or trough repeats only while the mouse is on it.
            gdi::ScrollBarParts parts =
                gdi::scrollBarParts(localRect(*w), vertical(*w), w->sbMin, w->sbMax, w->sbPos);
            // Tested against the thumb's current place, so once paging has brought the thumb under
            // the mouse, the next move pauses the repeat.
            w->mouseInside = static_cast<int>(gdi::scrollBarHit(parts, x, y)) == w->sbPart;
            return 0;
        }
        int start = (vertical(*w) ? y : x) - w->trackGrab;
        int pos = gdi::scrollBarPosAt(localRect(*w), vertical(*w), w->sbMin, w->sbMax, start);
        // Several pixels can map to one position; the parent hears only of real changes.
        if (pos != w->trackPos) {
            w->trackPos = pos;
            redrawControl(h);
            send(*w, SB_THUMBTRACK, pos);
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (captureWindow() != h)
            return 0;
        setCaptureWindow(0);
        killSystemTimer(h, kRepeatTimer);
        bool wasTracking = w->tracking;
        int pos = w->trackPos;
        w->sbPart = 0;
        if (wasTracking) {
            // Tracking is still on here, so a SetScrollPos from the handler draws nothing yet. The
            // redraw below then shows sbPos, which is the old place if the program did not accept
            // the new one.
            send(*w, SB_THUMBPOSITION, pos);
            if ((w = getWindow(h)) == nullptr)
                return 0;
            w->tracking = false;
        }
        redrawControl(h);
        if ((w = getWindow(h)) != nullptr)
            send(*w, SB_ENDSCROLL, w->sbPos);
        return 0;
    }
    }
    return defWindowProc(h, msg, wp, lp);
}

}  // namespace win16::user

using namespace win16;
using namespace win16::user;

// Only scroll bar controls (SB_CTL) exist in the layer's dialogs; SB_HORZ /
// SB_VERT of a window act on its first scroll bar control of that direction.
static Window* barOf(HWND h, int bar)
{
    Window* w = getWindow(h);
    if (!w)
        return nullptr;
    if (bar == SB_CTL)
        return w->kind == Kind::ScrollBar ? w : nullptr;
    for (HWND c : w->children) {
        Window* cw = getWindow(c);
        // Any value of bar other than SB_CTL and SB_VERT selects a horizontal bar.
        if (cw && cw->kind == Kind::ScrollBar && ((cw->style & SBS_VERT) != 0) == (bar == SB_VERT))
            return cw;
    }
    return nullptr;
}

W16API int WINAPI SetScrollPos(HWND h, int bar, int pos, BOOL redraw)
{
    Window* w = barOf(h, bar);
    if (!w)
        return 0;
    // The trace holds the position as requested, before clamping.
    if (Trace::instance().enabled())
        Trace::instance().event("pos", std::to_string(w->id) + " " + std::to_string(pos));
    int old = w->sbPos;
    setScrollPos(*w, pos, redraw != 0);
    return old;
}

W16API int WINAPI GetScrollPos(HWND h, int bar)
{
    Window* w = barOf(h, bar);
    // During a drag this is still the last position set, not the one under the mouse.
    return w ? w->sbPos : 0;
}

W16API void WINAPI SetScrollRange(HWND h, int bar, int min, int max, BOOL redraw)
{
    Window* w = barOf(h, bar);
    if (!w)
        return;
    Trace::instance().event("range", std::to_string(w->id) + " " + std::to_string(min) + " " +
                                         std::to_string(max));
    w->sbMin = min;
    w->sbMax = max;
    // A narrower range pulls the position in without telling the parent: 80 becomes 50 when the
    // range turns into 0..50.
    w->sbPos = w->sbPos < min ? min : w->sbPos > max ? max : w->sbPos;
    if (redraw)
        invalidate(w->hwnd, nullptr, true);
}

W16API void WINAPI GetScrollRange(HWND h, int bar, int* min, int* max)
{
    Window* w = barOf(h, bar);
    if (min)
        *min = w ? w->sbMin : 0;
    if (max)
        *max = w ? w->sbMax : 0;
}
