// What the headless backend keeps of a window: its client image follows
// every tick's drawing, although a present itself copies no pixels; and
// while nobody looks at pixels nothing paints until a picture is taken.
#include <gtest/gtest.h>

#include "backend/headless/headless.h"
#include "core/trace.h"
#include "gdi/widgets.h"
#include "support.h"
#include "user/dialog.h"
#include "user/paint.h"
#include "user/window.h"

using namespace w16test;
namespace u = win16::user;

namespace {
struct Ticks {
    int n = 0;
    std::vector<std::vector<uint32_t>> seen;  // the backend's image at the start of each tick
    int mismatches = 0;                       // ticks where it was not the surface as drawn
};
Ticks* gTicks = nullptr;

BOOL CALLBACK tickProc(HWND h, UINT m, WPARAM wp, LPARAM)
{
    Ticks& t = *gTicks;
    switch (m) {
    case WM_INITDIALOG:
        SetTimer(h, 1, 30, nullptr);
        return FALSE;
    case WM_TIMER: {
        auto& be = static_cast<win16::backend::HeadlessBackend&>(win16::backend::current());
        auto it = be.windows.find(h);
        if (it != be.windows.end() && t.n > 0) {
            const auto& img = it->second.image().pixels();
            if (img != u::getWindow(h)->surface.pixels())
                ++t.mismatches;
            t.seen.push_back(img);
        }
        ++t.n;
        // A read-out that changes on every tick.
        SetDlgItemText(h, 516, t.n % 2 ? "1111" : "WWWW");
        return FALSE;
    }
    case WM_COMMAND:
        if (wp == IDCANCEL)
            EndDialog(h, 0);
        return FALSE;
    }
    return FALSE;
}
}  // namespace

TEST(HeadlessImage, ShowsTheNewestPixelsAfterEachPresent)
{
    Session run("wait 130\nclose");
    Ticks ticks;
    gTicks = &ticks;
    DialogBox(program(), "BUTTONS", 0, asProc(tickProc));
    gTicks = nullptr;
    ASSERT_GE(ticks.seen.size(), 3u);
    EXPECT_EQ(ticks.mismatches, 0);
    // Read on one tick and again on the next: the second read is not the first copy.
    EXPECT_NE(ticks.seen[0], ticks.seen[1]);
    EXPECT_NE(ticks.seen[1], ticks.seen[2]);
    EXPECT_EQ(ticks.seen[0], ticks.seen[2]);
}

namespace {
// Each tick sets the read-out and the bar; the picture after the tick is
// compared with the same window painted again from scratch.
struct Step {
    const char* text;
    int pos;
};
const Step kSteps[] = {
    {"0:01.10", 1}, {"0:01.10", 2}, {"0:01.10", 2}, {"0:01.13", 9999}, {"0:01.13", 9998},
};
struct Steps {
    size_t n = 0;
    int mismatches = 0;
};
Steps* gSteps = nullptr;

BOOL CALLBACK stepProc(HWND h, UINT m, WPARAM wp, LPARAM)
{
    Steps& t = *gSteps;
    switch (m) {
    case WM_INITDIALOG:
        SetScrollRange(GetDlgItem(h, 520), SB_CTL, 0, 9999, FALSE);
        SetTimer(h, 1, 30, nullptr);
        return FALSE;
    case WM_TIMER:
        if (t.n < std::size(kSteps)) {
            SetDlgItemText(h, 516, kSteps[t.n].text);
            SetScrollPos(GetDlgItem(h, 520), SB_CTL, kSteps[t.n].pos, TRUE);
            UpdateWindow(h);
            std::vector<uint32_t> drawn = u::getWindow(h)->surface.pixels();
            InvalidateRect(h, nullptr, TRUE);
            UpdateWindow(h);
            if (drawn != u::getWindow(h)->surface.pixels())
                ++t.mismatches;
            ++t.n;
        }
        return FALSE;
    case WM_COMMAND:
        if (wp == IDCANCEL)
            EndDialog(h, 0);
        return FALSE;
    }
    return FALSE;
}
}  // namespace

TEST(Repaint, SameTextOrThumbIsTracedOnEveryCallAndLooksAsIfRepainted)
{
    Session run("wait 200\nclose");
    Steps steps;
    gSteps = &steps;
    DialogBox(program(), "BUTTONS", 0, asProc(stepProc));
    gSteps = nullptr;
    ASSERT_EQ(steps.n, std::size(kSteps));
    EXPECT_EQ(steps.mismatches, 0);
    std::vector<std::string> calls;
    for (const std::string& line : run.trace())
        if (line.rfind("text 516", 0) == 0 || line.rfind("pos 520", 0) == 0)
            calls.push_back(line);
    std::vector<std::string> expected;
    for (const Step& s : kSteps) {
        expected.push_back(std::string("text 516 \"") + s.text + "\"");
        expected.push_back("pos 520 " + std::to_string(s.pos));
    }
    EXPECT_EQ(calls, expected);
}

namespace {
// A window ticking as a play does, on the headless backend. Unwatched (no
// trace) nobody looks at its pixels until it takes its own picture; then it
// turns the trace on (and with it the painting) and takes it again.
struct Unseen {
    bool watched = false;  // the trace is on all along
    int tick = 0;
    int paints = 0;     // WM_PAINT to the dialog
    int drawItems = 0;  // its owner-drawn button drawn
    int paintsUnseen = -1, drawItemsUnseen = -1;  // before the first picture
    int paintsForPicture = 0;
    int surfaceWidth = 0;  // the widest client surface while unseen
    bool dcTaken = false;
    std::vector<std::string> words;  // what the backend was told last, before the picture
    int presents = -1;
    std::string tracePath;
    win16::gdi::Surface unseen, seen;
};
Unseen* gUnseen = nullptr;

void lookWhileUnseen(HWND h, Unseen& t)
{
    t.surfaceWidth = std::max(t.surfaceWidth, u::getWindow(h)->surface.width());
}

BOOL CALLBACK unseenProc(HWND h, UINT m, WPARAM, LPARAM lp)
{
    Unseen& t = *gUnseen;
    switch (m) {
    case WM_INITDIALOG:
        SetScrollRange(GetDlgItem(h, 520), SB_CTL, 0, 100, FALSE);
        SetTimer(h, 1, 30, nullptr);
        return FALSE;
    case WM_PAINT:
        ++t.paints;
        return FALSE;
    case WM_DRAWITEM: {
        ++t.drawItems;
        const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        BitBlt(dis->hDC, 0, 0, dis->rcItem.right, dis->rcItem.bottom, 0, 0, 0, BLACKNESS);
        return TRUE;
    }
    case WM_TIMER:
        ++t.tick;
        if (t.tick <= 3) {
            // Drawing outside WM_PAINT goes nowhere, harmlessly; watched,
            // the repaint below covers it.
            HDC dc = GetDC(h);
            t.dcTaken = t.dcTaken || dc != 0;
            BitBlt(dc, 0, 0, 50, 50, 0, 0, 0, BLACKNESS);
            ReleaseDC(h, dc);
            SetDlgItemText(h, 516, ("0:0" + std::to_string(t.tick) + ".00").c_str());
            SetScrollPos(GetDlgItem(h, 520), SB_CTL, 10 * t.tick, TRUE);
            InvalidateRect(h, nullptr, TRUE);
            UpdateWindow(h);
            lookWhileUnseen(h, t);
        } else if (t.tick == 4) {
            auto& be = static_cast<win16::backend::HeadlessBackend&>(win16::backend::current());
            t.words = be.windows[h].words.texts;
            t.presents = be.windows[h].presents;
            t.paintsUnseen = t.paints;
            t.drawItemsUnseen = t.drawItems;
            t.unseen = u::windowPicture(h);
            t.paintsForPicture = t.paints - t.paintsUnseen;
            lookWhileUnseen(h, t);
            if (!t.watched)
                win16::Trace::instance().open(t.tracePath);
        } else if (t.tick == 6) {
            t.seen = u::windowPicture(h);
            EndDialog(h, 0);
        }
        return FALSE;
    }
    return FALSE;
}
}  // namespace

TEST(Unseen, NothingPaintsUntilAPictureWhichLooksAsIfPaintedAllAlong)
{
    Unseen watched;
    watched.watched = true;
    {
        Session run;
        gUnseen = &watched;
        DialogBox(program(), "BUTTONS", 0, asProc(unseenProc));
        gUnseen = nullptr;
    }
    ASSERT_EQ(watched.tick, 6);
    ASSERT_GT(watched.paintsUnseen, 0) << "painted all along";
    ASSERT_GT(watched.drawItemsUnseen, 0);

    Session run;
    win16::Trace::instance().close();
    ASSERT_FALSE(win16::backend::current().showsPictures());
    Unseen t;
    t.tracePath = run.dir() + "/later.trace";
    gUnseen = &t;
    DialogBox(program(), "BUTTONS", 0, asProc(unseenProc));
    gUnseen = nullptr;
    ASSERT_EQ(t.tick, 6);

    EXPECT_EQ(t.paintsUnseen, 0) << "no WM_PAINT while nobody looks";
    EXPECT_EQ(t.drawItemsUnseen, 0) << "no control drawn";
    EXPECT_EQ(t.surfaceWidth, 0) << "no client surface";
    EXPECT_TRUE(t.dcTaken);
    EXPECT_EQ(t.presents, 0);
    EXPECT_EQ(t.words, std::vector<std::string>{"0:03.00"}) << "the words are told as they change";
    EXPECT_EQ(t.words, watched.words);
    EXPECT_GT(t.paintsForPicture, 0) << "the picture paints the window";
    EXPECT_GT(t.paints, t.paintsUnseen + t.paintsForPicture) << "and the trace has it painted as it goes";
    // The owner-drawn button, black, under the menu bar.
    const int x = 3 * u::kDluX + 6, y = win16::gdi::kMenuBarHeight + 3 * u::kDluY + 6;
    ASSERT_GT(watched.unseen.width(), x);
    ASSERT_GT(watched.unseen.height(), y);
    EXPECT_EQ(watched.unseen.pixel(x, y), win16::gdi::kBlack);
    EXPECT_EQ(t.unseen.pixels(), watched.unseen.pixels()) << "the same picture as one painted all along";
    EXPECT_EQ(t.seen.pixels(), watched.seen.pixels()) << "and once painting from then on";
}
