// The settings file, read and written through the layer's profile calls.
#include <gtest/gtest.h>

#include <sstream>

#include "unit.h"

namespace {

// The "key=value" lines of the file's only section.
std::map<std::string, std::string> Entries(const std::string& text)
{
    std::map<std::string, std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProgramState();
        lstrcpyn(szIniFilePath, dir.dosFile("VSND.ini").c_str(), sizeof szIniFilePath);
    }
    TempDir dir;
};

TEST_F(Settings, MissingFileGivesDefaultsAndIsCreatedAtExit)
{
    ReadSettings();
    EXPECT_EQ(qual, 10);
    EXPECT_EQ(pbps, 1);
    EXPECT_EQ(PLSound, 0);
    EXPECT_EQ(BufDisk, 0);
    EXPECT_STREQ(MP2Tag, "MP2");
    EXPECT_STREQ(STempRoot, "C:\\");

    WriteSettings();
    std::string text = dir.read("VSND.ini");
    EXPECT_NE(text.find("[MPEG Audio Playback]"), std::string::npos) << text;
    std::map<std::string, std::string> want = {{"BufRoot", "C:\\"}, {"BufDisk", "N"},
                                               {"PreLoad", "N"},    {"MP2Tag", "MP2"},
                                               {"Quality", "10"},   {"SampleSize", "1"}};
    EXPECT_EQ(Entries(text), want);
}

struct ValueCase {
    const char* key;
    const char* value;
    const char* writtenBack;
};

const ValueCase kValueCases[] = {
    {"PreLoad", "Yes", "Y"},     {"PreLoad", "yes", "N"},     {"PreLoad", "", "N"},
    {"BufDisk", "Y", "Y"},       {"Quality", "abc", "0"},     {"Quality", "12345", "1234"},
    {"Quality", "15", "15"},     {"Quality", " -20x", "-20"}, {"SampleSize", "2", "2"},
    {"MP2Tag", "ABCDEF", "ABCD"}, {"BufRoot", "D:\\TMP\\", "D:\\TMP\\"},
};

TEST_F(Settings, ValuesAreReadAsTheirRulesSayAndWrittenBackSo)
{
    for (const ValueCase& c : kValueCases) {
        ResetProgramState();
        lstrcpyn(szIniFilePath, dir.dosFile("VSND.ini").c_str(), sizeof szIniFilePath);
        dir.write("VSND.ini", std::string("[MPEG Audio Playback]\r\n") + c.key + "=" + c.value +
                                  "\r\n");
        ReadSettings();
        WriteSettings();
        EXPECT_EQ(Entries(dir.read("VSND.ini"))[c.key], c.writtenBack) << c.key << "=" << c.value;
    }
}

TEST_F(Settings, FlagsAndNumbersTakeTheValuesRead)
{
    dir.write("VSND.ini", "[MPEG Audio Playback]\nPreLoad=Yes\nQuality=15\nSampleSize=2\n"
                          "MP2Tag=ALT\n");
    ReadSettings();
    EXPECT_EQ(PLSound, 1);
    EXPECT_EQ(qual, 15);
    EXPECT_EQ(pbps, 2);
    EXPECT_STREQ(MP2Tag, "ALT");
}

}  // namespace
