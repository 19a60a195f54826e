// WinHelp's viewer process, with a stand-in viewer that writes down its
// arguments and every command line it receives.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "user/helpclient.h"

using win16::help::ViewerProcess;

namespace {

// Gives each test its own temporary folder with a shell script as the viewer, so the script's log
// and the process id are what the tests have to judge by.
class HelpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/w16helpXXXXXX";
        // mkdtemp writes the final name over the X characters, so the template has to be a
        // writable array and not a string literal.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        viewer_ = dir_ + "/viewer";
        // The script logs its arguments as one line, then each line it reads, and ends at "quit".
        // If its input closes without a "quit" it stays for another 5 seconds. The temporary
        // stream is closed at the end of this statement, before the file is made executable and
        // run.
        std::ofstream(viewer_) << "#!/bin/sh\n"
                                  "echo \"start $*\" >> \"$HELP_LOG\"\n"
                                  "while IFS= read -r line; do\n"
                                  "  echo \"$line\" >> \"$HELP_LOG\"\n"
                                  "  [ \"$line\" = quit ] && exit 0\n"
                                  "done\n"
                                  "sleep 5\n";
        chmod(viewer_.c_str(), 0755);
        setenv("HELP_LOG", (dir_ + "/log").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // The log once it holds `lines` lines (the viewer writes it on its own time).
    std::string log(int lines)
    {
        // Polls up to 300 times, 10 ms apart, so about 3 seconds. When the time is up it returns
        // what there is, and the caller's comparison then fails with that text. A log not yet
        // created reads as empty.
        std::string text;
        for (int i = 0; i < 300; i++) {
            std::ifstream in(dir_ + "/log");
            std::stringstream ss;
            ss << in.rdbuf();
            text = ss.str();
            if (std::count(text.begin(), text.end(), '\n') >= lines)
                break;
            usleep(10000);
        }
        return text;
    }

    std::string dir_, viewer_;
};

}  // namespace

TEST_F(HelpClientTest, OneViewerIsStartedAtTheTopicThenMovedAndClosed)
{
    ViewerProcess v(viewer_);
    ASSERT_TRUE(v.showTopic("/p/VORNSND.HLP", 300)) << v.error();
    pid_t first = v.pid();
    ASSERT_TRUE(v.showTopic("/p/VORNSND.HLP", 320));
    // Topic -1 stands for no particular topic: the log below has "contents" after the "file" line
    // where a number would have given "show".
    ASSERT_TRUE(v.showTopic("/q/OTHER.HLP", -1));
    EXPECT_EQ(v.pid(), first) << "a second call goes to the same viewer";
    v.quit();
    EXPECT_FALSE(v.running());
    // The whole log is compared, so an extra or repeated command fails too. The second call names
    // the same file and gives only "show 320", without a "file" line.
    EXPECT_EQ(log(5), "start --commands /p/VORNSND.HLP 300\n"
                      "show 320\n"
                      "file /q/OTHER.HLP\n"
                      "contents\n"
                      "quit\n");
    // Signal 0 only asks whether the process exists. It still succeeds on an ended process that
    // was not waited for, so -1 also proves the reaping.
    EXPECT_EQ(kill(first, 0), -1) << "the viewer has ended and was reaped";
}

TEST_F(HelpClientTest, ViewerClosedByTheUserIsStartedAgain)
{
    ViewerProcess v(viewer_);
    ASSERT_TRUE(v.showTopic("/p/VORNSND.HLP", 300));
    pid_t first = v.pid();
    // Waits for the first start line; a script killed before writing it would leave the log one
    // line short for log(2) below.
    log(1);
    kill(first, SIGTERM);
    for (int i = 0; i < 300 && v.running(); i++)
        usleep(10000);
    ASSERT_TRUE(v.showTopic("/p/VORNSND.HLP", 310));
    EXPECT_NE(v.pid(), first);
    EXPECT_NE(log(2).find("start --commands /p/VORNSND.HLP 310\n"), std::string::npos);
    v.quit();
    v.quit();  // nothing left to close
}

TEST_F(HelpClientTest, ViewerThatEndsByItselfLeavesNoDefunctProcess)
{
    ViewerProcess v(viewer_);
    ASSERT_TRUE(v.showTopic("/p/VORNSND.HLP", 300));
    pid_t viewer = v.pid();
    log(1);
    kill(viewer, SIGTERM);  // the user closes the help window
    // Nothing is asked of the client meanwhile: a defunct process would
    // stay until someone waited for it.
    bool gone = false;
    for (int i = 0; i < 300 && !gone; i++) {
        gone = kill(viewer, 0) == -1;
        usleep(10000);
    }
    EXPECT_TRUE(gone) << "the viewer that ended is still in the process table";
    EXPECT_FALSE(v.running());
}

TEST_F(HelpClientTest, MissingViewerIsReportedByName)
{
    ViewerProcess v(dir_ + "/none");
    EXPECT_FALSE(v.showTopic("/p/VORNSND.HLP", 300));
    // The reason is the system's text for a missing file, so the failed start has to be known by
    // the time showTopic returns.
    EXPECT_EQ(v.error(), "The help viewer " + dir_ + "/none cannot be started: No such file or directory");
    EXPECT_FALSE(v.running());
}
