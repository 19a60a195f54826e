// Start-up, the window's life cycle and the settings written at exit.
#include "fixture.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <thread>

namespace {

using StartUp = PlayerRun;

// The script is empty, so each run has to end by itself; the missing window line and settings file
// show that the refusal comes before the window is made and without the save at exit.
TEST_F(StartUp, RefusalsEndTheProgramAndLeaveTheSettingsUntouched)
{
    // The switch counts in either case and after - or /, and a name of blanks only is as good as
    // none. 120 letters are too long for a name, whether such a file exists or not.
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
        // The cases share one folder, so a settings file written by one of them would fail the
        // later ones too.
        EXPECT_FALSE(dir.exists("VSND.ini"));
    }
}

TEST_F(StartUp, ASecondCopyIsRefusedAndTheFirstGoesOn)
{
    // The thread alone writes first until the join; reading it earlier would be a data race.
    RunResult first, second;
    std::thread t([&] { first = dir.run("wait 1500\nmenu 1010\n", {}, true); });
    // Gives the first copy time to come up before the second starts, while its script is still in
    // its wait of 1500.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    second = dir.run("menu 1010\n");
    // Looked at before the join, because the first copy writes VSND.ini when it exits and would
    // hide whether the refused one had written it.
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
    // A set keeps the names sorted, so two listings compare equal whatever order the folder is
    // read in.
    std::set<std::string> out;
    // The closing dash is what leaves out the shared folder: for user 1000 the prefix win16-1000-
    // matches neither win16-1000 nor a folder of user 10001.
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
    // Set explicitly, as the mode given at creation would be narrowed by the umask and the message
    // is checked for 0777.
    std::filesystem::permissions(shared, std::filesystem::perms::all);
    dir.setEnv("WIN16_RUNTIME_DIR", shared);
    // Folders left by earlier programs are in both listings, so only one added by these two runs
    // makes a difference.
    auto before = TmpRuntimeFolders();
    RunResult first, second;
    std::thread t([&] { first = dir.run("wait 1500\nmenu 1010\n", {}, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    second = dir.run("menu 1010\n");
    t.join();
    // Both copies are held to the same result: it is the folder that is refused, not the copy that
    // comes second.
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
    // Mode 0700 is the one a private folder needs, so the owner is the only thing left to refuse.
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
    // The timer line comes after the window line, so the timer is started once the window exists.
    EXPECT_TRUE(InOrder(r.trace, {"window * \"VornSound Player\" \"MAIN\"", "timer 1 30"}));
    EXPECT_NE(FindLine(r.trace, "enable 501 0"), -1);
    EXPECT_NE(FindLine(r.trace, "enable 506 0"), -1);
    EXPECT_NE(FindLine(r.trace, "enable 520 0"), -1);
    EXPECT_NE(FindLine(r.trace, "draw 501 \"butUpGNFwd\" SRCCOPY"), -1);
    EXPECT_NE(FindLine(r.trace, "draw 506 \"butUpGStop\" SRCCOPY"), -1);
    // The pattern leaves the last field open: the picture of the enabled button must not be drawn
    // in any way during the whole run.
    EXPECT_EQ(FindLine(r.trace, "draw 501 \"butUpNFwd\" *"), -1);
    EXPECT_EQ(CountLines(r.trace, "check 1020 1"), 0);  // repeat always starts off
}

TEST_F(StartUp, ExitWritesTheSixSettingsEvenWhenNothingChanged)
{
    RunResult r = dir.run("menu 1010\n");
    // The trace doubles each backslash, so C:\VORNSND.HLP has two there and four in this literal.
    // The settings file below holds it single.
    EXPECT_TRUE(InOrder(r.trace, {"help \"C:\\\\VORNSND.HLP\" 2 0", "killtimer 1", "exit 0"}));
    // Read once the run is over, since the settings are written on the way out. No file was there
    // before, so the values are the defaults.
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
    // The same three lines as after menu 1010: help is told to quit, the timer is stopped, and the
    // program exits with 0.
    EXPECT_TRUE(InOrder(r.trace, {"help \"C:\\\\VORNSND.HLP\" 2 0", "killtimer 1", "exit 0"}));
    EXPECT_TRUE(dir.exists("VSND.ini"));
}

TEST_F(StartUp, HelpOpensAtContext300AndIsToldToQuitAtClose)
{
    RunResult r = dir.run("menu 550\nmenu 1010\n");
    // The first number is the WinHelp command: 1 is HELP_CONTEXT, with the context 300 as its
    // data, and 2 is HELP_QUIT, whose data is unused.
    EXPECT_TRUE(InOrder(r.trace, {"help \"C:\\\\VORNSND.HLP\" 1 300",
                                  "help \"C:\\\\VORNSND.HLP\" 2 0", "exit 0"}));
}

TEST_F(StartUp, TheMinimisedWindowShowsTheIcon)
{
    // The wait between the two commands leaves the minimised window time to paint its icon before
    // it is restored.
    RunResult r = dir.run("minimize\nwait 60\nrestore\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {"icon \"MFWicon\" 2 2", "exit 0"}));
}

TEST_F(StartUp, ACommandLineFilePlaysInEitherWindowAndTheWindowCloses)
{
    // The same file with and without -m, which only changes the window's title and template name;
    // everything checked after the window line is equal.
    struct {
        std::vector<std::string> args;
        const char* window;
    } cases[] = {
        {{dir.file("SONG.MP2")}, "window * \"VornSound Player\" \"MAIN\""},
        {{"-m", dir.file("SONG.MP2")}, "window * \"VORN MPEG Audio Player\" \"NMMAIN\""},
    };
    for (auto& c : cases) {
        // No script command closes the window, so the exit in the trace is the program's own,
        // after the file has played to its end.
        RunResult r = dir.run("", c.args);
        EXPECT_TRUE(InOrder(r.trace, {c.window, "title * \"VornSound Player: SONG.MP2\"",
                                      "pos 520 9999", "killtimer 1", "exit 0"}))
            << c.args[0];
        EXPECT_EQ(r.exitCode, 0);
        // The file is loaded twice: first with the range 0 0 and stopped again, then with 0 10000
        // and played. The closing 1 1 go with the default settings, Quality 10 and SampleSize 1.
        EXPECT_TRUE(LogInOrder(r.driverLog, {"* LOADSYNCSOUND * 0 0 1 1", "* STOPPLAY",
                                             "* LOADSYNCSOUND * 0 10000 1 1", "* PLAYSYNCSOUND *",
                                             "* STOPPLAY"}));
    }
}

// A name that does not exist is never cut at a blank or a control character
// into the name of a file that does: opening it fails.
TEST_F(StartUp, AMissingCommandLineFileIsNotSplitIntoAnotherOne)
{
    // This is the file that a name cut at the blank or at the control character would lead to; it
    // is valid, so a wrong split would play it.
    dir.write("Song.SND", MpegBytes());
    for (const char* name : {"My Song.SND", "x\x01Song.SND"}) {
        // The command box 1 answers the message box, which would otherwise wait for a user.
        RunResult r = dir.run("box 1\n", {"-m", name});
        EXPECT_TRUE(InOrder(r.trace, {"window * \"VORN MPEG Audio Player\" \"NMMAIN\"",
                                      "box \"VORN Audio Player\" \"Unknown Audio File Type!\" 0x0030",
                                      "killtimer 1"}))
            << name;
        // The title changes when a file is opened, so no title line means that nothing was.
        EXPECT_EQ(FindLine(r.trace, "title * *"), -1) << name;
        EXPECT_EQ(LogCount(r.driverLog, "* LOADSYNCSOUND * * * * *"), 0) << name;
    }
}

TEST_F(StartUp, SettingsFromTheFileReachTheDriverAndTheMenu)
{
    // Only three of the six keys are given. With Quality 20 and SampleSize 2 the driver gets 2 2,
    // where the defaults give 1 1.
    dir.write("VSND.ini", "[MPEG Audio Playback]\nQuality=20\nSampleSize=2\nBufDisk=Y\n");
    RunResult r = dir.run(OpenSong() + "menu 1010\n");
    EXPECT_TRUE(LogInOrder(r.driverLog, {"* LOADSYNCSOUND \"C:\\SONG.MP2\" 0 0 2 2"}));
    std::string ini = dir.read("VSND.ini");
    EXPECT_EQ(IniValue(ini, "Quality"), "20");
    EXPECT_EQ(IniValue(ini, "SampleSize"), "2");
    EXPECT_EQ(IniValue(ini, "BufDisk"), "Y");
}

TEST_F(StartUp, AnUnreadableSettingsFileIsToldOnceAndNotWrittenOver)
{
    // The second section is foreign to the player, and the whole text is compared at the end, so
    // even a save that kept all other lines would be noticed.
    const std::string text = "[MPEG Audio Playback]\nQuality=20\n[Recorder]\nDeck=2\n";
    dir.write("VSND.ini", text);
    if (geteuid() == 0) {
        // Root reads every file: the player runs as nobody, the file stays
        // root's at mode 600, in a folder nobody may write.
        if (access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "setpriv is needed to run the player as another user";
        // The script below takes the program's name and starts the real one as "$0.bin", so the
        // run itself needs no change.
        std::filesystem::rename(dir.file("maudio"), dir.file("maudio.bin"));
        dir.write("maudio", "#!/bin/sh\nexport WIN16_RUNTIME_DIR=\"$(dirname \"$0\")/rtn\"\n"
                            "exec /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups \"$0.bin\" \"$@\"\n");
        chmod(dir.file("maudio").c_str(), 0755);
        mkdir(dir.file("rtn").c_str(), 0700);
        // A runtime folder of another user is refused at start, so the player running as 65534
        // needs one that it owns.
        ASSERT_EQ(chown(dir.file("rtn").c_str(), 65534, 65534), 0);
        // Anyone may create or replace files here, so a folder that cannot be written is not what
        // keeps the settings file as it was.
        chmod(dir.host().c_str(), 0777);
        chmod(dir.file("VSND.ini").c_str(), 0600);
    } else {
        // For a user other than root, mode 0 is enough to make the open fail, even on a file of
        // one's own.
        chmod(dir.file("VSND.ini").c_str(), 0);
    }
    RunResult r = dir.run("box 1\nmenu 4400\nmenu 1010\n");
    // Makes the file readable again, or the comparison at the end could not read it.
    chmod(dir.file("VSND.ini").c_str(), 0644);
    EXPECT_TRUE(InOrder(r.trace, {"box \"VORN Audio Player\" \"Unable to read the settings file "
                                  "C:\\\\VSND.ini!\\rThe settings of this run will not be saved.\" *",
                                  "window * \"VornSound Player\" \"MAIN\"", "exit 0"}));
    // One box in the whole run: the failed read is told at start, and the save left out at exit is
    // not told again.
    EXPECT_EQ(CountLines(r.trace, "box * * *"), 1);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(dir.read("VSND.ini"), text);
}

TEST_F(StartUp, ASettingsFileThatIsNoRegularFileNeitherHangsNorIsReplaced)
{
    // Devices are nodes made in the program's folder, never the machine's own.
    struct {
        const char* name;
        // Also the file type expected afterwards, compared with the type bits of st_mode.
        mode_t kind;
        dev_t dev;
    } cases[] = {
        {"a FIFO nobody writes", S_IFIFO, 0},
        {"a link to a null device", S_IFCHR, makedev(1, 3)},
        {"a link to an endless device", S_IFCHR, makedev(1, 5)},
    };
    for (const auto& c : cases) {
        // Clears what the case before left. For a link this removes the link itself and not the
        // node it points to.
        std::filesystem::remove(dir.file("VSND.ini"));
        std::filesystem::remove(dir.file("DEVICE"));
        // The FIFO is the settings file itself; a device is made beside it and reached through a
        // link.
        std::string node = c.kind == S_IFIFO ? dir.file("VSND.ini") : dir.file("DEVICE");
        // Making a device node needs a privilege that many test machines do not give, so a refusal
        // skips the case and does not fail the test.
        if (mknod(node.c_str(), c.kind | 0666, c.dev) != 0) {
            std::printf("%s cannot be made here: not tried\n", c.name);
            continue;
        }
        // The target is relative and resolves in the link's own folder, so it names the node made
        // above.
        if (c.kind != S_IFIFO)
            std::filesystem::create_symlink("DEVICE", dir.file("VSND.ini"));
        RunResult r = dir.run("menu 4400\nmenu 1010\n");
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_TRUE(InOrder(r.trace, {"window * \"VornSound Player\" \"MAIN\"", "exit 0"})) << c.name;
        struct stat st{};
        ASSERT_EQ(stat(node.c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << c.name << " is what it was";
        EXPECT_EQ(st.st_rdev, c.dev) << c.name;
    }
}

}  // namespace
