// The thread's message queue and the C-linkage message calls.
#include "user/message.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "core/clock.h"
#include "core/trace.h"
#include "kernel/profile.h"
#include "user/input.h"
#include "user/nonclient.h"
#include "user/paint.h"
#include "user/peers.h"
#include "user/window.h"

namespace win16::user {

namespace {
// Keeps the program's message queue and the loop that feeds it. Posted messages wait in gQueue,
// while sendMessage calls the window procedure directly and so overtakes them. nextMessage takes
// in host input and other programs' requests, then offers queued messages, quit, painting and
// timers in that order, and sleeps when there is nothing. GetMessage and PeekMessage wrap it,
// DispatchMessage hands the result to the window, and defWindowProc answers what the window passes
// on. The queue has no lock and belongs to one thread.
std::deque<MSG> gQueue;
// Quit is a flag, not a queue entry, so messages already waiting that match the filter are
// delivered before WM_QUIT.
bool gQuit = false;
int gQuitCode = 0;

bool inRange(UINT msg, UINT first, UINT last)
{
    // A range of 0 to 0 means no filter.
    return (first == 0 && last == 0) || (msg >= first && msg <= last);
}

bool forWindow(HWND msgWnd, HWND filter)
{
    if (!filter)
        return true;
    // Walks up the parents, so a filter on a dialog also lets through messages for its controls. A
    // message without a live window passes only when there is no filter.
    for (Window* w = getWindow(msgWnd); w; w = getWindow(w->parent))
        if (w->hwnd == filter)
            return true;
    return false;
}
}  // namespace

void postMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    MSG m{};
    m.hwnd = h;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    // Stamped when posted, not when taken from the queue.
    m.time = Clock::instance().now();
    gQueue.push_back(m);
}

LRESULT sendMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = getWindow(h);
    if (!w) {
        // Another program's window: there the call waits for the answer.
        ipc::Peers* p = ipc::isAlias(h) ? peers() : nullptr;
        return p ? static_cast<LRESULT>(p->send(h, msg, wp, lp)) : 0;
    }
    if (!w->proc)
        return 0;
    // The procedure may destroy the window, so w must not be used after this call.
    return w->proc(h, msg, wp, lp);
}

bool queued(HWND h, UINT msg)
{
    // Matches this exact window, not its children; remoteCommand uses it to hold back a second
    // command.
    for (const MSG& m : gQueue)
        if (m.hwnd == h && m.message == msg)
            return true;
    return false;
}

void dropMessages(HWND h)
{
    // Erasing from a deque invalidates its iterators, so the loop goes on from the one erase
    // returns.
    for (auto it = gQueue.begin(); it != gQueue.end();)
        it = (it->hwnd == h) ? gQueue.erase(it) : it + 1;
}

void postQuit(int code)
{
    gQuit = true;
    gQuitCode = code;
}

bool nextMessage(MSG& msg, HWND filter, UINT first, UINT last, bool remove, bool wait)
{
    // A program that asks for its next message has ended its run of
    // settings writes: other programs may write them now.
    win16::releaseProfileLocks();
    for (;;) {
        pumpHostInput(0);
        servePeers();
        // The oldest match wins; messages that fail the filter keep their place.
        for (auto it = gQueue.begin(); it != gQueue.end(); ++it) {
            if (forWindow(it->hwnd, filter) && inRange(it->message, first, last)) {
                msg = *it;
                if (remove) {
                    gQueue.erase(it);
                    // Only on removal: a key merely peeked at must not change the Shift state.
                    takeKeyMessage(msg);
                }
                return true;
            }
        }
        if (gQuit && inRange(WM_QUIT, first, last)) {
            msg = MSG{};
            msg.message = WM_QUIT;
            msg.wParam = static_cast<WPARAM>(gQuitCode);
            // Cleared once taken, so one postQuit yields one WM_QUIT; a peek without removal
            // leaves it set.
            if (remove)
                gQuit = false;
            return true;
        }
        // Paint messages are made on demand from windows awaiting paint, and only when no queued
        // message matches.
        if (inRange(WM_PAINT, first, last) && pendingPaint(filter, msg))
            return true;
        uint64_t now = Clock::instance().now64();
        if (dueTimer(filter, now, first, last, msg, remove))
            return true;
        // Nothing to do: the moment another program could run.
        publishTopLevels();
        if (!wait)
            return false;
        presentAll();
        // Idle work may have produced something, so everything is looked at again before sleeping.
        if (runIdle())
            continue;
        int64_t due = nextTimerDue();
        // No timer gives -1, a wait without limit. With now 5000, a timer due at 5300 gives 300
        // ms, and an overdue one 0.
        int64_t timeout = due < 0 ? -1 : (due > static_cast<int64_t>(now) ? due - static_cast<int64_t>(now) : 0);
        int64_t hint = idleTimeout();
        // The shorter wait wins: a hint of 50 replaces 300, and also replaces -1.
        if (hint >= 0 && (timeout < 0 || hint < timeout))
            timeout = hint;
        // Keeps the cast to int below in range; waking early merely goes round the loop again.
        if (timeout > 1000000)
            timeout = 1000000;
        // Other programs' requests are served only at the top of the loop, so even an endless wait
        // is cut into slices.
        if (int slice = peerPollMs(); slice >= 0 && (timeout < 0 || timeout > slice))
            timeout = slice;
        if (!pumpHostInput(static_cast<int>(timeout)))
            postQuit(0);
    }
}

}  // namespace win16::user

using namespace win16;
using namespace win16::user;

W16API BOOL WINAPI PostMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    // A null window is allowed and goes into the queue; a handle that is neither a window here nor
    // an alias gives FALSE.
    if (h && !getWindow(h)) {
        ipc::Peers* p = ipc::isAlias(h) ? peers() : nullptr;
        return p && p->post(h, msg, wp, lp);
    }
    postMessage(h, msg, wp, lp);
    return TRUE;
}

W16API LRESULT WINAPI SendMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return sendMessage(h, msg, wp, lp);
}

W16API BOOL WINAPI GetMessage(MSG* msg, HWND h, UINT first, UINT last)
{
    MSG m{};
    nextMessage(m, h, first, last, true, true);
    if (msg)
        *msg = m;
    // WM_QUIT alone gives FALSE, which ends the usual message loop.
    return m.message != WM_QUIT;
}

W16API BOOL WINAPI PeekMessage(MSG* msg, HWND h, UINT first, UINT last, UINT remove)
{
    MSG m{};
    // Does not wait, yet still pumps input. A found WM_QUIT returns TRUE here, so callers must
    // check the message itself.
    if (!nextMessage(m, h, first, last, (remove & PM_REMOVE) != 0, false))
        return FALSE;
    if (msg)
        *msg = m;
    return TRUE;
}

W16API BOOL WINAPI TranslateMessage(const MSG* msg)
{
    // Keys arrive from the backend already as characters where they are
    // characters; nothing to translate.
    (void)msg;
    return FALSE;
}

W16API LONG WINAPI DispatchMessage(const MSG* msg)
{
    if (!msg)
        return 0;
    // A timer with a callback bypasses the window procedure.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
        return 0;
    }
    LONG r = sendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT) {
        // A handler that did not validate would be asked again and again.
        if (Window* w = getWindow(msg->hwnd))
            if (w->invalid)
                validate(msg->hwnd);
    }
    return r;
}

W16API void WINAPI PostQuitMessage(int code) { postQuit(code); }

LRESULT win16::user::defWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Window* w = getWindow(h);
    if (!w)
        return 0;
    switch (msg) {
    case WM_NCHITTEST: {
        Window* top = w->parent ? nullptr : w;
        if (!top)
            return HTCLIENT;
        // Read as signed, since points left of or above the screen origin are negative.
        int x = static_cast<int16_t>(LOWORD(lp)), y = static_cast<int16_t>(HIWORD(lp));
        return hitTest(top->rect, top->style, frameMetrics(top->style, top->menu != 0), x, y);
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
    case WM_ICONERASEBKGND: {
        HDC dc = static_cast<HDC>(wp);
        fillBackground(h, dc, msg == WM_ICONERASEBKGND || w->iconic);
        return 1;
    }
    case WM_CLOSE:
        DestroyWindow(h);
        return 0;
    case WM_SETTEXT:
        // A null text clears the title.
        setWindowText(*w, lp ? reinterpret_cast<const char*>(lp) : "");
        return 1;
    case WM_GETTEXT: {
        char* buf = reinterpret_cast<char*>(lp);
        if (!buf || wp == 0)
            return 0;
        // wp counts the closing zero: for "Readme" and wp 4, three characters are copied and 3 is
        // returned. The check above keeps wp - 1 from wrapping.
        size_t n = std::min<size_t>(w->text.size(), wp - 1u);
        std::memcpy(buf, w->text.data(), n);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_SYSCOMMAND:
        // The system uses the low four bits itself, so 0xF063 still counts as 0xF060.
        switch (wp & 0xFFF0) {
        case 0xF060: sendMessage(h, WM_CLOSE, 0, 0); break;   // SC_CLOSE
        case 0xF020: minimize(h, true); break;                // SC_MINIMIZE
        case 0xF120: minimize(h, false); break;               // SC_RESTORE
        }
        return 0;
    case WM_QUERYDRAGICON:
        return 0;
    }
    return 0;
}

W16API LRESULT WINAPI DefWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    return defWindowProc(h, msg, wp, lp);
}
