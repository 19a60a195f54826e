// Reading scripts and the environment, and the "ignored" lines of actions
// without a target.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/env.h"
#include "core/script.h"
#include "support.h"
#include "user/automation.h"

using win16::ScriptAction;

TEST(Script, EveryActionIsReadWithItsArguments)
{
    // The text mixes a comment, an empty line, a CR LF ending and a trailing blank, so that each
    // is met among ordinary actions.
    const std::string text =
        "# a comment\n"
        "\n"
        "wait 100\r\n"
        "click 501\n"
        "menu 1010\n"
        "command 1005 C:\\MY SONGS\\A.MP2\n"
        "command 506\n"
        "scroll 5 1234\n"
        "scroll 1\n"
        "type 600 some text \n"
        "pick 700 2\n"
        "close\n"
        "box 6\n"
        "file C:\\A.MP2\n"
        "file cancel\n"
        "filter 2\n"
        "minimize\n"
        "restore\n"
        "snapshot /tmp/x.png\n";
    win16::Script s = win16::parseScript(text);
    ASSERT_TRUE(s.errors.empty()) << s.errors[0];
    // Nineteen lines, of which the comment and the empty line yield no action, leave seventeen.
    // The indexes below count actions, not lines.
    ASSERT_EQ(s.actions.size(), 17u);
    const auto& a = s.actions;
    EXPECT_EQ(a[0].type, ScriptAction::Wait);
    EXPECT_EQ(a[0].a, 100);
    EXPECT_EQ(a[0].line, 3);
    EXPECT_EQ(a[3].type, ScriptAction::Command);
    EXPECT_EQ(a[3].text, "C:\\MY SONGS\\A.MP2") << "TEXT runs to the end of the line";
    EXPECT_TRUE(a[3].hasText);
    // "command 506" has no text; the flag tells a missing text from an empty one.
    EXPECT_FALSE(a[4].hasText);
    EXPECT_TRUE(a[5].hasB);
    EXPECT_EQ(a[5].b, 1234);
    // "scroll 1" leaves out the position, and hasB keeps that apart from a position of 0.
    EXPECT_FALSE(a[6].hasB);
    EXPECT_EQ(a[7].type, ScriptAction::TypeText);
    // The blank before the newline belongs to the text and is not trimmed.
    EXPECT_EQ(a[7].text, "some text ");
    EXPECT_EQ(a[8].b, 2);
    // The word cancel makes an action of its own type, not a file of that name.
    EXPECT_EQ(a[12].type, ScriptAction::FileCancel);
    EXPECT_EQ(a[11].text, "C:\\A.MP2");
    EXPECT_EQ(a[16].text, "/tmp/x.png");
}

TEST(Script, TheLastLineNeedsNoNewlineAndEmptyLinesCount)
{
    // Five lines: empty, CR LF alone, wait, empty, close. The line numbers 3 and 5 below show that
    // the empty ones are counted.
    win16::Script s = win16::parseScript("\n\r\nwait 5\n\nclose");
    ASSERT_TRUE(s.errors.empty()) << s.errors[0];
    ASSERT_EQ(s.actions.size(), 2u);
    EXPECT_EQ(s.actions[0].line, 3);
    EXPECT_EQ(s.actions[1].type, ScriptAction::Close);
    EXPECT_EQ(s.actions[1].line, 5);
    EXPECT_TRUE(win16::parseScript("").actions.empty());
}

TEST(Script, BadLinesAreReportedWithTheirNumbers)
{
    // In turn: an unknown action, a missing number, a negative one, a word for a number, a missing
    // second number, a word too many, a missing path and a number too many.
    const char* bad[] = {"jump 3", "wait", "wait -5", "click x", "pick 700", "close now", "file", "box 1 2"};
    for (const char* line : bad) {
        win16::Script s = win16::parseScript(std::string("wait 1\n") + line + "\n");
        ASSERT_EQ(s.errors.size(), 1u) << line;
        EXPECT_EQ(s.errors[0].rfind("line 2: ", 0), 0u) << s.errors[0];
    }
    EXPECT_FALSE(win16::loadScript("/nonexistent/script.txt").errors.empty());
}

// Only a regular file of a sane size is a script: the alarm turns an open
// or a read that never ends into a failed test.
TEST(Script, FoldersDevicesFifosAndHugeFilesAreRefused)
{
    // The destructor removes the folder even when an ASSERT leaves the test early.
    struct Folder {
        std::string path;
        ~Folder() { std::filesystem::remove_all(path); }
    } folder;
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/w16script-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    folder.path = tmpl;
    const std::string& dir = folder.path;
    // Nobody writes to this fifo, so a plain open for reading would block for good.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    {
        // The inner block closes the stream, so the empty file exists before truncate stretches
        // it.
        std::ofstream huge(dir + "/huge");
    }
    ASSERT_EQ(truncate((dir + "/huge").c_str(), off_t(17) << 20), 0);  // sparse, 17 MB
    const std::pair<std::string, const char*> cases[] = {
        {dir, "it is a folder"},
        {dir + "/fifo", "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},
        {dir + "/huge", "it is longer than 16 MB"},
    };
    alarm(10);
    for (const auto& [path, why] : cases) {
        win16::Script s = win16::loadScript(path);
        ASSERT_EQ(s.errors.size(), 1u) << path;
        EXPECT_EQ(s.errors[0], "cannot read " + path + ": " + why);
        EXPECT_TRUE(s.actions.empty());
    }
    // Cancels the alarm; left pending, it would end the whole test process during some later test.
    alarm(0);
}

TEST(Script, ActionsWithoutATargetAreIgnoredAndTraced)
{
    w16test::Session run;
    const char* lines[] = {"click 501",  "menu 550",   "close",       "box 1",   "file C:\\A.MP2",
                           "file cancel", "filter 2",  "scroll 0",    "pick 7 2", "type 600 x",
                           "minimize",   "restore",    "command 1005 X"};
    // A line names the action and its first argument only: "pick 7 2" gives "ignored pick 7" and
    // "type 600 x" drops its text. A file's path is kept whole.
    const char* want[] = {"ignored click 501", "ignored menu 550",   "ignored close",    "ignored box 1",
                          "ignored file C:\\A.MP2", "ignored file cancel", "ignored filter 2",
                          "ignored scroll 0",  "ignored pick 7",     "ignored type 600", "ignored minimize",
                          "ignored restore",   "ignored command 1005"};
    for (const char* l : lines) {
        win16::Script s = win16::parseScript(l);
        ASSERT_EQ(s.actions.size(), 1u) << l;
        // False is the answer for an action that found nothing to act on.
        EXPECT_FALSE(win16::user::applyAction(s.actions[0])) << l;
    }
    // The trace is compared whole, so each action must leave exactly one line, in order, and
    // nothing else may be written.
    EXPECT_EQ(run.trace(), std::vector<std::string>(std::begin(want), std::end(want)));
}

TEST(Environment, SettingsFollowTheVariablesAndTheirDefaults)
{
    using Vars = std::map<std::string, std::string>;
    // Where error is true, the other fields still hold the defaults: a refused value is reported
    // and changes nothing.
    struct Case {
        const char* name;
        Vars vars;
        std::string backend;
        bool virtualClock;
        uint64_t limit;
        bool error;
    };
    // The limit is bounded by 32 bits: 4294967295 is taken and 4294967296 refused. The 20-digit
    // value is 2 to the 64th, which would wrap to 0 in unchecked 64-bit arithmetic. Signs and
    // blanks are listed because the C library's number readers accept some of them.
    const Case cases[] = {
        {"nothing set", {}, "auto", false, 3600000, false},
        {"a script makes the clock virtual", {{"WIN16_SCRIPT", "s.txt"}}, "auto", true, 3600000, false},
        {"real clock with a script", {{"WIN16_SCRIPT", "s"}, {"WIN16_CLOCK", "real"}}, "auto", false, 3600000, false},
        {"virtual without a script", {{"WIN16_CLOCK", "virtual"}}, "auto", true, 3600000, false},
        {"headless, limit", {{"WIN16_BACKEND", "headless"}, {"WIN16_LIMIT", "500"}}, "headless", false, 500, false},
        {"unknown backend", {{"WIN16_BACKEND", "x11"}}, "auto", false, 3600000, true},
        {"unknown clock", {{"WIN16_CLOCK", "fast"}}, "auto", false, 3600000, true},
        {"limit not a number", {{"WIN16_LIMIT", "10s"}}, "auto", false, 3600000, true},
        {"negative limit", {{"WIN16_LIMIT", "-1"}}, "auto", false, 3600000, true},
        {"negative after a blank", {{"WIN16_LIMIT", " -5"}}, "auto", false, 3600000, true},
        {"a sign", {{"WIN16_LIMIT", "+5"}}, "auto", false, 3600000, true},
        {"a trailing blank", {{"WIN16_LIMIT", "5 "}}, "auto", false, 3600000, true},
        {"20 digits", {{"WIN16_LIMIT", "18446744073709551616"}}, "auto", false, 3600000, true},
        {"past the 32-bit clock", {{"WIN16_LIMIT", "4294967296"}}, "auto", false, 3600000, true},
        {"the largest limit", {{"WIN16_LIMIT", "4294967295"}}, "auto", false, 4294967295u, false},
        {"no time at all", {{"WIN16_LIMIT", "0"}}, "auto", false, 0, false},
    };
    for (const auto& c : cases) {
        // The settings are read through a lookup function, so a map can stand for the environment
        // and the process's own variables play no part. Null means unset.
        auto rs = win16::readRunSettings([&](const char* n) -> const char* {
            auto it = c.vars.find(n);
            return it == c.vars.end() ? nullptr : it->second.c_str();
        });
        EXPECT_EQ(rs.backend, c.backend) << c.name;
        EXPECT_EQ(rs.virtualClock, c.virtualClock) << c.name;
        EXPECT_EQ(rs.limit, c.limit) << c.name;
        EXPECT_EQ(!rs.errors.empty(), c.error) << c.name;
    }
}
