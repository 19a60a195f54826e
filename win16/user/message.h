// The message queue of the program's thread: posted messages, and the
// messages that the layer makes up when the queue is empty (WM_PAINT for an
// invalid window, WM_TIMER for a due timer), in that order.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

namespace win16::user {

void postMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp);
void postQuit(int code);
LRESULT defWindowProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT sendMessage(HWND h, UINT msg, WPARAM wp, LPARAM lp);

// Takes the next message for `filter` (0: any window of the thread) within
// first..last (0, 0: all). With `wait` false it never waits: it returns false
// when nothing is there. With `wait` true it waits, running the idle work
// (script actions, the virtual clock, host input) until a message comes.
bool nextMessage(MSG& msg, HWND filter, UINT first, UINT last, bool remove, bool wait);

// Drops every posted message for a window that is going away.
void dropMessages(HWND h);
// A message `msg` for `h` waits in the queue.
bool queued(HWND h, UINT msg);

// Timers (timer.cpp). The queue asks for the first due timer; only a removed
// WM_TIMER restarts the period, so there is never more than one pending.
UINT setTimer(HWND h, UINT id, UINT ms, TIMERPROC proc);
bool killTimer(HWND h, UINT id);
void killTimers(HWND h);
// The layer's own timers (a held scroll bar arrow repeats): WM_SYSTIMER to
// the window, never traced and apart from the program's timer ids.
constexpr UINT kSysTimer = 0x0118;
void setSystemTimer(HWND h, UINT id, UINT ms);
void killSystemTimer(HWND h, UINT id);
bool dueTimer(HWND filter, uint64_t now, UINT first, UINT last, MSG& msg, bool remove);
// Milliseconds of the next due time of any timer, or -1 when none runs.
int64_t nextTimerDue();

// Paint (paint.cpp): a WM_PAINT for the first window that needs one.
bool pendingPaint(HWND filter, MSG& msg);
// Shows the changed parts of every top-level window on the backend.
void presentAll();

// Host input: fetches the backend's events (waiting up to timeoutMs) and
// turns them into messages. Returns false when the host has no more input.
bool pumpHostInput(int timeoutMs);

// The idle work of a waiting message loop (automation.cpp): applies the next
// script action or moves the virtual clock. Returns true when it did
// something, so the loop should look at the queue again; false when it can
// only wait for the host (real clock).
bool runIdle();
// With the real clock: how long the loop may wait for the host before the
// script wants to go on (-1: no limit).
int64_t idleTimeout();

}  // namespace win16::user
