// Opening a file: from the menu, and every failure with its messages and
// the state it leaves.
#include "fixture.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

using Opening = PlayerRun;

// Trace patterns without the clock. A quoted string counts as one token, spaces included, so each
// names the caption, the text and the flags in full.
const char* const kUnknown = "box \"VORN Audio Player\" \"Unknown Audio File Type!\" 0x0030";
const char* const kNoDriver =
    "box \"VORN Audio Player\" \"Unable to find driver for this file type!\" 0x0030";

TEST_F(Opening, FromTheMenuMakesTheFileCurrent)
{
    RunResult r = dir.run(OpenSong() + "menu 1010\n");
    // Other trace lines may come between these, so only the order is fixed. The trace doubles
    // backslashes inside quotes, hence four in the source here, while the driver log below writes
    // them single and needs two.
    EXPECT_TRUE(InOrder(r.trace, {
        "filedlg Open \"Select Audio File to Load\" * \"\" 1 0x1804",
        "filedlg-end \"C:\\\\SONG.MP2\"",
        "loadlib \"C:\\\\MSND_MP2.DLL\" *",
        "title * \"VornSound Player: SONG.MP2\"",
        "range 520 0 9999",
        "pos 520 0",
        "text 516 \"0:00.00\"",
    }));
    // These four are looked for anywhere in the trace, because their order among the lines above
    // is not part of the check.
    EXPECT_NE(FindLine(r.trace, "enable 501 1"), -1);
    EXPECT_NE(FindLine(r.trace, "enable 506 1"), -1);
    EXPECT_NE(FindLine(r.trace, "enable 520 1"), -1);
    EXPECT_NE(FindLine(r.trace, "draw 501 \"butUpNFwd\" SRCCOPY"), -1);
    // Opening alone already loads the sound once and stops it again: that is the query for its
    // length, not playback.
    EXPECT_TRUE(LogInOrder(r.driverLog, {"MSND_MP2.DLL load",
                                         "MSND_MP2.DLL LOADSYNCSOUND \"C:\\SONG.MP2\" 0 0 1 1",
                                         "MSND_MP2.DLL STOPPLAY"}));
}

TEST_F(Opening, TheNextDialogStartsInTheDirectoryOfTheLastFile)
{
    // The second dialog is cancelled, since only what it is opened with matters: "C:" and "*.MP2"
    // come from the file just opened, where the first dialog had an empty pattern.
    RunResult r = dir.run(OpenSong() + "menu 1000\nfile cancel\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {"filedlg-end \"C:\\\\SONG.MP2\"",
                                  "filedlg Open \"Select Audio File to Load\" \"C:\" \"*.MP2\" 1 *",
                                  "filedlg-end cancel"}));
}

// One file that must not open. boxes holds the patterns of the expected messages in order, and its
// size also decides how many boxes the script dismisses.
struct FailureCase {
    const char* name;
    std::string file, bytes;
    std::vector<std::string> boxes;
};

TEST_F(Opening, FailuresShowTheirMessagesAndLeaveTheWindowAsItWas)
{
    // The file's extension picks the library: X.ABC asks for MSND_ABC.DLL and X.TRN for
    // MSND_TRN.DLL. Both exist but cannot be loaded, which gives a load message first and the
    // unknown type message after it.
    dir.write("MSND_ABC.DLL", "not a library");
    dir.install(TSTDRV_FULL, "MSND_TRN.DLL");
    dir.write("MSND_TRN.DLL", dir.read("MSND_TRN.DLL").substr(0, 3000));  // a truncated library
    const FailureCase cases[] = {
        {"neither MPEG nor RIFF", "X.XYZ", "just some text", {kUnknown}},
        {"no driver for the detected type", "X.MP3", "RIFF\x10\0\0\0WAVE", {kNoDriver}},
        {"driver will not load", "X.ABC", MpegBytes(),
         {"box \"VORN Audio Player\" * 0x0030", kUnknown}},
        {"truncated driver", "X.TRN", MpegBytes(),
         {"box \"VORN Audio Player\" * 0x0030", kUnknown}},
    };
    for (const FailureCase& c : cases) {
        dir.write(c.file, c.bytes);
        std::string script = "menu 1000\nfile C:\\" + c.file + "\n";
        // Each expected message needs its own answer, or the script would not get on to the menu
        // command that ends the run.
        for (size_t i = 0; i < c.boxes.size(); i++)
            script += "box 1\n";
        RunResult r = dir.run(script + "menu 1010\n");
        std::vector<std::string> want(c.boxes.begin(), c.boxes.end());
        // Reaching a normal exit after the boxes shows that the window still obeys its menu.
        want.push_back("exit 0");
        EXPECT_TRUE(InOrder(r.trace, want)) << c.name;
        // Any title change at all would match here; a failed open must make none, nor enable the
        // button or reach a driver's load call.
        EXPECT_EQ(FindLine(r.trace, "title * *"), -1) << c.name;
        EXPECT_EQ(FindLine(r.trace, "enable 501 1"), -1) << c.name;
        EXPECT_EQ(LogCount(r.driverLog, "* LOADSYNCSOUND * * * * *"), 0) << c.name;
    }
}

TEST_F(Opening, LoadLibraryMessageHasTheCodeInDecimal)
{
    dir.write("MSND_ABC.DLL", "not a library");
    dir.write("X.ABC", MpegBytes());
    RunResult r = dir.run("menu 1000\nfile C:\\X.ABC\nbox 1\nbox 1\nmenu 1010\n");
    int at = FindLine(r.trace, "box \"VORN Audio Player\" * 0x0030");
    ASSERT_NE(at, -1);
    std::string line = r.trace[at];
    size_t p = line.find("Load Library Return Code: ");
    ASSERT_NE(p, std::string::npos) << line;
    // The label is 26 characters long, so the number starts at p + 26. LoadLibrary reports failure
    // with a value below 32.
    int code = atoi(line.c_str() + p + 26);
    EXPECT_GE(code, 0);
    EXPECT_LT(code, 32);
}

// There is no MSND_MP3.DLL here, so SONG.MP3 is recognised by its MPEG bytes and goes to the MP2
// driver. The second file arrives by command 1005 without a dialog and keeps its lower case down
// to the driver.
TEST_F(Opening, TheContentDecidesWhenTheTagHasNoDriver)
{
    dir.write("SONG.MP3", MpegBytes());
    dir.write("tune.mp2", MpegBytes());
    // The file dialog gives names in upper case; another program's command keeps them.
    RunResult r = dir.run(OpenSong("SONG.MP3") + "command 1005 C:\\tune.mp2\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {"title * \"VornSound Player: SONG.MP3\"",
                                  "title * \"VornSound Player: tune.mp2\""}));
    EXPECT_TRUE(LogInOrder(r.driverLog, {"MSND_MP2.DLL LOADSYNCSOUND \"C:\\SONG.MP3\" 0 0 1 1",
                                         "MSND_MP2.DLL LOADSYNCSOUND \"C:\\tune.mp2\" 0 0 1 1"}));
}

// After an MP3 the next dialog is handed "*.MP3" and lists the MP3 files,
// which the MPEG file type's "*.MP2" leaves out, whatever their case.
TEST_F(Opening, AfterAnMp3TheNextDialogListsTheMp3Files)
{
    dir.write("TAKE.MP3", MpegBytes());
    dir.write("Other.mp3", MpegBytes());
    RunResult r = dir.run(OpenSong("TAKE.MP3") + "menu 1000\nfile cancel\nmenu 1010\n");
    // The last star stands for a single listed name, the SONG.MP2 that SetUp wrote.
    int first = FindLine(r.trace, "filedlg-list * \"*.MP2\" *");
    ASSERT_NE(first, -1);
    EXPECT_EQ(r.trace[first].find(".mp3"), std::string::npos) << r.trace[first];
    EXPECT_TRUE(InOrder(r.trace, {"filedlg-end \"C:\\\\TAKE.MP3\"",
                                  "filedlg Open \"Select Audio File to Load\" \"C:\" \"*.MP3\" 1 *",
                                  "filedlg-list \"C:\\\\\" \"*.MP3\" \"Other.mp3\" \"TAKE.MP3\"",
                                  "filedlg-end cancel"}));
}

TEST_F(Opening, AFailureWithoutMenuClosesTheWindowOnceTheMessageIsDismissed)
{
    dir.write("X.XYZ", "just text");
    // The script only dismisses the box and never chooses the exit command, so the exit in the
    // trace is the program's own doing.
    RunResult r = dir.run("box 1\n", {"-m", dir.file("X.XYZ")});
    EXPECT_TRUE(InOrder(r.trace, {"window * \"VORN MPEG Audio Player\" \"NMMAIN\"", kUnknown,
                                  "box-end 1", "killtimer 1", "exit 0"}));
    // Nothing in the test writes this file; the run leaves its settings behind even though the
    // open failed.
    EXPECT_TRUE(dir.exists("VSND.ini"));
}

// A FIFO that nobody writes holds nothing: by its content it is no sound
// file, and preloading it gives no copy, so it plays from disk.
TEST_F(Opening, AFifoAsTheSoundFileIsReadAsTheNothingItHolds)
{
    // A plain blocking open of a FIFO for reading waits until a writer comes. A run that hung
    // there would be killed after 20 seconds, and the exit line would be absent.
    ASSERT_EQ(mkfifo(dir.file("X.XYZ").c_str(), 0600), 0);
    RunResult r = dir.run("box 1\n", {"-m", dir.file("X.XYZ")}, false, 20);
    EXPECT_TRUE(InOrder(r.trace, {kUnknown, "box-end 1", "killtimer 1", "exit 0"}));

    // mkfifo fails if the name exists, so the regular file from SetUp has to go first.
    std::filesystem::remove(dir.file("SONG.MP2"));
    ASSERT_EQ(mkfifo(dir.file("SONG.MP2").c_str(), 0600), 0);
    dir.write("VSND.ini", "[MPEG Audio Playback]\nPreLoad=Y\n");
    r = dir.run("", {dir.file("SONG.MP2")}, false, 20);
    EXPECT_EQ(r.exitCode, 0);
    // The first load is the length query, the second the playback over 0 to 10000. Both name the
    // file on disk, which shows that no preloaded copy took its place.
    EXPECT_TRUE(LogInOrder(r.driverLog, {"MSND_MP2.DLL LOADSYNCSOUND \"C:\\SONG.MP2\" 0 0 1 1",
                                         "MSND_MP2.DLL LOADSYNCSOUND \"C:\\SONG.MP2\" 0 10000 1 1"}));
}

TEST_F(Opening, OpenWhilePlayingThenCancelStopsAtTheNextTick)
{
    // This replaces the whole settings file from SetUp, so quiet has to be given again along with
    // the longer length.
    Driver("quiet=1\nlength=100000\n");
    RunResult r = dir.run(OpenSong() + "click 501\nwait 300\nmenu 1000\nwait 100\nfile cancel\n"
                                       "menu 1010\n");
    // The button is redrawn between the opening and the cancelling of the dialog, so the tick that
    // stops the sound runs while the dialog is still up. The wait of 100 in the script gives it
    // time to come.
    EXPECT_TRUE(InOrder(r.trace, {"filedlg Open * * * * *", "draw 501 \"butUpNFwd\" SRCCOPY",
                                  "filedlg-end cancel"}));
    EXPECT_TRUE(LogInOrder(r.driverLog, {"* PLAYSYNCSOUND *", "* STOPPLAY"}));
    EXPECT_EQ(LogCount(r.driverLog, "* STOPPLAY"), 2);  // the length query's and the tick's
}

TEST_F(Opening, ADriverLackingAnEntryPointIsRefused)
{
    dir.install(TSTDRV_BROKEN, "MSND_MP2.DLL");
    // Two boxes are dismissed, the load message and the unknown type message. The click on 501
    // afterwards must do nothing, which the count of zero loads below confirms.
    RunResult r = dir.run(OpenSong() + "box 1\nbox 1\nclick 501\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {"box \"VORN Audio Player\" * 0x0030", "box-end 1",
                                  "freelib \"C:\\\\MSND_MP2.DLL\"", kUnknown, "exit 0"}));
    int at = FindLine(r.trace, "box \"VORN Audio Player\" * 0x0030");
    ASSERT_NE(at, -1);
    // The message names the entry point that the driver lacks.
    EXPECT_NE(r.trace[at].find("SOUNDPOSITION"), std::string::npos) << r.trace[at];
    EXPECT_EQ(LogCount(r.driverLog, "* LOADSYNCSOUND * * * * *"), 0);
}

TEST_F(Opening, ALongNameIsShortenedInTheTitle)
{
    // The name has 94 characters and the prefix "VornSound Player: " has 18, so the full title
    // would take 112, well over the 79 allowed below.
    std::string name = std::string(90, 'L') + ".MP2";
    dir.write(name, MpegBytes());
    RunResult r = dir.run("", {dir.file(name)});
    int at = FindLine(r.trace, "title * *");
    ASSERT_NE(at, -1);
    std::string line = r.trace[at];
    size_t q = line.find('"');
    ASSERT_NE(q, std::string::npos);
    std::string text = line.substr(q + 1, line.rfind('"') - q - 1);
    // rfind with position 0 only tries the start of the string, so this asks whether the title
    // begins with the prefix: the shortening must leave it whole.
    EXPECT_EQ(text.rfind("VornSound Player: ", 0), 0u) << text;
    EXPECT_LE(text.size(), 79u) << text;
}

}  // namespace
