// Message 2024 as the recorder asks it of the player and answers it, with
// the window calls faked: here the player's window is whatever the test
// makes EnumWindows, GetWindowText and SendMessage show.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "vrec.h"

namespace {

// One window of the pretend desktop. The order in g_windows is the order EnumWindows shows them
// in, and hwnd is the key by which GetWindowText and SendMessage find the entry again.
struct FakeWindow {
    HWND hwnd;
    std::string title;
    // The pointer itself goes into the slot, not a copy, so the string must outlive the query;
    // nullptr leaves 0 there, the idle answer.
    const char* answer;  // what it writes into the slot of 2024
};
std::vector<FakeWindow> g_windows;
std::vector<HWND> g_asked;
std::vector<std::string> g_boxes;

}  // namespace

extern "C" {

BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lp)
{
    // Stops as soon as the callback returns FALSE, so a search can end at its first match.
    for (const FakeWindow& w : g_windows)
        if (!proc(w.hwnd, lp))
            return FALSE;
    return TRUE;
}

int WINAPI GetWindowText(HWND wnd, LPSTR buf, int size)
{
    for (const FakeWindow& w : g_windows)
        if (w.hwnd == wnd) {
            // Copies at most size - 1 characters and ends the string, so a long title is cut to
            // the caller's buffer.
            lstrcpyn(buf, w.title.c_str(), size);
            return lstrlen(buf);
        }
    buf[0] = 0;
    return 0;
}

LRESULT WINAPI SendMessage(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // A malformed query is neither recorded nor answered, so a check of g_asked also checks the
    // message's number and parameters.
    if (msg != WM_RECORDERQUERY || wp != 0 || lp == 0)
        return 0;
    g_asked.push_back(wnd);
    for (const FakeWindow& w : g_windows)
        if (w.hwnd == wnd)
            *(uintptr_t*)lp = (uintptr_t)w.answer;
    return 0;
}

int WINAPI MessageBox(HWND, LPCSTR text, LPCSTR caption, UINT)
{
    // Joined with a bar so that one comparison covers caption and text.
    g_boxes.push_back(std::string(caption) + "|" + text);
    return IDOK;
}

}  // extern "C"

namespace {

class Query : public ::testing::Test {
protected:
    // Tests also call this midway, to drop what an earlier case or attempt left in the globals.
    void SetUp() override
    {
        g_windows.clear();
        g_asked.clear();
        g_boxes.clear();
        Recording = 0;
        lstrcpy(RecFile, "C:\\REC0001.WAV");
    }
};

TEST_F(Query, OnlyAPlayerWindowIsAskedAndOnlyItsAnswerRefuses)
{
    static const char song[] = "C:\\MUSIC\\SONG.MP2";
    // The fourth case has two player windows, 5 and 6, but expects only 5 to be asked. The last
    // title is one letter short of "VornSound Player" and must not match.
    struct {
        std::vector<FakeWindow> windows;
        std::vector<HWND> asked;
        bool busy;
    } cases[] = {
        {{}, {}, false},
        {{{5, "VornSound Recorder", song}, {6, "Notes", song}}, {}, false},
        {{{5, "VornSound Player", nullptr}}, {5}, false},
        {{{4, "Notes", song}, {5, "VornSound Player: SONG.MP2", song}, {6, "VornSound Player", song}},
         {5}, true},
        {{{5, "VornSound Player", song}}, {5}, true},
        {{{5, "VornSound Playe", song}}, {}, false},
    };
    for (auto& c : cases) {
        SetUp();
        g_windows = c.windows;
        EXPECT_EQ(PlayerBusy(0), c.busy ? TRUE : FALSE);
        EXPECT_EQ(g_asked, c.asked);
        if (c.busy) {
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_EQ(g_boxes[0], "VornSound Recorder|The player is playing C:\\MUSIC\\SONG.MP2!\r"
                                  "Please stop it before recording.");
        } else {
            EXPECT_TRUE(g_boxes.empty());
        }
    }
}

TEST_F(Query, ANameLongerThanAPathIsCutInTheMessage)
{
    std::string longName = "C:\\" + std::string(300, 'A') + ".MP2";
    g_windows = {{5, "VornSound Player", longName.c_str()}};
    EXPECT_TRUE(PlayerBusy(0));
    ASSERT_EQ(g_boxes.size(), 1u);
    // "C:\" and PATH_SIZE - 4 letters make PATH_SIZE - 1 characters, which leaves room for the
    // terminating zero; the "!" right after them proves the cut.
    EXPECT_NE(g_boxes[0].find("C:\\" + std::string(PATH_SIZE - 4, 'A') + "!"), std::string::npos);
}

TEST_F(Query, RecordIsRefusedWhileThePlayerPlaysAndGoesOnWhenItIsIdle)
{
    // No input at all: an attempt that gets past the question says so.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    static const char song[] = "C:\\SONG.MP2";
    g_windows = {{5, "VornSound Player: SONG.MP2", song}};
    StartRecording(0);
    EXPECT_EQ(Recording, 0);
    // A single box means the attempt ended at the refusal: going further would have added the one
    // about the missing input.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("The player is playing C:\\SONG.MP2!"), std::string::npos);

    SetUp();
    g_windows = {{5, "VornSound Player: SONG.MP2", nullptr}};
    StartRecording(0);
    EXPECT_EQ(g_asked, std::vector<HWND>{5});
    EXPECT_EQ(Recording, 0);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].find("There is no sound input"), std::string::npos);
    CaptureShutdown();
}

TEST_F(Query, TheAnswerIsTheRecordedFileWhileRecordingAndZeroWhenIdle)
{
    // Starts nonzero, so the 0 expected below must have been written.
    uintptr_t slot = 1234;
    AnswerPlayerQuery((LPARAM)&slot);
    EXPECT_EQ(slot, 0u);
    Recording = 1;
    AnswerPlayerQuery((LPARAM)&slot);
    ASSERT_NE(slot, 0u);
    EXPECT_STREQ((const char*)slot, "C:\\REC0001.WAV");
    AnswerPlayerQuery(0);  // no slot: nothing is written anywhere
    Recording = 0;
}

}  // namespace
