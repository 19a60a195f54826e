// Start-up, the window's life cycle and the settings written at exit.
#include "fixture.h"

#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

namespace {

using StartUp = PlayerRun;

TEST_F(StartUp, RefusalsEndTheProgramAndLeaveTheSettingsUntouched)
{
    struct {
        std::vector<std::string> args;
        const char* fatal;
    } cases[] = {
        {{"-M"}, "fatal \"Nothing to Play!\""},
        {{"/m", "   "}, "fatal \"Nothing to Play!\""},
        {{"-h", "/M"}, "fatal \"Nothing to Play!\""},
        {{std::string(120, 'A')}, "fatal \"File name too long to play!\""},
    };
    for (auto& c : cases) {
        RunResult r = dir.run("", c.args);
        EXPECT_TRUE(InOrder(r.trace, {c.fatal})) << c.args[0];
        EXPECT_EQ(FindLine(r.trace, "window * * *"), -1);
        EXPECT_FALSE(dir.exists("VSND.ini"));
    }
}

TEST_F(StartUp, ASecondCopyIsRefusedAndTheFirstGoesOn)
{
    RunResult first, second;
    std::thread t([&] { first = dir.run("wait 1500\nmenu 1010\n", {}, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    second = dir.run("menu 1010\n");
    bool untouched = !dir.exists("VSND.ini");
    t.join();
    EXPECT_TRUE(InOrder(second.trace,
                        {"fatal \"Only one instance of this application may run at a time!\""}));
    EXPECT_TRUE(untouched);
    EXPECT_TRUE(InOrder(first.trace, {"window * \"VornSound Player\" \"MAIN\"", "exit 0"}));
    EXPECT_EQ(first.exitCode, 0);
    EXPECT_TRUE(dir.exists("VSND.ini"));
}

// Every entry of /tmp that names a runtime folder of the layer but the
// shared one.
std::set<std::string> TmpRuntimeFolders()
{
    std::set<std::string> out;
    std::string prefix = "win16-" + std::to_string(getuid()) + "-";
    for (const auto& e : std::filesystem::directory_iterator("/tmp"))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            out.insert(e.path().string());
    return out;
}

// Two players on one program folder whose runtime folder others may use:
// neither runs (so they cannot share the settings file), both say why, and
// neither leaves a folder of its own in /tmp.
TEST_F(StartUp, ARuntimeFolderThatIsNotPrivateRefusesEveryCopy)
{
    std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    dir.setEnv("WIN16_RUNTIME_DIR", shared);
    auto before = TmpRuntimeFolders();
    RunResult first, second;
    std::thread t([&] { first = dir.run("wait 1500\nmenu 1010\n", {}, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    second = dir.run("menu 1010\n");
    t.join();
    for (const RunResult* r : {&first, &second}) {
        EXPECT_EQ(r->exitCode, 2);
        EXPECT_NE(r->err.find("runtime folder " + shared + " is not private to this user: its mode is 0777"),
                  std::string::npos)
            << r->err;
        EXPECT_EQ(FindLine(r->trace, "window * * *"), -1);
    }
    EXPECT_FALSE(dir.exists("VSND.ini"));
    EXPECT_EQ(TmpRuntimeFolders(), before);
}

TEST_F(StartUp, ARuntimeFolderOfAnotherUserIsRefused)
{
    if (getuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root";
    std::string theirs = dir.file("theirs");
    std::filesystem::create_directory(theirs);
    std::filesystem::permissions(theirs, std::filesystem::perms::owner_all);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    dir.setEnv("WIN16_RUNTIME_DIR", theirs);
    RunResult r = dir.run("menu 1010\n");
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("it belongs to user 65534"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("VSND.ini"));
}

TEST_F(StartUp, TheWindowStartsWithControlsDisabledAndPicturesGreyed)
{
    RunResult r = dir.run("menu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {"window * \"VornSound Player\" \"MAIN\"", "timer 1 30"}));
    EXPECT_NE(FindLine(r.trace, "enable 501 0"), -1);
    EXPECT_NE(FindLine(r.trace, "enable 506 0"), -1);
    EXPECT_NE(FindLine(r.trace, "enable 520 0"), -1);
    EXPECT_NE(FindLine(r.trace, "draw 501 \"butUpGNFwd\" SRCCOPY"), -1);
    EXPECT_NE(FindLine(r.trace, "draw 506 \"butUpGStop\" SRCCOPY"), -1);
    EXPECT_EQ(FindLine(r.trace, "draw 501 \"butUpNFwd\" *"), -1);
    EXPECT_EQ(CountLines(r.trace, "check 1020 1"), 0);  // repeat always starts off
}

TEST_F(StartUp, ExitWritesTheSixSettingsEvenWhenNothingChanged)
{
    RunResult r = dir.run("menu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {"help \"C:\\\\VORNSND.HLP\" 2 0", "killtimer 1", "exit 0"}));
    std::string ini = dir.read("VSND.ini");
    EXPECT_NE(ini.find("[MPEG Audio Playback]"), std::string::npos) << ini;
    EXPECT_EQ(IniValue(ini, "BufRoot"), "C:\\");
    EXPECT_EQ(IniValue(ini, "BufDisk"), "N");
    EXPECT_EQ(IniValue(ini, "PreLoad"), "N");
    EXPECT_EQ(IniValue(ini, "MP2Tag"), "MP2");
    EXPECT_EQ(IniValue(ini, "Quality"), "10");
    EXPECT_EQ(IniValue(ini, "SampleSize"), "1");
}

TEST_F(StartUp, CloseFromTheSystemMenuTakesTheSamePath)
{
    RunResult r = dir.run("close\n");
    EXPECT_TRUE(InOrder(r.trace, {"help \"C:\\\\VORNSND.HLP\" 2 0", "killtimer 1", "exit 0"}));
    EXPECT_TRUE(dir.exists("VSND.ini"));
}

TEST_F(StartUp, HelpOpensAtContext300AndIsToldToQuitAtClose)
{
    RunResult r = dir.run("menu 550\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {"help \"C:\\\\VORNSND.HLP\" 1 300",
                                  "help \"C:\\\\VORNSND.HLP\" 2 0", "exit 0"}));
}

TEST_F(StartUp, TheMinimisedWindowShowsTheIcon)
{
    RunResult r = dir.run("minimize\nwait 60\nrestore\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {"icon \"MFWicon\" 2 2", "exit 0"}));
}

TEST_F(StartUp, ACommandLineFilePlaysInEitherWindowAndTheWindowCloses)
{
    struct {
        std::vector<std::string> args;
        const char* window;
    } cases[] = {
        {{dir.file("SONG.MP2")}, "window * \"VornSound Player\" \"MAIN\""},
        {{"-m", dir.file("SONG.MP2")}, "window * \"VORN MPEG Audio Player\" \"NMMAIN\""},
    };
    for (auto& c : cases) {
        RunResult r = dir.run("", c.args);
        EXPECT_TRUE(InOrder(r.trace, {c.window, "title * \"VornSound Player: SONG.MP2\"",
                                      "pos 520 9999", "killtimer 1", "exit 0"}))
            << c.args[0];
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(LogInOrder(r.driverLog, {"* LOADSYNCSOUND * 0 0 1 1", "* STOPPLAY",
                                             "* LOADSYNCSOUND * 0 10000 1 1", "* PLAYSYNCSOUND *",
                                             "* STOPPLAY"}));
    }
}

// A name that does not exist is never cut at a blank or a control character
// into the name of a file that does: opening it fails.
TEST_F(StartUp, AMissingCommandLineFileIsNotSplitIntoAnotherOne)
{
    dir.write("Song.SND", MpegBytes());
    for (const char* name : {"My Song.SND", "x\x01Song.SND"}) {
        RunResult r = dir.run("box 1\n", {"-m", name});
        EXPECT_TRUE(InOrder(r.trace, {"window * \"VORN MPEG Audio Player\" \"NMMAIN\"",
                                      "box \"VORN Audio Player\" \"Unknown Audio File Type!\" 0x0030",
                                      "killtimer 1"}))
            << name;
        EXPECT_EQ(FindLine(r.trace, "title * *"), -1) << name;
        EXPECT_EQ(LogCount(r.driverLog, "* LOADSYNCSOUND * * * * *"), 0) << name;
    }
}

TEST_F(StartUp, SettingsFromTheFileReachTheDriverAndTheMenu)
{
    dir.write("VSND.ini", "[MPEG Audio Playback]\nQuality=20\nSampleSize=2\nBufDisk=Y\n");
    RunResult r = dir.run(OpenSong() + "menu 1010\n");
    EXPECT_TRUE(LogInOrder(r.driverLog, {"* LOADSYNCSOUND \"C:\\SONG.MP2\" 0 0 2 2"}));
    std::string ini = dir.read("VSND.ini");
    EXPECT_EQ(IniValue(ini, "Quality"), "20");
    EXPECT_EQ(IniValue(ini, "SampleSize"), "2");
    EXPECT_EQ(IniValue(ini, "BufDisk"), "Y");
}

}  // namespace
