// Input events to messages.
#include "user/input.h"

#include <algorithm>

#include "backend/backend.h"
#include "user/menu.h"
#include "user/menukeys.h"
#include "user/message.h"
#include "user/msgbox.h"
#include "user/paint.h"
#include "user/window.h"
#include "user/controls.h"
#include "user/filedialogs.h"
#include "user/drop.h"
#include "user/mediawatch.h"

namespace win16::user {

namespace {
// Turns input events from the backend, and scripted input, into window messages. pumpHostInput
// gathers events and handle passes each to its function. Mouse input is sent at once, so window
// code runs inside the pump, while keys, menu picks and closing are normally posted and wait for
// the message loop. A posted key gets its final window only when nextMessage removes it and calls
// takeKeyMessage, which also keeps the Shift state that shiftHeld reports.
LPARAM local(HWND target, int x, int y)
{
    gdi::Rect r = clientOnSurface(target);
    // The signed cast keeps points left of or above the target: x 25 with left 30 gives -5, stored
    // as 0xFFFB, which the receiver reads back as signed.
    return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x - r.left)),
                      static_cast<WORD>(static_cast<int16_t>(y - r.top)));
}

// The window under the mouse: the capture, else an enabled control, else
// the top-level window itself. A disabled control swallows the click.
HWND mouseTarget(HWND top, int x, int y, bool& swallowed)
{
    swallowed = false;
    // The capture wins even outside its own area, so a drag keeps its window.
    if (HWND cap = captureWindow())
        return cap;
    HWND c = childAt(top, x, y);
    if (c) {
        Window* w = getWindow(c);
        if (!w->enabled) {
            // Returning 0 rather than the top-level window keeps the click from falling through to
            // the parent; callers send nothing on 0.
            swallowed = true;
            return 0;
        }
        return c;
    }
    return top;
}

// False also for a handle that no longer names a window, so callers may pass a stale one.
bool takesInput(HWND top)
{
    Window* w = getWindow(top);
    return w && w->enabled && !w->destroying;
}

// Gives the Windows virtual-key code. A key without one gives 0, which keyDown drops.
UINT vkOf(backend::Key k)
{
    switch (k) {
    case backend::Key::Enter: return 0x0D;
    case backend::Key::Escape: return 0x1B;
    case backend::Key::Tab: return 0x09;
    case backend::Key::Backspace: return 0x08;
    case backend::Key::Delete: return 0x2E;
    case backend::Key::Left: return 0x25;
    case backend::Key::Right: return 0x27;
    case backend::Key::Home: return 0x24;
    case backend::Key::End: return 0x23;
    case backend::Key::Up: return 0x26;
    case backend::Key::Down: return 0x28;
    case backend::Key::PageUp: return 0x21;
    case backend::Key::PageDown: return 0x22;
    }
    return 0;
}

void handle(const backend::InputEvent& e)
{
    using E = backend::InputEvent;
    switch (e.type) {
    case E::MouseDown: mouseDown(e.hwnd, e.x, e.y); break;
    case E::MouseMove: mouseMove(e.hwnd, e.x, e.y); break;
    case E::MouseUp: mouseUp(e.hwnd, e.x, e.y); break;
    case E::KeyPress:
        // Backspace goes straight in as a character, so the window gets WM_CHAR with 8 and no
        // WM_KEYDOWN.
        if (e.key == backend::Key::Backspace)
            typeChar(e.hwnd, '\b');
        else
            keyDown(e.hwnd, vkOf(e.key), e.shift, e.alt);
        break;
    case E::Char: typeChar(e.hwnd, e.ch, e.alt); break;
    case E::MenuCommand: chooseMenu(e.hwnd, e.id); break;
    case E::Close: closeWindow(e.hwnd); break;
    case E::Minimize:
        if (takesInput(e.hwnd))
            minimize(e.hwnd, true);
        break;
    // Unlike Minimize, this does not ask takesInput, so a disabled window can still be restored.
    case E::Restore: minimize(e.hwnd, false); break;
    case E::BoxResult: endMessageBoxByToken(e.box, e.result); break;
    case E::FileResult:
        if (const FileDialogCalls* fd = fileDialogs())
            fd->hostResult(e.dialog, e.cancel, e.path, e.filterIndex);
        break;
    case E::FileFilter:
        if (const FileDialogCalls* fd = fileDialogs())
            fd->selectFilter(e.dialog, e.filterIndex);
        break;
    case E::FileFolder:
        if (const FileDialogCalls* fd = fileDialogs())
            fd->hostFolder(e.dialog, e.path);
        break;
    case E::Quit: postQuit(0); break;
    case E::Drop: dropFiles(e.hwnd, e.x, e.y, e.paths); break;
    case E::Command: remoteCommand(e.media, e.path, e.thenMedia); break;
    case E::Seek: remoteSeek(e.positionMs); break;
    }
}

// A click outside a dropped combo box list closes the list, and does
// nothing else.
bool closeDroppedList(HWND top, HWND target)
{
    // Only the focused window is looked at, and a click on the combo box itself is left for it to
    // handle.
    Window* f = getWindow(focusWindow());
    if (!f || f->kind != Kind::ComboBox || !f->dropped || f->hwnd == target)
        return false;
    // A list in another top-level window stays open.
    Window* ft = topLevelOf(f->hwnd);
    if (!ft || ft->hwnd != top)
        return false;
    sendMessage(f->hwnd, CB_SHOWDROPDOWN, FALSE, 0);
    return true;
}

bool gShift = false;  // Shift was held with the key being handled
}  // namespace

// Answers for the last key message removed from the queue, not for keys still waiting in it.
bool shiftHeld() { return gShift; }

void mouseDown(HWND top, int x, int y)
{
    if (!takesInput(top))
        return;
    closeKeyMenu();
    bool swallowed;
    HWND t = mouseTarget(top, x, y, swallowed);
    // True from closeDroppedList means the click was used up, so no button message follows. The
    // wParam 1 is MK_LBUTTON.
    if (t && !closeDroppedList(top, t))
        sendMessage(t, WM_LBUTTONDOWN, 1, local(t, x, y));
}

void mouseMove(HWND top, int x, int y)
{
    // The window need only exist here: with a capture, moves must go on even if it is disabled.
    if (!getWindow(top))
        return;
    bool swallowed;
    HWND t = captureWindow() ? captureWindow() : (takesInput(top) ? mouseTarget(top, x, y, swallowed) : 0);
    // A capture is taken to mean that the left button is down.
    if (t)
        sendMessage(t, WM_MOUSEMOVE, captureWindow() ? 1 : 0, local(t, x, y));
}

void mouseUp(HWND top, int x, int y)
{
    bool swallowed;
    // The capture is asked before takesInput, so a window that captured the mouse still gets its
    // release when the top-level window is disabled.
    HWND t = captureWindow();
    if (!t && takesInput(top))
        t = mouseTarget(top, x, y, swallowed);
    if (t)
        sendMessage(t, WM_LBUTTONUP, 0, local(t, x, y));
}

// With Alt held a key comes as WM_SYSKEYDOWN or WM_SYSCHAR, bit 29 of
// lParam set. Shift comes as its own key before and after the key it
// changes, so that its state goes with the queue.
constexpr LPARAM kAltHeld = 1L << 29;
constexpr WPARAM kVkShift = 0x10;

void keyDown(HWND top, UINT vk, bool shift, bool alt)
{
    if (!takesInput(top) || !vk)
        return;
    HWND f = focusWindow();
    Window* fw = topLevelOf(f);
    // The focus counts only when it lies inside this top-level window; otherwise the key goes to
    // the window itself.
    HWND to = fw && fw->hwnd == top ? f : top;
    if (shift)
        postMessage(to, WM_KEYDOWN, kVkShift, 1);
    // Bit 0 is a repeat count of one. Shift+Tab thus queues WM_KEYDOWN 0x10, WM_KEYDOWN 0x09,
    // WM_KEYUP 0x10.
    postMessage(to, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), alt ? 1 | kAltHeld : 1);
    if (shift)
        postMessage(to, WM_KEYUP, kVkShift, static_cast<LPARAM>(0xC0000001u));
}

void typeChar(HWND top, char c, bool alt)
{
    if (!takesInput(top))
        return;
    HWND f = focusWindow();
    Window* fw = topLevelOf(f);
    // Without the unsigned cast, a character above 0x7F would be sign-extended where char is
    // signed.
    postMessage(fw && fw->hwnd == top ? f : top, alt ? WM_SYSCHAR : WM_CHAR, static_cast<unsigned char>(c),
                alt ? 1 | kAltHeld : 1);
}

void takeKeyMessage(MSG& msg)
{
    if (msg.message < WM_KEYDOWN || msg.message > WM_SYSCHAR)
        return;
    // Other keys leave the Shift state alone; it lasts until the Shift key-up is taken.
    if (msg.wParam == kVkShift && (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP))
        gShift = msg.message == WM_KEYDOWN;
    // Keys queued together go where the focus is once each is taken: a Tab
    // before a letter moves the letter on too.
    HWND f = focusWindow();
    Window* ft = topLevelOf(f);
    Window* mt = topLevelOf(msg.hwnd);
    // The key moves only within one top-level window; when either window is gone, the message
    // keeps its target.
    if (ft && mt && ft == mt)
        msg.hwnd = f;
}

bool chooseMenu(HWND top, UINT id, bool now)
{
    closeKeyMenu();
    Window* w = getWindow(top);
    if (!w || !takesInput(top) || !w->menu)
        return false;
    MenuItem* it = findCommand(w->menu, static_cast<uint16_t>(id));
    if (!it || (it->flags & (MF_GRAYED | MF_DISABLED)))
        return false;
    // The mouse opens the menu and each pop-up on the way to the item.
    std::vector<std::pair<HMENU, int>> path;
    commandPath(w->menu, static_cast<uint16_t>(id), path);
    // The handle is copied because the messages below run program code that may destroy the
    // window, after which w must not be used.
    HMENU bar = w->menu;
    sendMessage(top, WM_INITMENU, bar, 0);
    // Outermost pop-up first: for an item in a pop-up nested at position 3 of the one at bar
    // position 0, the window gets positions 0, then 3.
    for (const auto& [popup, pos] : path)
        sendMessage(top, WM_INITMENUPOPUP, popup, MAKELPARAM(pos, 0));
    // The program may have changed the item on the way.
    it = findCommand(bar, static_cast<uint16_t>(id));
    // Window and item are both checked again, since a handler may have closed the one or greyed
    // the other.
    if (!getWindow(top) || !it || (it->flags & (MF_GRAYED | MF_DISABLED)))
        return false;
    // The 1 in the high word of lParam marks a command from an accelerator key; the posted form
    // has 0 there, as from a menu.
    if (now)
        sendMessage(top, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(0, 1));
    else
        postMessage(top, WM_COMMAND, static_cast<WPARAM>(id), 0);
    return true;
}

bool closeWindow(HWND top)
{
    Window* w = getWindow(top);
    if (!w || !takesInput(top))
        return false;
    if (w->kind == Kind::MessageBox) {
        // Only a box with Cancel, or with OK alone, can be closed.
        bool cancel = std::find(w->buttons.begin(), w->buttons.end(), IDCANCEL) != w->buttons.end();
        // A box with just Yes and No therefore refuses to close, since neither answer could stand
        // for closing it.
        if (!cancel && !(w->buttons.size() == 1 && w->buttons[0] == IDOK))
            return false;
        postMessage(top, WM_CLOSE, 0, 0);
    } else if (w->kind == Kind::FileDialog) {
        postMessage(top, WM_CLOSE, 0, 0);
    } else {
        // Goes through the system command, so the program can step in before defWindowProc turns
        // it into WM_CLOSE.
        postMessage(top, WM_SYSCOMMAND, 0xF060, 0);  // SC_CLOSE
    }
    return true;
}

bool pumpHostInput(int timeoutMs)
{
    std::vector<backend::InputEvent> events;
    bool alive = backend::current().waitForInput(timeoutMs, events);
    for (const auto& e : events)
        handle(e);
    // Comes after the events, so that the backend hears of the state they left behind.
    watchMedia();
    // False makes a waiting nextMessage post a quit.
    return alive;
}

}  // namespace win16::user
