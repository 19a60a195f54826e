// The settings file, read and written through the layer's profile calls.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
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
        // getline splits at "\n" only, so the "\r" of a DOS line end would otherwise stay in the
        // value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Lines without "=" such as the section header are dropped. The split is at the first "=",
        // and of two lines with the same key the later one wins.
        size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// Gives each test a settings path in a fresh directory. No settings file exists there until the
// test or WriteSettings makes one.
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

// One line of the settings file, and the value expected for that key after ReadSettings and
// WriteSettings.
struct ValueCase {
    const char* key;
    const char* value;
    const char* writtenBack;
};

// A BufRoot longer than STempRoot holds.
const std::string kLongRoot = "D:\\" + std::string(60, 'A') + "\\" + std::string(40, 'B') + "\\";

// The expected values show the rules: a flag is on only if its text starts with a capital "Y", so
// "yes" is off. A number is read from at most four characters, "12345" giving 1234, and text
// without digits gives 0. The tag is cut to four characters. The last row uses kLongRoot, which
// has to be defined above this table to be initialised first.
const ValueCase kValueCases[] = {
    {"PreLoad", "Yes", "Y"},     {"PreLoad", "yes", "N"},     {"PreLoad", "", "N"},
    {"BufDisk", "Y", "Y"},       {"Quality", "abc", "0"},     {"Quality", "12345", "1234"},
    {"Quality", "15", "15"},     {"Quality", " -20x", "-20"}, {"SampleSize", "2", "2"},
    {"MP2Tag", "ABCDEF", "ABCD"}, {"BufRoot", "D:\\TMP\\", "D:\\TMP\\"},
    {"BufRoot", kLongRoot.c_str(), kLongRoot.c_str()},  // unchanged: written back whole
};

TEST_F(Settings, ValuesAreReadAsTheirRulesSayAndWrittenBackSo)
{
    for (const ValueCase& c : kValueCases) {
        // The reset also empties szIniFilePath, so the path has to be set again for each row.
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

TEST_F(Settings, ALongBufRootIsReadCutAndWrittenOnlyWhenTheRunChangesIt)
{
    dir.write("VSND.ini", "[MPEG Audio Playback]\nBufRoot=" + kLongRoot + "\n");
    ReadSettings();
    // The last byte of STempRoot is taken by the terminator. kLongRoot has 105 characters, and the
    // part that does not fit is missing in memory only.
    EXPECT_EQ(std::string(STempRoot), kLongRoot.substr(0, sizeof(STempRoot) - 1));
    lstrcpy(STempRoot, "E:\\NEW\\");  // as the buffer directory dialog sets it
    WriteSettings();
    EXPECT_EQ(Entries(dir.read("VSND.ini"))["BufRoot"], "E:\\NEW\\");
}

// Runs `body` where it cannot read `file`: an ordinary user gets the file at
// mode 000; root reads everything, so the file stays root's at mode 600 in a
// folder everyone may write, and `body` runs in a child as nobody. Returns
// body's result, or nothing when no such user can be had.
std::optional<int> WhereUnreadable(const std::string& folder, const std::string& file,
                                   const std::function<int()>& body)
{
    if (geteuid() != 0) {
        chmod(file.c_str(), 0);
        int r = body();
        // The mode is put back before returning, so that the caller can read the file and compare
        // it.
        chmod(file.c_str(), 0600);
        return r;
    }
    struct passwd* nobody = getpwnam("nobody");
    if (!nobody || chmod(folder.c_str(), 0777) != 0 || chmod(file.c_str(), 0600) != 0)
        return std::nullopt;
    pid_t pid = fork();
    if (pid == 0) {
        // The groups are given up before the user id, because after setuid the process no longer
        // has the right to change them.
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(99);
        // _exit runs no destructors, so the child does not delete the temporary directory that the
        // parent still uses. The result travels as an exit status, so body must return 0 to 255
        // and not 99, which marks a failed change of user.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 99)
        return std::nullopt;
    return WEXITSTATUS(status);
}

TEST_F(Settings, AFileThatCannotBeReadIsToldOnceAndNeverWrittenOver)
{
    // The second section is not one that ReadSettings uses here; the comparison of the whole text
    // at the end would show its loss.
    const std::string text = "[MPEG Audio Playback]\nQuality=20\nPreLoad=Y\n[Recorder]\nDeck=2\n";
    dir.write("VSND.ini", text);
    // The checks are made inside the body, since it may run in a child whose memory the test
    // cannot see. Only the returned number comes back.
    std::optional<int> r = WhereUnreadable(dir.host(), dir.file("VSND.ini"), [] {
        ReadSettings();
        bool told = g_fake.boxes.size() == 1 &&
                    g_fake.boxes[0].text.find("Unable to read the settings file") == 0 &&
                    g_fake.boxes[0].text.find(szIniFilePath) != std::string::npos;
        bool defaults = qual == 10 && PLSound == 0;
        PLSound = 1;  // a change of the run, kept in memory only
        WriteSettings();
        // One bit per failed check, so that several can be told apart: 5 would mean not told
        // properly and a wrong number of boxes.
        return (told ? 0 : 1) | (defaults ? 0 : 2) | (g_fake.boxes.size() == 1 ? 0 : 4);
    });
    if (!r)
        GTEST_SKIP() << "no user who cannot read the file can be had here";
    EXPECT_EQ(*r, 0) << "1: not told, 2: not the defaults, 4: told more than once";
    chmod(dir.file("VSND.ini").c_str(), 0644);
    EXPECT_EQ(dir.read("VSND.ini"), text);
}

}  // namespace
