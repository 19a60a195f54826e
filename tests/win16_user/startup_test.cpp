// Whole runs through Win16Start, each in a child process: the environment,
// the trace, the virtual clock, the limit, FatalAppExit and the file dialog.
#include <gtest/gtest.h>

#include <commdlg.h>
#include <win16ext.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "core/resources.h"
#include "entry/startup.h"

namespace {
using win16::res::Dialog;
using win16::res::DialogItem;
using win16::res::Entry;
using win16::res::Table;

// The tables chain by pointer from the item to the dialog, its entry and the table given to
// Win16Start. The counts at the ends must match the arrays they go with.
const DialogItem kItems[] = {{"BUTTON", "OK", IDOK, 10, 10, 40, 14, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON}};
const Dialog kPlain = {0, 0, 80, 40, WS_CAPTION | DS_MODALFRAME, "Plain", nullptr, nullptr, 0, kItems, 1};
const Entry kEntries[] = {{win16::res::kDialog, "PLAIN", 0, &kPlain, 0}};
const Table kTable = {"W16START", "start-up tests", kEntries, 1};

// Both switches are changed only inside an EXPECT_EXIT statement, which runs in the child, so the
// next test finds them as they are here.
bool gTimer = true;
bool gEndAtTick = false;  // the first tick ends the dialog

BOOL CALLBACK plainProc(HWND h, UINT m, WPARAM wp, LPARAM)
{
    switch (m) {
    case WM_INITDIALOG:
        ShowWindow(h, SW_SHOWNORMAL);
        // Without the timer nothing wakes the dialog by itself, which the idle test relies on.
        if (gTimer)
            SetTimer(h, 1, 30, nullptr);
        return TRUE;
    case WM_TIMER:
        if (gEndAtTick)
            EndDialog(h, 0);
        return FALSE;
    case WM_COMMAND:
        // IDOK is 1, so the script's "click 1" arrives here. The timer is killed first, which puts
        // the killtimer line before the exit line in the trace.
        if (wp == IDOK) {
            KillTimer(h, 1);
            EndDialog(h, 0);
        }
        return FALSE;
    }
    return FALSE;
}

int16_t PASCAL dialogEntry(HINSTANCE inst, HINSTANCE, LPSTR, int16_t)
{
    DialogBox(inst, "PLAIN", 0, reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(plainProc)));
    // An unusual value, so that an exit code of 7 can only be the entry's own result.
    return 7;
}

int16_t PASCAL fatalEntry(HINSTANCE, HINSTANCE, LPSTR, int16_t)
{
    FatalAppExit(0, "Nothing to Play!");
    // The test expects exit code 1, so reaching this return would show as a 0.
    return 0;
}

// The name field's first text, as a program hands it.
const char* gInitialFile = "";

int16_t PASCAL openEntry(HINSTANCE, HINSTANCE, LPSTR, int16_t)
{
    // Two types, numbered from 1: index 1 lists *.MP2 and index 2 lists *.WAV.
    static const char filter[] = "MPEG Audio Files\0*.MP2\0WAV Audio Files\0*.WAV\0\0";
    char file[128] = "";
    std::snprintf(file, sizeof file, "%s", gInitialFile);
    OPENFILENAME ofn{};
    ofn.lStructSize = 72;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = "C:\\MUSIC";
    ofn.lpstrTitle = "Pick";
    // Together these make 0x1804, the last value on the trace's filedlg line.
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // The first description takes 16 characters and its zero, so the pattern starts at 17 and its
    // extension, after "*.", at 19.
    ofn.lpstrDefExt = filter + 19;  // "MP2"
    BOOL ok = GetOpenFileName(&ofn);
    char line[200];
    // Puts the fields the dialog wrote back on one trace line. The two offsets count from 0 within
    // the path: in C:\MUSIC\SONG.MP2 the name starts at 9 and the extension at 14.
    std::snprintf(line, sizeof line, "%d \"%s\" %lu %u %u", ok, file, static_cast<unsigned long>(ofn.nFilterIndex),
                  ofn.nFileOffset, ofn.nFileExtension);
    W16Trace("result", line);
    return 0;
}

// One directory per test, made by the parent and found again by the child
// (which runs the test again from the start) through the environment.
std::string dirFor(const std::string& test)
{
    // The test's name is part of the variable, so tests in one process do not share a folder.
    std::string var = "W16UT_DIR_" + test;
    if (const char* d = std::getenv(var.c_str()))
        return d;
    char tmpl[] = "/tmp/w16start-XXXXXX";
    std::string d = mkdtemp(tmpl);
    setenv(var.c_str(), d.c_str(), 1);
    return d;
}

// The temporary stream closes at the end of the statement, so the file is complete when the next
// step reads it.
void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::vector<std::string> lines(const std::string& path)
{
    // A file that cannot be opened gives an empty list, so callers check the size before they
    // index.
    std::ifstream f(path);
    std::vector<std::string> out;
    std::string l;
    while (std::getline(f, l))
        out.push_back(l);
    return out;
}

using Vars = std::vector<std::pair<const char*, std::string>>;

// Runs in the child: the environment is set there, so no test leaks it.
[[noreturn]] void start(const std::string& dir, WIN16ENTRY entry, const char* script, const Vars& vars = {})
{
    // Settings from the tester's shell would change the run, so these are cleared before the case
    // sets its own.
    for (const char* v : {"WIN16_CLOCK", "WIN16_LIMIT", "WIN16_SCRIPT", "WIN16_DRIVES"})
        unsetenv(v);
    setenv("WIN16_BACKEND", "headless", 1);
    // Set after the backend, so that a case may choose another one, but before the trace and the
    // runtime folder, which stay the test's own.
    for (const auto& [name, value] : vars)
        setenv(name, value.c_str(), 1);
    setenv("WIN16_TRACE", (dir + "/trace.txt").c_str(), 1);
    setenv("WIN16_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    // Null leaves WIN16_SCRIPT to the case's variables. An empty string still makes a script file,
    // and with it a virtual clock.
    if (script) {
        write(dir + "/script.txt", script);
        setenv("WIN16_SCRIPT", (dir + "/script.txt").c_str(), 1);
    }
    char arg0[] = "w16usertest";
    char* argv[] = {arg0, nullptr};
    // Turns the run's result into the child's exit code, which EXPECT_EXIT compares. It never
    // returns to the test body.
    std::exit(Win16Start(1, argv, entry, &kTable));
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In this style the child starts the program afresh and runs the test from its beginning,
        // SetUp included, up to the EXPECT_EXIT. Code before that statement therefore runs in both
        // processes.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        dir = dirFor(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override
    {
        // Only a folder with the prefix dirFor uses is deleted, as the name may have come from the
        // environment. The child exits inside start, so the parent does this after reading the
        // trace.
        if (dir.rfind("/tmp/w16start-", 0) == 0)
            (void)std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string dir;
};
}  // namespace

TEST_F(Startup, ScriptedRunTracesTheDialogAndEndsWithTheEntrysResult)
{
    // The dialog stays open until the script clicks at 100. The ticks in between leave no trace
    // lines, so the list can be compared whole.
    EXPECT_EXIT(start(dir, dialogEntry, "wait 100\nclick 1\n"), ::testing::ExitedWithCode(7), "");
    EXPECT_EQ(lines(dir + "/trace.txt"),
              (std::vector<std::string>{"0 window 8192 \"Plain\" \"PLAIN\"", "0 show 8192 1", "0 timer 1 30",
                                        "100 killtimer 1", "100 exit 7"}));
}

TEST_F(Startup, AfterTheScriptTimeJumpsFromTimerToTimerUntilTheLimit)
{
    // The script is over at 40 and nothing ends the dialog. Its timer runs every 30 ms, so after
    // 90 the next tick would be at 120; the clock stops at the limit of 100 instead.
    EXPECT_EXIT(start(dir, dialogEntry, "wait 40\n", {{"WIN16_LIMIT", "100"}}), ::testing::ExitedWithCode(124), "");
    auto t = lines(dir + "/trace.txt");
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[t.size() - 2], "100 limit");
    EXPECT_EQ(t.back(), "100 exit 124");
}

TEST_F(Startup, IdleWithNothingToWaitForCountsAsTheLimit)
{
    // With neither a timer nor a script no event can come, so the virtual clock goes straight to
    // the default limit of 3600000. The variable is needed because without a script the clock
    // would be real.
    EXPECT_EXIT(
        {
            gTimer = false;
            start(dir, dialogEntry, nullptr, {{"WIN16_CLOCK", "virtual"}});
        },
        ::testing::ExitedWithCode(124), "");
    auto t = lines(dir + "/trace.txt");
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t.back(), "3600000 exit 124");
}

TEST_F(Startup, FatalAppExitShowsItsTextAndEndsTheRun)
{
    // The last argument is matched against the child's standard error, so the text must appear
    // there as well as in the trace. The empty script keeps the time stamps at 0.
    EXPECT_EXIT(start(dir, fatalEntry, ""), ::testing::ExitedWithCode(1), "Nothing to Play!");
    EXPECT_EQ(lines(dir + "/trace.txt"), (std::vector<std::string>{"0 fatal \"Nothing to Play!\"", "0 exit 1"}));
}

TEST_F(Startup, AWindowingThatCannotStartAtTheFirstWaitLeavesTheRunHeadless)
{
    // A person's run starts the windows at its first wait; here the plugin
    // is not beside the test, so the run goes on headless and says why.
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            gEndAtTick = true;
            start(dir, dialogEntry, nullptr, {{"WIN16_BACKEND", "qt"}});
        },
        ::testing::ExitedWithCode(7), "WIN16_BACKEND=qt: .*; running headless");
    auto t = lines(dir + "/trace.txt");
    ASSERT_GE(t.size(), 3u);
    // This run is on the real clock, so the time stamps vary and only the text after them is
    // looked for.
    EXPECT_NE(t[0].find("window 8192 \"Plain\""), std::string::npos);
    EXPECT_NE(t.back().find("exit 7"), std::string::npos);
}

TEST_F(Startup, ABadEnvironmentIsRefusedWithItsReason)
{
    // The entry would return 7, so a code of 2 shows that the refusal came instead of a finished
    // run.
    EXPECT_EXIT(start(dir, dialogEntry, "", {{"WIN16_CLOCK", "fast"}}), ::testing::ExitedWithCode(2), "WIN16_CLOCK must be virtual or real");
}

TEST_F(Startup, AFolderAsTheScriptIsRefusedAsAMissingFileIs)
{
    // The script argument is null here, or start would put its own file over the WIN16_SCRIPT
    // given in the variables.
    EXPECT_EXIT(start(dir, dialogEntry, nullptr, {{"WIN16_SCRIPT", dir}}), ::testing::ExitedWithCode(2),
                "it is a folder");
    EXPECT_EXIT(start(dir, dialogEntry, nullptr, {{"WIN16_SCRIPT", dir + "/none"}}), ::testing::ExitedWithCode(2),
                "No such file");
}

TEST_F(Startup, ABadScriptIsRefusedWithItsLine)
{
    EXPECT_EXIT(start(dir, dialogEntry, "wait 10\nfly away\n"), ::testing::ExitedWithCode(2), "line 2: unknown action");
}

TEST_F(Startup, FileDialogAppliesItsRulesAndWritesTheRecordBack)
{
    // The child makes these folders again; mkdir then fails because they exist, which does no
    // harm, and the song is written anew with the same content.
    mkdir((dir + "/c").c_str(), 0700);
    mkdir((dir + "/c/MUSIC").c_str(), 0700);
    write(dir + "/c/MUSIC/SONG.MP2", "x");
    // NOPE gets the default extension and is not found, and "box 1" answers the message. Filter 3
    // is ignored as there are two types. "song" still becomes SONG.MP2 while *.WAV is listed: the
    // extension comes from lpstrDefExt, not from the chosen type.
    EXPECT_EXIT(start(dir, openEntry, "file NOPE\nbox 1\nfilter 3\nfilter 2\nfile song\n",
                      {{"WIN16_DRIVES", "C=" + dir + "/c"}}),
                ::testing::ExitedWithCode(0), "");
    // The dialog's own lines double each backslash in quoted text; the result line is written by
    // openEntry and has them single.
    EXPECT_EQ(lines(dir + "/trace.txt"),
              (std::vector<std::string>{
                  "0 filedlg Open \"Pick\" \"C:\\\\MUSIC\" \"\" 1 0x1804",
                  "0 filedlg-list \"C:\\\\MUSIC\" \"*.MP2\" \"SONG.MP2\"",
                  "0 box \"Pick\" \"NOPE.MP2\\rFile not found.\\rPlease verify the correct filename was given.\" 0x0030",
                  "0 box-end 1",
                  "0 ignored filter 3",
                  "0 filedlg-list \"C:\\\\MUSIC\" \"*.WAV\"",
                  "0 filedlg-end \"C:\\\\MUSIC\\\\SONG.MP2\"",
                  "0 result 1 \"C:\\MUSIC\\SONG.MP2\" 2 9 14",
                  "0 exit 0",
              }));
}

// The list follows a wildcard handed as the first text or typed and
// confirmed (several patterns, a folder before it), matching without regard
// to case; another file type lists by its pattern again.
TEST_F(Startup, FileDialogListsByAWildcardHandedOrTyped)
{
    mkdir((dir + "/c").c_str(), 0700);
    mkdir((dir + "/c/MUSIC").c_str(), 0700);
    mkdir((dir + "/c/MUSIC/OLD").c_str(), 0700);
    // The names mix upper and lower case to test the matching, and notes.txt fits none of the
    // patterns, so it must never be listed.
    for (const char* f : {"SONG.MP2", "Take.mp3", "LOUD.MP3", "voice.wav", "notes.txt", "OLD/old.mp3"})
        write(dir + "/c/MUSIC/" + f, "x");
    // Set outside the EXPECT_EXIT, yet the child sees it, because it runs this line too.
    gInitialFile = "*.MP3";
    // "*.mp?" takes both MP2 and MP3. The pattern with a folder moves the dialog into OLD, so the
    // plain old.mp3 that follows is found there and not in MUSIC.
    EXPECT_EXIT(start(dir, openEntry, "file *.mp?;*.WAV\nfilter 2\nfile OLD\\*.MP3\nfile old.mp3\n",
                      {{"WIN16_DRIVES", "C=" + dir + "/c"}}),
                ::testing::ExitedWithCode(0), "");
    // In C:\MUSIC\OLD\OLD.MP3 the name starts at 13 and the extension at 17. The index is 2
    // because "filter 2" was the last choice of type; typed patterns do not change it.
    EXPECT_EQ(lines(dir + "/trace.txt"),
              (std::vector<std::string>{
                  "0 filedlg Open \"Pick\" \"C:\\\\MUSIC\" \"*.MP3\" 1 0x1804",
                  "0 filedlg-list \"C:\\\\MUSIC\" \"*.MP3\" \"LOUD.MP3\" \"Take.mp3\"",
                  "0 filedlg-list \"C:\\\\MUSIC\" \"*.mp?;*.WAV\" \"LOUD.MP3\" \"SONG.MP2\" \"Take.mp3\" \"voice.wav\"",
                  "0 filedlg-list \"C:\\\\MUSIC\" \"*.WAV\" \"voice.wav\"",
                  "0 filedlg-list \"C:\\\\MUSIC\\\\OLD\" \"*.MP3\" \"old.mp3\"",
                  "0 filedlg-end \"C:\\\\MUSIC\\\\OLD\\\\OLD.MP3\"",
                  "0 result 1 \"C:\\MUSIC\\OLD\\OLD.MP3\" 2 13 17",
                  "0 exit 0",
              }));
}
