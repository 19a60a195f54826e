// The help-file reader, and the player's own help file read with it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "help/helpfile.h"

using win16::help::HelpFile;

namespace {

// Parses text that has to be valid. An ASSERT cannot be used in a function that returns a value,
// so after a failure the file is still returned and the caller's own checks go on with it.
HelpFile parsed(const std::string& text)
{
    HelpFile f;
    std::string err;
    EXPECT_TRUE(f.parse(text, err)) << err;
    return f;
}

}  // namespace

TEST(HelpFile, TopicsAreFoundByContextAndTheFirstIsTheContents)
{
    HelpFile f = parsed("VORNHELP 1\n= 300 Contents\nSee [the window](310).\n\n= 310 The window\nText.\n");
    // The count is asserted first because the next line uses the contents topic's pointer without
    // a check.
    ASSERT_EQ(f.topics().size(), 2u);
    EXPECT_EQ(f.contents()->context, 300);
    ASSERT_NE(f.find(310), nullptr);
    EXPECT_EQ(f.find(310)->title, "The window");
    EXPECT_EQ(f.find(999), nullptr);
    // The same link in its two forms: html keeps the target under the "topic:" scheme, while text
    // keeps only the label.
    EXPECT_NE(f.find(300)->html.find("<a href=\"topic:310\">the window</a>"), std::string::npos);
    EXPECT_EQ(f.find(300)->text, "See the window.\n");
}

TEST(HelpFile, BlocksBecomeParagraphsListsAndPreformattedText)
{
    // Lines next to each other join with a blank, so "one" and "two" give "one two", and the
    // indented "more" continues the item "a". Four leading blanks make preformatted text: they are
    // taken off, and the empty line between two such lines is kept. "end", not indented, starts a
    // paragraph again.
    HelpFile f = parsed(
        "VORNHELP 1\n= 1 T\none\ntwo\n\n* a\n  more\n* b <c>\n\n    [x]\n\n    y & z\nend\n== Head\n");
    EXPECT_EQ(f.find(1)->html,
              "<p>one two</p><ul><li>a more</li><li>b &lt;c&gt;</li></ul>"
              "<pre>[x]\n\ny &amp; z</pre><p>end</p><h3>Head</h3>");
}

TEST(HelpFile, MalformedFilesAreRefusedWithTheLine)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "line 1: this is not a help file"},
        {"Hello\n= 1 T\n", "line 1: this is not a help file"},
        {"VORNHELP 1\nstray\n= 1 T\n", "line 2: text before the first topic"},
        {"VORNHELP 1\n= x Title\n", "line 2: a topic needs a context number"},
        {"VORNHELP 1\n= 5 A\n\n= 5 B\n", "line 4: topic 5 is defined twice"},
        {"VORNHELP 1\n\n", "the file has no topics"},
    };
    for (const Case& c : cases) {
        HelpFile f;
        std::string err;
        EXPECT_FALSE(f.parse(c.text, err)) << c.text;
        EXPECT_NE(err.find(c.error), std::string::npos) << c.text << " gave: " << err;
        // Nothing is kept from a refused file, not even topic 5 "A", which was well formed and
        // came before the error.
        EXPECT_TRUE(f.topics().empty());
    }
}

TEST(HelpFile, LinksToMissingTopicsAreListed)
{
    HelpFile f = parsed("VORNHELP 1\n= 1 A\n[b](2) [c](3)\n= 2 B\n[not a link](x)\n");
    EXPECT_EQ(f.brokenLinks(), std::vector<std::string>{"line 3: no topic 3"});
    EXPECT_NE(f.find(2)->html.find("[not a link](x)"), std::string::npos);
}

TEST(HelpFile, MissingFileNamesThePathAndTheReason)
{
    HelpFile f;
    std::string err;
    EXPECT_FALSE(f.load("/nonexistent/VORNSND.HLP", err));
    EXPECT_EQ(err, "Cannot open the help file /nonexistent/VORNSND.HLP: No such file or directory");
}

TEST(PlayerHelpFile, OpensAtContentsPage300AndCoversTheProgram)
{
    HelpFile f;
    std::string err;
    ASSERT_TRUE(f.load(VORNSND_HLP, err)) << err;
    EXPECT_EQ(f.contents()->context, 300);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(f.brokenLinks().empty()) << f.brokenLinks().front();
    std::string all;
    // Titles and texts of all topics are joined, so a word may stand in whichever topic suits it;
    // upper and lower case count.
    for (const auto& t : f.topics())
        all += t.title + "\n" + t.text;
    for (const char* word : {"BufRoot", "BufDisk", "PreLoad", "MP2Tag", "Quality", "SampleSize",
                             "[MPEG Audio Playback]", "VSND.ini", "MAUD.LST", "MSND_MP2.DLL",
                             "MSND_WAV.DLL", "MSND_MPW.DLL", "-M", "Open...", "Repeat", "Exit"})
        EXPECT_NE(all.find(word), std::string::npos) << word;
}

// The help describes what the program does: after the end the position
// stays there and the next Play rewinds; the play-one-file window's title
// names the file like the full window's.
TEST(PlayerHelpFile, SaysWhereTheEndLeavesThePositionAndWhatTheOneFileWindowShows)
{
    HelpFile f;
    std::string err;
    ASSERT_TRUE(f.load(VORNSND_HLP, err)) << err;
    // Both topics are asserted before references to their texts are taken from the returned
    // pointers.
    ASSERT_NE(f.find(320), nullptr);
    ASSERT_NE(f.find(350), nullptr);
    const std::string& playing = f.find(320)->text;
    const std::string& commandLine = f.find(350)->text;
    EXPECT_EQ(playing.find("returns to the"), std::string::npos) << playing;
    EXPECT_NE(playing.find("stay at the end. The next Play starts again from the start"),
              std::string::npos)
        << playing;
    EXPECT_EQ(commandLine.find("captioned \"VORN MPEG Audio Player\""), std::string::npos)
        << commandLine;
    EXPECT_NE(commandLine.find("(\"VornSound Player: SONG.MP2\")"), std::string::npos)
        << commandLine;
}
