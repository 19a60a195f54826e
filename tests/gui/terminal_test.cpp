// The status line of headless runs on the real clock, and the console that drives them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "backend/headless/status_line.h"
#include "console/console_input.h"
#include "console/console_session.h"

using win16::backend::formatStatus;
using win16::backend::KeyDecoder;
using win16::backend::TermKey;
using win16::backend::TermKeyPress;
using win16::backend::TotalTime;
using win16::backend::StatusScroll;
using win16::backend::StatusLine;

// The parts are joined by " | ", an empty text is left out, and a carriage return inside a text
// becomes a space so that the line stays one line. Percentage and bar are both rounded down: 4999
// of 9999 is 49.99 percent, shown as 49% with 9 of 20 cells filled. A width of 0 cuts nothing,
// while 24 keeps the first 24 characters.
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

// Collects in memory what a view writes to its FILE. buf and size stand before f because members
// are initialised in that order; placed after it, their own initialisers would overwrite what
// open_memstream had stored. The tests close f themselves, and the destructor then frees the
// buffer.
struct Captured {
    char* buf = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buf, &size);
    ~Captured() { std::free(buf); }
    std::string text()
    {
        // A memory stream brings buf and size up to date only on a flush or close, so reading them
        // without this could give old contents.
        std::fflush(f);
        return std::string(buf, size);
    }
};

}  // namespace

TEST(StatusLine, TerminalLineIsRewrittenInPlaceAtMostTenTimesASecond)
{
    Captured out;
    StatusLine v(out.f, true, 0);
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

// The total goes with the read-out the program declared, not with the
// first text that reads as a time; without a declared one, with none.
TEST(StatusLine, TotalGoesWithTheDeclaredReadout)
{
    struct Case {
        int readout;
        const char* line;
    } cases[] = {
        {1, "P | 9:59.99 | 0:01.00 / 0:02.00 | [##########----------]  50%\n"},
        {-1, "P | 9:59.99 | 0:01.00 | [##########----------]  50%\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readout);
        Captured out;
        StatusLine v(out.f, false, 0);
        win16::backend::WindowWords words;
        words.texts = {"9:59.99", "0:01.00"};
        words.readout = c.readout;
        words.hasScroll = true;
        words.scrollMax = 100;
        words.scrollPos = 50;
        words.lengthMs = 2000;
        v.updateFrom("P", words, 0);
        v.finish();
        EXPECT_EQ(out.text(), c.line);
        std::fclose(out.f);
    }
}

TEST(StatusLine, LogGetsALineForEachTitleAndOneASecondBetween)
{
    Captured out;
    StatusLine v(out.f, false, 0);
    v.update("A | 0:00.00", "A", 0);
    v.update("A | 0:00.50", "A", 500);
    v.update("B | 0:00.00", "B", 600);  // a new title at once
    v.update("B | 0:01.00", "B", 1700);
    v.update("B | 0:01.03", "B", 1730);
    v.finish();  // the last state is not lost
    EXPECT_EQ(out.text(), "A | 0:00.00\nB | 0:00.00\nB | 0:01.00\nB | 0:01.03\n");
    std::fclose(out.f);
}

// A lone escape byte at the end of a read is the Escape key at once, but an escape followed by "["
// waits for the next read to complete it. An unknown sequence is swallowed whole: after "\x1b[3~"
// only the x comes out, with no stray 3 or ~.
TEST(TerminalKeys, BytesOfATerminalBecomeKeys)
{
    using K = TermKey;
    struct Case {
        std::vector<std::string> reads;  // what each read returned
        std::vector<TermKeyPress> keys;
    } cases[] = {
        {{" r?q"}, {{K::Space}, {K::Char, 'r'}, {K::Char, '?'}, {K::Char, 'q'}}},
        {{"\r", "\n", "\x03"}, {{K::Enter}, {K::Enter}, {K::Interrupt}}},
        {{"\x1b[D\x1b[C\x1b[A\x1b[B"}, {{K::Left}, {K::Right}, {K::Up}, {K::Down}}},
        {{"\x1bOD\x1bOC"}, {{K::Left}, {K::Right}}},  // application cursor mode
        {{"\x1b[5~\x1b[6~"}, {{K::PageUp}, {K::PageDown}}},
        {{"\x1b[", "6~"}, {{K::PageDown}}},  // a sequence split over two reads
        {{"\x1b"}, {{K::Escape}}},
        {{"\x1bq"}, {{K::Escape}, {K::Char, 'q'}}},
        {{"\x1b[1;5C\x1b[3~x"}, {{K::Right}, {K::Char, 'x'}}},  // Ctrl+Right is Right; Delete unknown
        {{"\x01\x7f\xe9o"}, {{K::Char, 'o'}}},                 // other bytes dropped
        {{"\x1a"}, {{K::Suspend}}},
    };
    for (const Case& c : cases) {
        // A decoder remembers an unfinished sequence between reads, so each case needs a fresh
        // one, while the reads within a case must share it.
        KeyDecoder d;
        std::vector<TermKeyPress> got;
        for (const std::string& r : c.reads)
            for (const TermKeyPress& k : d.feed(r.data(), r.size()))
                got.push_back(k);
        EXPECT_EQ(got, c.keys) << c.reads[0];
    }
}

TEST(TerminalTotal, TotalIsShownOnceTheReadOutsFixIt)
{
    // A 3-minute file (180000 ms) over 10000 steps: the read-out at a step is
    // step x 180000 / 10000 ms, and the window shows 2:59.98 at the last one.
    auto readout = [](int step, long length) {
        // Step 600 of the 180000 ms file gives 10800 ms, "0:10.80". The last step, 9999, gives
        // 179982 ms, "2:59.98"; the hundredths are cut, not rounded.
        long ms = long(step) * length / 10000;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%ld:%02ld.%02ld", ms / 60000, ms / 1000 % 60, ms % 1000 / 10);
        return std::string(buf);
    };
    TotalTime t;
    EXPECT_EQ(t.show("0:00.00", 0, 9999), "0:00.00") << "nothing known at the start";
    EXPECT_EQ(t.show(readout(1, 180000), 1, 9999), "0:00.01") << "far too little to go on";
    // One read-out only bounds the length, because its hundredths are cut: 10.80 at step 600 fits
    // every length from 180000 up to about 180166 ms. The total is therefore shown as roughly
    // 3:00, marked with ~.
    EXPECT_EQ(t.show(readout(600, 180000), 600, 9999), "0:10.80 / ~3:00");
    int exactFrom = -1;
    // Later steps narrow that range: at step 3000 the same cut leaves only about 33 ms of doubt.
    // The loop feeds one read-out after another to the same object and notes the first step at
    // which the total appears without ~.
    for (int step = 600; step <= 9999; step += 3)  // a tick moves about 3 steps
        if (t.show(readout(step, 180000), step, 9999).ends_with(" / 2:59.98") && exactFrom < 0)
            exactFrom = step;
    EXPECT_GT(exactFrom, 600);
    EXPECT_LT(exactFrom, 5000) << "known exactly well before the end (2226 here)";
    EXPECT_EQ(t.show(readout(9999, 180000), 9999, 9999), "2:59.98 / 2:59.98");
    // Step 5000 is 90000 ms, so this pair still fits the known length and the total stays.
    EXPECT_EQ(t.show("1:30.00", 5000, 9999), "1:30.00 / 2:59.98") << "a seek back keeps what is known";
    // Another file under the same title: the pairs no longer fit, and it starts again.
    EXPECT_EQ(t.show(readout(9999, 60000), 9999, 9999), "0:59.99 / 0:59.99");
    t.reset();
    EXPECT_EQ(t.show("x", 10, 9999), "x") << "not a read-out";
    // The result is in hundredths of a second: 119 minutes are 714000, plus 5928. Seconds of 60 or
    // more, or a fraction of one digit, are refused with -1.
    EXPECT_EQ(win16::backend::parseReadout("119:59.28"), 719928);
    EXPECT_EQ(win16::backend::parseReadout("1:60.00"), -1);
    EXPECT_EQ(win16::backend::parseReadout("1:00.0"), -1);
}

TEST(TerminalBox, EachButtonIsListedOnceWithItsKey)
{
    struct Case {
        std::vector<int> buttons;
        int defaultButton;
        const char* keys;
    } cases[] = {
        {{IDOK}, 0, "[Enter/o] OK\n"},
        {{IDOK, IDCANCEL}, 0, "[Enter/o] OK  [c] Cancel\n"},
        {{IDYES, IDNO}, 1, "[y] Yes  [Enter/n] No\n"},
        {{IDRETRY, IDCANCEL}, 5, "[Enter/r] Retry  [c] Cancel\n"},  // a default out of range: the first
    };
    for (const Case& c : cases) {
        win16::backend::MessageBoxInfo info;
        info.caption = "Box";
        info.text = "Text";
        info.buttons = c.buttons;
        info.defaultButton = c.defaultButton;
        EXPECT_EQ(win16::backend::formatConsoleBox(info, true), std::string("\nBox\n  Text\n") + c.keys);
        EXPECT_EQ(win16::backend::formatConsoleBox(info, false), "\nBox\n  Text\n");  // no keyboard, no keys
    }
}
