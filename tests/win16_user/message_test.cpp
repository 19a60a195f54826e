// The queue's rules, checked against the messages a procedure receives.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "support.h"
#include "user/message.h"
#include "user/window.h"

using namespace w16test;
using win16::Clock;
namespace u = win16::user;

namespace {
// Null while no test is recording; logProc then only handles the message. Tests clear it before
// DestroyWindow, so that messages of the window's end stay out of the log.
MessageLog* gLog = nullptr;

// Logs a message before acting on it. SendMessage runs this procedure again before it returns, so
// WM_USER + 2 is logged while WM_USER + 1 is still being handled, and WM_USER + 3 waits in the
// queue.
LRESULT CALLBACK logProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    if (gLog)
        gLog->add(h, m, wp, lp);
    if (m == WM_USER + 1) {
        // A handler that posts and then sends: the sent one arrives first.
        PostMessage(h, WM_USER + 3, 0, 0);
        SendMessage(h, WM_USER + 2, 0, 0);
    }
    return u::defWindowProc(h, m, wp, lp);
}

HWND plainWindow()
{
    return u::createWindow(u::Kind::Generic, 0, 0, "queue", 0, win16::gdi::Rect{0, 0, 10, 10}, 0, logProc);
}

// Dispatches until the queue is empty and, unlike a GetMessage loop, does not wait for more. A
// timer cannot keep it going: its next period starts at the removal, and the clock stands still
// meanwhile.
void drain()
{
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
        DispatchMessage(&m);
}
}  // namespace

TEST(Queue, TimerComesOnlyWhenNothingIsPostedAndIsNeverPendingTwice)
{
    Session run;
    HWND h = plainWindow();
    ASSERT_EQ(SetTimer(h, 7, 10, nullptr), 7);
    Clock::instance().advanceTo(55);  // five periods have passed
    PostMessage(h, WM_USER, 0, 0);

    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_USER) << "a posted message goes before a due timer";
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.message, WM_TIMER) << "looking does not use the timer up";
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);
    EXPECT_EQ(m.wParam, 7);
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "missed periods do not pile up";

    // The timer was taken at 55, so with a period of 10 it is due again at 65, not at 60: nothing
    // at 64, a message at 65.
    Clock::instance().advanceTo(64);
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE)) << "the next period starts at the removal";
    Clock::instance().advanceTo(65);
    EXPECT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_TIMER);

    EXPECT_TRUE(KillTimer(h, 7));
    // The timer is gone after the first call. The second one fails and adds no line to the trace.
    EXPECT_FALSE(KillTimer(h, 7));
    DestroyWindow(h);
    EXPECT_EQ(run.trace(), (std::vector<std::string>{"timer 7 10", "killtimer 7"}));
}

TEST(Queue, SentMessagesArriveBeforeThoseAlreadyPosted)
{
    Session run;
    MessageLog log;
    gLog = &log;
    HWND h = plainWindow();
    PostMessage(h, WM_USER + 1, 0, 0);
    drain();
    gLog = nullptr;
    DestroyWindow(h);
    EXPECT_EQ(log.messages(), (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}))
        << names(log.messages());
}

TEST(Queue, TimersOfOneMomentFireInTheOrderTheyWereSet)
{
    Session run;
    MessageLog log;
    gLog = &log;
    HWND h = plainWindow();
    SetTimer(h, 2, 20, nullptr);
    SetTimer(h, 1, 10, nullptr);
    SetTimer(h, 3, 20, nullptr);
    // Timer 1 has been due since 10, timers 2 and 3 since 20, so the earlier moment goes first and
    // then the order of setting, not the id. Timer 1, taken at 20, is next due at 30 and so
    // appears once.
    Clock::instance().advanceTo(20);
    drain();
    gLog = nullptr;
    DestroyWindow(h);
    std::vector<WPARAM> ids;
    for (auto& m : log.all)
        if (m.message == WM_TIMER)
            ids.push_back(m.wParam);
    EXPECT_EQ(ids, (std::vector<WPARAM>{1, 2, 3}));
}

TEST(Queue, PostingToADestroyedWindowFailsAndItsMessagesAreDropped)
{
    Session run;
    HWND h = plainWindow();
    PostMessage(h, WM_USER, 0, 0);
    DestroyWindow(h);
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    MSG m;
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
    EXPECT_FALSE(IsWindow(h));
}

TEST(Queue, QuitEndsGetMessageAfterThePostedMessages)
{
    Session run;
    HWND h = plainWindow();
    PostMessage(h, WM_USER, 0, 0);
    PostQuitMessage(3);
    MSG m;
    EXPECT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(m.message, WM_USER);
    // GetMessage returns FALSE for WM_QUIT, which ends a normal message loop, but still fills in
    // the message: wParam carries the exit code given to PostQuitMessage.
    EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 3);
    DestroyWindow(h);
}
