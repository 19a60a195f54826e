/*
 * Checks Win16 string comparison, bounded copying, upper-casing and formatted output against fixed
 * expected results. The first two tests call the functions directly, with tables for comparison
 * and copy sizes. Formatting cases go through a variadic helper that also compares the returned
 * length with the text produced. Buffers that test a limit are filled with '#' first, so a write
 * past the limit shows as a changed byte.
 */
#include <gtest/gtest.h>

#include <direct.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

// Reduces a comparison result to -1, 0 or 1, because the size of a nonzero result carries no
// meaning.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(Lstr, CompareAsUnsignedBytesFoldingOnlyAscii)
{
    struct Case {
        const char* a;
        const char* b;
        int cmp, cmpi;
    } cases[] = {
        {"abc", "abc", 0, 0},
        {"ABC", "abc", -1, 0},
        {"abc", "abd", -1, -1},
        {"ab", "abc", -1, -1},
        {"\xe9", "z", 1, 1},      // 0xE9 above every ASCII byte
        {"\xc9", "\xe9", -1, -1}, // no case folding beyond ASCII
        {"_", "a", -1, -1},       // lower-case folding: "_" sorts before letters
        {"MP2", "mp2", -1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sign(lstrcmp(c.a, c.b)), c.cmp) << c.a << " " << c.b;
        EXPECT_EQ(sign(lstrcmpi(c.a, c.b)), c.cmpi) << c.a << " " << c.b;
        EXPECT_EQ(sign(lstrcmp(c.b, c.a)), -c.cmp) << c.b << " " << c.a;
    }
}

TEST(Lstr, CopyIsBoundedAndAlwaysTerminated)
{
    struct Case {
        int size;
        const char* expected;
    } cases[] = {{4, "abc"}, {7, "abcdef"}, {100, "abcdef"}, {1, ""}};
    for (const auto& c : cases) {
        // Size 4 leaves "abc" and its terminator in bytes 0 to 3, so byte 4 must still be '#';
        // size 1 leaves a lone terminator.
        char buf[16];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(lstrcpyn(buf, "abcdef", c.size), buf);
        EXPECT_STREQ(buf, c.expected) << c.size;
        EXPECT_EQ(buf[std::strlen(c.expected) + 1], '#') << "wrote past the copy, size " << c.size;
    }
    char untouched[4] = "xyz";
    // A size of zero leaves no room even for the terminator, so the old text must survive.
    lstrcpyn(untouched, "abc", 0);
    EXPECT_STREQ(untouched, "xyz");

    char buf[16];
    EXPECT_STREQ(lstrcat(lstrcpy(buf, "C:"), "\\VSND.ini"), "C:\\VSND.ini");
    EXPECT_EQ(lstrlen(buf), 11);
    EXPECT_EQ(lstrlen(nullptr), 0);

    char up[] = "c:\\caf\xe9.mp2";
    EXPECT_STREQ(_strupr(up), "C:\\CAF\xe9.MP2");
}

// Returns a copy of the text, so results can sit in a table after the buffer is gone.
std::string fmt(const char* f, ...)
{
    char buf[1100];
    va_list ap;
    va_start(ap, f);
    int n = wvsprintf(buf, f, ap);
    va_end(ap);
    EXPECT_EQ(n, int(std::strlen(buf)));
    return buf;
}

TEST(Wsprintf, TheWin16SubsetWithItsWidths)
{
    // Integers are 16 bits wide unless the format has an l: 40000 under %d becomes 40000 - 65536 =
    // -25536.
    struct Case {
        std::string got;
        const char* expected;
    } cases[] = {
        {fmt("Load Library Return Code: %d", 2), "Load Library Return Code: 2"},
        {fmt("%d|%i", -5, 7), "-5|7"},
        {fmt("%d", 40000), "-25536"},         // a 16-bit int
        {fmt("%u", int16_t(-1)), "65535"},
        {fmt("%ld", int32_t(-100000)), "-100000"},
        {fmt("%li", int32_t(100000)), "100000"},
        {fmt("%lu", uint32_t(0xFFFFFFFF)), "4294967295"},
        {fmt("%x %X %lx %lX", 255, 255, 0xDEADBEEF, 0xDEADBEEF), "ff FF deadbeef DEADBEEF"},
        {fmt("%#x %#X %#x", 255, 255, 0), "0xff 0XFF 0"},
        {fmt("%04x|%-5d|%5d|%05d", 10, 42, 42, -42), "000a|42   |   42|-0042"},
        {fmt("%.3d|%5.3d", 7, 7), "007|  007"},
        {fmt("%5s|%-5s|%.2s|%-6.3s|", "ab", "ab", "abc", "abcdef"), "   ab|ab   |ab|abc   |"},
        {fmt("%c%c", 'O', 'K'), "OK"},
        {fmt("100%% %s", static_cast<const char*>(nullptr)), "100% (null)"},
        {fmt("%s: %s", "VornSound Player", "SONG.MP2"), "VornSound Player: SONG.MP2"},
        {fmt("!%u", 1234), "!1234"},
        {fmt("%q|%"), "q|%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(Wsprintf, NeverWritesMoreThan1024Characters)
{
    std::string big(2000, 'x');
    struct Case {
        const char* format;
    } cases[] = {{"%s"}, {"ab%s"}, {"%1500s"}, {"%-1500s|"}, {"%2000d"}};
    for (const auto& c : cases) {
        char buf[1100];
        std::memset(buf, '#', sizeof buf);
        // The numeric format needs an int argument; the others take the 2000-character string.
        int n = std::strcmp(c.format, "%2000d") == 0 ? wsprintf(buf, c.format, 5)
                                                      : wsprintf(buf, c.format, big.c_str());
        // 1023 characters plus the terminator fill 1024 bytes, so index 1024 is the first that
        // must stay untouched.
        EXPECT_EQ(n, 1023) << c.format;
        EXPECT_EQ(buf[1023], '\0') << c.format;
        EXPECT_EQ(buf[1024], '#') << c.format << ": wrote past 1024";
    }
}

}  // namespace
