// Playback: the play state machine on the tick, seeking, the busy question
// (message 2024), the settings commands and preloading.
#include "fixture.h"

namespace {

using Playback = PlayerRun;

// The step of the n-th LOADSYNCSOUND in the driver log (from 0), or -1.
long PlayStep(const std::vector<std::string>& log, int n)
{
    for (const std::string& l : log) {
        // The 10000 leaves out the length query, which has 0 in that place, so n counts real plays
        // only.
        if (!LineMatches(l, "* LOADSYNCSOUND * * 10000 * *", false))
            continue;
        if (n-- == 0) {
            // The path may hold spaces or digits, so the step is read after its closing quote:
            // from "C:\SONG.MP2" 5000 10000 1 1 atol takes 5000.
            size_t q = l.rfind('"');
            return atol(l.c_str() + q + 1);
        }
    }
    return -1;
}

TEST_F(Playback, TheTickFollowsTheDriverClockToTheEnd)
{
    // length 1000 ms from t = 0: step = 10000 * t / 1000, the end after 1000 ms
    Driver("length=1000\n");
    RunResult r = dir.run(OpenSong() + "click 501\nwait 1200\nmenu 1010\n");
    // The ticks come every 30 ms. At 30 ms the step is 10000 * 30 / 1000 = 300, at 990 ms it is
    // 9900, and 1020 ms is the first tick past the end, where the step is held at 9999 instead of
    // 10200.
    EXPECT_TRUE(InOrder(r.trace, {"draw 501 \"butUpNFwd\" NOTSRCCOPY", "draw 501 \"butUpNFwd\" SRCCOPY",
                                  "draw 501 \"butUpGNFwd\" SRCCOPY", "draw 506 \"butUpStop\" SRCCOPY",
                                  "@30 pos 520 300", "@30 text 516 \"0:00.03\"",
                                  "@510 pos 520 5100", "@990 pos 520 9900",
                                  "@1020 pos 520 9999", "@1020 text 516 \"0:00.99\"",
                                  "draw 501 \"butUpNFwd\" SRCCOPY", "draw 506 \"butUpGStop\" SRCCOPY"}));
    EXPECT_EQ(CountLines(r.trace, "@1050 pos 520 *"), 0);  // stopped in the end tick
    EXPECT_TRUE(LogInOrder(r.driverLog, {"* LOADSYNCSOUND \"C:\\SONG.MP2\" 0 10000 1 1",
                                         "* PLAYSYNCSOUND 0", "* DOSOUNDSTUFF", "* STOPPLAY"}));
    EXPECT_EQ(LogCount(r.driverLog, "* PLAYSYNCSOUND *"), 1);
    // at every tick the bar and the read-out show the time played so far
    for (int t = 30; t < 1000; t += 30) {
        char text[40];
        snprintf(text, sizeof text, "@%d text 516 \"0:00.%02d\"", t, t / 10);
        EXPECT_NE(FindLine(r.trace, "@" + std::to_string(t) + " pos 520 " + std::to_string(10 * t)), -1)
            << "no position at " << t;
        EXPECT_NE(FindLine(r.trace, text), -1) << text;
    }
}

TEST_F(Playback, ALongSoundRisesSteadilyToTheLastStep)
{
    // 10000 * 480000 is 4,800,000,000, above the 4,294,967,295 that 32 bits hold. A product that
    // wrapped would make the bar jump back in the last minute, which the loop below would catch.
    Driver("quiet=1\nlength=480000\n");  // 8 minutes: the product passes 32 bits
    RunResult r = dir.run(OpenSong() + "click 501\nwait 481000\nmenu 1010\n");
    int last = -1;
    for (const std::string& l : r.trace) {
        if (!LineMatches(l, "pos 520 *"))
            continue;
        int pos = atoi(l.c_str() + l.rfind(' ') + 1);
        // Equal positions are allowed: a 30 ms tick is only 0.625 of a step here, so some ticks do
        // not move the bar.
        ASSERT_GE(pos, last) << l;
        last = pos;
    }
    EXPECT_EQ(last, 9999);
    // This is the time of the last step, not of the last tick: 9999 * 480000 / 10000 = 479952 ms.
    EXPECT_NE(FindLine(r.trace, "text 516 \"7:59.95\""), -1);
}

TEST_F(Playback, StopThenPlayResumesWhereTheTickStopped)
{
    Driver("quiet=1\nlength=10000\n");
    // The stop takes effect on a tick, so the script waits 100 ms, a little over three ticks,
    // before it plays again.
    RunResult r = dir.run(OpenSong() + "click 501\nwait 3000\nclick 501\nclick 506\nclick 506\n"
                                       "wait 100\nclick 501\nmenu 1010\n");
    EXPECT_EQ(LogCount(r.driverLog, "* PLAYSYNCSOUND *"), 2);  // Play while playing: nothing
    long resumed = PlayStep(r.driverLog, 1);
    // With a length of 10000 ms a step lasts 1 ms, so 3000 ms of play should resume near step
    // 3000. The limits leave room for a few ticks of 30 steps on either side.
    EXPECT_GE(resumed, 2900);
    EXPECT_LE(resumed, 3060);
    EXPECT_TRUE(LogInOrder(r.driverLog, {"* PLAYSYNCSOUND *", "* STOPPLAY", "* PLAYSYNCSOUND *",
                                         "* STOPPLAY"}));
}

TEST_F(Playback, PlayAtTheLastStepStartsAgainFromTheStart)
{
    // The first play ends by itself at step 9999 within the 1200 ms. Playing on from there would
    // leave nothing to hear, so the second load must begin at 0.
    RunResult r = dir.run(OpenSong() + "click 501\nwait 1200\nclick 501\nwait 100\nmenu 1010\n");
    EXPECT_EQ(PlayStep(r.driverLog, 0), 0);
    EXPECT_EQ(PlayStep(r.driverLog, 1), 0);
}

TEST_F(Playback, StopWhileIdleDoesNothing)
{
    RunResult r = dir.run(OpenSong() + "click 506\nwait 100\nmenu 1010\n");
    EXPECT_EQ(LogCount(r.driverLog, "* STOPPLAY"), 1);  // the length query's only
}

TEST_F(Playback, RepeatPlaysAgainFromTheStartInTheEndTick)
{
    // Repeat is switched on before the file is opened. 2100 ms cover the first pass, which ends at
    // the 1020 ms tick, and the restart that must come without another click.
    RunResult r = dir.run("menu 1020\n" + OpenSong() + "click 501\nwait 2100\nmenu 1010\n");
    EXPECT_NE(FindLine(r.trace, "check 1020 1"), -1);
    EXPECT_GE(LogCount(r.driverLog, "* PLAYSYNCSOUND *"), 2);
    EXPECT_EQ(PlayStep(r.driverLog, 1), 0);
    EXPECT_TRUE(LogInOrder(r.driverLog, {"* PLAYSYNCSOUND 0", "* STOPPLAY",
                                         "* LOADSYNCSOUND * 0 10000 1 1", "* PLAYSYNCSOUND *"}));
}

TEST_F(Playback, APlayOneFileRunWithRepeatClosesAfterTheFirstPass)
{
    // The script only switches repeat on; the file comes from the command line. Exit code 0 shows
    // that the player closed by itself, as a run that repeated forever would be killed and give
    // -2.
    RunResult r = dir.run("menu 1020\n", {dir.file("SONG.MP2")});
    EXPECT_TRUE(InOrder(r.trace, {"check 1020 1", "killtimer 1", "exit 0"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(LogCount(r.driverLog, "* PLAYSYNCSOUND *"), 2);  // the posted Play, then the close
    EXPECT_TRUE(LogInOrder(r.driverLog, {"* PLAYSYNCSOUND *", "* PLAYSYNCSOUND *", "* STOPPLAY"}));
}

TEST_F(Playback, ADriverThatCannotPlayIsReported)
{
    Driver("quiet=1\nlength=1000\nfailplay=1\n");
    const char* box = "box \"VORN Audio Player\" \"Unable to play back file C:\\\\SONG.MP2!\\r\\r"
                      "  Is the file corrupted?\\r  Do you have the right hardware?\" 0x0030";
    RunResult r = dir.run(OpenSong() + "click 501\nbox 1\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {box, "box-end 1", "exit 0"}));
    EXPECT_EQ(LogCount(r.driverLog, "* PLAYSYNCSOUND *"), 0);
    // The one STOPPLAY belongs to the length query: a play that never started is not stopped.
    EXPECT_EQ(LogCount(r.driverLog, "* STOPPLAY"), 1);

    // With -m and a file the window closes once the message is dismissed, so this script needs no
    // menu command to end.
    RunResult m = dir.run("box 1\n", {"-m", dir.file("SONG.MP2")});
    EXPECT_TRUE(InOrder(m.trace, {"window * * \"NMMAIN\"", "box \"VORN Audio Player\" * 0x0030",
                                  "box-end 1", "killtimer 1", "exit 0"}));
}

TEST_F(Playback, SeekingMovesTheStepWithinItsLimits)
{
    // Each case runs a new player, so a seek never starts from the place an earlier case left. The
    // first scroll in a pair sets the starting step and the second is the move under test.
    struct {
        const char* actions;
        const char* pos;
    } cases[] = {
        {"scroll 4 3\nscroll 2\n", "pos 520 0"},          // page up at 3
        {"scroll 4 9997\nscroll 3\n", "pos 520 9999"},    // page down at 9997
        {"scroll 7\n", "pos 520 9999"},                   // bottom
        {"scroll 4 500\nscroll 6\n", "pos 520 0"},        // top
        {"scroll 0\n", "pos 520 0"},                      // line up at 0
        {"scroll 4 41\nscroll 1\n", "pos 520 42"},
        {"scroll 4 41\nscroll 0\n", "pos 520 40"},
        {"scroll 5 -5\n", "pos 520 0"},
        {"scroll 4 20000\n", "pos 520 9999"},
        {"scroll 5 5000\nscroll 8\n", "pos 520 5000"},    // end of scrolling keeps the step
    };
    for (auto& c : cases) {
        RunResult r = dir.run(OpenSong() + c.actions + "click 501\nmenu 1010\n");
        int last = -1;
        // The script ends right after the click, with no wait for a tick, so the last position
        // line is still the one the seek produced.
        for (int i = 0; i < (int)r.trace.size(); i++)
            if (LineMatches(r.trace[i], "pos 520 *"))
                last = i;
        ASSERT_NE(last, -1) << c.actions;
        EXPECT_TRUE(LineMatches(r.trace[last], c.pos)) << c.actions << r.trace[last];
        // Skips the 8 characters of "pos 520 " to get at the number.
        long step = atol(c.pos + 8);
        // A seek to 9999 shows 9999 on the bar, yet Play starts from 0 there, as it does after a
        // finished pass.
        EXPECT_EQ(PlayStep(r.driverLog, 0), step == 9999 ? 0 : step) << c.actions;
    }
}

TEST_F(Playback, ScrollingWhilePlayingChangesNothing)
{
    Driver("quiet=1\nlength=100000\n");
    RunResult r = dir.run(OpenSong() + "click 501\nwait 90\nscroll 4 5000\nscroll 7\nclick 506\n"
                                       "wait 60\nclick 501\nmenu 1010\n");
    EXPECT_EQ(FindLine(r.trace, "pos 520 5000"), -1);
    // About 150 ms of 100000 ms is step 15, so a resumed step below 100 shows that the scroll to
    // 5000 had no effect.
    EXPECT_LT(PlayStep(r.driverLog, 1), 100);
}

TEST_F(Playback, ThePlayerAnswersTheBusyQuestionWithItsFile)
{
    // The ask key holds the title the window has once SONG.MP2 is open. The log must show idle
    // before PLAYSYNCSOUND, and after it busy together with the path of the file being played.
    Driver("quiet=1\nlength=1000\nask=VornSound Player: SONG.MP2\n");
    RunResult r = dir.run(OpenSong() + OpenSong() + "click 501\nwait 1200\nmenu 1010\n");
    EXPECT_TRUE(LogInOrder(r.driverLog, {"* LOADSYNCSOUND \"C:\\SONG.MP2\" 0 0 1 1", "* ask idle",
                                         "* PLAYSYNCSOUND *", "* ask busy \"C:\\SONG.MP2\""}));
}

TEST_F(Playback, ABusyRecorderStopsPlayAndAnIdleOneLetsItStart)
{
    const char* busyBox = "box \"VORN Audio Player\" \"Please turn off the record deck or shut "
                          "down\\rthe record application before playing back!\" 0x0030";
    Driver("quiet=1\nlength=1000\nrecorder=busy\n");
    RunResult busy = dir.run(OpenSong() + "click 501\nbox 1\nmenu 1010\n");
    EXPECT_TRUE(InOrder(busy.trace, {busyBox, "box-end 1", "exit 0"}));
    EXPECT_TRUE(LogInOrder(busy.driverLog, {"* recorder open", "* recorder asked busy"}));
    // The refusal comes before the driver is told to play, so the log must hold no PLAYSYNCSOUND
    // at all.
    EXPECT_EQ(LogCount(busy.driverLog, "* PLAYSYNCSOUND *"), 0);

    Driver("quiet=1\nlength=1000\nrecorder=idle\n");
    RunResult idle = dir.run(OpenSong() + "click 501\nwait 1200\nmenu 1010\n");
    EXPECT_EQ(FindLine(idle.trace, "box *"), -1);
    EXPECT_TRUE(LogInOrder(idle.driverLog, {"* recorder asked idle", "* PLAYSYNCSOUND *"}));
}

TEST_F(Playback, SettingsCommandsReachTheNextPlayAndTheFile)
{
    // Quality=15 is not taken over: the loads made before any command already show 1 in its place.
    dir.write("VSND.ini", "[MPEG Audio Playback]\nQuality=15\n");
    RunResult r = dir.run(OpenSong() + "click 501\nwait 1200\ncommand 2010\nclick 501\nwait 1200\n"
                                       "command 2020\ncommand 3010\nclick 501\nwait 1200\n"
                                       "command 2000\ncommand 3000\nclick 501\nwait 1200\n"
                                       "command 3010\nmenu 1010\n");
    // The last two numbers are quality and sample size. Commands 2000, 2010 and 2020 choose
    // quality 0, 1 and 2, and 3000 and 3010 choose sample size 1 and 2, so 2020 with 3010 gives "2
    // 2" and 2000 with 3000 gives "0 1".
    EXPECT_TRUE(LogInOrder(r.driverLog,
                           {"* LOADSYNCSOUND * 0 0 1 1", "* LOADSYNCSOUND * 0 10000 1 1",
                            "* LOADSYNCSOUND * 0 10000 1 1", "* LOADSYNCSOUND * 0 10000 2 2",
                            "* LOADSYNCSOUND * 0 10000 0 1"}));
    std::string ini = dir.read("VSND.ini");
    // The final 3010 comes after the last play, so SampleSize 2 shows that the file gets the
    // latest choice and not the one last played.
    EXPECT_EQ(IniValue(ini, "Quality"), "0");
    EXPECT_EQ(IniValue(ini, "SampleSize"), "2");
}

TEST_F(Playback, PreloadingHandsTheDriverTheWholeFileInMemory)
{
    std::string song = MpegBytes(5000);
    dir.write("SONG.MP2", song);
    dir.write("TWO.MP2", MpegBytes(300));
    dir.write("VSND.ini", "[MPEG Audio Playback]\nPreLoad=Yes\n");
    RunResult r = dir.run(OpenSong() + "click 501\nwait 1200\ncommand 4400\nclick 501\n"
                                       "wait 1200\n" + OpenSong("TWO.MP2") + "click 501\n"
                                       "wait 1200\nmenu 1010\n");
    // The block line gives the size and the first eight bytes: the header FFFB9064, then 04 to 07,
    // which MpegBytes puts at those offsets. Command 4400 turns preloading off, but the open song
    // keeps its copy; only TWO.MP2, opened afterwards, is played by its path.
    EXPECT_TRUE(LogInOrder(r.driverLog, {
        "* LOADSYNCSOUND \"C:\\SONG.MP2\" 0 0 1 1",  // the length query names the path
        "* LOADSYNCSOUND * 0 10000 1 1", "* block 5000 FFFB906404050607 fits",
        "* LOADSYNCSOUND * 0 10000 1 1", "* block 5000 FFFB906404050607 fits",  // still its copy
        "* LOADSYNCSOUND \"C:\\TWO.MP2\" 0 10000 1 1",
    }));
    int at = FindLine(r.driverLog, "* LOADSYNCSOUND * 0 10000 1 1", 0, false);
    ASSERT_NE(at, -1);
    // For a sound in memory the name argument starts with "!" instead of being a path.
    EXPECT_NE(r.driverLog[at].find("\"!"), std::string::npos) << r.driverLog[at];
    EXPECT_EQ(IniValue(dir.read("VSND.ini"), "PreLoad"), "N");
}

}  // namespace
