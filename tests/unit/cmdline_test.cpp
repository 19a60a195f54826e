// The command line: options, names, and the refusal of a name too long.
#include <gtest/gtest.h>

#include "unit.h"

namespace {

struct ParseCase {
    const char* tail;
    int hiding, nomenu, dodef;
    const char* defplay;
};

const ParseCase kParseCases[] = {
    {"", 0, 0, 0, ""},
    {"-m C:\\SND\\A.MP2", 0, 1, 1, "C:\\SND\\A.MP2"},
    {"A.MP2 B.WAV", 0, 0, 1, "B.WAV"},
    {"/x", 0, 0, 0, ""},
    {"-HM", 1, 0, 1, "M"},
    {"!A.MP2 -h", 1, 0, 1, "A.MP2"},
    {"-", 0, 0, 0, ""},
    {"A.MP2 /", 0, 0, 1, "A.MP2"},          // trailing introducer sets nothing
    {"/m A.MP2 -", 0, 1, 1, "A.MP2"},
    {"A!B.MP2", 0, 0, 1, "A!B.MP2"},        // "!" inside a name belongs to it
    {"A.MP2-H", 0, 0, 1, "A.MP2-H"},        // so does "-"
    {"\"A.MP2\"", 0, 0, 1, "\"A.MP2\""},    // no quoting
    {"/h/M X", 1, 1, 1, "X"},
    {"\x01-h\tB.MP2", 1, 0, 1, "B.MP2"},    // control characters are skipped
    {"A\x02" "B", 0, 0, 1, "B"},            // and end a name
    {"-\x01X", 0, 0, 1, "X"},               // the introducer takes one character
    {"\xE9T\xE9.MP2", 0, 0, 1, "\xE9T\xE9.MP2"},
    {"   ", 0, 0, 0, ""},
};

TEST(Parse, SetsFlagsAndNameFromTheCommandTail)
{
    for (const ParseCase& c : kParseCases) {
        ResetProgramState();
        EXPECT_EQ(Parse(c.tail), 0) << c.tail;
        EXPECT_EQ(hiding, c.hiding) << c.tail;
        EXPECT_EQ(nomenu, c.nomenu) << c.tail;
        EXPECT_EQ(DoDef, c.dodef) << c.tail;
        EXPECT_STREQ(DefPlay, c.defplay) << c.tail;
    }
}

TEST(Parse, TakesA119CharacterNameAndRefusesA120CharacterOne)
{
    ResetProgramState();
    std::string fits(119, 'A');
    EXPECT_EQ(Parse(("-h " + fits).c_str()), 0);
    EXPECT_EQ(DoDef, 1);
    EXPECT_EQ(std::string(DefPlay), fits);

    ResetProgramState();
    std::string tooLong(120, 'B');
    EXPECT_EQ(Parse(("X.MP2 " + tooLong).c_str()), 1);
    EXPECT_STREQ(DefPlay, "X.MP2");  // never a cut name
}

}  // namespace
