// Dialog boxes: creation from a template, WM_INITDIALOG, the modal loop,
// and the default behaviour of the dialog manager.
#include "user/dialog.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend/backend.h"
#include "core/trace.h"
#include "kernel/module.h"
#include "user/accel.h"
#include "user/controls.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/menukeys.h"
#include "user/message.h"
#include "user/nonclient.h"
#include "user/paint.h"

namespace win16::user {

namespace {
bool takesFocus(const Window& c)
{
    if (!c.visible || !c.enabled)
        return false;
    if (c.kind == Kind::Static)
        return false;
    if (c.kind == Kind::Button && buttonType(c) == BS_GROUPBOX)
        return false;
    return true;
}

HWND firstFocusable(const Window& dlg)
{
    for (HWND c : dlg.children)
        if (Window* w = getWindow(c); w && takesFocus(*w) && (w->style & WS_TABSTOP))
            return c;
    for (HWND c : dlg.children)
        if (Window* w = getWindow(c); w && takesFocus(*w))
            return c;
    return 0;
}

// The next (or previous) visible, enabled WS_TABSTOP control after `from`,
// round the dialog; 0 when there is none.
HWND nextTabStop(const Window& dlg, HWND from, bool back)
{
    const auto& kids = dlg.children;
    const size_t n = kids.size();
    size_t at = n;
    for (size_t i = 0; i < n; ++i)
        if (kids[i] == from)
            at = i;
    for (size_t k = 1; k <= n; ++k) {
        size_t i = at == n ? (back ? n - k : k - 1) : (back ? (at + n - k) % n : (at + k) % n);
        Window* c = getWindow(kids[i]);
        if (c && takesFocus(*c) && (c->style & WS_TABSTOP))
            return kids[i];
    }
    return 0;
}

// The first control after position `at` that takes the focus (what a
// label's mnemonic moves to), or 0.
HWND focusableAfter(const Window& dlg, size_t at)
{
    for (size_t i = at + 1; i < dlg.children.size(); ++i)
        if (Window* c = getWindow(dlg.children[i]); c && takesFocus(*c))
            return dlg.children[i];
    return 0;
}

// A button pressed from the keyboard behaves as one clicked.
void pressButton(HWND b)
{
    sendMessage(b, WM_LBUTTONDOWN, 1, 0);
    sendMessage(b, WM_LBUTTONUP, 0, 0);
}

// Alt+letter (or a letter where the focus takes no text): the control whose
// text underlines it gets the focus, after the focus round the dialog. A
// button is also pressed; a label gives the focus to the control after it.
bool mnemonic(Window& dlg, char letter)
{
    const char want = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const auto kids = dlg.children;
    const size_t n = kids.size();
    size_t at = n - 1;
    for (size_t i = 0; i < n; ++i)
        if (kids[i] == focusWindow())
            at = i;
    for (size_t k = 1; k <= n; ++k) {
        const size_t i = (at + k) % n;
        Window* c = getWindow(kids[i]);
        if (!c || !c->visible || !c->enabled || mnemonicOf(c->text) != want)
            continue;
        const bool label = c->kind == Kind::Static || (c->kind == Kind::Button && buttonType(*c) == BS_GROUPBOX);
        if (label) {
            if ((c->style & SS_NOPREFIX) && c->kind == Kind::Static)
                continue;
            if (HWND next = focusableAfter(dlg, i))
                focusControl(next);
            return true;
        }
        if (c->kind != Kind::Button)
            continue;
        setFocusWindow(kids[i]);
        pressButton(kids[i]);
        return true;
    }
    return false;
}

// An arrow key on a button: the focus moves to the previous or next button
// of its group (the run of controls from one WS_GROUP to the next), round
// the group; an auto radio button is checked as it gets the focus.
void moveInGroup(Window& dlg, Window& from, bool back)
{
    const auto& kids = dlg.children;
    size_t me = 0;
    while (me < kids.size() && kids[me] != from.hwnd)
        ++me;
    if (me == kids.size())
        return;
    size_t first = me, last = me;
    for (Window* c; first > 0 && (c = getWindow(kids[first])) && !(c->style & WS_GROUP);)
        --first;
    for (Window* c; last + 1 < kids.size() && (c = getWindow(kids[last + 1])) && !(c->style & WS_GROUP);)
        ++last;
    const size_t size = last - first + 1;
    for (size_t k = 1; k < size; ++k) {
        size_t i = first + (back ? (me - first + size - k) : (me - first + k)) % size;
        Window* c = getWindow(kids[i]);
        if (!c || !takesFocus(*c) || !isPushLike(*c))
            continue;
        setFocusWindow(kids[i]);
        if (buttonType(*c) == BS_AUTORADIOBUTTON)
            pressButton(kids[i]);
        return;
    }
}

HWND defaultButton(const Window& dlg)
{
    for (HWND c : dlg.children)
        if (Window* w = getWindow(c); w && w->kind == Kind::Button && buttonType(*w) == BS_DEFPUSHBUTTON)
            return c;
    return 0;
}

void command(HWND dlg, int id)
{
    HWND ctl = findChild(dlg, id);
    sendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(id), MAKELPARAM(ctl, BN_CLICKED));
}

LRESULT CALLBACK dialogWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    w->msgResult = 0;
    BOOL r = w->dlgProc ? w->dlgProc(h, msg, wp, lp) : FALSE;
    w = getWindow(h);
    if (!w)
        return r;
    switch (msg) {
    case WM_INITDIALOG:
    case WM_CTLCOLOR:
    case WM_QUERYDRAGICON:
        return r;
    }
    if (r)
        return w->msgResult ? w->msgResult : r;  // DWL_MSGRESULT, or the result itself
    return defDlgProc(h, msg, wp, lp);
}

std::string nameOf(LPCSTR tmpl)
{
    if (IS_INTRESOURCE(tmpl))
        return "#" + std::to_string(static_cast<unsigned>(reinterpret_cast<uintptr_t>(tmpl)));
    return tmpl;
}

bool dialogEnded(HWND h)
{
    Window* w = getWindow(h);
    return !w || w->ended;
}
}  // namespace

HWND createDialog(HINSTANCE inst, const res::Dialog& t, const std::string& templateName, HWND owner,
                  W16DLGPROC proc)
{
    HMENU menu = 0;
    if (t.menu && *t.menu)
        menu = LoadMenu(inst, t.menu);
    const int cw = t.cx * kDluX, ch = t.cy * kDluY;
    FrameMetrics m = frameMetrics(t.style, menu != 0);
    gdi::Rect frame = frameForClient(t.x * kDluX, t.y * kDluY, cw, ch, m);
    HWND h = createWindow(Kind::Dialog, 0, owner, t.caption ? t.caption : "", t.style, frame, 0,
                          dialogWndProc);
    Window* w = getWindow(h);
    if (!w)
        return 0;
    w->dlgProc = proc;
    w->inst = inst;
    w->menu = menu;
    w->templateName = templateName;
    w->clientWidth = cw;
    w->clientHeight = ch;
    fitSurface(*w);
    for (uint16_t i = 0; i < t.count; ++i) {
        const res::DialogItem& it = t.items[i];
        Kind kind = controlKind(it.cls);
        gdi::Rect r{it.x * kDluX, it.y * kDluY, (it.x + it.cx) * kDluX, (it.y + it.cy) * kDluY};
        HWND c = createWindow(kind, h, 0, it.text ? it.text : "", it.style | WS_CHILD, r, it.id,
                              controlProc(kind));
        if (Window* cwnd = getWindow(c)) {
            cwnd->inst = inst;
            cwnd->caret = static_cast<int>(cwnd->text.size());
            if (kind == Kind::Static && (it.style & 0x0F) == SS_ICON && it.text && *it.text)
                cwnd->icon = LoadIcon(inst, it.text);
        }
    }
    return h;
}

void focusControl(HWND c)
{
    setFocusWindow(c);
    Window* w = getWindow(c);
    if (w && w->kind == Kind::Edit)
        sendMessage(c, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
}

bool dialogKey(HWND dlg, const MSG& msg)
{
    const UINT m = msg.message;
    if (m != WM_KEYDOWN && m != WM_SYSKEYDOWN && m != WM_CHAR && m != WM_SYSCHAR)
        return false;
    Window* d = getWindow(dlg);
    if (!d || d->kind != Kind::Dialog)
        return false;
    Window* target = topLevelOf(msg.hwnd);
    if (!target || target->hwnd != dlg)
        return false;
    if (keyMenuKey(dlg, msg))
        return true;
    Window* f = getWindow(focusWindow());
    if (f && f->parent != dlg)
        f = nullptr;
    const char ch = static_cast<char>(msg.wParam);
    // Keys the focus has no use for are the window's own (windowKey): all
    // keys while no control has the focus, and those a button does not take.
    const bool windowKeys = !f || isPushLike(*f);
    if (m == WM_SYSCHAR) {
        // Alt and a letter: a control's mnemonic, else the window's key,
        // else the menu bar's.
        if (!mnemonic(*d, ch) && !(windowKeys && windowKey(dlg, msg)))
            openMenuByKey(dlg, ch);
        return true;
    }
    if (m == WM_CHAR) {
        if (!windowKeys)
            return false;  // the control takes the text
        if (f && ch == ' ') {  // Space presses the button that has the focus
            pressButton(f->hwnd);
            return true;
        }
        // a letter is a mnemonic where the focus takes no text
        return (f && mnemonic(*d, ch)) || windowKey(dlg, msg);
    }
    if (m == WM_SYSKEYDOWN)
        return windowKeys && windowKey(dlg, msg);
    // The list of a dropped combo box keeps its own keys.
    if (f && f->kind == Kind::ComboBox && f->dropped &&
        (msg.wParam == 0x0D || msg.wParam == 0x1B || msg.wParam == 0x26 || msg.wParam == 0x28 ||
         msg.wParam == 0x24 || msg.wParam == 0x23))
        return false;
    switch (msg.wParam) {
    case 0x0D: {  // Enter: the focused push button, else the default one, else IDOK
        if (f && f->kind == Kind::Button &&
            (buttonType(*f) == BS_PUSHBUTTON || buttonType(*f) == BS_DEFPUSHBUTTON)) {
            command(dlg, f->id);
            return true;
        }
        Window* def = getWindow(defaultButton(*d));
        command(dlg, def ? def->id : IDOK);
        return true;
    }
    case 0x1B:  // Escape
        command(dlg, IDCANCEL);
        return true;
    case 0x09:  // Tab, Shift+Tab: the next or previous tab stop
        if (HWND next = nextTabStop(*d, focusWindow(), shiftHeld()))
            focusControl(next);
        return true;
    case 0x25:
    case 0x26:
    case 0x27:
    case 0x28:  // the arrows: within a group of buttons
        if (f && isPushLike(*f)) {
            moveInGroup(*d, *f, msg.wParam == 0x25 || msg.wParam == 0x26);
            return true;
        }
        break;
    }
    return windowKeys && windowKey(dlg, msg);
}

LRESULT defDlgProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    switch (msg) {
    case WM_CLOSE:
        command(h, IDCANCEL);
        return 0;
    case WM_SETFOCUS:
        if (w->focus && getWindow(w->focus))
            setFocusWindow(w->focus);
        return 0;
    case WM_DRAWITEM:
    case WM_COMMAND:
    case WM_TIMER:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_INITDIALOG:
        return 0;
    }
    return defWindowProc(h, msg, wp, lp);
}

}  // namespace win16::user

using namespace win16;
using namespace win16::user;

namespace {

// The dialog of template `tmpl`, made and traced; 0 when there is no such
// template or it cannot be made. `style`: the template's style.
HWND makeDialog(HINSTANCE inst, LPCSTR tmpl, HWND owner, FARPROC proc, uint32_t* style = nullptr)
{
    const res::Entry* e = findResource(inst, res::kDialog, tmpl);
    if (!e || !e->data)
        return 0;
    const auto& t = *static_cast<const res::Dialog*>(e->data);
    if (style)
        *style = t.style;
    std::string name = nameOf(tmpl);
    HWND h = createDialog(inst, t, name, owner, reinterpret_cast<W16DLGPROC>(reinterpret_cast<void (*)()>(proc)));
    Window* w = getWindow(h);
    if (!w)
        return 0;
    Trace::instance().event("window", std::to_string(h) + " " + Trace::quote(w->text) + " " +
                                          Trace::quote(name));
    return h;
}

// WM_INITDIALOG; when it asks for it, the focus goes to the first control
// that takes it.
void initDialog(HWND h)
{
    Window* w = getWindow(h);
    HWND first = firstFocusable(*w);
    if (sendMessage(h, WM_INITDIALOG, first, 0)) {
        if ((w = getWindow(h)) != nullptr && (first = firstFocusable(*w)) != 0)
            focusControl(first);
    }
}

void showDialog(HWND h)
{
    Window* w = getWindow(h);
    if (w && !w->visible) {
        w->visible = true;
        invalidate(h, nullptr, true);
        hostShow(*w);
    }
}

}  // namespace

// A modeless dialog: made, initialised and shown like a modal one, but the
// caller's message loop serves it and DestroyWindow ends it.
W16API HWND WINAPI CreateDialog(HINSTANCE inst, LPCSTR tmpl, HWND owner, FARPROC proc)
{
    uint32_t style = 0;
    HWND h = makeDialog(inst, tmpl, owner, proc, &style);
    if (!h)
        return 0;
    initDialog(h);
    if (style & WS_VISIBLE)
        showDialog(h);
    return getWindow(h) ? h : 0;
}

W16API int WINAPI DialogBox(HINSTANCE inst, LPCSTR tmpl, HWND owner, FARPROC proc)
{
    HWND h = makeDialog(inst, tmpl, owner, proc);
    if (!h)
        return -1;
    ModalScope modal(h, owner);
    initDialog(h);
    // A modal dialog is shown whether or not its template asks for it.
    Window* w = getWindow(h);
    if (w && !w->ended) {
        showDialog(h);
        // The keyboard goes to the dialog, with or without a window manager.
        backend::current().activate(h);
    }
    runModal(h, dialogEnded);
    int result = -1;
    if ((w = getWindow(h)) != nullptr) {
        result = w->endResult;
        destroyWindow(h);
    }
    modal.end();
    return result;
}

W16API void WINAPI EndDialog(HWND h, int result)
{
    Window* w = getWindow(h);
    if (!w || w->kind != Kind::Dialog)
        return;
    w->ended = true;
    w->endResult = result;
}

W16API HWND WINAPI GetDlgItem(HWND dlg, int id) { return findChild(dlg, id); }

W16API int WINAPI GetDlgCtrlID(HWND h)
{
    Window* w = getWindow(h);
    return w ? w->id : 0;
}

W16API void WINAPI SetDlgItemText(HWND dlg, int id, LPCSTR text)
{
    HWND c = findChild(dlg, id);
    if (!c)
        return;
    // Every call is traced; the fields are built only when a trace is open.
    if (Trace::instance().enabled())
        Trace::instance().event("text", std::to_string(id) + " " + Trace::quote(text ? text : ""));
    SetWindowText(c, text);
}

W16API int WINAPI GetDlgItemText(HWND dlg, int id, LPSTR buf, int size)
{
    HWND c = findChild(dlg, id);
    if (!c) {
        if (buf && size > 0)
            buf[0] = 0;
        return 0;
    }
    return GetWindowText(c, buf, size);
}

W16API void WINAPI SetDlgItemInt(HWND dlg, int id, UINT value, BOOL isSigned)
{
    char buf[16];
    if (isSigned)
        std::snprintf(buf, sizeof buf, "%d", static_cast<int16_t>(value));
    else
        std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(value));
    SetDlgItemText(dlg, id, buf);
}

W16API UINT WINAPI GetDlgItemInt(HWND dlg, int id, BOOL* ok, BOOL isSigned)
{
    char buf[64];
    if (ok)
        *ok = FALSE;
    if (!findChild(dlg, id))
        return 0;
    GetDlgItemText(dlg, id, buf, sizeof buf);
    const char* p = buf;
    while (*p == ' ')
        ++p;
    bool neg = false;
    if (isSigned && *p == '-') {
        neg = true;
        ++p;
    }
    if (*p < '0' || *p > '9')
        return 0;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (*p++ - '0');
        if (v > 65535)
            return 0;
    }
    while (*p == ' ')
        ++p;
    if (*p)
        return 0;
    if (neg)
        v = -v;
    if (isSigned ? (v < -32768 || v > 32767) : v > 65535)
        return 0;
    if (ok)
        *ok = TRUE;
    return static_cast<UINT>(v);
}

W16API LRESULT WINAPI SendDlgItemMessage(HWND dlg, int id, UINT msg, WPARAM wp, LPARAM lp)
{
    HWND c = findChild(dlg, id);
    return c ? sendMessage(c, msg, wp, lp) : 0;
}

W16API void WINAPI CheckDlgButton(HWND dlg, int id, UINT check)
{
    SendDlgItemMessage(dlg, id, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

W16API UINT WINAPI IsDlgButtonChecked(HWND dlg, int id)
{
    return static_cast<UINT>(SendDlgItemMessage(dlg, id, BM_GETCHECK, 0, 0));
}

W16API void WINAPI CheckRadioButton(HWND dlg, int first, int last, int check)
{
    for (int id = first; id <= last; ++id)
        SendDlgItemMessage(dlg, id, BM_SETCHECK, id == check ? 1 : 0, 0);
}

W16API LRESULT WINAPI DefDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp)
{
    return defDlgProc(dlg, msg, wp, lp);
}

W16API BOOL WINAPI IsDialogMessage(HWND dlg, MSG* msg)
{
    if (!msg)
        return FALSE;
    if (dialogKey(dlg, *msg))
        return TRUE;
    Window* top = topLevelOf(msg->hwnd);
    if (!top || top->hwnd != dlg)
        return FALSE;
    DispatchMessage(msg);
    return TRUE;
}
