// EDIT: a single-line edit field with a caret, a selection, typing and
// EM_LIMITTEXT.
#include <algorithm>
#include <cstring>

#include "backend/backend.h"
#include "gdi/widgets.h"
#include "user/controls.h"
#include "user/input.h"
#include "user/message.h"
#include "user/paint.h"

namespace win16::user {

namespace {
// Draws the whole field from its current state on each call, so the message handlers change text,
// caret or selection and then invalidate.
void paint(Window& w)
{
    gdi::Rect r;
    gdi::Surface* s = controlSurface(w.hwnd, r);
    if (!s)
        return;
    gdi::EditLook look;
    look.enabled = w.enabled;
    look.focused = focusWindow() == w.hwnd;
    look.caret = look.focused ? w.caret : -1;
    // The ends are passed on unsorted: after selecting leftwards from 5 to 2, selStart is 5 and
    // selEnd is 2.
    if (w.selAnchor >= 0) {
        look.selStart = w.selAnchor;
        look.selEnd = w.caret;
    }
    look.password = (w.style & ES_PASSWORD) != 0;
    look.border = (w.style & WS_BORDER) != 0;
    look.align = static_cast<int>(w.style & 3);
    s->setClip(r);
    gdi::drawEdit(*s, r, w.text, look);
    s->clearClip();
}

// Call this once text and caret are final, since the parent may read the field back while handling
// EN_CHANGE.
void changed(Window& w)
{
    invalidate(w.hwnd, nullptr, true);
    notifyParent(w, EN_CHANGE);
}

// Positions are gaps between characters, so the text's size itself is valid and means after the
// last one.
int clampToText(const Window& w, int at) { return std::clamp(at, 0, static_cast<int>(w.text.size())); }

// Removes the selected text, the caret where it began; false when nothing
// was selected.
bool eraseSelection(Window& w)
{
    if (w.selAnchor < 0)
        return false;
    // The anchor may lie on either side of the caret. With "abcdef", anchor 5 and caret 2, a is 2
    // and b is 5: "cde" goes, "abf" stays and the caret is at 2.
    int a = clampToText(w, std::min(w.selAnchor, w.caret)), b = clampToText(w, std::max(w.selAnchor, w.caret));
    w.selAnchor = -1;
    w.caret = a;
    if (a == b)
        return false;
    w.text.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
    return true;
}

// The caret moved to `at`; with Shift the selection runs from where it was.
void moveCaret(Window& w, int at)
{
    if (shiftHeld()) {
        // Only the first shifted move sets the anchor; later ones keep it and stretch or shrink
        // the selection.
        if (w.selAnchor < 0)
            w.selAnchor = w.caret;
    } else {
        w.selAnchor = -1;
    }
    w.caret = clampToText(w, at);
    // An anchor of -1 means no selection, so one shrunk to nothing is dropped: Shift+Right then
    // Shift+Left from 3 ends with caret 3 and anchor -1.
    if (w.selAnchor == w.caret)
        w.selAnchor = -1;
}

// Applied to typed characters only; WM_SETTEXT stores its text as given. Just ASCII letters
// change, and ES_UPPERCASE wins if both styles are set.
char convert(const Window& w, char c)
{
    if ((w.style & ES_UPPERCASE) && c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    if ((w.style & ES_LOWERCASE) && c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return c;
}
}  // namespace

LRESULT CALLBACK editProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    switch (msg) {
    case WM_PAINT:
        validate(h);
        paint(*w);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT:
        w->text = lp ? reinterpret_cast<const char*>(lp) : "";
        w->caret = static_cast<int>(w->text.size());
        w->selAnchor = -1;
        invalidate(h, nullptr, true);
        return 1;
    case WM_LBUTTONDOWN:
        if (w->enabled) {
            setFocusWindow(h);
            w->selAnchor = -1;  // a click sets the caret, it selects nothing
            invalidate(h, nullptr, true);
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        invalidate(h, nullptr, true);
        return 0;
    case WM_CHAR: {
        if (!w->enabled || (w->style & ES_READONLY))
            return 0;
        char c = static_cast<char>(wp);
        // The unsigned cast keeps characters from 0x80 up, which would be negative as signed char
        // and be dropped as control codes.
        if (c != '\b' && static_cast<unsigned char>(c) < 32)
            return 0;
        // What is typed takes the place of the selection.
        bool erased = eraseSelection(*w);
        int caret = clampToText(*w, w->caret);
        if (c == '\b') {
            // Backspace over a selection removes just the selection, not also the character before
            // it.
            if (!erased && caret > 0) {
                w->text.erase(static_cast<size_t>(caret - 1), 1);
                w->caret = caret - 1;
                erased = true;
            }
            if (erased)
                changed(*w);
            return 0;
        }
        // A limit of 0 means none. The test follows the erasure, so a full field still takes a
        // replacement: limit 5, "hello" with "ll" selected shrinks to 3, then grows to 4.
        if (w->limit > 0 && static_cast<int>(w->text.size()) >= w->limit) {
            // Text set by WM_SETTEXT may exceed the limit, so it can still be full after an
            // erasure, which the parent must hear about.
            if (erased)
                changed(*w);
            backend::current().beep(0);
            return 0;
        }
        w->text.insert(static_cast<size_t>(caret), 1, convert(*w, c));
        w->caret = caret + 1;
        changed(*w);
        return 0;
    }
    case WM_KEYDOWN: {
        int n = static_cast<int>(w->text.size());
        int caret = clampToText(*w, w->caret);
        switch (wp) {
        case VK_LEFT: moveCaret(*w, caret - 1); break;
        case VK_RIGHT: moveCaret(*w, caret + 1); break;
        case VK_HOME: moveCaret(*w, 0); break;
        case VK_END: moveCaret(*w, n); break;
        case VK_DELETE:
            // Only Delete is barred here; the caret keys also work in a read-only field.
            if (!w->enabled || (w->style & ES_READONLY))
                return 0;
            if (eraseSelection(*w)) {
                changed(*w);
            } else if (caret < n) {
                w->text.erase(static_cast<size_t>(caret), 1);
                changed(*w);
            }
            return 0;
        default: return 0;
        }
        invalidate(h, nullptr, true);
        return 0;
    }
    case EM_LIMITTEXT:
        w->limit = static_cast<int>(wp);
        return 0;
    case EM_GETSEL: {
        int a = w->selAnchor < 0 ? w->caret : std::min(w->selAnchor, w->caret);
        int b = w->selAnchor < 0 ? w->caret : std::max(w->selAnchor, w->caret);
        return MAKELONG(a, b);
    }
    case EM_SETSEL: {
        // From the low word to the high word of lParam; an end of -1 or
        // beyond the text is the text's end. The caret goes to the end.
        int n = static_cast<int>(w->text.size());
        // The signed 16-bit cast turns 0xFFFF into -1, so the 0 and 0xFFFF sent by focusControl
        // select everything: anchor 0, caret at the end.
        int start = static_cast<int16_t>(LOWORD(lp)), end = static_cast<int16_t>(HIWORD(lp));
        w->caret = (end < 0 || end > n) ? n : end;
        start = (start < 0 || start > n) ? n : start;
        w->selAnchor = start == w->caret ? -1 : start;
        invalidate(h, nullptr, true);
        return 0;
    }
    }
    return defWindowProc(h, msg, wp, lp);
}

}  // namespace win16::user
