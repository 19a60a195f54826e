// The main window as a media widget sees it, read from the outside, and the
// commands that come back to it.
#include <gtest/gtest.h>

#include <win16ext.h>

#include <fstream>

#include "kernel/context.h"
#include "support.h"
#include "user/dialog.h"
#include "user/mediawatch.h"
#include "user/window.h"

using namespace w16test;
namespace u = win16::user;

namespace {

constexpr auto kPlay = win16::backend::MediaCommand::Play, kStop = win16::backend::MediaCommand::Stop,
               kOpen = win16::backend::MediaCommand::OpenPath;

const char* gPlaying = nullptr;  // the path the window says it plays

BOOL CALLBACK busyProc(HWND, UINT m, WPARAM, LPARAM lp)
{
    if (m == 2024 && lp)
        *reinterpret_cast<uintptr_t*>(lp) = reinterpret_cast<uintptr_t>(gPlaying);
    return FALSE;
}

// The test's folder as drive D:, so that its files' DOS names do not depend
// on the other folders in /tmp (the short alias of a folder there may change
// while other tests make and remove theirs).
void folderAsDriveD(const std::string& dir)
{
    win16::kernel().dos.setDrive('D', dir);
}

std::string dosOf(const std::string& host)
{
    char dos[260];
    return W16DosPath(host.c_str(), dos, sizeof dos) ? dos : "";
}

}  // namespace

TEST(MediaWatch, ReadsNamePlayStatePositionLengthAndPathFromTheWindow)
{
    Session run;
    folderAsDriveD(run.dir());
    gPlaying = nullptr;
    HWND h = u::createDialog(program(), dialogTemplate("BUTTONS"), "BUTTONS", 0, busyProc);
    ASSERT_NE(h, 0);
    ShowWindow(h, SW_SHOW);
    HWND bar = GetDlgItem(h, 520);

    auto s = u::readMediaState();
    EXPECT_EQ(s.hwnd, h);
    EXPECT_EQ(s.name, "");
    EXPECT_FALSE(s.canPlay);
    EXPECT_FALSE(s.playing);

    // A file open, not yet played: named in the title, the bar enabled at 0.
    const std::string host = run.dir() + "/Long Name.mp2";
    std::ofstream(host) << "x";
    const std::string dos = dosOf(host);
    const std::string name = dos.substr(dos.rfind('\\') + 1);
    SetWindowText(h, ("Player: " + name).c_str());
    SetScrollRange(bar, SB_CTL, 0, 9999, FALSE);
    EnableWindow(bar, FALSE);
    SetDlgItemText(h, 516, "0:00.00");
    s = u::readMediaState();
    EXPECT_EQ(s.name, name);
    EXPECT_FALSE(s.canPlay) << "the position bar is disabled";
    EnableWindow(bar, TRUE);
    s = u::readMediaState();
    EXPECT_TRUE(s.canPlay);
    EXPECT_TRUE(s.atStart);
    EXPECT_EQ(s.hostPath, "") << "the window names its path only while it plays";
    EXPECT_EQ(s.lengthMs, -1);

    // Playing a 12-second file, a quarter through.
    gPlaying = dos.c_str();
    SetScrollPos(bar, SB_CTL, 2500, TRUE);
    SetDlgItemText(h, 516, "0:03.00");
    s = u::readMediaState();
    EXPECT_TRUE(s.playing);
    EXPECT_FALSE(s.atStart);
    EXPECT_EQ(s.positionMs, 3000);
    EXPECT_EQ(s.hostPath, host);
    EXPECT_EQ(s.lengthMs, 12000);

    // Stopped: the path stays known while the file stays open; the last step
    // counts as the start, where Play begins anew.
    gPlaying = nullptr;
    SetScrollPos(bar, SB_CTL, 9999, TRUE);
    SetDlgItemText(h, 516, "0:11.99");
    s = u::readMediaState();
    EXPECT_FALSE(s.playing);
    EXPECT_TRUE(s.atStart);
    EXPECT_EQ(s.hostPath, host);
    EXPECT_EQ(s.lengthMs, 12000);

    // Another file: its path and length are not known yet.
    SetWindowText(h, "Player: OTHER.MP2");
    SetScrollPos(bar, SB_CTL, 0, TRUE);
    SetDlgItemText(h, 516, "0:00.00");
    s = u::readMediaState();
    EXPECT_EQ(s.name, "OTHER.MP2");
    EXPECT_EQ(s.hostPath, "");
    EXPECT_EQ(s.lengthMs, -1);
}

TEST(MediaWatch, CommandReachesTheMainWindowWithTheDosPath)
{
    Session run;
    folderAsDriveD(run.dir());
    HWND h = u::createDialog(program(), dialogTemplate("BUTTONS"), "BUTTONS", 0, busyProc);
    ASSERT_NE(h, 0);
    const std::string host = run.dir() + "/A.MP2";
    std::ofstream(host) << "x";
    ASSERT_TRUE(u::remoteCommand(kOpen, host, kPlay));
    // One at a time: an open that fails shows its box before another is
    // taken, or each would nest one more box.
    EXPECT_FALSE(u::remoteCommand(kOpen, host));
    EXPECT_FALSE(u::remoteCommand(kPlay, ""));
    MSG m;
    std::vector<std::pair<WPARAM, std::string>> got;
    for (int i = 0; i < 100 && PeekMessage(&m, 0, 0, 0, PM_REMOVE); i++)
        if (m.message == WM_COMMAND && m.hwnd == h)
            got.emplace_back(m.wParam, m.lParam ? reinterpret_cast<const char*>(m.lParam) : "");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::make_pair(WPARAM(1005), dosOf(host)));
    EXPECT_EQ(got[1], std::make_pair(WPARAM(501), std::string()));
    EXPECT_TRUE(u::remoteCommand(kStop, ""));
}

// The position and the bar are the controls the program declared (516,
// 520), not the first static text that reads as a time or the first bar.
TEST(MediaWatch, ReadsOnlyTheDeclaredReadoutAndBar)
{
    static const win16::res::DialogItem items[] = {
        {"STATIC", "1:23.45", 900, 3, 3, 36, 12, WS_CHILD | WS_VISIBLE},
        {"SCROLLBAR", "", 530, 3, 20, 120, 8, WS_CHILD | WS_VISIBLE | SBS_HORZ},
        {"SCROLLBAR", "", 520, 3, 30, 120, 8, WS_CHILD | WS_VISIBLE | SBS_HORZ},
        {"STATIC", "ready", 516, 125, 20, 36, 12, WS_CHILD | WS_VISIBLE},
    };
    static const win16::res::Dialog tmpl = {0, 0, 170, 50, WS_VISIBLE | WS_CAPTION, "Player", nullptr, nullptr, 0,
                                            items, 4};
    Session run;
    for (HWND left : std::vector<HWND>(u::topLevels()))  // of tests before: the main window is the first
        DestroyWindow(left);
    HWND h = u::createDialog(program(), tmpl, "TWOBARS", 0, busyProc);
    ASSERT_NE(h, 0);
    ShowWindow(h, SW_SHOW);
    SetWindowText(h, "Player: A.MP2");
    for (int id : {520, 530}) {
        SetScrollRange(GetDlgItem(h, id), SB_CTL, 0, 99, FALSE);
        SetScrollPos(GetDlgItem(h, id), SB_CTL, id == 520 ? 50 : 0, FALSE);
    }
    auto s = u::readMediaState();
    EXPECT_EQ(s.positionMs, 0) << "a time in another static text is no position";
    EXPECT_FALSE(s.atStart) << "the other bar is at its start, the declared one half-way";
    SetDlgItemText(h, 516, "0:02.50");
    EXPECT_EQ(u::readMediaState().positionMs, 2500);
    DestroyWindow(h);
}
