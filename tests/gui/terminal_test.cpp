// The one-line terminal view of headless runs on the real clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "backend/headless/terminal.h"

using win16::backend::formatStatus;
using win16::backend::StatusScroll;
using win16::backend::TerminalView;

TEST(TerminalStatus, LineHoldsTitleTextsAndScrollPosition)
{
    struct Case {
        std::string title;
        std::vector<std::string> texts;
        std::optional<StatusScroll> scroll;
        int width;
        std::string line;
    } cases[] = {
        {"VornSound Player", {"0:00.00"}, StatusScroll{0, 9999, 0}, 0,
         "VornSound Player | 0:00.00 | [--------------------]   0%"},
        {"VornSound Player: SONG.MP2", {"1:02.50"}, StatusScroll{0, 9999, 4999}, 0,
         "VornSound Player: SONG.MP2 | 1:02.50 | [#########-----------]  49%"},
        {"T", {}, StatusScroll{0, 9999, 9999}, 0, "T | [####################] 100%"},
        // a position outside the range, an empty range, no scroll bar
        {"T", {}, StatusScroll{0, 100, 250}, 0, "T | [####################] 100%"},
        {"T", {""}, StatusScroll{0, 0, 0}, 0, "T | [--------------------]   0%"},
        {"VORN Audio Player", {"Unknown Audio File Type!", "Line\rtwo"}, std::nullopt, 0,
         "VORN Audio Player | Unknown Audio File Type! | Line two"},
        {"VornSound Player: A-RATHER-LONG-NAME.MP2", {"0:01.00"}, std::nullopt, 24, "VornSound Player: A-RATH"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatStatus(c.title, c.texts, c.scroll, c.width), c.line) << c.title;
}

namespace {

struct Captured {
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    ~Captured() { std::free(buf); }
    std::string text()
    {
        std::fflush(f);
        return std::string(buf, size);
    }
};

}  // namespace

TEST(TerminalView, TerminalLineIsRewrittenInPlaceAtMostTenTimesASecond)
{
    Captured out;
    TerminalView v(out.f, true, 0);
    v.update("P | 0:00.00", "P", 0);
    v.update("P | 0:00.03", "P", 30);  // too soon: kept
    v.update("P | 0:00.06", "P", 60);
    v.update("P | 0:00.12", "P", 120);
    v.update("P | 0:00.12", "P", 300);  // unchanged: nothing
    v.update("P | 0:00.15", "P", 330);
    v.finish();
    EXPECT_EQ(out.text(), "\rP | 0:00.00\x1b[K\rP | 0:00.12\x1b[K\rP | 0:00.15\x1b[K\n");
    std::fclose(out.f);
}

TEST(TerminalView, LogGetsALineForEachTitleAndOneASecondBetween)
{
    Captured out;
    TerminalView v(out.f, false, 0);
    v.update("A | 0:00.00", "A", 0);
    v.update("A | 0:00.50", "A", 500);
    v.update("B | 0:00.00", "B", 600);  // a new title at once
    v.update("B | 0:01.00", "B", 1700);
    v.update("B | 0:01.03", "B", 1730);
    v.finish();  // the last state is not lost
    EXPECT_EQ(out.text(), "A | 0:00.00\nB | 0:00.00\nB | 0:01.00\nB | 0:01.03\n");
    std::fclose(out.f);
}
