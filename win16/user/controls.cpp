// What all controls share: their kind by class name, notifications, and
// painting into the top-level surface.
#include "user/controls.h"

#include <strings.h>

#include "user/message.h"
#include "user/paint.h"

namespace win16::user {

// Maps class names to control kinds and kinds to window procedures, and gives those procedures
// their way to the parent and to the shared top-level surface. An unknown or missing class becomes
// Generic, which has only the default handling.
Kind controlKind(const char* cls)
{
    if (!cls)
        return Kind::Generic;
    if (!strcasecmp(cls, "BUTTON"))
        return Kind::Button;
    if (!strcasecmp(cls, "SCROLLBAR"))
        return Kind::ScrollBar;
    if (!strcasecmp(cls, "STATIC"))
        return Kind::Static;
    if (!strcasecmp(cls, "EDIT"))
        return Kind::Edit;
    if (!strcasecmp(cls, "COMBOBOX"))
        return Kind::ComboBox;
    return Kind::Generic;
}

static LRESULT CALLBACK genericProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return defWindowProc(h, msg, wp, lp);
}

WNDPROC controlProc(Kind kind)
{
    switch (kind) {
    case Kind::Button: return buttonProc;
    case Kind::ScrollBar: return scrollBarProc;
    case Kind::Static: return staticProc;
    case Kind::Edit: return editProc;
    case Kind::ComboBox: return comboProc;
    default: return genericProc;
    }
}

// Sent, not posted: the parent's handler has run by the time this returns, and may have changed
// the control.
void notifyParent(const Window& ctl, UINT code)
{
    if (ctl.parent)
        sendMessage(ctl.parent, WM_COMMAND, ctl.id, MAKELPARAM(ctl.hwnd, code));
}

void redrawControl(HWND h)
{
    if (Window* w = getWindow(h)) {
        if (!w->visible)
            return;
        invalidate(h, nullptr, false);
        if (!painting())
            return;  // it stays invalid until something paints
        // Painting at once leaves nothing for the queue, so the control is then marked valid.
        sendMessage(h, WM_PAINT, 0, 0);
        validate(h);
    }
}

// Rectangles that only touch do not overlap: right edge 10 against left edge 10 fails the strict
// test.
static bool overlaps(const gdi::Rect& a, const gdi::Rect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Returns null, with `rect` untouched, when there is no top-level window or it is minimized.
gdi::Surface* controlSurface(HWND h, gdi::Rect& rect)
{
    Window* top = topLevelOf(h);
    if (!top || top->iconic)
        return nullptr;
    rect = clientOnSurface(h);
    // Combo boxes are left out of the check below: a dropped one overlaps itself and would
    // invalidate itself at each paint, without end.
    markDirty(*top, rect);
    // A control drawn under a sibling's dropped list has painted over it:
    // the list paints again after it.
    if (Window* w = getWindow(h); w && w->kind != Kind::ComboBox)
        if (Window* p = getWindow(w->parent))
            for (HWND c : p->children)
                if (Window* cw = getWindow(c); cw && cw->kind == Kind::ComboBox && cw->dropped &&
                                               overlaps(cw->rect, w->rect))
                    invalidate(c, nullptr, false);
    return &top->surface;
}

}  // namespace win16::user
