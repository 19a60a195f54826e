// The help viewer's window on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBrowser>
#include <QUrl>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "help/viewer.h"

using win16::help::Viewer;

namespace {

// Writes two small help files for each test. Their context numbers differ (300 and 310 in A.HLP, 1
// in B.HLP), so the current context also tells which file is shown.
class HelpViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt allows one application object in a process, so the first test makes it and the later
        // ones share it; it is not deleted between tests.
        if (!QApplication::instance())
            new QApplication(argc_, argv_);
        char tmpl[] = "/tmp/w16hvXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        std::ofstream(dir_ + "/A.HLP") << "VORNHELP 1\n= 300 Contents\nSee [the window](310).\n"
                                          "= 310 The window\nButtons.\n";
        std::ofstream(dir_ + "/B.HLP") << "VORNHELP 1\n= 1 Other\nB text.\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    QString path(const char* name) { return QString::fromStdString(dir_ + "/" + name); }

    std::string dir_;
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static and outlast the fixture that made it.
    static inline int argc_ = 1;
    static inline char name_[] = "test";
    static inline char* argv_[] = {name_, nullptr};
};

}  // namespace

TEST_F(HelpViewerTest, ShowsTopicsFollowsLinksAndGoesBack)
{
    Viewer v;
    ASSERT_TRUE(v.openFile(path("A.HLP"))) << v.error().toStdString();
    v.showContext(300);
    EXPECT_EQ(v.windowTitle(), "Contents - A.HLP");
    // Emits the browser's own signal in place of a mouse click, so the test does not depend on
    // where the link is laid out.
    emit v.findChild<QTextBrowser*>()->anchorClicked(QUrl("topic:310"));
    EXPECT_EQ(v.currentContext(), 310);
    EXPECT_EQ(v.currentText(), "Buttons.\n");
    v.command("back");  // not a command: nothing happens
    EXPECT_EQ(v.currentContext(), 310);
    // The Back action is looked up by its text, which includes the ampersand of its mnemonic.
    QList<QAction*> bar = v.findChildren<QAction*>();
    QAction* back = nullptr;
    for (QAction* a : bar)
        if (a->text() == "&Back")
            back = a;
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isEnabled());
    back->trigger();
    EXPECT_EQ(v.currentContext(), 300);
    // The history held only topic 300, left for 310, so one step back empties it.
    EXPECT_FALSE(back->isEnabled());
}

TEST_F(HelpViewerTest, UnknownTopicShowsTheContentsWithANote)
{
    Viewer v;
    ASSERT_TRUE(v.openFile(path("A.HLP")));
    v.showContext(999);
    EXPECT_EQ(v.currentContext(), 300);
    EXPECT_EQ(v.statusText(), "This help file has no topic 999.");
    // A topic that exists clears the note about the missing one.
    v.showContext(310);
    EXPECT_EQ(v.statusText(), "");
}

TEST_F(HelpViewerTest, CommandsSwitchFilesAndTopicsAndReportABadFile)
{
    Viewer v;
    ASSERT_TRUE(v.openFile(path("A.HLP")));
    v.command("show 310");
    EXPECT_EQ(v.currentContext(), 310);
    // Context 1 exists only in B.HLP, so the next command finds it only if the switch took place.
    v.command("file " + path("B.HLP"));
    v.command("show 1");
    EXPECT_EQ(v.currentText(), "B text.\n");
    v.command("file " + path("MISSING.HLP"));
    EXPECT_EQ(v.statusText().toStdString(),
              "Cannot open the help file " + dir_ + "/MISSING.HLP: No such file or directory");
    EXPECT_EQ(v.currentContext(), 1) << "the file shown stays";
    // Shown first, because a window that never was visible would pass the check after "quit"
    // without closing.
    v.show();
    v.command("quit");
    EXPECT_FALSE(v.isVisible());
}
