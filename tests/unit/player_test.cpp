// Window routines that need no window: the frame's hit test and preloading.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>

#include "unit.h"

namespace {

// Calls window routines directly and lets the platform functions defined below answer from the
// variables at the top, which a test sets beforehand. _hread and _llseek still reach the real
// functions but can be made to deliver less or to fail. The Preload tests open a real temporary
// file through OpenSoundFile and look at the memory block it leaves in CSound. The recorder tests
// cover both directions of the query: the player asking, and the player answering.
LRESULT g_defaultHit;
LONG g_msgResult;
LONG g_readShortBy;   // _hread delivers this many bytes less
bool g_lengthFails;   // _llseek to the end fails
const HWND kRecorder = 77;
bool g_recorderPresent;
uintptr_t g_recorderAnswer;  // what the recorder writes into the slot
int g_queries;

}  // namespace

extern "C" {

LRESULT WINAPI DefWindowProc(HWND, UINT, WPARAM, LPARAM)
{
    return g_defaultHit;
}

LONG WINAPI SetWindowLong(HWND, int index, LONG value)
{
    if (index == DWL_MSGRESULT)
        g_msgResult = value;
    return 0;
}

LONG WINAPI _hread(HFILE f, void* buf, LONG count)
{
    using Fn = LONG (*)(HFILE, void*, LONG);
    // RTLD_NEXT finds the definition that follows this one in the search order. Calling _hread by
    // name here would only call this function again. The address is looked up once and kept.
    static Fn real = (Fn)dlsym(RTLD_NEXT, "_hread");
    // The real read is asked for fewer bytes, so the file position also moves by the shortened
    // amount. A request no larger than the shortage becomes 0 rather than negative.
    LONG got = real(f, buf, count > g_readShortBy ? count - g_readShortBy : 0);
    return got;
}

LONG WINAPI _llseek(HFILE f, LONG offset, int origin)
{
    using Fn = LONG (*)(HFILE, LONG, int);
    static Fn real = (Fn)dlsym(RTLD_NEXT, "_llseek");
    // Only seeks from the end fail, which is how a length is taken; seeks from other origins still
    // work.
    if (g_lengthFails && origin == 2)
        return -1;
    return real(f, offset, origin);
}

HWND WINAPI FindWindow(LPCSTR cls, LPCSTR title)
{
    // Only a search by title alone finds the recorder; one that names a window class gets 0.
    if (g_recorderPresent && cls == NULL && title && strcmp(title, "VornSound Recorder") == 0)
        return kRecorder;
    return 0;
}

LRESULT WINAPI SendMessage(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // The answer travels through the slot whose address is in lp, not through the return value,
    // which is 0 either way.
    if (wnd == kRecorder && msg == WM_RECORDERQUERY && wp == 0) {
        g_queries++;
        *(uintptr_t*)lp = g_recorderAnswer;
    }
    return 0;
}

}  // extern "C"

namespace {

TEST(HitTest, SizingEdgesAndCornersActAsTheCaption)
{
    // A result of 2 is HTCAPTION itself. For those rows the same value must also be stored as the
    // message result; for the others the default hit stands and nothing is stored.
    struct {
        LRESULT hit;
        BOOL result;
    } cases[] = {
        {HTBOTTOM, 2}, {HTBOTTOMLEFT, 2}, {HTBOTTOMRIGHT, 2}, {HTLEFT, 2}, {HTRIGHT, 2},
        {HTTOP, 2},    {HTTOPLEFT, 2},    {HTTOPRIGHT, 2},    {HTCLIENT, 0}, {HTCAPTION, 0},
        {HTSYSMENU, 0}, {HTBORDER, 0},    {HTERROR, 0},       {HTNOWHERE, 0},
        {0x1000F, 0},  // compared as 32 bits: not HTBOTTOM
    };
    for (auto& c : cases) {
        g_defaultHit = c.hit;
        // No hit code in the table is -1, so finding it afterwards shows that SetWindowLong was
        // not called for the message result.
        g_msgResult = -1;
        EXPECT_EQ(DLGPROC(1, WM_NCHITTEST, 0, 0), c.result) << c.hit;
        EXPECT_EQ(g_msgResult, c.result ? HTCAPTION : -1) << c.hit;
    }
}

// Sets up a program directory with a driver library, its settings and a song, with preloading
// switched on. Each test then varies one condition before calling Open.
class Preload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        lstrcpyn(prog_directory, dir.dos().c_str(), sizeof prog_directory);
        lstrcpy(MP2Tag, "MP2");
        std::filesystem::copy_file(TSTDRV_FULL, dir.file("MSND_MP2.DLL"));
        // The length given to the test driver is what the first test expects to find in TotMills.
        dir.write("tstdrv.ini", "[*]\nquiet=1\nlength=4000\n");
        song = "\xFF\xFB\x90\x64" + std::string(3000, 'S');
        dir.write("SONG.MP2", song);
        path = dir.dosFile("SONG.MP2");
        PLSound = 1;
        g_readShortBy = 0;
        g_lengthFails = false;
    }
    void TearDown() override
    {
        g_readShortBy = 0;
        g_lengthFails = false;
        // The library is freed while its handle is still known, since ResetProgramState would only
        // zero it. LoadSyncSound is cleared as well, because it may point into the unloaded code.
        if (LibHandle)
            FreeLibrary(LibHandle);
        LibHandle = 0;
        LoadSyncSound = NULL;
    }
    void Open() { OpenSoundFile(0, IDM_OPENPATH, (LPARAM)path.c_str()); }

    // A member of the fixture, so it is destroyed after TearDown: the library is unloaded before
    // its file is deleted.
    TempDir dir;
    std::string song, path;
};

TEST_F(Preload, CopiesTheLengthAndTheWholeFile)
{
    Open();
    EXPECT_STREQ(SndFile, path.c_str());
    EXPECT_EQ(TotMills, 4000u);
    ASSERT_EQ(PLTSound, 1);
    ASSERT_NE(CSound, 0);
    // The block is a 4-byte length, lowest byte first, followed by the file. The song has 4 + 3000
    // = 3004 bytes, so the block begins BC 0B 00 00.
    ASSERT_GE(GlobalSize(CSound), song.size() + 4);
    const BYTE* p = (const BYTE*)GlobalLock(CSound);
    EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16 | (DWORD)p[3] << 24, song.size());
    EXPECT_EQ(std::string((const char*)p + 4, song.size()), song);
    GlobalUnlock(CSound);
}

TEST_F(Preload, AShortReadIsAFailedPreloadAndTheFilePlaysFromDisk)
{
    g_readShortBy = 10;
    Open();
    EXPECT_STREQ(SndFile, path.c_str());  // the open itself succeeds
    EXPECT_EQ(PLTSound, 0);
    EXPECT_EQ(CSound, 0);
}

TEST_F(Preload, AFileWhoseLengthCannotBeTakenIsNotPreloaded)
{
    g_lengthFails = true;
    Open();
    EXPECT_EQ(PLTSound, 0);
    EXPECT_EQ(CSound, 0);
}

TEST_F(Preload, AnOpenWithPreloadOffKeepsTheEarlierBlock)
{
    Open();
    HGLOBAL first = CSound;
    ASSERT_NE(first, 0);
    PLSound = 0;
    Open();
    EXPECT_EQ(PLTSound, 0);
    // CSound alone does not tell whether the current file is preloaded: here it still holds the
    // earlier block while PLTSound is 0.
    EXPECT_EQ(CSound, first);
}

TEST(RecorderQuery, ABusyRecorderStopsPlayBeforeAnyOtherTest)
{
    const char* busy = "Please turn off the record deck or shut down\r"
                       "the record application before playing back!";
    struct {
        bool present;
        uintptr_t answer;
        uint8_t playing;
        bool box;
    } cases[] = {
        {true, 0x1234, 0, true},   // busy, no file open: still asked and reported
        {true, 0x1234, 1, true},   // busy while playing
        {true, 0, 0, false},       // idle
        {false, 0x1234, 0, false}, // no recorder window counts as idle
    };
    for (auto& c : cases) {
        ResetProgramState();
        g_recorderPresent = c.present;
        g_recorderAnswer = c.answer;
        g_queries = 0;
        Playing = c.playing;
        StartPlayback(5);
        EXPECT_EQ(g_queries, c.present ? 1 : 0);
        ASSERT_EQ(g_fake.boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(g_fake.boxes[0].text, busy);
            EXPECT_EQ(g_fake.boxes[0].owner, 5);
        }
        // Playing is left as it was in every row, even when the box appears during play.
        EXPECT_EQ(Playing, c.playing);
    }
    // ResetProgramState does not know this variable, so it is put back by hand for later tests.
    g_recorderPresent = false;
}

TEST(RecorderQuery, ThePlayerAnswersWithItsFileWhilePlayingOrStopping)
{
    ResetProgramState();
    lstrcpy(SndFile, "C:\\SONG.MP2");
    struct {
        uint8_t playing;
        uintptr_t answer;
    } cases[] = {{0, 0}, {1, (uintptr_t)SndFile}, {2, (uintptr_t)SndFile}};
    for (auto& c : cases) {
        Playing = c.playing;
        // A value that is no valid answer shows that the slot is written even when idle, where 0
        // must be stored. The answer while playing is the address of SndFile, not a copy of the
        // name.
        uintptr_t slot = 0xDEAD;
        EXPECT_EQ(DLGPROC(1, WM_RECORDERQUERY, 0, (LPARAM)&slot), FALSE);
        EXPECT_EQ(slot, c.answer) << (int)c.playing;
    }
}

}  // namespace
