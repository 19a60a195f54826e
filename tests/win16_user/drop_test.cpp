// Files dropped from the desktop: the window that accepts them gets
// WM_DROPFILES with an HDROP block of DOS paths, read with DragQueryFile.
#include <gtest/gtest.h>

#include <shellapi.h>
#include <win16ext.h>

#include <fstream>

#include "kernel/context.h"
#include "support.h"
#include "user/dialog.h"
#include "user/drop.h"
#include "user/window.h"

using namespace w16test;
namespace u = win16::user;

namespace {

// The next WM_DROPFILES in the queue, for `h`; 0 when none is there.
HDROP takeDrop(HWND h)
{
    MSG m;
    HDROP found = 0;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
        if (m.message == WM_DROPFILES && m.hwnd == h)
            found = static_cast<HDROP>(m.wParam);
    return found;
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

class Drop : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg_ = u::createDialog(program(), dialogTemplate("BUTTONS"), "BUTTONS", 0, nullptr);
        ASSERT_NE(dlg_, 0);
        folderAsDriveD(run_.dir());
        a_ = run_.dir() + "/SONG.MP2";
        b_ = run_.dir() + "/My Long Song.mp2";
        std::ofstream(a_) << "x";
        std::ofstream(b_) << "x";
        // A point on the static control 516: the drop lands on a child.
        const auto& r = u::getWindow(GetDlgItem(dlg_, 516))->rect;
        gdi_ = u::clientOnSurface(dlg_);
        x_ = gdi_.left + r.left + 2;
        y_ = gdi_.top + r.top + 2;
    }
    Session run_;
    HWND dlg_ = 0;
    std::string a_, b_;
    win16::gdi::Rect gdi_;
    int x_ = 0, y_ = 0;
};

}  // namespace

TEST_F(Drop, OnlyAWindowThatAcceptsFilesGetsThem)
{
    EXPECT_FALSE(u::dropFiles(dlg_, x_, y_, {a_}));
    EXPECT_EQ(takeDrop(dlg_), 0);

    DragAcceptFiles(dlg_, TRUE);
    EnableWindow(dlg_, FALSE);  // behind a modal box
    EXPECT_FALSE(u::dropFiles(dlg_, x_, y_, {a_}));
    EnableWindow(dlg_, TRUE);
    EXPECT_TRUE(u::dropFiles(dlg_, x_, y_, {a_}));
    HDROP h = takeDrop(dlg_);
    ASSERT_NE(h, 0) << "the dialog under its child control takes the drop";
    DragFinish(h);

    DragAcceptFiles(dlg_, FALSE);
    EXPECT_FALSE(u::dropFiles(dlg_, x_, y_, {a_}));
}

TEST_F(Drop, QueryGivesEachDosPathTheCountAndThePoint)
{
    DragAcceptFiles(dlg_, TRUE);
    ASSERT_TRUE(u::dropFiles(dlg_, x_, y_, {a_, b_}));
    HDROP h = takeDrop(dlg_);
    ASSERT_NE(h, 0);

    const std::string first = dosOf(a_), second = dosOf(b_);
    ASSERT_EQ(first, "D:\\SONG.MP2");
    EXPECT_EQ(second.find(' '), std::string::npos) << "a name with blanks comes as its short alias: " << second;
    EXPECT_EQ(DragQueryFile(h, 0xFFFF, nullptr, 0), 2);

    char buf[260];
    EXPECT_EQ(DragQueryFile(h, 0, nullptr, 0), first.size());
    EXPECT_EQ(DragQueryFile(h, 0, buf, sizeof buf), first.size());
    EXPECT_EQ(std::string(buf), first);
    EXPECT_EQ(DragQueryFile(h, 1, buf, sizeof buf), second.size());
    EXPECT_EQ(std::string(buf), second);
    EXPECT_EQ(DragQueryFile(h, 2, buf, sizeof buf), 0) << "past the last file";
    EXPECT_EQ(DragQueryFile(h, 0, buf, 5), 4) << "cut to the buffer, NUL-terminated";
    EXPECT_EQ(std::string(buf), first.substr(0, 4));

    POINT pt{};
    EXPECT_TRUE(DragQueryPoint(h, &pt));
    EXPECT_EQ(pt.x, x_ - gdi_.left);
    EXPECT_EQ(pt.y, y_ - gdi_.top);

    DragFinish(h);
    EXPECT_EQ(GlobalFlags(h), 0x8000) << "the block is freed";
    EXPECT_EQ(DragQueryFile(h, 0xFFFF, nullptr, 0), 0) << "a freed handle names no files";
}

TEST_F(Drop, AnotherBlockIsNeitherReadNorFreedAsADrop)
{
    HGLOBAL other = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    ASSERT_NE(other, 0);
    char buf[16] = "unchanged";
    EXPECT_EQ(DragQueryFile(other, 0xFFFF, nullptr, 0), 0);
    EXPECT_EQ(DragQueryFile(other, 0, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "unchanged");
    DragFinish(other);
    EXPECT_NE(GlobalFlags(other), 0x8000) << "DragFinish freed a block that was no drop";
    GlobalFree(other);
}
