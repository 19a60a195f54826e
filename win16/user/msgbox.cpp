// MessageBox, MessageBeep and FatalAppExit.
#include "user/msgbox.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "backend/backend.h"
#include "core/env.h"
#include "core/trace.h"
#include "gdi/dc.h"
#include "gdi/widgets.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/nonclient.h"
#include "user/paint.h"
#include "user/window.h"

namespace win16::user {

namespace {
// Owned by runMessageBox for as long as its loop runs; the window's `extra` points to it.
// `labels`, `layout.buttons` and the window's `buttons` share one index, which `focus` and
// `pressed` use too. `pressed` is -1 while no button is held down.
struct BoxState {
    gdi::MessageBoxLayout layout;
    std::vector<std::string> labels;
    const gdi::Surface* icon = nullptr;
    int focus = 0;
    int pressed = -1;
};

// The order of the results matters: it is the order of the labels handed to the layout, and the
// default button is an index into it. An unknown type gets a single OK.
std::vector<int> buttonsFor(UINT style)
{
    switch (style & 0x0F) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
    }
}

const char* labelFor(int result)
{
    switch (result) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "&Abort";
    case IDRETRY: return "&Retry";
    case IDIGNORE: return "&Ignore";
    case IDYES: return "&Yes";
    case IDNO: return "&No";
    }
    return "";
}

// Returns 0 when the style asks for no icon, and runMessageBox then lays the box out without one.
uint16_t stockIconFor(UINT style)
{
    switch (style & 0xF0) {
    case MB_ICONHAND: return 32513;
    case MB_ICONQUESTION: return 32514;
    case MB_ICONEXCLAMATION: return 32515;
    case MB_ICONASTERISK: return 32516;
    }
    return 0;
}

// The pointer is attached after createWindow returns and cleared before destroyWindow, so a
// message outside that span has to cope with null.
BoxState* stateOf(Window& w) { return static_cast<BoxState*>(w.extra); }

// Redraws the whole client surface and marks all of it dirty. The picture reaches the screen when
// the message loop calls presentAll.
void paintBox(Window& w)
{
    BoxState* st = stateOf(w);
    if (!st)
        return;
    gdi::drawMessageBox(w.surface, st->layout, st->icon, st->labels, st->focus, st->pressed);
    markDirty(w, gdi::Rect{0, 0, w.surface.width(), w.surface.height()});
}

// Right and bottom edges lie outside a button, so two that touch never both claim a point. Returns
// -1 between buttons.
int buttonAt(const BoxState& st, int x, int y)
{
    for (size_t i = 0; i < st.layout.buttons.size(); ++i) {
        const gdi::Rect& r = st.layout.buttons[i];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

bool hasButton(const Window& w, int result)
{
    return std::find(w.buttons.begin(), w.buttons.end(), result) != w.buttons.end();
}

// Drives the box by mouse and keyboard. An answer goes through endMessageBox, which records it for
// the loop in runMessageBox; this procedure does not destroy the window.
LRESULT CALLBACK boxProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    BoxState* st = stateOf(*w);
    int x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
    switch (msg) {
    case WM_PAINT:
        // The box paints without BeginPaint, so it must validate itself or the queue would hand
        // out WM_PAINT again.
        validate(h);
        paintBox(*w);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        // The assignment also takes effect on a miss and sets `pressed` to -1, so the matching
        // button-up does nothing.
        if (st && (st->pressed = buttonAt(*st, x, y)) >= 0) {
            st->focus = st->pressed;
            setCaptureWindow(h);
            paintBox(*w);
        }
        return 0;
    case WM_LBUTTONUP:
        if (st && st->pressed >= 0) {
            // A press counts when it is released over the same button; moving off before release
            // cancels it. `pressed` is reset before the repaint so that the button is drawn
            // released.
            int hit = buttonAt(*st, x, y);
            int was = st->pressed;
            st->pressed = -1;
            setCaptureWindow(0);
            paintBox(*w);
            if (hit == was)
                endMessageBox(h, w->buttons[static_cast<size_t>(hit)]);
        }
        return 0;
    case WM_KEYDOWN:
        // Enter answers with the focused button, which is the default one until a mouse press
        // moves the focus. Escape goes through WM_CLOSE and so has an effect just where closing
        // does.
        if (wp == 0x0D && st)
            endMessageBox(h, w->buttons[static_cast<size_t>(st->focus)]);
        else if (wp == 0x1B)
            sendMessage(h, WM_CLOSE, 0, 0);
        return 0;
    case WM_CHAR:
        // A button's first letter presses it.
        if (st)
            for (size_t i = 0; i < st->labels.size() && i < w->buttons.size(); ++i) {
                // "&Retry" becomes "Retry" and matches r or R. With equal first letters the
                // earlier button would win.
                std::string label = st->labels[i];
                label.erase(std::remove(label.begin(), label.end(), '&'), label.end());
                if (!label.empty() && std::tolower(static_cast<unsigned char>(label[0])) ==
                                          std::tolower(static_cast<unsigned char>(wp)))
                    return endMessageBox(h, w->buttons[i]), 0;
            }
        return 0;
    // A box with neither Cancel nor a lone OK, such as Yes/No, stays open: closing it has no
    // answer to give.
    case WM_CLOSE:
        // Closing answers Cancel, or OK for a box with OK alone.
        if (hasButton(*w, IDCANCEL))
            endMessageBox(h, IDCANCEL);
        else if (w->buttons.size() == 1 && w->buttons[0] == IDOK)
            endMessageBox(h, IDOK);
        return 0;
    case WM_SYSCOMMAND:
        if ((wp & 0xFFF0) == 0xF060)
            sendMessage(h, WM_CLOSE, 0, 0);
        return 0;
    }
    return defWindowProc(h, msg, wp, lp);
}

// A box whose window is gone counts as ended too, otherwise runModal would wait for an answer that
// cannot come.
bool boxEnded(HWND h)
{
    Window* w = getWindow(h);
    return !w || w->ended;
}
}  // namespace

HWND openMessageBox()
{
    const auto& tops = topLevels();
    // Searches from the end of the list, where the topmost window stands, and passes over boxes
    // already answered but not yet destroyed.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
        if (Window* w = getWindow(*it); w && w->kind == Kind::MessageBox && !w->ended)
            return *it;
    return 0;
}

// Stores the answer and leaves the destruction to runMessageBox. The first answer stands: once
// `ended` is set, later calls return false.
bool endMessageBox(HWND box, int result)
{
    Window* w = getWindow(box);
    if (!w || w->kind != Kind::MessageBox || w->ended || !hasButton(*w, result))
        return false;
    w->ended = true;
    w->result = result;
    // Wakes the box's loop, which may have nothing else to wake it (no window, no timer).
    postMessage(0, WM_NULL, 0, 0);
    return true;
}

void endMessageBoxByToken(uint16_t token, int result) { endMessageBox(token, result); }

// Lays out and creates the box, holds back the other windows, tells the backend and runs the modal
// loop until an answer is stored. Returns the chosen result, or 0 when the window could not be
// made or the loop stopped without an answer.
int runMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT style)
{
    auto st = std::make_unique<BoxState>();
    std::vector<int> results = buttonsFor(style);
    for (int r : results)
        st->labels.push_back(labelFor(r));
    uint16_t iconId = stockIconFor(style);
    st->icon = iconId ? gdi::stockIcon(iconId) : nullptr;
    st->layout = gdi::layoutMessageBox(text, st->icon != nullptr, st->labels);
    // Bits 8 and 9 number the default button from 0: style 0x0100 picks the second. An index past
    // the last button, such as 2 in a box with two, falls back to the first.
    int def = (style >> 8) & 3;
    st->focus = def < static_cast<int>(results.size()) ? def : 0;

    Window* ownerTop = topLevelOf(owner);
    const uint32_t boxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    FrameMetrics m = frameMetrics(boxStyle, false);
    int cx = st->layout.width, cy = st->layout.height;
    int x = 0, y = 0;
    if (ownerTop) {
        // Centres the box on its owner: an owner at left 100, 400 wide, puts a box of width 200 at
        // x 200. Negative results are raised to 0 below, and without an owner the box starts at 0,
        // 0.
        x = ownerTop->rect.left + (ownerTop->rect.width() - cx) / 2;
        y = ownerTop->rect.top + (ownerTop->rect.height() - cy) / 2;
    }
    HWND h = createWindow(Kind::MessageBox, 0, ownerTop ? ownerTop->hwnd : 0, caption, boxStyle,
                          frameForClient(std::max(0, x), std::max(0, y), cx, cy, m), 0, boxProc);
    Window* w = getWindow(h);
    if (!w)
        return 0;
    w->clientWidth = cx;
    w->clientHeight = cy;
    w->surface = gdi::Surface(cx, cy, gdi::kWindow);
    w->buttons = results;
    // The window borrows this pointer; `st` keeps ownership and must outlive its use there.
    w->extra = st.get();
    w->visible = true;
    paintBox(*w);

    // Made after the window, because without an owner it disables the other top-level windows and
    // has to know which one to spare.
    ModalScope modal(h, w->owner);

    backend::MessageBoxInfo info;
    info.box = h;
    info.owner = w->owner;
    info.caption = caption;
    info.text = text;
    info.style = style;
    info.buttons = results;
    info.defaultButton = st->focus;
    info.image = &w->surface;
    auto& be = backend::current();
    be.beginMessageBox(info);

    // On WM_QUIT the loop stops early and posts the quit again for the outer loop. `ended` is then
    // still false and the result is 0.
    runModal(h, boxEnded);

    int result = 0;
    // Looked up afresh, since messages handled in the loop may have destroyed the window.
    if ((w = getWindow(h)) != nullptr) {
        result = w->ended ? w->result : 0;
        w->extra = nullptr;
        destroyWindow(h);
    }
    be.endMessageBox(h);
    // Ended by hand once the box is destroyed, because end() gives the owner its focus back only
    // if no window holds it.
    modal.end();
    return result;
}

}  // namespace win16::user

using namespace win16;
using namespace win16::user;

W16API int WINAPI MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    // A null text becomes empty and a null caption becomes "Error".
    std::string t = text ? text : "", c = caption ? caption : "Error";
    Trace::instance().event("box", Trace::quote(c) + " " + Trace::quote(t) + " " + Trace::hex4(style));
    int result = runMessageBox(owner, t, c, style);
    Trace::instance().event("box-end", std::to_string(result));
    return result;
}

W16API void WINAPI MessageBeep(UINT type) { backend::current().beep(type); }

// Both branches go on to endProcess(1); the box's answer is not used.
W16API void WINAPI FatalAppExit(UINT action, LPCSTR text)
{
    (void)action;
    std::string t = text ? text : "";
    Trace::instance().event("fatal", Trace::quote(t));
    // Scripted headless runs do not wait for anyone to read it; the terminal
    // shows the box as every backend with a user does.
    if (backend::current().hasUser())
        runMessageBox(0, t, "Application Error", MB_OK | MB_ICONHAND | MB_SYSTEMMODAL);
    else
        std::fprintf(stderr, "%s\n", t.c_str());
    endProcess(1);
}
