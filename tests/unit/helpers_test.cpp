// Message boxes and the small helpers: Comp4, the wait cursor stack, TBDLG.
#include <gtest/gtest.h>

#include "unit.h"

namespace {

// The result is 0 for four equal characters, otherwise the place of the first difference counted
// from 1. Later differences do not matter, so "RXXX" gives 2, and case counts, so "RIfF" gives 3.
TEST(Comp4, GivesThePositionOfTheFirstDifference)
{
    struct {
        char c1, c2, c3, c4;
        int want;
    } cases[] = {{'R', 'I', 'F', 'F', 0}, {'R', 'I', 'F', 'X', 4}, {'X', 'I', 'F', 'F', 1},
                 {'R', 'X', 'X', 'X', 2}, {'R', 'I', 'f', 'F', 3}};
    for (auto& c : cases)
        EXPECT_EQ(Comp4("RIFF", c.c1, c.c2, c.c3, c.c4), c.want);
}

// hgpoint counts the saved cursors. A start beyond the twentieth is not counted, so with deeper
// nesting the first EndMWait already undoes the twentieth start.
TEST(WaitCursor, SavesTwentyCursorsAndRestoresThemInReverse)
{
    ResetProgramState();
    hHourGlass = 7;
    for (int i = 0; i < 20; i++) {
        // Each round has a different cursor, 200 to 219, so the order of restoring can be read
        // from the handles.
        g_fake.cursor = (HCURSOR)(200 + i);
        StartMWait();
        EXPECT_EQ(g_fake.cursor, 7);
    }
    g_fake.cursor = 999;
    size_t calls = g_fake.setCursor.size();
    StartMWait();  // the 21st changes nothing
    EXPECT_EQ(g_fake.setCursor.size(), calls);
    EXPECT_EQ(g_fake.cursor, 999);
    EXPECT_EQ(hgpoint, 20);

    g_fake.setCursor.clear();
    // One call more than there are saved cursors: the last finds the stack empty and must not set
    // a cursor or take hgpoint below 0.
    for (int i = 0; i < 21; i++)
        EndMWait();
    ASSERT_EQ(g_fake.setCursor.size(), 20u);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(g_fake.setCursor[i], 219 - i);
    EXPECT_EQ(hgpoint, 0);
}

TEST(WaitCursor, EndWithoutStartDoesNothing)
{
    ResetProgramState();
    EndMWait();
    EXPECT_TRUE(g_fake.setCursor.empty());
    EXPECT_EQ(hgpoint, 0);
}

struct RootCase {
    std::string entry, stored;
};

// The stored root has at most 79 characters including the final backslash. An entry of 79 letters
// loses its last one to make room, while 78 letters with a backslash fit unchanged.
TEST(TBDLG, OkStoresTheEntryUpperCaseWithAFinalBackslash)
{
    const RootCase cases[] = {
        {"c:\\temp", "C:\\TEMP\\"},
        {"C:\\TEMP\\", "C:\\TEMP\\"},
        {"", "\\"},
        {std::string(79, 'a'), std::string(78, 'A') + "\\"},  // room kept for the "\"
        {std::string(78, 'b') + "\\", std::string(78, 'B') + "\\"},
    };
    for (const RootCase& c : cases) {
        // The reset in each round also empties endDialog, so the check below proves that the
        // dialog was closed exactly once.
        ResetProgramState();
        g_fake.dlgText[1000] = c.entry;
        EXPECT_EQ(TBDLG(1, WM_COMMAND, IDOK, 0), 1);
        EXPECT_EQ(std::string(STempRoot), c.stored) << c.entry;
        EXPECT_EQ(g_fake.endDialog, std::vector<int>{1});
    }
}

TEST(TBDLG, InitShowsTheRootAndCancelKeepsIt)
{
    ResetProgramState();
    lstrcpy(STempRoot, "D:\\BUF\\");
    EXPECT_EQ(TBDLG(1, WM_INITDIALOG, 0, 0), 1);
    EXPECT_EQ(g_fake.dlgText[1000], "D:\\BUF\\");
    // The edited text must be ignored by Cancel, so it differs from the stored root.
    g_fake.dlgText[1000] = "x:\\other";
    EXPECT_EQ(TBDLG(1, WM_COMMAND, IDCANCEL, 0), 1);
    EXPECT_STREQ(STempRoot, "D:\\BUF\\");
    // Cancel closes the dialog with the same result as OK, so a caller cannot tell them apart by
    // it.
    EXPECT_EQ(g_fake.endDialog, std::vector<int>{1});
    // A result of 0 means that the message was not handled: neither an unknown command nor another
    // message may close the dialog.
    EXPECT_EQ(TBDLG(1, WM_COMMAND, 3, 0), 0);
    EXPECT_EQ(TBDLG(1, WM_TIMER, 1, 0), 0);
}

TEST(ErrMsg, ShowsTheFormattedTextInAWarningBox)
{
    ResetProgramState();
    // The box is answered with IDCANCEL, yet ErrMsg still gives 0.
    g_fake.boxResult = IDCANCEL;
    EXPECT_EQ(ErrMsg(0, "Load Library Return Code: %d", 2), 0);
    ASSERT_EQ(g_fake.boxes.size(), 1u);
    EXPECT_EQ(g_fake.boxes[0].owner, 0);
    EXPECT_EQ(g_fake.boxes[0].text, "Load Library Return Code: 2");
    EXPECT_EQ(g_fake.boxes[0].caption, "VORN Audio Player");
    EXPECT_EQ(g_fake.boxes[0].style, 0x0030u);
}

TEST(ErrMsg, TheLongestMessageArrivesWhole)
{
    ResetProgramState();
    // The path has 3 + 124 = 127 characters and the fixed text 86, which makes the 213 checked
    // below.
    std::string path = "C:\\" + std::string(124, 'P');
    ErrMsg(5, "Unable to play back file %s!\r\r  Is the file corrupted?\r"
              "  Do you have the right hardware?",
           path.c_str());
    ASSERT_EQ(g_fake.boxes.size(), 1u);
    std::string want = "Unable to play back file " + path +
                       "!\r\r  Is the file corrupted?\r  Do you have the right hardware?";
    EXPECT_EQ(want.size(), 213u);
    EXPECT_EQ(g_fake.boxes[0].text, want);
    EXPECT_EQ(g_fake.boxes[0].owner, 5);
}

// What fits of the formatted text and its NUL, whatever the buffer's size;
// a buffer of no size is left alone.
TEST(FormatN, KeepsWhatFitsAndCountsIt)
{
    // The result counts the characters stored, not those the whole text needs: with size 6 it is
    // 5, where snprintf would give 6.
    struct {
        int size;
        const char* text;
        int len;
    } cases[] = {{80, "12-abc", 6}, {7, "12-abc", 6}, {6, "12-ab", 5}, {1, "", 0}, {0, "#", 0}};
    for (auto& c : cases) {
        // The "#" shows whether the buffer was touched; it survives only with size 0.
        char buf[80] = "#";
        EXPECT_EQ(FormatN(buf, c.size, "%d-%s", 12, "abc"), c.len) << c.size;
        EXPECT_STREQ(buf, c.text) << c.size;
    }
}

// YesNo reduces the button to 1 or 0, so Cancel counts as no, while YesNoCancel passes the button
// on.
TEST(YesNo, AnswersOneOnlyForYes)
{
    ResetProgramState();
    struct {
        int button, yesNo;
    } cases[] = {{IDYES, 1}, {IDNO, 0}, {IDCANCEL, 0}};
    for (auto& c : cases) {
        g_fake.boxResult = c.button;
        EXPECT_EQ(YesNo(3, "Q?", "T"), c.yesNo);
        EXPECT_EQ(YesNoCancel(3, "Q?", "T"), c.button);
    }
    // The loop calls YesNo first, so its box is entry 0 and that of YesNoCancel entry 1.
    EXPECT_EQ(g_fake.boxes[0].style, (UINT)MB_YESNO);
    EXPECT_EQ(g_fake.boxes[1].style, (UINT)MB_YESNOCANCEL);
}

TEST(ErrWrite, AWholeWriteSucceedsAndAFailedOneReportsAFullDisk)
{
    ResetProgramState();
    TempDir dir;
    std::string path = dir.dosFile("OUT.BIN");
    HMMIO h = mmioOpen(&path[0], NULL, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(h, 0);
    EXPECT_EQ(ErrWrite(h, "abcdef", 6), 0);
    // The file is closed before it is read back, so that no bytes are still held in a buffer.
    mmioClose(h, 0);
    EXPECT_EQ(dir.read("OUT.BIN"), "abcdef");
    EXPECT_TRUE(g_fake.boxes.empty());

    h = mmioOpen(&path[0], NULL, MMIO_READ);  // opened for reading: the write fails
    ASSERT_NE(h, 0);
    EXPECT_EQ(ErrWrite(h, "xyz", 3), 1);
    ASSERT_EQ(g_fake.boxes.size(), 1u);
    // The message is the same although the open mode, not the disk, is the cause here.
    EXPECT_EQ(g_fake.boxes[0].text, "Disk Full!");
    EXPECT_EQ(dir.read("OUT.BIN"), "abcdef");
}

}  // namespace
