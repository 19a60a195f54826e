// Scripted actions and the virtual clock. An action is applied when the
// program is idle in any message loop; `wait` lets time pass there, timer by
// timer, so that everything a tick posts is handled before the next one.
#include "user/automation.h"

#include <cstdio>
#include <deque>
#include <list>

#include "core/clock.h"
#include "core/env.h"
#include "core/trace.h"
#include "gdi/widgets.h"
#include "user/controls.h"
#include "user/filedialogs.h"
#include "user/input.h"
#include "user/message.h"
#include "user/msgbox.h"
#include "user/paint.h"
#include "user/window.h"

namespace win16::user {

namespace {
// Plays a queue of scripted actions against the active window and moves the virtual clock, all
// through one shared state. startAutomation loads the queue; after that a message loop with
// nothing to do calls runIdle, which takes one step per call: it goes on with a wait, applies the
// next action, or, with the queue empty, jumps to the next timer. True tells the loop to look
// again for messages, false that it must wait for the host, with idleTimeout giving the rest of a
// pending wait. An action without a target is traced as ignored and the script goes on.
struct State {
    std::deque<ScriptAction> actions;
    // One hour in milliseconds, in force until startAutomation sets another limit.
    uint64_t limit = 3600000;
    bool waiting = false;
    // Read only while `waiting` is set; a stale value does no harm otherwise.
    uint64_t waitUntil = 0;
    std::list<std::string> texts;  // copies handed out by "command ID TEXT"
};

State& state()
{
    static State s;
    return s;
}

// The clock stops exactly at the limit, not at the later time asked for, so the trace ends at the
// same moment whichever timer crossed it.
[[noreturn]] void limitReached()
{
    Clock::instance().advanceTo(state().limit);
    Trace::instance().event("limit");
    endProcess(124);
}

// Moves the virtual clock; past the limit the run ends.
void advance(uint64_t to)
{
    // Reaching the limit exactly is still allowed; only a time beyond it ends the run.
    if (to > state().limit)
        limitReached();
    Clock::instance().advanceTo(to);
}

void ignored(const ScriptAction& a, const std::string& id)
{
    Trace::instance().event("ignored", id.empty() ? a.name : a.name + " " + id);
}

// The active window: the open message box or file dialog, else the window on top.
HWND target() { return activeWindow(); }

// Returns 0 unless the control has the expected kind and a user could reach it, so a script cannot
// act on a hidden or greyed control.
HWND controlOf(HWND top, long id, Kind kind)
{
    HWND c = findChild(top, static_cast<int>(id));
    Window* w = getWindow(c);
    if (!w || w->kind != kind || !w->visible || !w->enabled)
        return 0;
    return c;
}

bool click(long id)
{
    HWND top = target();
    Window* t = getWindow(top);
    if (!t || !t->enabled)
        return false;
    // A message box is ended by its button id directly, without a search for a child control.
    if (t->kind == Kind::MessageBox)
        return endMessageBox(top, static_cast<int>(id));
    HWND c = findChild(top, static_cast<int>(id));
    Window* w = getWindow(c);
    if (!w || !w->visible || !w->enabled || !isPushLike(*w))
        return false;
    // The click goes through the mouse path at the middle of the control, so focus and capture
    // behave as for a real one: edges 10 and 50 give x = 30.
    gdi::Rect r = clientOnSurface(c);
    int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
    mouseDown(top, x, y);
    mouseUp(top, x, y);
    return true;
}

// Sends the scroll message to the window itself, in the name of its first visible scroll bar. If
// that bar is disabled the action fails; later bars are not tried.
bool scroll(const ScriptAction& a)
{
    HWND top = target();
    Window* t = getWindow(top);
    if (!t || !t->enabled)
        return false;
    for (HWND c : t->children) {
        Window* w = getWindow(c);
        if (!w || w->kind != Kind::ScrollBar || !w->visible)
            continue;
        if (!w->enabled)
            return false;
        // Without a position in the script, the bar's current one is sent.
        int pos = a.hasB ? static_cast<int>(a.b) : w->sbPos;
        UINT msg = (w->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
        sendMessage(top, msg, static_cast<WPARAM>(a.a),
                    MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(pos)), c));
        return true;
    }
    return false;
}

// Replaces the whole text rather than adding to it, and sends a single EN_CHANGE at the end, not
// one per character.
bool typeText(long id, const std::string& text)
{
    HWND top = target();
    Window* t = getWindow(top);
    if (!t || !t->enabled)
        return false;
    HWND c = controlOf(top, id, Kind::Edit);
    if (!c)
        return false;
    Window* w = getWindow(c);
    std::string s;
    for (char ch : text) {
        if ((w->style & ES_UPPERCASE) && ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
        else if ((w->style & ES_LOWERCASE) && ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
        s += ch;
    }
    // A limit of 0 means none; with a limit of 3, "abcde" becomes "abc".
    if (w->limit > 0 && static_cast<int>(s.size()) > w->limit)
        s.resize(static_cast<size_t>(w->limit));  // typing stops at the limit
    w->text = s;
    w->caret = static_cast<int>(s.size());
    w->selAnchor = -1;
    invalidate(c, nullptr, true);
    notifyParent(*w, EN_CHANGE);
    return true;
}

bool pick(long id, long n)
{
    HWND top = target();
    Window* t = getWindow(top);
    if (!t || !t->enabled)
        return false;
    HWND c = controlOf(top, id, Kind::ComboBox);
    if (!c)
        return false;
    Window* w = getWindow(c);
    // Checked here because selectComboItem stores an index without checking its range.
    if (n < 0 || n >= static_cast<long>(w->items.size()))
        return false;
    // Picking the entry already selected succeeds, but sends no CBN_SELCHANGE.
    selectComboItem(*w, static_cast<int>(n), true);
    return true;
}

// Goes to the main window, whatever window is active.
bool command(const ScriptAction& a)
{
    HWND main = mainWindow();
    if (!main)
        return false;
    LPARAM lp = 0;
    if (a.hasText) {
        // The program may keep the pointer after the message returns. A list never moves its
        // elements, so earlier texts stay where they are as new ones are added.
        state().texts.push_back(a.text);
        lp = reinterpret_cast<LPARAM>(state().texts.back().c_str());
    }
    sendMessage(main, WM_COMMAND, static_cast<WPARAM>(a.a), lp);
    return true;
}

bool apply(const ScriptAction& a)
{
    switch (a.type) {
    case ScriptAction::Wait:
        // Only records the end of the wait; runIdle lets the time pass.
        state().waiting = true;
        state().waitUntil = Clock::instance().now64() + static_cast<uint64_t>(a.a);
        return true;
    case ScriptAction::Click: return click(a.a);
    case ScriptAction::Menu: return chooseMenu(target(), static_cast<UINT>(a.a));
    case ScriptAction::Command: return command(a);
    case ScriptAction::Scroll: return scroll(a);
    case ScriptAction::TypeText: return typeText(a.a, a.text);
    case ScriptAction::Pick: return pick(a.a, a.b);
    case ScriptAction::Close: return closeWindow(target());
    case ScriptAction::Box: return endMessageBox(openMessageBox(), static_cast<int>(a.a));
    case ScriptAction::File: {
        const FileDialogCalls* fd = fileDialogs();
        return fd && fd->submit(fd->open(), a.text);
    }
    case ScriptAction::FileCancel: {
        const FileDialogCalls* fd = fileDialogs();
        return fd && fd->cancel(fd->open());
    }
    case ScriptAction::Filter: {
        const FileDialogCalls* fd = fileDialogs();
        return fd && fd->selectFilter(fd->open(), static_cast<int>(a.a));
    }
    case ScriptAction::Minimize: {
        Window* w = getWindow(target());
        if (!w || !w->enabled || w->kind != Kind::Dialog || !(w->style & WS_MINIMIZEBOX) || w->iconic)
            return false;
        minimize(w->hwnd, true);
        return true;
    }
    case ScriptAction::Restore: {
        Window* w = getWindow(target());
        if (!w || !w->iconic)
            return false;
        minimize(w->hwnd, false);
        return true;
    }
    case ScriptAction::Snapshot: return snapshotActive(a.text);
    }
    return false;
}

// Gives the trace of an ignored action its argument; an empty result leaves the action's name
// alone.
std::string idOf(const ScriptAction& a)
{
    switch (a.type) {
    case ScriptAction::Close:
    case ScriptAction::Minimize:
    case ScriptAction::Restore:
    case ScriptAction::FileCancel:
        return a.type == ScriptAction::FileCancel ? "cancel" : "";
    case ScriptAction::File:
    case ScriptAction::Snapshot:
        return a.text;
    default:
        return std::to_string(a.a);
    }
}
}  // namespace

void startAutomation(std::vector<ScriptAction> actions, uint64_t limitMs)
{
    State& s = state();
    s.actions.assign(actions.begin(), actions.end());
    s.limit = limitMs;
    s.waiting = false;
}

bool applyAction(const ScriptAction& a)
{
    bool done = apply(a);
    if (!done)
        ignored(a, idOf(a));
    return done;
}

bool snapshotActive(const std::string& path)
{
    HWND h = target();
    if (!h)
        return false;
    gdi::Surface pic = windowPicture(h);
    if (!gdi::writePng(pic, path)) {
        std::fprintf(stderr, "win16: cannot write the snapshot %s\n", path.c_str());
        return false;
    }
    return true;
}

bool runIdle()
{
    State& s = state();
    Clock& clock = Clock::instance();
    if (s.waiting) {
        // Example: a wait until 1500 begun at 1000, with a timer due at 1200, moves the clock to
        // 1200, then to 1500, and the call after that ends the wait. Each step returns true, so
        // the loop can deliver the timer in between.
        uint64_t now = clock.now64();
        if (now >= s.waitUntil) {
            s.waiting = false;
            return true;
        }
        if (!clock.isVirtual())
            return false;  // the loop waits for the host until then
        int64_t due = nextTimerDue();
        uint64_t to = (due >= 0 && static_cast<uint64_t>(due) < s.waitUntil) ? static_cast<uint64_t>(due)
                                                                              : s.waitUntil;
        // A timer already overdue must not turn the clock back.
        advance(to > now ? to : now);
        return true;
    }
    if (!s.actions.empty()) {
        // Copied and removed before it is applied: the action may open a box whose own loop calls
        // runIdle again, and that call must find the next action, not this one.
        ScriptAction a = s.actions.front();
        s.actions.pop_front();
        applyAction(a);
        // Lets the loop that waited look at its own state (a box may have
        // ended) before the next action.
        postMessage(0, WM_NULL, 0, 0);
        return true;
    }
    if (!clock.isVirtual())
        return false;
    // The script has ended: time jumps from one due timer to the next. With
    // no timer nothing can ever happen again, which counts as the limit.
    int64_t due = nextTimerDue();
    if (due < 0)
        limitReached();
    uint64_t now = clock.now64();
    advance(static_cast<uint64_t>(due) > now ? static_cast<uint64_t>(due) : now);
    return true;
}

// Milliseconds left of a wait, 0 once it is over, -1 when none is pending: until 1500 at 1200
// gives 300.
int64_t idleTimeout()
{
    State& s = state();
    if (!s.waiting)
        return -1;
    uint64_t now = Clock::instance().now64();
    return s.waitUntil > now ? static_cast<int64_t>(s.waitUntil - now) : 0;
}

}  // namespace win16::user
