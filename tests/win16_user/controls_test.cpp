// Controls driven as the mouse drives them: owner-drawn buttons, the
// scroll bar's codes, the combo box and the edit field.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/clock.h"
#include "gdi/widgets.h"
#include "support.h"
#include "user/dialog.h"
#include "user/input.h"
#include "user/paint.h"
#include "user/window.h"

using namespace w16test;
namespace u = win16::user;
namespace gdi = win16::gdi;

namespace {
// What controlsProc saw, as short strings in order of arrival, plus the switches a test sets
// before creating the dialog.
struct Seen {
    std::vector<std::string> events;
    bool disable501 = false;
    bool follow = false;  // move the bar's position as the player does
};
// The dialog procedure has no parameter for test data, so it reaches the current test's record
// through this pointer. It points at a local variable and has to be cleared before that goes out
// of scope; while it is null, messages are left unhandled.
Seen* gSeen = nullptr;

BOOL CALLBACK controlsProc(HWND h, UINT m, WPARAM wp, LPARAM lp)
{
    if (!gSeen)
        return FALSE;
    switch (m) {
    case WM_INITDIALOG:
        if (gSeen->disable501) {
            // Disabled twice on purpose: the second call changes nothing, and the trace is
            // expected to hold a single line for both.
            EnableWindow(GetDlgItem(h, 501), FALSE);
            EnableWindow(GetDlgItem(h, 501), FALSE);
        }
        // These two entries have indexes 0 and 1, so picking entry 1 selects "WAV" and picking
        // entry 5 must fail.
        SendDlgItemMessage(h, 700, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("MP2"));
        SendDlgItemMessage(h, 700, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("WAV"));
        SendDlgItemMessage(h, 600, EM_LIMITTEXT, 5, 0);
        return FALSE;
    case WM_DRAWITEM: {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        EXPECT_EQ(d->CtlType, ODT_BUTTON);
        EXPECT_NE(d->hDC, 0);
        EXPECT_EQ(d->rcItem.right, 24);
        EXPECT_EQ(d->rcItem.bottom, 24) << "12 x 12 dialog units are 24 x 24 pixels";
        gSeen->events.push_back("draw " + std::to_string(d->CtlID) +
                                ((d->itemState & ODS_SELECTED) ? " selected" : ""));
        return TRUE;
    }
    case WM_COMMAND:
        // Cancel ends the dialog before anything is recorded, so closing a scripted run adds no
        // command to the events.
        if (wp == IDCANCEL) {
            EndDialog(h, 0);
            return FALSE;
        }
        // In the 16-bit layout the id is in wp, the notification code in the high word of lp and
        // the control's handle in the low word. A click on button 501 gives "command 501 0 ctl";
        // the suffix appears when the handle matches the id.
        gSeen->events.push_back("command " + std::to_string(wp) + " " + std::to_string(HIWORD(lp)) +
                                (LOWORD(lp) == GetDlgItem(h, static_cast<int>(wp)) ? " ctl" : ""));
        if (wp == 700 && HIWORD(lp) == CBN_SELCHANGE)
            gSeen->events.push_back("cursel " + std::to_string(SendDlgItemMessage(h, 700, CB_GETCURSEL, 0, 0)));
        // Reads the text back on each command from the edit field, so the events show the field as
        // it was at every notification.
        if (wp == 600) {
            char buf[32];
            GetDlgItemText(h, 600, buf, sizeof buf);
            gSeen->events.push_back(std::string("edit ") + buf);
        }
        return FALSE;
    case WM_HSCROLL:
        // The 16-bit layout again: wp is the scroll code, the low word of lp the position and the
        // high word the bar's handle. The position goes through int16_t so that it keeps its sign.
        gSeen->events.push_back("scroll " + std::to_string(wp) + " " +
                                std::to_string(static_cast<int16_t>(LOWORD(lp))) +
                                (HIWORD(lp) == GetDlgItem(h, 520) ? " bar" : ""));
        if (gSeen->follow && (wp == SB_THUMBTRACK || wp == SB_THUMBPOSITION))
            SetScrollPos(GetDlgItem(h, 520), SB_CTL, static_cast<int16_t>(LOWORD(lp)), TRUE);
        return FALSE;
    }
    return FALSE;
}

// Drops what came before the first match, such as the initial painting. With no match the result
// is empty, which makes the caller's comparison fail rather than read past the end.
std::vector<std::string> after(const std::vector<std::string>& all, const std::string& first)
{
    auto it = std::find(all.begin(), all.end(), first);
    return std::vector<std::string>(it, all.end());
}
}  // namespace

TEST(Controls, ClickOnAnOwnerDrawnButtonDrawsItPressedThenReleasedThenNotifies)
{
    Session run("click 501\nclose");
    Seen seen;
    gSeen = &seen;
    DialogBox(program(), "BUTTONS", 0, asProc(controlsProc));
    gSeen = nullptr;
    EXPECT_EQ(after(seen.events, "draw 501 selected"),
              (std::vector<std::string>{"draw 501 selected", "draw 501", "command 501 0 ctl"}));
}

TEST(Controls, DisabledButtonIgnoresTheClickAndIsTracedOnce)
{
    Session run("click 501\nclick 4242\nclose");
    Seen seen;
    seen.disable501 = true;
    gSeen = &seen;
    DialogBox(program(), "BUTTONS", 0, asProc(controlsProc));
    gSeen = nullptr;
    EXPECT_EQ(std::count(seen.events.begin(), seen.events.end(), "command 501 0 ctl"), 0);
    auto t = run.trace();
    // Two EnableWindow calls were made, but just the first changed the state.
    EXPECT_EQ(std::count(t.begin(), t.end(), "enable 501 0"), 1);
    EXPECT_NE(std::find(t.begin(), t.end(), "ignored click 501"), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), "ignored click 4242"), t.end());
}

TEST(Controls, ComboPickAndEditTypingNotifyAsTheMouseAndKeysWould)
{
    // The first pick selects entry 1, the repeat changes nothing, and 5 lies outside the two
    // entries. Typing is cut to "hello" by the limit set during WM_INITDIALOG.
    Session run("pick 700 1\npick 700 1\npick 700 5\ntype 600 hello world\nclose");
    Seen seen;
    gSeen = &seen;
    DialogBox(program(), "BUTTONS", 0, asProc(controlsProc));
    gSeen = nullptr;
    auto& e = seen.events;
    EXPECT_EQ(std::count(e.begin(), e.end(), "command 700 1 ctl"), 1) << "the same entry again is no change";
    EXPECT_NE(std::find(e.begin(), e.end(), "cursel 1"), e.end());
    EXPECT_NE(std::find(e.begin(), e.end(), "edit hello"), e.end()) << "EM_LIMITTEXT 5 stops typing";
    auto t = run.trace();
    EXPECT_EQ(std::count(t.begin(), t.end(), "pick 700 1"), 1);
    EXPECT_NE(std::find(t.begin(), t.end(), "ignored pick 700"), t.end()) << "entry 5 does not exist";
}

// The scroll bar: each part of it under the mouse gives its code; the thumb
// stays where the program put it except while it is dragged.
TEST(Controls, ScrollBarMouseActionsSendWindowsCodes)
{
    Session run;
    Seen seen;
    gSeen = &seen;
    // Created without a modal loop, so the test itself keeps control and can send mouse actions
    // one by one.
    HWND h = u::createDialog(program(), dialogTemplate("BUTTONS"), "BUTTONS", 0, controlsProc);
    HWND bar = GetDlgItem(h, 520);
    SetScrollRange(bar, SB_CTL, 0, 100, TRUE);
    SetScrollPos(bar, SB_CTL, 50, TRUE);
    u::Window* w = u::getWindow(bar);
    const gdi::Rect r = w->rect;
    // The parts are computed for a bar at the origin, with the range and position set above. They
    // stay valid for the later clicks because this test leaves follow off and the position remains
    // 50.
    gdi::ScrollBarParts parts = gdi::scrollBarParts(gdi::Rect{0, 0, r.width(), r.height()}, false, 0, 100, 50);
    // Moves a part's middle from the bar's own coordinates to the dialog's, which the mouse calls
    // take.
    auto centre = [&](const gdi::Rect& p) { return std::make_pair(r.left + (p.left + p.right) / 2, r.top + (p.top + p.bottom) / 2); };

    struct Case {
        const char* name;
        gdi::Rect part;
        int code;
    };
    const Case cases[] = {
        {"left arrow", parts.lineUp, SB_LINEUP},
        {"right arrow", parts.lineDown, SB_LINEDOWN},
        {"trough before the thumb", parts.pageUp, SB_PAGEUP},
        {"trough after the thumb", parts.pageDown, SB_PAGEDOWN},
    };
    for (const auto& c : cases) {
        seen.events.clear();
        auto [x, y] = centre(c.part);
        u::mouseDown(h, x, y);
        u::mouseUp(h, x, y);
        // The press sends the part's code and the release sends 8, SB_ENDSCROLL. Both report 50.
        EXPECT_EQ(seen.events, (std::vector<std::string>{"scroll " + std::to_string(c.code) + " 50 bar",
                                                         "scroll 8 50 bar"}))
            << c.name;
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50) << c.name << ": the program did not move it";
    }

    seen.events.clear();
    auto [tx, ty] = centre(parts.thumb);
    u::mouseDown(h, tx, ty);
    u::mouseMove(h, tx + 30, ty);
    u::mouseUp(h, tx + 30, ty);
    // Stops here if too few events came, since the checks below index from both ends of the list.
    ASSERT_GE(seen.events.size(), 3u);
    EXPECT_EQ(seen.events.front().substr(0, 9), "scroll 5 ") << "SB_THUMBTRACK while dragged";
    // Keeps the position together with its " bar" suffix. For the numeric check stoi stops at the
    // space; the whole remainder is reused below to compare the final thumb position.
    std::string track = seen.events.front().substr(9);
    EXPECT_GT(std::stoi(track), 50);
    EXPECT_EQ(seen.events[seen.events.size() - 2], "scroll 4 " + track) << "SB_THUMBPOSITION where it was let go";
    // The procedure did not store the dragged position, so the closing code reports the old one
    // and the bar returns to 50.
    EXPECT_EQ(seen.events.back(), "scroll 8 50 bar");
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);

    auto t = run.trace();
    EXPECT_EQ(std::count(t.begin(), t.end(), "range 520 0 100"), 1);
    EXPECT_EQ(std::count(t.begin(), t.end(), "pos 520 50"), 1);

    // Held on an arrow it repeats, first after a pause, then quicker; the
    // repeat is the layer's own and never the program's timer.
    seen.events.clear();
    auto [lx, ly] = centre(parts.lineDown);
    u::mouseDown(h, lx, ly);
    // Moves the clock to a chosen time and then drains the message queue, so repeats that are due
    // get delivered without real waiting.
    auto pump = [](uint64_t to) {
        win16::Clock::instance().advanceTo(to);
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    };
    // Times count from the press, which already sent one code. Nothing more is due at 399; repeats
    // come at 400 and 450. At 500 the mouse is off the arrow, so that one is missing, and the
    // release adds code 8: four events in total.
    uint64_t t0 = win16::Clock::instance().now64();
    pump(t0 + 399);
    EXPECT_EQ(seen.events.size(), 1u) << "no repeat before the pause";
    pump(t0 + 400);
    pump(t0 + 450);
    u::mouseMove(h, lx, r.top - 20);  // off the arrow: no repeats
    pump(t0 + 500);
    u::mouseUp(h, lx, r.top - 20);
    pump(t0 + 1000);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"scroll 1 50 bar", "scroll 1 50 bar", "scroll 1 50 bar",
                                                     "scroll 8 50 bar"}));
    t = run.trace();
    // A match at position 0 means the trace line starts with "timer".
    EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const std::string& l) { return l.rfind("timer", 0) == 0; }), 0);

    // Disabled: the mouse does nothing.
    EnableWindow(bar, FALSE);
    seen.events.clear();
    auto [ax, ay] = centre(parts.lineUp);
    u::mouseDown(h, ax, ay);
    u::mouseUp(h, ax, ay);
    EXPECT_TRUE(seen.events.empty());
    DestroyWindow(h);
    gSeen = nullptr;
}

TEST(Controls, ScriptedScrollSendsTheCodeAndPositionFromTheBar)
{
    Session run("scroll 5 1234\nscroll 1\nclose");
    Seen seen;
    gSeen = &seen;
    // Sets the bar's range and position during WM_INITDIALOG, then passes every message on to
    // controlsProc, which does the recording.
    struct Init {
        static BOOL CALLBACK proc(HWND h, UINT m, WPARAM wp, LPARAM lp)
        {
            if (m == WM_INITDIALOG) {
                SetScrollRange(GetDlgItem(h, 520), SB_CTL, 0, 9999, FALSE);
                SetScrollPos(GetDlgItem(h, 520), SB_CTL, 7, FALSE);
            }
            return controlsProc(h, m, wp, lp);
        }
    };
    DialogBox(program(), "BUTTONS", 0, asProc(Init::proc));
    gSeen = nullptr;
    auto s = after(seen.events, "scroll 5 1234 bar");
    ASSERT_GE(s.size(), 2u);
    // The second script line names no position, so the bar's own is sent. It is still 7, because
    // the earlier thumb code did not move the bar.
    EXPECT_EQ(s[1], "scroll 1 7 bar");
}

TEST(Controls, DraggedThumbIsDrawnOnceWhereTheMouseHoldsIt)
{
    // The bar's pixels while its thumb is dragged, and after, are those of
    // a bar drawn afresh with the thumb at the shown position: no piece of
    // an earlier thumb is left in the trough.
    Session run;
    Seen seen;
    // Makes the procedure store each tracked position, so the bar is repainted by the program
    // while it is being dragged.
    seen.follow = true;
    gSeen = &seen;
    HWND h = u::createDialog(program(), dialogTemplate("BUTTONS"), "BUTTONS", 0, controlsProc);
    ShowWindow(h, SW_SHOWNORMAL);
    HWND bar = GetDlgItem(h, 520);
    SetScrollRange(bar, SB_CTL, 0, 9999, TRUE);
    SetScrollPos(bar, SB_CTL, 0, TRUE);
    u::updateNow(h);
    u::Window* w = u::getWindow(bar);
    const gdi::Rect r = w->rect;
    const gdi::Rect local{0, 0, r.width(), r.height()};
    // Paints what is pending, draws a reference bar on a separate surface and compares the two
    // pixel by pixel. The dialog's surface is read at the bar's offset, and the first difference
    // is reported with its place.
    auto matches = [&](int pos) {
        u::updateNow(h);
        gdi::Surface fresh(r.width(), r.height(), gdi::kWindow);
        gdi::ScrollLook look;
        look.enabled = true;
        gdi::drawScrollBar(fresh, local, false, 0, 9999, pos, look);
        const gdi::Surface& s = u::getWindow(h)->surface;
        for (int y = 0; y < r.height(); y++)
            for (int x = 0; x < r.width(); x++)
                if (s.pixel(r.left + x, r.top + y) != fresh.pixel(x, y))
                    return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs at position " << pos;
        return ::testing::AssertionSuccess();
    };
    ASSERT_TRUE(matches(0));
    gdi::Rect thumb = gdi::scrollBarParts(local, false, 0, 9999, 0).thumb;
    int y = r.top + r.height() / 2, x0 = r.left + (thumb.left + thumb.right) / 2;
    u::mouseDown(h, x0, y);
    // Small steps make the new thumb overlap the old one, large ones clear it, and the last three
    // go back towards the start, so leftovers on either side would be found.
    for (int dx : {1, 2, 5, 9, 17, 40, 90, 140, 60, 3, 0}) {
        u::mouseMove(h, x0 + dx, y);
        EXPECT_TRUE(matches(u::getWindow(bar)->trackPos)) << "dragged by " << dx;
    }
    u::mouseMove(h, x0 + 50, y);
    u::mouseUp(h, x0 + 50, y);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), u::getWindow(bar)->trackPos) << "the program took the position";
    EXPECT_TRUE(matches(GetScrollPos(bar, SB_CTL))) << "let go";
    DestroyWindow(h);
    gSeen = nullptr;
}
