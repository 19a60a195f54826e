#include "user/modal.h"

#include "backend/backend.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/window.h"

namespace win16::user {

bool runModal(HWND box, bool (*done)(HWND))
{
    bringToTop(box);
    while (!done(box)) {
        MSG msg;
        nextMessage(msg, 0, 0, 0, true, true);
        if (msg.message == WM_QUIT) {
            postQuit(static_cast<int>(msg.wParam));
            return false;
        }
        if (!dialogKey(box, msg))
            DispatchMessage(&msg);
    }
    return true;
}

ModalScope::ModalScope(HWND modal, HWND owner) : focusBefore_(focusWindow())
{
    Window* ownerTop = topLevelOf(owner);
    if (!ownerTop) {
        disabled_ = disableTopLevels(modal);
        return;
    }
    owner_ = ownerTop->hwnd;
    if (!EnableWindow(owner_, FALSE))
        disabled_.push_back(owner_);
}

void ModalScope::end()
{
    if (ended_)
        return;
    ended_ = true;
    for (HWND d : disabled_)
        EnableWindow(d, TRUE);
    // The focus goes back to where it was before; in a dialog it comes
    // back as the dialog manager gives it.
    if (!focusWindow() && focusBefore_ && getWindow(focusBefore_))
        setFocusWindow(focusBefore_);
    Window* o = getWindow(owner_);
    if (!o)
        return;
    if (!focusWindow() && o->focus && getWindow(o->focus))
        setFocusWindow(o->focus);
    if (Window* f = getWindow(focusWindow()); f && o->kind == Kind::Dialog && f->parent == owner_)
        focusControl(f->hwnd);
    // The keyboard goes back to the owner, with or without a window manager.
    if (o->visible && !o->iconic)
        backend::current().activate(owner_);
}

}  // namespace win16::user
