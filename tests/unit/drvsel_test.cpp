// Driver selection with the test driver libraries, and file-type detection.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "unit.h"

namespace {

// `count` frames of the header `head` (4 bytes), each `length` bytes long,
// filled with bytes that hold no sync.
std::string Frames(const char* head, size_t length, int count = 2)
{
    // The explicit length keeps the NUL that ends headers such as FF FB 90 00; a plain conversion
    // from the pointer would stop before it.
    std::string frame(head, 4);
    frame.resize(length, '\x55');
    std::string s;
    for (int i = 0; i < count; i++)
        s += frame;
    return s;
}

// An ID3v2 tag with a body of `size` bytes (its syncsafe size field), and
// a footer when `footer` (version 4, flag 0x10).
std::string Id3(uint32_t size, bool footer = false)
{
    std::string t = "ID3";
    t += footer ? '\x04' : '\x03';
    t += '\0';
    t += footer ? '\x10' : '\0';
    // The size is written high part first, seven bits to a byte with the top bit clear. A body of
    // 300 bytes gives 00 00 02 2C, as 2 * 128 + 44 = 300.
    for (int shift : {21, 14, 7, 0})
        t += char((size >> shift) & 0x7F);
    t += std::string(size, '\0');
    // The footer adds ten bytes that the size field does not count, so whoever skips the tag by
    // its size has to add them.
    if (footer)
        t += "3DI\x04" + std::string(6, '\0');
    return t;
}

// Bytes of a fixed pseudo-random sequence.
std::string Noise(size_t n)
{
    std::string s(n, '\0');
    // The seed is fixed, so each run tests the same bytes and a failure can be repeated. The
    // unsigned product simply wraps at 32 bits.
    uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the byte is taken from
        // bits 23 to 30.
        c = char(x >> 23);
    }
    return s;
}

// MPEG 1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes a frame.
const char* const kL3 = "\xFF\xFB\x90\x00";

// FileType gives 0 and writes the driver tag when it knows the contents, or gives 1 and leaves
// FileTag as it was. The rows pair each accepted form with near misses. The same reserved layer
// passes at byte 0 and fails after a tag, because only there must a second header confirm the
// first.
TEST(FileType, TakesASyncAtByteZeroFindsConfirmedFramesAfterTagsAndJunkAndTellsRiff)
{
    // The frame lengths follow from bit rate and sample rate, rounded down. Layer III at 128
    // kbit/s and 44.1 kHz gives 144 * 128000 / 44100 = 417.9, so 417 bytes, and the padding bit
    // makes that 418. A row with another length puts the second header where it is not looked for.
    struct {
        const char* name;
        std::string bytes;
        int result;
        // The tag expected in FileTag afterwards; "abc" means that it was not touched.
        const char* tag;
    } cases[] = {
        {"MPEG 1 layer III", Frames(kL3, 417), 0, "MP2"},
        {"MPEG 1 layer II, 192 kbit/s", Frames("\xFF\xFD\xA0\x00", 626), 0, "MP2"},
        {"MPEG 1 layer I, 288 kbit/s", Frames("\xFF\xFF\x90\x00", 312), 0, "MP2"},
        {"MPEG 2 layer III, 64 kbit/s 22.05 kHz", Frames("\xFF\xF3\x80\x00", 208), 0, "MP2"},
        {"MPEG 2.5 layer III, 32 kbit/s 11.025 kHz", Frames("\xFF\xE3\x40\x00", 208), 0, "MP2"},
        {"padded frame", Frames("\xFF\xFB\x92\x00", 418), 0, "MP2"},
        {"free format, layer II 48 kHz", Frames("\xFF\xFD\x04\x00", 500), 0, "MP2"},
        {"tag of 0 bytes", Id3(0) + Frames(kL3, 417), 0, "MP2"},
        {"tag of 10 bytes", Id3(10) + Frames(kL3, 417), 0, "MP2"},
        {"tag of 300 000 bytes", Id3(300000) + Frames(kL3, 417), 0, "MP2"},
        {"two tags", Id3(20) + Id3(300) + Frames(kL3, 417), 0, "MP2"},
        {"junk before the first frame", std::string(1000, '\0') + "\xFF\xFB\x90" +
                                            Frames(kL3, 417), 0, "MP2"},
        // The first frame may start up to 64 KB after the tag, the footer not counted.
        {"frame at the last place", Id3(100, true) + std::string(65535, '\0') + Frames(kL3, 417),
         0, "MP2"},
        {"frame one byte too far", Id3(100) + std::string(65536, '\0') + Frames(kL3, 417), 1,
         "abc"},
        {"one frame ending at the end", Frames(kL3, 417, 1), 0, "MP2"},
        // FF Fx at byte 0 is MPEG whatever follows; the driver judges the rest.
        {"one frame and a byte", Frames(kL3, 417, 1) + "x", 0, "MP2"},
        {"next header not at the frame length", Frames(kL3, 416), 0, "MP2"},
        {"next header of another sample rate", Frames(kL3, 417, 1) + Frames("\xFF\xFB\x94\x00",
                                                                          417, 1), 0, "MP2"},
        {"a header alone", kL3, 0, "MP2"},
        {"reserved layer at byte 0", Frames("\xFF\xF9\x90\x00", 417), 0, "MP2"},
        {"bit rate index 15 at byte 0", Frames("\xFF\xFB\xF0\x00", 417), 0, "MP2"},
        {"FF F3 and other bytes", "\xFF\xF3" + Noise(3000), 0, "MP2"},
        // Past byte 0, and for MPEG 2.5's FF Ex, the next header must follow.
        {"reserved version", Frames("\xFF\xEB\x90\x00", 417), 1, "abc"},
        {"FF E3 alone", "\xFF\xE3", 1, "abc"},
        {"MPEG 2.5 header and other bytes", "\xFF\xE3\x40\x00" + Noise(3000), 1, "abc"},
        {"a header alone after a tag", Id3(10) + kL3, 1, "abc"},
        {"junk, then a header and other bytes", std::string(100, '\0') + kL3 + Noise(1000), 1,
         "abc"},
        {"reserved layer after a tag", Id3(10) + Frames("\xFF\xF9\x90\x00", 417), 1, "abc"},
        {"bit rate index 15 after a tag", Id3(10) + Frames("\xFF\xFB\xF0\x00", 417), 1, "abc"},
        {"sample rate index 3 after a tag", Id3(10) + Frames("\xFF\xFB\x9C\x00", 417), 1, "abc"},
        {"a tag larger than the file", Id3(5000) .substr(0, 200) + Frames(kL3, 417), 1, "abc"},
        {"random bytes", Noise(100000), 1, "abc"},
        {"sync words alone", std::string(5000, '\xFF'), 0, "MP2"},
        {"sync words alone after junk", std::string(1, '\0') + std::string(5000, '\xFF'), 1, "abc"},
        {"two bytes FF FC", "\xFF\xFC", 0, "MP2"},
        {"one byte FF", "\xFF", 1, "abc"},
        {"RIFF", "RIFF", 0, "WAV"},
        {"RIFF without WAVE data", "RIFF\x10\x00\x00\x00JUNK", 0, "WAV"},
        {"RIFF carrying MPEG frames", "RIFF\x10\x00\x00\x00WAVE" + Frames(kL3, 417), 0, "WAV"},
        {"RIFX", "RIFX\x00\x00", 1, "abc"},
        {"riff in lower case", "riff", 1, "abc"},
        {"RIF", "RIF", 1, "abc"},
        {"empty", "", 1, "abc"},
    };
    for (auto& c : cases) {
        TempDir dir;
        dir.write("S.BIN", c.bytes);
        // A value that no detection yields, so that an unchanged tag can be told from a written
        // one.
        lstrcpy(FileTag, "abc");
        EXPECT_EQ(FileType(dir.dosFile("S.BIN").c_str()), c.result) << c.name;
        EXPECT_STREQ(FileTag, c.tag) << c.name;
    }
    // The directory is empty here: a file that cannot be opened gives the same answer as unknown
    // contents, and the tag stays too.
    TempDir dir;
    lstrcpy(FileTag, "abc");
    EXPECT_EQ(FileType(dir.dosFile("NONE.MP2").c_str()), 1);
    EXPECT_STREQ(FileTag, "abc");
}

// Each test gets its own program directory, into which it copies test drivers under the names
// MSND_<tag>.DLL. NewSoundLib looks there, and the drivers note their loads, unloads and calls in
// tstdrv.log, from which the tests read the order of events.
class DriverSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        // The program directory must be set before the first Select, as the library path is built
        // from it.
        lstrcpyn(prog_directory, dir.dos().c_str(), sizeof prog_directory);
        lstrcpy(MP2Tag, "MP2");
        // The length set here is what the driver later reports as the duration of a sound, 4000
        // ms.
        dir.write("tstdrv.ini", "[*]\nquiet=1\nlength=4000\n");
    }
    // Runs before the member dir is destroyed, so the library is released while its file still
    // exists. The handle is cleared so that the next test does not start with a stale one.
    void TearDown() override
    {
        if (LibHandle)
            FreeLibrary(LibHandle);
        LibHandle = 0;
    }
    // One built driver can stand in for several libraries, because the log lines carry the name of
    // the copy.
    void Install(const char* built, const std::string& name)
    {
        std::filesystem::copy_file(built, dir.file(name),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    std::vector<std::string> Log()
    {
        std::istringstream in(dir.read("tstdrv.log"));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        return lines;
    }
    // NewSoundLib takes its choice from FileTag, so the tag is stored first. The results seen here
    // are 0 for a library ready to use, 1 for one refused with a message box, and 2 for a missing
    // file, without a box.
    int16_t Select(const char* tag)
    {
        lstrcpy(FileTag, tag);
        return NewSoundLib();
    }
    TempDir dir;
};

TEST_F(DriverSelection, AnMpegTagInAnyCaseTakesTheChosenMpegDriver)
{
    Install(TSTDRV_FULL, "MSND_ALT.DLL");
    Install(TSTDRV_FULL, "MSND_WAV.DLL");
    // MP2Tag names the MPEG driver in use. With "ALT" in it, a file tagged "mp2" leads to
    // MSND_ALT.DLL, while "WAV" is used as it stands and clears MPDLL.
    lstrcpy(MP2Tag, "ALT");
    struct {
        const char* tag;
        const char* lib;
        int mpdll;
    } cases[] = {{"mp2", "MSND_ALT.DLL", 1}, {"Mp2", "MSND_ALT.DLL", 1}, {"WAV", "MSND_WAV.DLL", 0}};
    for (auto& c : cases) {
        EXPECT_EQ(Select(c.tag), 0) << c.tag;
        EXPECT_EQ(MPDLL, c.mpdll) << c.tag;
        EXPECT_EQ(std::string(LibName), dir.dos() + "\\" + c.lib);
        EXPECT_NE(LoadSyncSound, nullptr);
        EXPECT_NE(SoundPosition, nullptr);
    }
    EXPECT_TRUE(g_fake.boxes.empty());
}

// The old copy is unloaded before the new load, so the driver starts again from its initial state.
// The last unload is not in the list because TearDown does it after the log is read.
TEST_F(DriverSelection, SelectingTheSameLibraryTwiceLoadsItAfresh)
{
    Install(TSTDRV_FULL, "MSND_MP2.DLL");
    ASSERT_EQ(Select("MP2"), 0);
    ASSERT_EQ(Select("MP2"), 0);
    std::vector<std::string> want = {"MSND_MP2.DLL load", "MSND_MP2.DLL unload",
                                     "MSND_MP2.DLL load"};
    EXPECT_EQ(Log(), want);
}

// The file is looked for before the old library is given up. LibName already holds the new path at
// that point, so after result 2 it does not name the library that LibHandle holds.
TEST_F(DriverSelection, AMissingLibraryLeavesThePreviousOneUsable)
{
    Install(TSTDRV_FULL, "MSND_WAV.DLL");
    ASSERT_EQ(Select("WAV"), 0);
    HINSTANCE held = LibHandle;
    EXPECT_EQ(Select("XYZ"), 2);
    EXPECT_EQ(LibHandle, held);
    EXPECT_EQ(std::string(LibName), dir.dos() + "\\MSND_XYZ.DLL");
    ASSERT_NE(LoadSyncSound, nullptr);
    // A call through the pointer shows that the library is still loaded, which a look at the
    // handle alone would not. The driver hands back the addresses of its own variables.
    DWORD *start = nullptr, *mills = nullptr;
    LoadSyncSound("X", 0, 0, &start, &mills, 1, 1);
    ASSERT_NE(mills, nullptr);
    EXPECT_EQ(*mills, 4000u);
    EXPECT_TRUE(g_fake.boxes.empty());
}

// Here the file exists, so the old library is released before the load is tried. When that fails
// there is nothing to go back to, and the handle and the entry points must be zero.
TEST_F(DriverSelection, ALibraryThatWillNotLoadIsReportedAndNothingIsHeld)
{
    Install(TSTDRV_FULL, "MSND_WAV.DLL");
    dir.write("MSND_BAD.DLL", "this is no library at all");
    ASSERT_EQ(Select("WAV"), 0);
    EXPECT_EQ(Select("BAD"), 1);
    ASSERT_EQ(g_fake.boxes.size(), 1u);
    // Only the start of the text is compared, since the code after it depends on why the load
    // failed.
    EXPECT_EQ(g_fake.boxes[0].text.rfind("Load Library Return Code: ", 0), 0u)
        << g_fake.boxes[0].text;
    EXPECT_EQ(LibHandle, 0);
    EXPECT_EQ(LoadSyncSound, nullptr);
    EXPECT_EQ(StopPlay, nullptr);
    EXPECT_EQ(Log().back(), "MSND_WAV.DLL unload");
}

TEST_F(DriverSelection, ALibraryLackingAnEntryPointIsRefusedAndReleased)
{
    Install(TSTDRV_BROKEN, "MSND_TBR.DLL");
    EXPECT_EQ(Select("TBR"), 1);
    ASSERT_EQ(g_fake.boxes.size(), 1u);
    EXPECT_NE(g_fake.boxes[0].text.find("SOUNDPOSITION"), std::string::npos)
        << g_fake.boxes[0].text;
    EXPECT_EQ(LibHandle, 0);
    // The message names SOUNDPOSITION alone, yet the other entry points must be cleared too: they
    // would point into a library that is no longer loaded.
    EXPECT_EQ(LoadSyncSound, nullptr);
    EXPECT_EQ(PlaySyncSound, nullptr);
    EXPECT_EQ(SoundPosition, nullptr);
    std::vector<std::string> want = {"MSND_TBR.DLL load", "MSND_TBR.DLL unload"};
    EXPECT_EQ(Log(), want);
}

TEST_F(DriverSelection, APlayingSoundIsStoppedBeforeItsLibraryIsReleased)
{
    Install(TSTDRV_FULL, "MSND_MP2.DLL");
    Install(TSTDRV_FULL, "MSND_WAV.DLL");
    ASSERT_EQ(Select("MP2"), 0);
    LoadSyncSound("C:\\A.MP2", 0, 10000, &StartTime, &SoundMills, 1, 1);
    PlaySyncSound();
    // The driver is called directly here, so the test sets the flag that tells NewSoundLib a sound
    // is running.
    Playing = 1;
    ASSERT_EQ(Select("WAV"), 0);
    EXPECT_EQ(Playing, 0);
    std::vector<std::string> log = Log();
    // Both searches use one copy of the log, as iterators can be compared only within the same
    // vector.
    auto stop = std::find(log.begin(), log.end(), "MSND_MP2.DLL STOPPLAY");
    auto unload = std::find(log.begin(), log.end(), "MSND_MP2.DLL unload");
    ASSERT_NE(stop, log.end());
    // Without this check a missing unload would count as later than the stop, because end() lies
    // behind every entry.
    ASSERT_NE(unload, log.end());
    EXPECT_LT(stop, unload);
}

}  // namespace
