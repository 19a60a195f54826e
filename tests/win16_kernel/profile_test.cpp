#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "helpers.h"
#include "kernel/profile.h"

namespace {

const char* kIni =
    "; settings\n"
    "[MPEG Audio Playback]\n"
    "  Quality =  20  \n"
    "MP2Tag=ABCDEF\n"
    "Empty=\n"
    "Number=abc\n"
    "[Other]\n"
    "MP2Tag=other\n";

class ProfileTest : public ::testing::Test {
protected:
    TempDir t;
    DriveMap map{"C=" + t.path()};
};

TEST_F(ProfileTest, ReadingFollowsThePlatformRules)
{
    t.write("VSND.ini", kIni);
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        int size;
        const char* expected;
    } cases[] = {
        {"C:\\NONE.INI", "MPEG Audio Playback", "Quality", 80, "dflt"},  // missing file
        {"C:\\VSND.ini", "No Section", "Quality", 80, "dflt"},
        {"C:\\VSND.ini", "MPEG Audio Playback", "None", 80, "dflt"},
        {"C:\\VSND.ini", "mpeg audio PLAYBACK", "QUALITY", 80, "20"},  // case, blanks trimmed
        {"c:\\vsnd.INI", "MPEG Audio Playback", " Quality ", 80, "20"},
        {"C:\\VSND.ini", "MPEG Audio Playback", "MP2Tag", 5, "ABCD"},  // cut to size - 1
        {"C:\\VSND.ini", "MPEG Audio Playback", "MP2Tag", 1, ""},
        {"C:\\VSND.ini", "MPEG Audio Playback", "Empty", 80, ""},  // present but empty
        {"C:\\VSND.ini", "Other", "MP2Tag", 80, "other"},
        {"C:\\VSND.ini", "MPEG Audio Playback", "None", 3, "df"},  // the default is cut too
    };
    for (const auto& c : cases) {
        char buf[81];
        std::memset(buf, '#', sizeof buf);
        int n = GetPrivateProfileString(c.section, c.key, "dflt", buf, c.size, c.file);
        EXPECT_STREQ(buf, c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(n, int(std::strlen(c.expected))) << c.section << "/" << c.key;
        EXPECT_EQ(buf[c.size], '#') << "wrote past the size";
    }
    EXPECT_EQ(GetPrivateProfileInt("MPEG Audio Playback", "Quality", 7, "C:\\VSND.ini"), 20u);
    EXPECT_EQ(GetPrivateProfileInt("MPEG Audio Playback", "Number", 7, "C:\\VSND.ini"), 0u);
    EXPECT_EQ(GetPrivateProfileInt("MPEG Audio Playback", "Empty", 7, "C:\\VSND.ini"), 7u);
    EXPECT_EQ(GetPrivateProfileInt("MPEG Audio Playback", "None", 7, "C:\\VSND.ini"), 7u);
}

TEST_F(ProfileTest, NullKeyListsTheKeysDoubleNulEnded)
{
    t.write("VSND.ini", kIni);
    char buf[64];
    int n = GetPrivateProfileString("MPEG Audio Playback", nullptr, "", buf, sizeof buf, "C:\\VSND.ini");
    const char want[] = "Quality\0MP2Tag\0Empty\0Number\0";
    ASSERT_EQ(n, int(sizeof want - 1));
    EXPECT_EQ(std::memcmp(buf, want, sizeof want), 0);

    // Too small: the list is cut and still ends with two NULs.
    std::memset(buf, '#', sizeof buf);
    n = GetPrivateProfileString("MPEG Audio Playback", nullptr, "", buf, 12, "C:\\VSND.ini");
    EXPECT_EQ(n, 10);
    EXPECT_EQ(std::memcmp(buf, "Quality\0MP\0\0", 12), 0);
    EXPECT_EQ(buf[12], '#');

    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(GetPrivateProfileString("None", nullptr, "", buf, sizeof buf, "C:\\VSND.ini"), 0);
    EXPECT_EQ(std::memcmp(buf, "\0\0", 2), 0) << "an empty list";

    n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "C:\\VSND.ini");
    EXPECT_EQ(std::memcmp(buf, "MPEG Audio Playback\0Other\0\0", 27), 0);
    EXPECT_EQ(n, 26);
}

TEST_F(ProfileTest, WritingKeepsEveryOtherLine)
{
    struct Case {
        const char* name;
        std::optional<std::string> before;  // none: no file
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"creates the file", std::nullopt, "S", "K", "V", "[S]\nK=V\n"},
        {"adds a section after a blank line", "[A]\nx=1\n", "S", "K", "V", "[A]\nx=1\n\n[S]\nK=V\n"},
        {"replaces in place", "; top\n[S]\n; note\nA=1\n  K = old \nB=2\n", "S", "K", "new",
         "; top\n[S]\n; note\nA=1\nK=new\nB=2\n"},
        {"keeps the key's spelling", "[S]\nKey=1\n", "s", "KEY", "2", "[S]\nKey=2\n"},
        {"adds a key before the blank lines", "[S]\nA=1\n\n[T]\nB=2\n", "S", "C", "3",
         "[S]\nA=1\nC=3\n\n[T]\nB=2\n"},
        {"only in the named section", "[T]\nA=1\n[S]\nA=1\n", "S", "A", "2", "[T]\nA=1\n[S]\nA=2\n"},
        {"NULL value deletes the key", "[S]\nA=1\nB=2\n", "S", "A", nullptr, "[S]\nB=2\n"},
        {"NULL key deletes the section", "[S]\nA=1\n[T]\nB=2\n", "S", nullptr, nullptr, "[T]\nB=2\n"},
        {"deleting what is missing", "[S]\nA=1\n", "S", "Z", nullptr, "[S]\nA=1\n"},
        {"keeps CR LF", "[S]\r\nA=1\r\n", "S", "A", "2", "[S]\r\nA=2\r\n"},
        {"no final newline", "[S]\nA=1", "S", "B", "2", "[S]\nA=1\nB=2"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(t.at("P.INI"));
        if (c.before)
            t.write("P.INI", *c.before);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, "C:\\P.INI")) << c.name;
        EXPECT_EQ(t.read("P.INI"), c.after) << c.name;
    }
}

TEST_F(ProfileTest, WriteReplacesTheFileAtomically)
{
    t.write("VSND.ini", kIni);
    // A reader that opened the old file keeps seeing all of it: the new file
    // is renamed over it rather than rewritten in place.
    int old = ::open(t.at("VSND.ini").c_str(), O_RDONLY);
    ASSERT_GE(old, 0);
    ASSERT_TRUE(WritePrivateProfileString("MPEG Audio Playback", "Quality", "0", "C:\\VSND.INI"));
    char buf[256] = {};
    ASSERT_GT(::read(old, buf, sizeof buf - 1), 0);
    ::close(old);
    EXPECT_STREQ(buf, kIni);

    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(t.path()))
        files.push_back(e.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"VSND.ini"}) << "no temporary file is left, no second file made";

    char v[8];
    GetPrivateProfileString("MPEG Audio Playback", "Quality", "", v, sizeof v, "C:\\VSND.ini");
    EXPECT_STREQ(v, "0");
}

TEST_F(ProfileTest, AValueWrittenAsItStandsLeavesTheFileAlone)
{
    t.write("VSND.ini", kIni);
    struct stat before{};
    ASSERT_EQ(::stat(t.at("VSND.ini").c_str(), &before), 0);
    // The same value (a key's case and its section's may differ) and the
    // removal of what is not there change nothing: the file is not replaced.
    EXPECT_TRUE(WritePrivateProfileString("MPEG Audio Playback", "Quality", "20", "C:\\VSND.INI"));
    EXPECT_TRUE(WritePrivateProfileString("mpeg audio playback", "quality", "20", "C:\\VSND.INI"));
    EXPECT_TRUE(WritePrivateProfileString("MPEG Audio Playback", "NoSuchKey", nullptr, "C:\\VSND.INI"));
    EXPECT_TRUE(WritePrivateProfileString("No Such Section", nullptr, nullptr, "C:\\VSND.INI"));
    struct stat after{};
    ASSERT_EQ(::stat(t.at("VSND.ini").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // A changed value is written.
    EXPECT_TRUE(WritePrivateProfileString("MPEG Audio Playback", "Quality", "1", "C:\\VSND.INI"));
    ASSERT_EQ(::stat(t.at("VSND.ini").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
}

TEST_F(ProfileTest, AWriteThatCannotBeMadeFailsAndLeavesNothing)
{
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", "C:\\NODIR\\P.INI"));
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", "Q:\\P.INI"));
    EXPECT_TRUE(std::filesystem::is_empty(t.path()));
}

}  // namespace
