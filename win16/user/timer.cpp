// Timers. A timer does not post: the queue asks for the first due one when
// it has nothing else, and only a removed WM_TIMER starts the next period,
// so at most one WM_TIMER per timer is ever pending.
#include <algorithm>
#include <vector>

#include "core/clock.h"
#include "core/trace.h"
#include "user/message.h"

namespace win16::user {

namespace {
// Keeps the timers of programs and of the controls themselves in one list and hands out the due
// ones as messages. setTimer and setSystemTimer add entries, dueTimer picks one and starts its
// next period, and nextTimerDue gives the earliest due time. The system flag keeps the two sorts
// apart, so a control's timer and a program's timer may share a window and an id.
struct Timer {
    HWND hwnd;
    UINT id;
    UINT period;
    uint64_t due;
    TIMERPROC proc;
    uint64_t seq;
    bool system;
};
std::vector<Timer> gTimers;
uint64_t gSeq = 0;
UINT gNextFreeId = 1;
}  // namespace

UINT setTimer(HWND h, UINT id, UINT ms, TIMERPROC proc)
{
    if (ms == 0)
        ms = 1;
    uint64_t now = Clock::instance().now64();
    if (!h) {
        // Window-less timers get an id of their own.
        while (std::any_of(gTimers.begin(), gTimers.end(),
                           [](const Timer& t) { return !t.hwnd && t.id == gNextFreeId; }))
            ++gNextFreeId;
        id = gNextFreeId++;
    }
    auto it = std::find_if(gTimers.begin(), gTimers.end(),
                           [&](const Timer& t) { return t.hwnd == h && t.id == id && !t.system; });
    // Setting an existing timer again restarts its period in place and keeps its seq, so no second
    // entry arises.
    if (it != gTimers.end()) {
        it->period = ms;
        it->due = now + ms;
        it->proc = proc;
    } else {
        gTimers.push_back(Timer{h, id, ms, now + ms, proc, gSeq++, false});
    }
    Trace::instance().event("timer", std::to_string(id) + " " + std::to_string(ms));
    return id ? id : 1;
}

bool killTimer(HWND h, UINT id)
{
    auto it = std::find_if(gTimers.begin(), gTimers.end(),
                           [&](const Timer& t) { return t.hwnd == h && t.id == id && !t.system; });
    if (it == gTimers.end())
        return false;
    gTimers.erase(it);
    Trace::instance().event("killtimer", std::to_string(id));
    return true;
}

void setSystemTimer(HWND h, UINT id, UINT ms)
{
    killSystemTimer(h, id);
    if (ms == 0)
        ms = 1;
    // The old entry is gone by now, so each call starts a full delay from the present moment.
    gTimers.push_back(Timer{h, id, ms, Clock::instance().now64() + ms, nullptr, gSeq++, true});
}

void killSystemTimer(HWND h, UINT id)
{
    gTimers.erase(std::remove_if(gTimers.begin(), gTimers.end(),
                                 [&](const Timer& t) { return t.hwnd == h && t.id == id && t.system; }),
                  gTimers.end());
}

void killTimers(HWND h)
{
    // The test of h spares window-less timers, whose hwnd is also 0.
    gTimers.erase(std::remove_if(gTimers.begin(), gTimers.end(),
                                 [&](const Timer& t) { return h && t.hwnd == h; }),
                  gTimers.end());
}

// Without remove this only peeks: the timer stays due and is found again by the next call.
bool dueTimer(HWND filter, uint64_t now, UINT first, UINT last, MSG& msg, bool remove)
{
    Timer* best = nullptr;
    for (auto& t : gTimers) {
        if (t.due > now || (filter && t.hwnd != filter))
            continue;
        UINT m = t.system ? kSysTimer : WM_TIMER;
        // A range of 0 to 0 means no message filter.
        if (!(first == 0 && last == 0) && (m < first || m > last))
            continue;
        // The longest overdue timer wins; on a tie, the one created first.
        if (!best || t.due < best->due || (t.due == best->due && t.seq < best->seq))
            best = &t;
    }
    if (!best)
        return false;
    msg = MSG{};
    msg.hwnd = best->hwnd;
    msg.message = best->system ? kSysTimer : WM_TIMER;
    msg.wParam = static_cast<WPARAM>(best->id);
    msg.lParam = reinterpret_cast<LPARAM>(best->proc);
    msg.time = static_cast<DWORD>(now);
    if (remove) {
        // Counting from the due time keeps the beat steady: due at 100 with period 50 and taken at
        // 120, it is next due at 150. Taken at 170, 150 has passed already, so it becomes 220.
        best->due += best->period;
        if (best->due <= now)  // fallen behind on the real clock: no catching up
            best->due = now + best->period;
    }
    return true;
}

// Gives -1 when there are no timers; a time already past means one is due now.
int64_t nextTimerDue()
{
    int64_t next = -1;
    for (auto& t : gTimers)
        if (next < 0 || static_cast<int64_t>(t.due) < next)
            next = static_cast<int64_t>(t.due);
    return next;
}

}  // namespace win16::user

using namespace win16::user;

W16API UINT WINAPI SetTimer(HWND h, UINT id, UINT ms, TIMERPROC proc) { return setTimer(h, id, ms, proc); }
W16API BOOL WINAPI KillTimer(HWND h, UINT id) { return killTimer(h, id); }
