// EDIT: a single-line edit field with a caret, typing and EM_LIMITTEXT.
#include <algorithm>
#include <cstring>

#include "backend/backend.h"
#include "gdi/widgets.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/paint.h"

namespace win16::user {

namespace {
// The surface belongs to the whole top-level window, so drawing is clipped to this field's
// rectangle. Without the focus, the caret is passed as -1 instead of its position.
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
    look.password = (w.style & ES_PASSWORD) != 0;
    look.border = (w.style & WS_BORDER) != 0;
    // The low two bits hold the alignment: ES_LEFT 0, ES_CENTER 1, ES_RIGHT 2.
    look.align = static_cast<int>(w.style & 3);
    s->setClip(r);
    gdi::drawEdit(*s, r, w.text, look);
    s->clearClip();
}

// Callers update text and caret first, so a parent that reads the field on EN_CHANGE finds the new
// state. WM_SETTEXT does not come through here and sends no EN_CHANGE.
void changed(Window& w)
{
    invalidate(w.hwnd, nullptr, true);
    notifyParent(w, EN_CHANGE);
}

// Changes ASCII letters only, and only as they are typed; WM_SETTEXT stores its text unconverted.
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
        invalidate(h, nullptr, true);
        return 1;
    case WM_LBUTTONDOWN:
        if (w->enabled)
            setFocusWindow(h);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        invalidate(h, nullptr, true);
        return 0;
    case WM_CHAR: {
        if (!w->enabled || (w->style & ES_READONLY))
            return 0;
        char c = static_cast<char>(wp);
        // An index past the end would make insert or erase throw, so the stored caret is clamped
        // first.
        int caret = std::clamp(w->caret, 0, static_cast<int>(w->text.size()));
        if (c == '\b') {
            if (caret > 0) {
                w->text.erase(static_cast<size_t>(caret - 1), 1);
                w->caret = caret - 1;
                changed(*w);
            }
            return 0;
        }
        // The cast keeps characters from 128 up, which are negative where char is signed.
        if (static_cast<unsigned char>(c) < 32)
            return 0;
        // A limit of 0 means none. With a limit of 5 and five characters present, a sixth beeps
        // and is dropped.
        if (w->limit > 0 && static_cast<int>(w->text.size()) >= w->limit) {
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
        int caret = std::clamp(w->caret, 0, n);
        switch (wp) {
        case 0x25: w->caret = std::max(0, caret - 1); break;  // left
        case 0x27: w->caret = std::min(n, caret + 1); break;  // right
        case 0x24: w->caret = 0; break;                       // home
        case 0x23: w->caret = n; break;                       // end
        case 0x2E:                                            // delete
            if (caret < n && w->enabled && !(w->style & ES_READONLY)) {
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
    // No range is kept: start and end are both the caret.
    case EM_GETSEL:
        return MAKELONG(w->caret, w->caret);
    case EM_SETSEL: {
        // Only the end, in the high word, counts. Sign extension turns 0xFFFF into -1, which like
        // an end beyond the text puts the caret last: in five characters, -1 and 9 give 5, while 3
        // gives 3.
        int end = static_cast<int16_t>(HIWORD(lp));
        int n = static_cast<int>(w->text.size());
        w->caret = (end < 0 || end > n) ? n : end;
        invalidate(h, nullptr, true);
        return 0;
    }
    }
    return defWindowProc(h, msg, wp, lp);
}

}  // namespace win16::user
