// What the headless backend keeps of a window: its client image follows
// every tick's drawing, although a present itself copies no pixels.
#include <gtest/gtest.h>

#include "backend/headless/headless.h"
#include "support.h"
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
