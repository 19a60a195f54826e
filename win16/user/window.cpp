// The window table and the C-linkage window calls.
#include "user/window.h"

#include <algorithm>
#include <cstring>

#include "backend/backend.h"
#include "core/trace.h"
#include "gdi/widgets.h"
#include "user/controls.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/nonclient.h"
#include "user/paint.h"
#include "user/peers.h"

namespace win16::user {

namespace {
// Creates, orders, shows and destroys the layer's windows, and carries out the C calls that act on
// them. The handle table owns each window, while other places keep handles and look them up again,
// since sending a message can run program code that destroys windows. Top-level windows are listed
// here with the topmost last, and children hang on their parent's list in creation order. The
// backend learns of a top-level window only when hostShow first runs for it, so later calls check
// hostShown before addressing it. Focus and capture are single handles shared by all windows.
std::vector<HWND> gTopLevels;
HWND gFocus = 0;
HWND gCapture = 0;
}  // namespace

// The table is built on first use, so code running during static initialisation can already reach
// it.
HandleTable<Window>& windows()
{
    static HandleTable<Window> table(handle_range::kWindow);
    return table;
}

Window* getWindow(HWND h) { return windows().get(h); }

HWND createWindow(Kind kind, HWND parent, HWND owner, const std::string& text, uint32_t style,
                  const gdi::Rect& rect, uint16_t id, WNDPROC proc)
{
    auto w = std::make_unique<Window>();
    w->kind = kind;
    w->parent = parent;
    w->owner = owner;
    w->text = text;
    // Visibility and the disabled state live in their own fields; GetWindowLong puts the bits back
    // into the style it reports.
    w->style = style & ~(WS_VISIBLE | WS_DISABLED);
    w->rect = rect;
    w->id = id;
    w->proc = proc;
    w->enabled = !(style & WS_DISABLED);
    w->visible = false;
    Window* raw = w.get();
    HWND h = windows().add(std::move(w));
    // Without a handle the window joins no list, and the caller gets 0.
    if (!h)
        return 0;
    raw->hwnd = h;
    if (parent) {
        if (Window* p = getWindow(parent))
            p->children.push_back(h);
        // Only a child can start out visible. A top-level window stays hidden, even with
        // WS_VISIBLE, until ShowWindow is called.
        raw->visible = (style & WS_VISIBLE) != 0;
    } else {
        gTopLevels.push_back(h);
        topLevelsChanged();
    }
    return h;
}

void destroyWindow(HWND h)
{
    Window* w = getWindow(h);
    if (!w || w->destroying)
        return;
    // Set before any message goes out, so a WM_DESTROY handler that destroys the same window again
    // returns at once.
    w->destroying = true;
    // Works on a copy, because each child removes itself from this list as it goes.
    for (HWND c : std::vector<HWND>(w->children))
        destroyWindow(c);
    // The window is still in the table here, so its handler can use the handle, though its
    // children are already gone.
    sendMessage(h, WM_DESTROY, 0, 0);
    // Done after WM_DESTROY, so that timers set and messages posted by the handler go as well.
    killTimers(h);
    dropMessages(h);
    // Cleared directly, not through setFocusWindow, so the dying window gets no WM_KILLFOCUS.
    if (gFocus == h)
        gFocus = 0;
    if (gCapture == h)
        gCapture = 0;
    if (w->parent) {
        if (Window* p = getWindow(w->parent)) {
            auto& c = p->children;
            c.erase(std::remove(c.begin(), c.end(), h), c.end());
            if (p->focus == h)
                p->focus = 0;
        }
    } else {
        gTopLevels.erase(std::remove(gTopLevels.begin(), gTopLevels.end(), h), gTopLevels.end());
        if (w->hostShown)
            backend::current().destroyWindow(h);
    }
    // Read before the removal, which ends the life of the window w points to.
    bool topLevel = !w->parent;
    windows().remove(h);
    if (topLevel)
        topLevelsChanged();
}

const std::vector<HWND>& topLevels() { return gTopLevels; }

// Changes only the order in the list; a child or unknown handle is ignored. Nothing is repainted
// or passed to the backend here.
void bringToTop(HWND h)
{
    auto it = std::find(gTopLevels.begin(), gTopLevels.end(), h);
    if (it == gTopLevels.end())
        return;
    gTopLevels.erase(it);
    gTopLevels.push_back(h);
}

// The topmost visible window: a hidden one (a modeless dialog kept out of
// sight) takes no input. While none is visible yet, the topmost at all.
HWND activeWindow()
{
    for (auto it = gTopLevels.rbegin(); it != gTopLevels.rend(); ++it) {
        Window* w = getWindow(*it);
        if (w && w->visible)
            return *it;
    }
    return gTopLevels.empty() ? 0 : gTopLevels.back();
}

// The oldest top-level window that is neither a message box nor a file dialog, whether visible or
// not.
HWND mainWindow()
{
    for (HWND h : gTopLevels) {
        Window* w = getWindow(h);
        if (w && w->kind != Kind::MessageBox && w->kind != Kind::FileDialog)
            return h;
    }
    return 0;
}

Window* topLevelOf(HWND h)
{
    Window* w = getWindow(h);
    while (w && w->parent)
        w = getWindow(w->parent);
    return w;
}

// Looks at direct children only, and the earliest created wins among equal ids. The id is cut to
// 16 bits, so -1 finds a control whose id is 0xFFFF.
HWND findChild(HWND parent, int id)
{
    Window* p = getWindow(parent);
    if (!p)
        return 0;
    for (HWND c : p->children) {
        Window* w = getWindow(c);
        if (w && w->id == static_cast<uint16_t>(id))
            return c;
    }
    return 0;
}

HWND childAt(HWND parent, int x, int y)
{
    Window* p = getWindow(parent);
    if (!p)
        return 0;
    // A dropped combo box list lies above every sibling; later children
    // lie above earlier ones.
    auto under = [x, y](const Window& w) {
        gdi::Rect r = w.kind == Kind::ComboBox ? comboShownRect(w) : w.rect;
        // The right and bottom edges lie outside: a control from 10 to 20 takes x = 19 but not 20,
        // so adjoining controls never share a pixel.
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    for (HWND c : p->children) {
        Window* w = getWindow(c);
        if (w && w->visible && w->kind == Kind::ComboBox && w->dropped && under(*w))
            return c;
    }
    for (auto it = p->children.rbegin(); it != p->children.rend(); ++it) {
        Window* w = getWindow(*it);
        if (!w || !w->visible)
            continue;
        if (under(*w)) {
            // Group boxes and static texts are passed over so that a control lying beneath or
            // inside them is still found. A disabled child is returned like any other.
            if (w->kind == Kind::Static || (w->kind == Kind::Button && (w->style & 0x0F) == BS_GROUPBOX))
                continue;  // transparent to the mouse
            return *it;
        }
    }
    return 0;
}

gdi::Rect clientOnSurface(HWND h)
{
    Window* w = getWindow(h);
    gdi::Rect r;
    if (!w)
        return r;
    if (!w->parent)
        return clientArea(*w);
    // Climbs parent by parent, adding offsets: a control at (10, 20) in a client area that starts
    // at (0, 18) lands at (10, 38).
    gdi::Rect p = clientOnSurface(w->parent);
    r.left = p.left + w->rect.left;
    r.top = p.top + w->rect.top;
    r.right = r.left + w->rect.width();
    r.bottom = r.top + w->rect.height();
    return r;
}

void hostShow(Window& w)
{
    // Children are drawn on their top-level window's surface and have no backend window of their
    // own; message boxes and file dialogs are left out too.
    if (w.parent || w.kind == Kind::MessageBox || w.kind == Kind::FileDialog)
        return;
    auto& be = backend::current();
    if (!w.hostShown) {
        backend::WindowInfo info;
        info.hwnd = w.hwnd;
        info.owner = w.owner;
        info.caption = w.text;
        info.x = w.rect.left;
        info.y = w.rect.top;
        info.clientWidth = w.clientWidth;
        info.clientHeight = w.clientHeight;
        info.style = w.style;
        be.createWindow(info);
        w.hostShown = true;
        refreshMenuBar(w);
        // The whole surface counts as changed, since the new backend window has received none of
        // it.
        markDirty(w, gdi::Rect{0, 0, w.surface.width(), w.surface.height()});
        w.wordsChanged = true;
    }
    // Hidden outranks minimised: an iconic window that is not visible is reported as Hidden.
    be.show(w.hwnd, !w.visible ? backend::ShowState::Hidden
                     : w.iconic ? backend::ShowState::Minimized : backend::ShowState::Normal);
}

HWND focusWindow() { return gFocus; }

void setFocusWindow(HWND h)
{
    if (h == gFocus)
        return;
    HWND old = gFocus;
    // Changed before either message is sent, so a handler that asks for the focus already sees the
    // new window.
    gFocus = h;
    if (old && getWindow(old))
        sendMessage(old, WM_KILLFOCUS, h, 0);
    if (h) {
        if (Window* w = getWindow(h)) {
            // The parent remembers which of its children last had the focus.
            if (Window* p = getWindow(w->parent))
                p->focus = h;
        }
        sendMessage(h, WM_SETFOCUS, old, 0);
    }
}

bool isWithin(HWND inner, HWND outer)
{
    // Ends at the top-level window, whose parent is 0. A handle of 0 is inside nothing, so
    // EnableWindow needs no separate check for a missing focus or capture.
    for (Window* w = getWindow(inner); w; w = getWindow(w->parent))
        if (w->hwnd == outer)
            return true;
    return false;
}

HWND captureWindow() { return gCapture; }
void setCaptureWindow(HWND h) { gCapture = h; }

std::vector<HWND> disableTopLevels(HWND except)
{
    std::vector<HWND> changed;
    // EnableWindow returns whether the window was disabled before, so FALSE marks one that changed
    // just now. Those already disabled stay off the list, and putting the listed ones back does
    // not wake them. The copy guards the loop against handlers that create or destroy windows.
    for (HWND h : std::vector<HWND>(gTopLevels))
        if (h != except && getWindow(h) && !EnableWindow(h, FALSE))
            changed.push_back(h);
    return changed;
}

// Minimising keeps the client area aside; the window then paints its icon.
static void setIconic(Window& w, bool iconic)
{
    if (w.iconic == iconic || w.parent)
        return;
    // The flag comes first because the surface and the client area measured next depend on it.
    w.iconic = iconic;
    fitSurface(w);
    const gdi::Rect area = clientArea(w);
    sendMessage(w.hwnd, WM_SIZE, iconic ? 1 : 0, MAKELPARAM(area.width(), area.height()));
    invalidate(w.hwnd, nullptr, true);
    // Children need repainting only on a restore; while iconic the window shows its icon instead.
    for (HWND c : w.children)
        if (!iconic)
            invalidate(c, nullptr, true);
}

void minimize(HWND h, bool iconic)
{
    Window* w = getWindow(h);
    if (!w)
        return;
    setIconic(*w, iconic);
    if (w->hostShown)
        backend::current().show(h, iconic ? backend::ShowState::Minimized : backend::ShowState::Normal);
}

}  // namespace win16::user

using namespace win16;
using namespace win16::user;

W16API BOOL WINAPI ShowWindow(HWND h, int cmd)
{
    Trace::instance().event("show", std::to_string(h) + " " + std::to_string(cmd));
    Window* w = getWindow(h);
    if (!w)
        return FALSE;
    BOOL was = w->visible;
    switch (cmd) {
    case SW_HIDE:
        w->visible = false;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        w->visible = true;
        setIconic(*w, true);
        break;
    // There is no maximised state: SW_SHOWMAXIMIZED acts like a normal show.
    case SW_SHOWNORMAL:
    case SW_RESTORE:
    case SW_SHOWMAXIMIZED:
        w->visible = true;
        setIconic(*w, false);
        break;
    default:
        w->visible = true;
        break;
    }
    if (was != w->visible) {
        sendMessage(h, WM_SHOWWINDOW, w->visible, 0);
        // The parent repaints the child's rectangle in both directions, since hiding the child
        // uncovers what lies beneath it.
        if (w->parent)
            invalidate(w->parent, &w->rect, true);
        else if (w->visible)
            invalidate(h, nullptr, true);
    }
    // Runs even when the visibility did not change, because the command may have minimised or
    // restored the window.
    if (!w->parent)
        hostShow(*w);
    return was;
}

W16API BOOL WINAPI EnableWindow(HWND h, BOOL enable)
{
    Window* w = getWindow(h);
    if (!w)
        return FALSE;
    BOOL wasDisabled = !w->enabled;
    bool now = enable != 0;
    // Setting the state the window already has sends no message and repaints nothing.
    if (now != w->enabled) {
        w->enabled = now;
        if (w->parent)
            Trace::instance().event("enable", std::to_string(w->id) + (now ? " 1" : " 0"));
        if (!now) {
            // Neither a disabled window nor anything inside it keeps the
            // keyboard or the mouse.
            if (isWithin(focusWindow(), h))
                setFocusWindow(0);
            if (isWithin(captureWindow(), h))
                setCaptureWindow(0);
            w->pressed = false;
            // A scroll bar disabled in mid-drag goes back to showing its set position.
            w->tracking = false;
        }
        sendMessage(h, WM_ENABLE, now, 0);
        invalidate(h, nullptr, true);
    }
    return wasDisabled;
}

W16API BOOL WINAPI IsWindowEnabled(HWND h)
{
    Window* w = getWindow(h);
    return w && w->enabled;
}

W16API BOOL WINAPI IsWindow(HWND h)
{
    if (getWindow(h))
        return TRUE;
    // Handles not in this table may belong to other programs, which are asked about through the
    // peers, if there are any.
    ipc::Peers* p = peers();
    return p && p->exists(h);
}

W16API BOOL WINAPI IsIconic(HWND h)
{
    Window* w = getWindow(h);
    return w && w->iconic;
}

W16API BOOL WINAPI IsWindowVisible(HWND h)
{
    Window* w = getWindow(h);
    return w && w->visible;
}

W16API void WINAPI SetWindowText(HWND h, LPCSTR text)
{
    sendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

W16API int WINAPI GetWindowText(HWND h, LPSTR buf, int size)
{
    if (!buf || size <= 0)
        return 0;
    return static_cast<int>(sendMessage(h, WM_GETTEXT, static_cast<WPARAM>(size),
                                        reinterpret_cast<LPARAM>(buf)));
}

W16API int WINAPI GetWindowTextLength(HWND h)
{
    return static_cast<int>(sendMessage(h, WM_GETTEXTLENGTH, 0, 0));
}

W16API WORD WINAPI GetWindowWord(HWND h, int index)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    switch (index) {
    case GWW_ID: return w->id;
    // A top-level window has no parent and reports its owner here, as GetParent does.
    case GWW_HWNDPARENT: return w->parent ? w->parent : w->owner;
    case GWW_HINSTANCE: return w->inst;
    default: return 0;
    }
}

W16API LONG WINAPI GetWindowLong(HWND h, int index)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    if (index == GWL_STYLE) {
        LONG s = static_cast<LONG>(w->style);
        if (w->visible)
            s |= static_cast<LONG>(WS_VISIBLE);
        if (!w->enabled)
            s |= static_cast<LONG>(WS_DISABLED);
        if (w->iconic)
            s |= static_cast<LONG>(WS_MINIMIZE);
        return s;
    }
    if (index == DWL_MSGRESULT && w->kind == Kind::Dialog)
        return w->msgResult;
    return 0;
}

W16API LONG WINAPI SetWindowLong(HWND h, int index, LONG value)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    LONG old = 0;
    if (index == DWL_MSGRESULT && w->kind == Kind::Dialog) {
        old = w->msgResult;
        w->msgResult = value;
    } else if (index == GWL_STYLE) {
        old = static_cast<LONG>(w->style);
        // The state bits are dropped: passing WS_VISIBLE does not show a window, nor does
        // WS_DISABLED disable it.
        w->style = static_cast<uint32_t>(value) & ~(WS_VISIBLE | WS_DISABLED | WS_MINIMIZE);
    }
    return old;
}

W16API HWND WINAPI GetParent(HWND h)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    return w->parent ? w->parent : w->owner;
}

W16API HWND WINAPI FindWindow(LPCSTR cls, LPCSTR title)
{
    (void)cls;  // every window of the layer is of the dialog class
    for (HWND h : topLevels()) {
        Window* w = getWindow(h);
        // A null title matches the first window in the list; otherwise the comparison is exact,
        // including case.
        if (w && (!title || w->text == title))
            return h;
    }
    ipc::Peers* p = peers();
    return p ? p->find(title) : 0;
}

W16API BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lp)
{
    if (!proc)
        return FALSE;
    // This program's windows first, then the other programs'.
    std::vector<HWND> all(topLevels());
    if (ipc::Peers* p = peers())
        for (uint16_t h : p->all())
            all.push_back(h);
    for (HWND h : all)
        if ((getWindow(h) || ipc::isAlias(h)) && !proc(h, lp))
            return FALSE;
    return TRUE;
}

W16API void WINAPI GetClientRect(HWND h, RECT* rc)
{
    if (!rc)
        return;
    *rc = RECT{0, 0, 0, 0};
    Window* w = getWindow(h);
    if (!w)
        return;
    if (w->parent) {
        rc->right = w->rect.width();
        rc->bottom = w->rect.height();
    } else {
        const gdi::Rect area = clientArea(*w);
        rc->right = area.right;
        rc->bottom = area.bottom;
    }
}

W16API void WINAPI GetWindowRect(HWND h, RECT* rc)
{
    if (!rc)
        return;
    *rc = RECT{0, 0, 0, 0};
    Window* w = getWindow(h);
    if (!w)
        return;
    gdi::Rect r = w->rect;
    if (w->parent) {
        Window* top = topLevelOf(h);
        FrameMetrics m = frameMetrics(top->style, top->menu != 0);
        gdi::Rect c = clientOnSurface(h);
        // Moves surface coordinates to the screen by adding the frame: with the top at 50, border
        // 1, caption 20 and menu 18, a child at 5 comes out at 94.
        int ox = top->rect.left + m.border, oy = top->rect.top + m.border + m.caption + m.menu;
        r = gdi::Rect{ox + c.left, oy + c.top, ox + c.right, oy + c.bottom};
    }
    *rc = RECT{r.left, r.top, r.right, r.bottom};
}

W16API void WINAPI MoveWindow(HWND h, int x, int y, int cx, int cy, BOOL repaint)
{
    Window* w = getWindow(h);
    if (!w)
        return;
    if (w->parent) {
        gdi::Rect old = w->rect;
        w->rect = gdi::Rect{x, y, x + cx, y + cy};
        if (repaint) {
            // The old rectangle goes to the parent, so that the place the child has left is
            // painted over.
            invalidate(w->parent, &old, true);
            invalidate(h, nullptr, true);
        }
    } else {
        w->rect = gdi::Rect{x, y, x + cx, y + cy};
    }
}

W16API HWND WINAPI GetFocus(void) { return focusWindow(); }

W16API HWND WINAPI SetFocus(HWND h)
{
    HWND old = focusWindow();
    // An unknown handle leaves the focus alone, while 0 takes it away from every window.
    if (h && !getWindow(h))
        return old;
    setFocusWindow(h);
    return old;
}

W16API HWND WINAPI GetActiveWindow(void) { return activeWindow(); }

W16API BOOL WINAPI DestroyWindow(HWND h)
{
    if (!getWindow(h))
        return FALSE;
    destroyWindow(h);
    return TRUE;
}

namespace win16::user {

void setWindowText(Window& w, const std::string& text)
{
    // A control given the text it shows already looks the same: no repaint.
    if (w.parent && text == w.text)
        return;
    w.text = text;
    if (!w.parent) {
        Trace::instance().event("title", std::to_string(w.hwnd) + " " + Trace::quote(text));
        topLevelsChanged();
        // Before the first show nothing needs sending: hostShow passes the stored text as the
        // caption.
        if (w.hostShown)
            backend::current().setCaption(w.hwnd, text);
    } else {
        invalidate(w.hwnd, nullptr, true);
    }
}

}  // namespace win16::user
