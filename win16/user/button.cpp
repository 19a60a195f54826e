// BUTTON: push buttons, owner-drawn buttons (WM_DRAWITEM to the parent),
// check boxes, radio buttons and group boxes.
#include "gdi/dc.h"
#include "gdi/widgets.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/paint.h"

namespace win16::user {

namespace {
// Turns mouse messages into pressed and released looks, and a release inside the control into a
// click, which updates the check state of the automatic types and sends BN_CLICKED to the parent.
// Painting draws the look of the button's type on the top-level surface, or has the parent draw an
// owner-drawn button. redrawNow uses gDrawAction to tell that parent why it draws; outside such a
// call it stands at ODA_DRAWENTIRE, so an ordinary WM_PAINT asks for the whole button.
UINT gDrawAction = ODA_DRAWENTIRE;

void drawOwnerButton(Window& w)
{
    gdi::Rect local{0, 0, w.rect.width(), w.rect.height()};
    HDC dc = windowDC(w.hwnd, local, w.id);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = w.id;
    dis.itemAction = gDrawAction;
    dis.itemState = static_cast<UINT>((w.pressed ? ODS_SELECTED : 0) |
                                      (focusWindow() == w.hwnd ? ODS_FOCUS : 0) |
                                      (w.enabled ? 0 : ODS_DISABLED));
    dis.hwndItem = w.hwnd;
    dis.hDC = dc;
    dis.rcItem = RECT{0, 0, local.right, local.bottom};
    // The structure is on the stack and the DC is released right after, so both are good for the
    // parent only while it handles this message.
    sendMessage(w.parent, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
    if (dc)
        gdi::releaseSurfaceDC(dc);
}

void paintButton(Window& w)
{
    if (buttonType(w) == BS_OWNERDRAW) {
        drawOwnerButton(w);
        return;
    }
    gdi::Rect r;
    gdi::Surface* s = controlSurface(w.hwnd, r);
    if (!s)
        return;
    // The surface is shared with the rest of the top-level window, so drawing is held to the
    // control's rectangle and the clip is taken off again at the end.
    s->setClip(r);
    const bool focused = focusWindow() == w.hwnd;
    switch (buttonType(w)) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        gdi::CheckLook look{w.check, w.pressed, focused, w.enabled, (w.style & BS_LEFTTEXT) != 0};
        gdi::drawCheckBox(*s, r, w.text, look);
        break;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: {
        gdi::CheckLook look{w.check, w.pressed, focused, w.enabled, (w.style & BS_LEFTTEXT) != 0};
        gdi::drawRadioButton(*s, r, w.text, look);
        break;
    }
    case BS_GROUPBOX:
        gdi::drawGroupBox(*s, r, w.text, w.enabled);
        break;
    default: {
        gdi::ButtonLook look{w.pressed, buttonType(w) == BS_DEFPUSHBUTTON, focused, w.enabled};
        gdi::drawPushButton(*s, r, w.text, look);
        break;
    }
    }
    s->clearClip();
}

// redrawControl paints before it returns, so the action set here reaches exactly that paint and is
// reset afterwards.
void redrawNow(Window& w, UINT action)
{
    gDrawAction = action;
    redrawControl(w.hwnd);
    gDrawAction = ODA_DRAWENTIRE;
}

// An auto radio button checks itself and clears the others of its group
// (the run of siblings between WS_GROUP marks).
void checkInGroup(Window& w)
{
    Window* p = getWindow(w.parent);
    if (!p)
        return;
    auto& kids = p->children;
    size_t me = 0;
    while (me < kids.size() && kids[me] != w.hwnd)
        ++me;
    size_t first = me;
    // Walks back to the nearest WS_GROUP mark, the button's own included, or to the first child.
    // With marks at 2 and 5 and the button at 3, the group is 2 to 4.
    while (first > 0) {
        Window* c = getWindow(kids[first]);
        if (c && (c->style & WS_GROUP))
            break;
        --first;
    }
    for (size_t i = first; i < kids.size(); ++i) {
        Window* c = getWindow(kids[i]);
        if (!c)
            continue;
        // The mark on the first entry opens the group; only a later one ends it.
        if (i > first && (c->style & WS_GROUP))
            break;
        if (c->kind == Kind::Button && buttonType(*c) == BS_AUTORADIOBUTTON) {
            int want = c->hwnd == w.hwnd ? 1 : 0;
            if (c->check != want) {
                c->check = want;
                invalidate(c->hwnd, nullptr, true);
            }
        }
    }
}

// The check state changes before the parent is told, so its handler reads the new value.
// BS_AUTO3STATE goes 0, 1, 2 and back to 0; types without AUTO keep their state until the program
// sets it.
void clicked(Window& w)
{
    switch (buttonType(w)) {
    case BS_AUTOCHECKBOX: w.check = w.check ? 0 : 1; break;
    case BS_AUTO3STATE: w.check = (w.check + 1) % 3; break;
    case BS_AUTORADIOBUTTON: checkInGroup(w); break;
    }
    notifyParent(w, BN_CLICKED);
}

bool inside(const Window& w, LPARAM lp)
{
    // Under capture the pointer may be left of or above the control, so the words are read as
    // signed: 0xFFFB is -5, not 65531.
    int x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
    return x >= 0 && y >= 0 && x < w.rect.width() && y < w.rect.height();
}
}  // namespace

int buttonType(const Window& w) { return static_cast<int>(w.style & 0x0F); }

// Check boxes, radio buttons and owner-drawn buttons count as well; a group box takes no clicks.
bool isPushLike(const Window& w) { return w.kind == Kind::Button && buttonType(w) != BS_GROUPBOX; }

LRESULT CALLBACK buttonProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    switch (msg) {
    case WM_PAINT:
        validate(h);
        paintButton(*w);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        if (!w->enabled || !isPushLike(*w))
            return 0;
        // Capture keeps moves and the release coming here after the pointer has left the button,
        // which the cases below rely on.
        setCaptureWindow(h);
        w->mouseInside = true;
        w->pressed = true;
        redrawNow(*w, ODA_SELECT);
        return 0;
    case WM_MOUSEMOVE:
        if (captureWindow() == h) {
            bool in = inside(*w, lp);
            w->mouseInside = in;
            // Dragging off the button lets it up and dragging back presses it again; a redraw is
            // needed only when that changes.
            if (in != w->pressed) {
                w->pressed = in;
                redrawNow(*w, ODA_SELECT);
            }
        }
        return 0;
    case WM_LBUTTONUP: {
        if (captureWindow() != h)
            return 0;
        // Released before clicked runs, because the parent's handler may open another window that
        // needs the mouse.
        setCaptureWindow(0);
        bool in = inside(*w, lp);
        if (w->pressed) {
            w->pressed = false;
            redrawNow(*w, ODA_SELECT);
        }
        // The redraw may have run the parent's drawing code, which can destroy the button, so the
        // pointer is fetched again.
        w = getWindow(h);
        if (w && in)
            clicked(*w);
        return 0;
    }
    case BM_GETCHECK:
        return w->check;
    case BM_SETCHECK:
        if (w->check != static_cast<int>(wp)) {
            w->check = static_cast<int>(wp);
            invalidate(h, nullptr, true);
        }
        return 0;
    case BM_GETSTATE:
        // The check state takes the low bits, 4 means pressed and 8 focused: a checked button with
        // the focus gives 9.
        return w->check | (w->pressed ? 4 : 0) | (focusWindow() == h ? 8 : 0);
    case BM_SETSTATE:
        if (w->pressed != (wp != 0)) {
            w->pressed = wp != 0;
            redrawNow(*w, ODA_SELECT);
        }
        return 0;
    case BM_SETSTYLE:
        // Replaces the low byte of the style and keeps the rest; a nonzero lParam asks for a
        // repaint.
        w->style = (w->style & ~0xFFu) | (wp & 0xFF);
        if (lp)
            invalidate(h, nullptr, true);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (buttonType(*w) != BS_OWNERDRAW)
            invalidate(h, nullptr, true);
        return 0;
    }
    return defWindowProc(h, msg, wp, lp);
}

}  // namespace win16::user
