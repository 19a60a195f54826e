// Window routines that need no window: the frame's hit test and preloading.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "unit.h"

namespace {

LRESULT g_defaultHit;
LONG g_msgResult;
LONG g_readShortBy;   // _hread delivers this many bytes less
bool g_lengthFails;   // _llseek to the end fails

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
    static Fn real = (Fn)dlsym(RTLD_NEXT, "_hread");
    LONG got = real(f, buf, count > g_readShortBy ? count - g_readShortBy : 0);
    return got;
}

LONG WINAPI _llseek(HFILE f, LONG offset, int origin)
{
    using Fn = LONG (*)(HFILE, LONG, int);
    static Fn real = (Fn)dlsym(RTLD_NEXT, "_llseek");
    if (g_lengthFails && origin == 2)
        return -1;
    return real(f, offset, origin);
}

}  // extern "C"

namespace {

TEST(HitTest, SizingEdgesAndCornersActAsTheCaption)
{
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
        g_msgResult = -1;
        EXPECT_EQ(DLGPROC(1, WM_NCHITTEST, 0, 0), c.result) << c.hit;
        EXPECT_EQ(g_msgResult, c.result ? HTCAPTION : -1) << c.hit;
    }
}

class Preload : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        lstrcpyn(prog_directory, dir.dos().c_str(), sizeof prog_directory);
        lstrcpy(MP2Tag, "MP2");
        std::filesystem::copy_file(TSTDRV_FULL, dir.file("MSND_MP2.DLL"));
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
        if (LibHandle)
            FreeLibrary(LibHandle);
        LibHandle = 0;
        LoadSyncSound = NULL;
    }
    void Open() { OpenSoundFile(0, IDM_OPENPATH, (LPARAM)path.c_str()); }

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
    EXPECT_EQ(CSound, first);
}

}  // namespace
