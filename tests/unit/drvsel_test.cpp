// Driver selection with the test driver libraries, and file-type detection.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "unit.h"

namespace {

TEST(FileType, TellsMpegAndRiffByTheFirstBytes)
{
    struct {
        std::string bytes;
        int result;
        const char* tag;
    } cases[] = {
        {"\xFF\xF3\x90\x00", 0, "MP2"},
        {"\xFF\xFB\x90\x00 more", 0, "MP2"},
        {"\xFF\xFC", 0, "MP2"},          // two bytes are enough for MPEG
        {"\xFF\xE3\x00\x00", 1, "abc"},  // high four bits of byte 1 not all set
        {"RIFF", 0, "WAV"},
        {"RIFF\x10\x00\x00\x00JUNK", 0, "WAV"},  // no WAVE data needed
        {"RIFX\x00\x00", 1, "abc"},
        {"riff", 1, "abc"},
        {"RIF", 1, "abc"},
        {"\xFF", 1, "abc"},
        {"", 1, "abc"},
    };
    for (auto& c : cases) {
        TempDir dir;
        dir.write("S.BIN", c.bytes);
        lstrcpy(FileTag, "abc");
        EXPECT_EQ(FileType(dir.dosFile("S.BIN").c_str()), c.result) << c.bytes;
        EXPECT_STREQ(FileTag, c.tag) << c.bytes;
    }
    TempDir dir;
    lstrcpy(FileTag, "abc");
    EXPECT_EQ(FileType(dir.dosFile("NONE.MP2").c_str()), 1);
    EXPECT_STREQ(FileTag, "abc");
}

class DriverSelection : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        lstrcpyn(prog_directory, dir.dos().c_str(), sizeof prog_directory);
        lstrcpy(MP2Tag, "MP2");
        dir.write("tstdrv.ini", "[*]\nquiet=1\nlength=4000\n");
    }
    void TearDown() override
    {
        if (LibHandle)
            FreeLibrary(LibHandle);
        LibHandle = 0;
    }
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

TEST_F(DriverSelection, SelectingTheSameLibraryTwiceLoadsItAfresh)
{
    Install(TSTDRV_FULL, "MSND_MP2.DLL");
    ASSERT_EQ(Select("MP2"), 0);
    ASSERT_EQ(Select("MP2"), 0);
    std::vector<std::string> want = {"MSND_MP2.DLL load", "MSND_MP2.DLL unload",
                                     "MSND_MP2.DLL load"};
    EXPECT_EQ(Log(), want);
}

TEST_F(DriverSelection, AMissingLibraryLeavesThePreviousOneUsable)
{
    Install(TSTDRV_FULL, "MSND_WAV.DLL");
    ASSERT_EQ(Select("WAV"), 0);
    HINSTANCE held = LibHandle;
    EXPECT_EQ(Select("XYZ"), 2);
    EXPECT_EQ(LibHandle, held);
    EXPECT_EQ(std::string(LibName), dir.dos() + "\\MSND_XYZ.DLL");
    ASSERT_NE(LoadSyncSound, nullptr);
    DWORD *start = nullptr, *mills = nullptr;
    LoadSyncSound("X", 0, 0, &start, &mills, 1, 1);
    ASSERT_NE(mills, nullptr);
    EXPECT_EQ(*mills, 4000u);
    EXPECT_TRUE(g_fake.boxes.empty());
}

TEST_F(DriverSelection, ALibraryThatWillNotLoadIsReportedAndNothingIsHeld)
{
    Install(TSTDRV_FULL, "MSND_WAV.DLL");
    dir.write("MSND_BAD.DLL", "this is no library at all");
    ASSERT_EQ(Select("WAV"), 0);
    EXPECT_EQ(Select("BAD"), 1);
    ASSERT_EQ(g_fake.boxes.size(), 1u);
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
    Playing = 1;
    ASSERT_EQ(Select("WAV"), 0);
    EXPECT_EQ(Playing, 0);
    std::vector<std::string> log = Log();
    auto stop = std::find(log.begin(), log.end(), "MSND_MP2.DLL STOPPLAY");
    auto unload = std::find(log.begin(), log.end(), "MSND_MP2.DLL unload");
    ASSERT_NE(stop, log.end());
    ASSERT_NE(unload, log.end());
    EXPECT_LT(stop, unload);
}

}  // namespace
