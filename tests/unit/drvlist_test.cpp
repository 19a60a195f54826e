// ReadLine and the driver list file MAUD.LST.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "unit.h"

namespace {

HFILE OpenHost(const TempDir& dir, const std::string& name)
{
    return _lopen(dir.dosFile(name).c_str(), OF_READ);
}

struct LinesCase {
    std::string bytes;
    std::vector<std::string> lines;  // what successive calls give
};

TEST(ReadLine, SplitsCutsAndTranslatesLines)
{
    const LinesCase cases[] = {
        {"abc\r\ndef", {"abc", "def", ""}},
        {"a^b;comment\n", {"a\rb", ""}},
        {"ab   ;x\nnext\n", {"ab", "next"}},
        {"   ;only a comment\n", {""}},
        {"ab  \n", {"ab  "}},                     // no ";": blanks stay
        {"a\tb c\nc\n", {"a", "c"}},              // a TAB ends the useful part
        {"\xE9\xFF x\n", {"\xE9\xFF x"}},         // bytes from 0x80 are kept
        {"\n\nz", {"", "", "z", ""}},
        {std::string(100, 'x') + "\nnext", {std::string(79, 'x'), "next"}},
        {std::string(79, 'y') + ";", {std::string(79, 'y')}},
    };
    for (const LinesCase& c : cases) {
        TempDir dir;
        dir.write("L.TXT", c.bytes);
        HFILE hf = OpenHost(dir, "L.TXT");
        ASSERT_NE(hf, HFILE_ERROR);
        for (const std::string& want : c.lines) {
            char buf[LINE_SIZE + 16];
            memset(buf, '#', sizeof buf);
            ReadLine(hf, buf);
            EXPECT_EQ(std::string(buf), want) << c.bytes;
            for (size_t i = LINE_SIZE; i < sizeof buf; i++)
                ASSERT_EQ(buf[i], '#') << "written past the line buffer";
        }
        _lclose(hf);
    }
}

TEST(DriverEntry, SplitsTagAndText)
{
    struct {
        const char* line;
        const char* tag;
        const char* text;
    } cases[] = {
        {"MP2,\"&Standard MPEG driver\"", "MP2", "&Standard MPEG driver"},
        {"MP2 ,\"x\"", "MP2 ", "x"},               // the blank is part of the tag
        {"LONGTAG,\"x\"", "LONG", "x"},            // a tag is cut to 4 characters
        {"A,\"Text (x)\"", "A", "Text (x"},
        {"A,\"Wait...\"", "A", "Wait"},
        {"A,\"Driver 0\"", "A", "Driver 0"},
        {"A,\"Loud!\"  ", "A", "Loud"},
        {"A,ignored\"Text\"", "A", "Text"},
        {"NOCOMMA", "NOCO", ""},
        {"A,no quote", "A", ""},
        {",\"\"", "", ""},
    };
    for (auto& c : cases) {
        char line[LINE_SIZE];
        lstrcpyn(line, c.line, sizeof line);
        char tag[5] = "????";
        EXPECT_STREQ(DriverEntry(line, tag), c.text) << c.line;
        EXPECT_STREQ(tag, c.tag) << c.line;
    }
}

struct ListCase {
    std::string file;
    std::vector<std::string> tags;
};

std::string Entries(int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += "T" + std::to_string(i) + ",\"Driver " + std::to_string(i) + "\"\n";
    return s;
}

TEST(DriverList, TakesCountedEntriesWithinTheLimits)
{
    const ListCase cases[] = {
        {"2 ; MPEG drivers\nMP2,\"&Standard MPEG driver\"\nALT,\"&Alternative MPEG driver\"\n",
         {"MP2", "ALT"}},
        {"3 ; drivers\n" + Entries(4), {"T0", "T1", "T2"}},
        {"  +1\n" + Entries(2), {"T0"}},
        {"5\n" + Entries(2), {"T0", "T1"}},       // the file ends first
        {"5\n" + Entries(2).substr(0, Entries(2).size() - 1), {"T0", "T1"}},
        {"-1\n" + Entries(3), {}},                 // a negative count lists nothing
        {"65537\n" + Entries(3), {"T0"}},          // the low 16 bits count
        {"25\n" + Entries(25),
         {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "T9", "T10", "T11", "T12", "T13",
          "T14", "T15", "T16", "T17", "T18", "T19"}},  // at most 20
        {"abc\n" + Entries(2), {}},
        {"2\n\nMP2,\"x\"\n", {"", "MP2"}},        // an empty line is an entry
        {"", {}},
    };
    for (const ListCase& c : cases) {
        ResetProgramState();
        TempDir dir;
        dir.write("MAUD.LST", c.file);
        HFILE hf = OpenHost(dir, "MAUD.LST");
        ASSERT_NE(hf, HFILE_ERROR);
        LoadDriverList(hf, FALSE);
        _lclose(hf);
        ASSERT_EQ(TotMP2, (int16_t)c.tags.size()) << c.file;
        for (size_t i = 0; i < c.tags.size(); i++)
            EXPECT_STREQ(MP2Names[i], c.tags[i].c_str()) << c.file;
        EXPECT_EQ(MP2Popup, 0);
    }
}

// Reading ends where nothing useful can follow: a device without line ends,
// a FIFO nobody writes, a line that never ends. The alarm turns a read
// that never ends into a failed test.
TEST(DriverList, StopsAtALineWithoutEndAndOnDevices)
{
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("FIFO.LST").c_str(), 0600), 0);
    dir.write("LONG.LST", "3\n" + std::string(10000, 'x') + "\n" + Entries(2));
    dir.write("NEG.LST", "-3\n" + Entries(2));
    const struct {
        std::string path;
        int16_t listed;
        std::vector<std::string> tags;
    } cases[] = {
        {"/dev/zero", 0, {}},
        {dir.dosFile("FIFO.LST"), 0, {}},
        {dir.dosFile("LONG.LST"), 3, {"xxxx"}},  // the long line is cut and ends the list
        {dir.dosFile("NEG.LST"), -3, {}},
    };
    alarm(10);
    for (const auto& c : cases) {
        ResetProgramState();
        HFILE hf = _lopen(c.path.c_str(), OF_READ);
        ASSERT_NE(hf, HFILE_ERROR) << c.path;
        EXPECT_EQ(LoadDriverList(hf, FALSE), c.listed) << c.path;
        _lclose(hf);
        ASSERT_EQ(TotMP2, (int16_t)c.tags.size()) << c.path;
        for (size_t i = 0; i < c.tags.size(); i++)
            EXPECT_STREQ(MP2Names[i], c.tags[i].c_str()) << c.path;
    }
    alarm(0);
}

}  // namespace
