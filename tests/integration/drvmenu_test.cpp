// The driver list MAUD.LST, the driver menu, the choice of driver and
// Configure.
#include "fixture.h"

#include <sys/stat.h>

#include <filesystem>

namespace {

// Adds to PlayerRun's folder a second driver library and a list naming both drivers, so each test
// can switch between them. The base set-up must run first, as the files are added to the folder it
// prepares.
class DriverMenu : public PlayerRun {
protected:
    void SetUp() override
    {
        PlayerRun::SetUp();
        dir.install(TSTDRV_FULL, "MSND_ALT.DLL");
        // The first line holds the count, and text after the semicolon is ignored. Each further
        // line is a tag and a quoted menu text; the tag ALT leads to the library MSND_ALT.DLL.
        dir.write("MAUD.LST", "2 ; MPEG drivers\nMP2,\"&Standard MPEG driver\"\n"
                              "ALT,\"&Alternative MPEG driver\"\n");
    }
};

TEST_F(DriverMenu, TheListBuildsThePopupAndChecksTheChosenDriver)
{
    RunResult r = dir.run("menu 1010\n");
    // Menu ids run from 4300 in the order of the list, so the second driver is 4301. InOrder also
    // fixes the sequence: the popup is filled first and attached to the menu afterwards.
    EXPECT_TRUE(InOrder(r.trace, {
        "menuitem * 4300 \"&Standard MPEG driver\"",
        "menuitem * 4301 \"&Alternative MPEG driver\"",
        "menuitem * sep",
        "menuitem * 4500 \"&Configure...\"",
        "menuitem * sep",
        "menuitem * popup * \"&MPEG Audio Player\"",
        "check 4300 1",
    }));
}

TEST_F(DriverMenu, TheTagFromTheSettingsIsChecked)
{
    dir.write("VSND.ini", "[MPEG Audio Playback]\nMP2Tag=ALT\n");
    RunResult r = dir.run("menu 1010\n");
    EXPECT_NE(FindLine(r.trace, "check 4301 1"), -1);
    // The check must be on the chosen driver alone, so its absence from the first one is tested as
    // well.
    EXPECT_EQ(FindLine(r.trace, "check 4300 1"), -1);
}

TEST_F(DriverMenu, NoListLeavesTheMenuAsItIs)
{
    dir.write("MAUD.LST", "");
    // With no list there is no item 4300, and the trace shows the command as ignored. Here, as in
    // the other scripts, menu 1010 ends the run.
    RunResult r = dir.run("menu 4300\nmenu 1010\n");
    EXPECT_EQ(FindLine(r.trace, "menuitem * popup * *"), -1);
    EXPECT_NE(FindLine(r.trace, "ignored menu 4300"), -1);
}

TEST_F(DriverMenu, ANegativeCountListsNoDriverButConfigureIsAttached)
{
    // A valid driver line follows the count of -1, so an empty menu can only come from the count.
    // Configure still works and opens the dialog of a driver; "box 1" in the script answers that
    // dialog.
    dir.write("MAUD.LST", "-1\nMP2,\"&Standard MPEG driver\"\n");
    RunResult r = dir.run("menu 4500\nbox 1\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {
        "menuitem * sep",
        "menuitem * 4500 \"&Configure...\"",
        "menuitem * sep",
        "menuitem * popup * \"&MPEG Audio Player\"",
        "box \"Test Driver\" \"Test driver settings\" *",
        "exit 0",
    }));
    EXPECT_EQ(FindLine(r.trace, "menuitem * 4300 *"), -1);
}

// A FIFO nobody writes and a device without line ends read as a list of
// nothing: the window opens and the run ends.
TEST_F(DriverMenu, AListThatIsAFifoOrADeviceListsNothing)
{
    // Opening a FIFO for reading normally blocks until someone writes, and /dev/zero never ends
    // and never yields a line end. Either could hang a simple line reader.
    for (const char* kind : {"fifo", "/dev/zero"}) {
        // The old entry has to go first, since neither mkfifo nor create_symlink replaces an
        // existing name.
        std::filesystem::remove(dir.file("MAUD.LST"));
        if (std::string(kind) == "fifo")
            ASSERT_EQ(mkfifo(dir.file("MAUD.LST").c_str(), 0600), 0);
        else
            std::filesystem::create_symlink(kind, dir.file("MAUD.LST"));
        RunResult r = dir.run("menu 1010\n", {}, false, 20);
        EXPECT_EQ(r.exitCode, 0) << kind;
        EXPECT_TRUE(InOrder(r.trace, {"window * \"VornSound Player\" \"MAIN\"", "exit 0"})) << kind;
        EXPECT_EQ(FindLine(r.trace, "menuitem * popup * *"), -1) << kind;
    }
}

TEST_F(DriverMenu, AtMostTwentyDriversAreListed)
{
    // Both the count and the lines say 25, so the limit comes from the player. The twentieth
    // driver has id 4300 + 19 = 4319, and 4320 must not exist.
    std::string list = "25\n";
    for (int i = 0; i < 25; i++)
        list += "D" + std::to_string(i) + ",\"Driver " + std::to_string(i) + "\"\n";
    dir.write("MAUD.LST", list);
    RunResult r = dir.run("menu 1010\n");
    EXPECT_NE(FindLine(r.trace, "menuitem * 4319 \"Driver 19\""), -1);
    EXPECT_EQ(FindLine(r.trace, "menuitem * 4320 *"), -1);
}

TEST_F(DriverMenu, ChoosingADriverReloadsOnlyWhenAnMpegFileIsCurrent)
{
    dir.install(TSTDRV_FULL, "MSND_WAV.DLL");
    dir.write("SONG.WAV", "RIFF\x24\0\0\0WAVE");
    // With the song open, 4301 swaps the library at once. With the WAV file open, 4300 only moves
    // the check mark.
    RunResult r = dir.run(OpenSong() + "menu 4301\n" + OpenSong("SONG.WAV") + "menu 4300\n"
                          "menu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {
        "loadlib \"C:\\\\MSND_MP2.DLL\" *",
        "check 4300 0", "check 4301 1",
        "freelib \"C:\\\\MSND_MP2.DLL\"", "loadlib \"C:\\\\MSND_ALT.DLL\" *",
        "loadlib \"C:\\\\MSND_WAV.DLL\" *",
        "check 4301 0", "check 4300 1",
    }));
    // The search for further loads starts just after this line, because the loads before it are
    // expected.
    int wav = FindLine(r.trace, "loadlib \"C:\\\\MSND_WAV.DLL\" *");
    EXPECT_EQ(FindLine(r.trace, "loadlib * *", wav + 1), -1);  // the WAV file keeps its driver
    // The last choice is saved even though it caused no reload.
    EXPECT_EQ(IniValue(dir.read("VSND.ini"), "MP2Tag"), "MP2");
}

TEST_F(DriverMenu, TheChoiceIsSavedAndUsedForTheNextMpegFile)
{
    // The driver is chosen before any file is open, so the song that follows is what loads its
    // library.
    RunResult r = dir.run("menu 4301\n" + OpenSong() + "menu 1010\n");
    EXPECT_NE(FindLine(r.trace, "loadlib \"C:\\\\MSND_ALT.DLL\" *"), -1);
    EXPECT_TRUE(LogInOrder(r.driverLog, {"MSND_ALT.DLL LOADSYNCSOUND \"C:\\SONG.MP2\" 0 0 1 1"}));
    EXPECT_EQ(IniValue(dir.read("VSND.ini"), "MP2Tag"), "ALT");
}

TEST_F(DriverMenu, ChoosingTheCheckedDriverLoadsItAfresh)
{
    // Picking the driver already checked is not skipped: its library is freed and loaded again.
    RunResult r = dir.run(OpenSong() + "menu 4300\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {"loadlib \"C:\\\\MSND_MP2.DLL\" *",
                                  "freelib \"C:\\\\MSND_MP2.DLL\"",
                                  "loadlib \"C:\\\\MSND_MP2.DLL\" *"}));
}

TEST_F(DriverMenu, ASoundThatPlaysIsStoppedBeforeItsDriverIsReleased)
{
    // The long sound is still playing when the driver is switched, so the log can show STOPPLAY
    // ahead of the unload. The second click then plays the song through the new driver, which has
    // to load it first.
    Driver("quiet=1\nlength=100000\n");
    RunResult r = dir.run(OpenSong() + "click 501\nwait 300\nmenu 4301\nwait 300\nclick 501\n"
                                       "wait 100\nmenu 1010\n");
    EXPECT_TRUE(LogInOrder(r.driverLog, {"MSND_MP2.DLL PLAYSYNCSOUND *", "MSND_MP2.DLL STOPPLAY",
                                         "MSND_MP2.DLL unload", "MSND_ALT.DLL load",
                                         "MSND_ALT.DLL LOADSYNCSOUND * * 10000 1 1",
                                         "MSND_ALT.DLL PLAYSYNCSOUND *"}));
    int freed = FindLine(r.trace, "freelib \"C:\\\\MSND_MP2.DLL\"");
    ASSERT_NE(freed, -1);
    // Button 501 must be drawn again after the release; starting the search at that line leaves
    // earlier drawings out.
    EXPECT_NE(FindLine(r.trace, "draw 501 \"butUpNFwd\" SRCCOPY", freed), -1);
}

TEST_F(DriverMenu, AfterADriverFailsToLoadPlayDoesNothing)
{
    // A text file under the library's name makes the load fail. By then the old driver has been
    // freed, so the click on 501 finds no driver to call.
    dir.write("MSND_ALT.DLL", "not a library");
    RunResult r = dir.run(OpenSong() + "menu 4301\nbox 1\nclick 501\nwait 300\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {"freelib \"C:\\\\MSND_MP2.DLL\"", "box \"VORN Audio Player\" * *",
                                  "box-end 1", "exit 0"}));
    EXPECT_EQ(r.exitCode, 0);
    // Opening the song logs a load with zeros in this place, and only the load made for playing
    // has 10000, so the pattern does not count the opening.
    EXPECT_EQ(LogCount(r.driverLog, "* LOADSYNCSOUND * * 10000 * *"), 0);
    EXPECT_EQ(LogCount(r.driverLog, "* PLAYSYNCSOUND *"), 0);
}

TEST_F(DriverMenu, ConfigureRunsTheChosenDriversDialog)
{
    // No song is open, so the library is loaded just for the dialog and freed once it is closed.
    RunResult r = dir.run("menu 4500\nbox 1\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {"loadlib \"C:\\\\MSND_MP2.DLL\" *",
                                  "box \"Test Driver\" \"Test driver settings\" *", "box-end 1",
                                  "freelib \"C:\\\\MSND_MP2.DLL\"", "exit 0"}));
    EXPECT_TRUE(LogInOrder(r.driverLog, {"MSND_MP2.DLL CONFIGSOUND *"}));
}

TEST_F(DriverMenu, ConfigureWithoutAConfigurationEntryWarns)
{
    // This library loads but lacks the configuration entry. It still has to be freed after the
    // warning.
    dir.install(TSTDRV_NOCONFIG, "MSND_MP2.DLL");
    RunResult r = dir.run("menu 4500\nbox 1\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {
        "box \"VORN Audio Player\" \"Driver has no Configuration Dialog!\" 0x0030",
        "freelib \"C:\\\\MSND_MP2.DLL\"", "exit 0"}));
}

TEST_F(DriverMenu, ConfigureWithAMissingLibraryWarns)
{
    // The tag NONE has no library. The warning is the same as for a missing entry, but nothing was
    // loaded, so there must be no freelib either.
    dir.write("VSND.ini", "[MPEG Audio Playback]\nMP2Tag=NONE\n");
    RunResult r = dir.run("menu 4500\nbox 1\nmenu 1010\n");
    EXPECT_TRUE(InOrder(r.trace, {
        "box \"VORN Audio Player\" \"Driver has no Configuration Dialog!\" 0x0030", "exit 0"}));
    EXPECT_EQ(FindLine(r.trace, "freelib * *"), -1);
}

}  // namespace
