// STATIC: text (left, centred, right), icons and frames.
#include "gdi/dc.h"
#include "gdi/widgets.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/paint.h"

namespace win16::user {

// Draws a static control, as an icon or as text and frame, and leaves other messages to
// defWindowProc. It answers hit tests as transparent, so the mouse goes to what lies beneath.
LRESULT CALLBACK staticProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    switch (msg) {
    case WM_PAINT: {
        validate(h);
        gdi::Rect r;
        gdi::Surface* s = controlSurface(h, r);
        if (!s)
            return 0;
        s->setClip(r);
        if ((w->style & 0x0F) == SS_ICON) {
            // The icon is blended, so its see-through pixels need a fresh ground under them.
            s->fillRect(r, gdi::kWindow);
            if (const gdi::Surface* icon = gdi::iconSurface(w->icon))
                s->blendBlt(r.left, r.top, *icon);
        } else {
            gdi::drawStatic(*s, r, w->text, w->style, w->enabled);
        }
        s->clearClip();
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    }
    return defWindowProc(h, msg, wp, lp);
}

}  // namespace win16::user
