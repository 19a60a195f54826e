// The file-name dialog's remembered state, with the common dialog faked.
#include <gtest/gtest.h>

#include "unit.h"

namespace {

// Drives GetDLGFileName through the faked common dialog and checks both what it hands to the
// dialog and what it remembers for each instance number. Open queues one reply and makes one call;
// Last then shows the request that the fake recorded. The remembered records are not part of what
// ResetProgramState clears, so TearDown releases them by a call with instance -1. Without that, a
// test would start from the path of the one before it.
class FileDialog : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { GetDLGFileName(0, -1, NULL, NULL, 0, NULL); }

    // One Open call of instance 1 with the player's arguments.
    const char* Open(FileDialogReply reply, int16_t instance = 1, uint8_t save = 0)
    {
        // The reply has to be queued before the call, because the fake takes it from the queue
        // while GetDLGFileName is running.
        g_fake.replies.push_back(reply);
        return GetDLGFileName(9, instance, MP2Filter, "Select Audio File to Load", save,
                              "C:\\START");
    }
    // The reference points into a vector that grows with every dialog call, so use it before the
    // next Open.
    const FileDialogCall& Last() { return g_fake.fileDialogs.back(); }

    static FileDialogReply Confirm(const std::string& path, DWORD index = 0)
    {
        return {true, path, index};
    }
    static FileDialogReply Cancel() { return {false, "", 0}; }
};

TEST_F(FileDialog, FirstCallFillsTheRecord)
{
    EXPECT_EQ(Open(Cancel()), nullptr);
    const FileDialogCall& c = Last();
    EXPECT_FALSE(c.save);
    EXPECT_EQ(c.title, "Select Audio File to Load");
    EXPECT_EQ(c.initialDir, "C:\\START");
    EXPECT_EQ(c.fileText, "");
    EXPECT_EQ(c.defExt, "MP2");
    EXPECT_EQ(c.filter,
              (std::vector<std::string>{"MPEG Audio Files", "*.MP2", "WAV Audio Files", "*.WAV"}));
    // Filter numbers count pairs from 1, so 1 is the "*.MP2" pair, which agrees with the default
    // extension above.
    EXPECT_EQ(c.filterIndex, 1u);
    EXPECT_EQ(c.flags, 0x1804u);
    EXPECT_EQ(c.structSize, sizeof(OPENFILENAME));
    EXPECT_EQ(c.maxFile, 128u);
    EXPECT_EQ(c.owner, 9);
}

TEST_F(FileDialog, ACancelledFirstCallLeavesNoDirectoryForTheNext)
{
    Open(Cancel());
    // The same start directory is passed again but is not used: it counts only when the record of
    // the instance is first made.
    Open(Cancel());
    EXPECT_EQ(Last().initialDir, "");
    EXPECT_EQ(Last().fileText, "");
}

TEST_F(FileDialog, TheNextCallStartsFromTheLastPathReturned)
{
    // The remembered pattern is "*" plus everything from the first dot of the name, so "B.C.MP2"
    // gives "*.C.MP2". Dots in directory names do not count, as "D:\X.Y" shows, and a file in the
    // root leaves "C:" without a backslash.
    struct {
        std::string confirmed, dir, fileText;
    } cases[] = {
        {"C:\\MUSIC\\SONG.MP2", "C:\\MUSIC", "*.MP2"},
        {"C:\\SONG.MP2", "C:", "*.MP2"},
        {"C:\\A\\B.C.MP2", "C:\\A", "*.C.MP2"},
        {"D:\\X.Y\\TUNE.wav", "D:\\X.Y", "*.wav"},
    };
    for (auto& c : cases) {
        ResetProgramState();
        EXPECT_STREQ(Open(Confirm(c.confirmed)), c.confirmed.c_str());
        Open(Cancel());
        EXPECT_EQ(Last().initialDir, c.dir) << c.confirmed;
        EXPECT_EQ(Last().fileText, c.fileText) << c.confirmed;
        // Releasing here makes the next row begin with a first call again.
        GetDLGFileName(0, -1, NULL, NULL, 0, NULL);
    }
}

TEST_F(FileDialog, ConfirmCancelThenCallStartsFromTheConfirmedPath)
{
    Open(Confirm("C:\\MUSIC\\SONG.MP2"));
    // A cancel must not wipe the remembered path; two in a row show that the dialog still starts
    // from the confirmed one.
    Open(Cancel());
    Open(Cancel());
    EXPECT_EQ(Last().initialDir, "C:\\MUSIC");
    EXPECT_EQ(Last().fileText, "*.MP2");
}

TEST_F(FileDialog, ANameWithoutExtensionGetsThatOfTheChosenFilter)
{
    EXPECT_STREQ(Open(Confirm("C:\\MUSIC\\SONG", 2)), "C:\\MUSIC\\SONG.WAV");
    Open(Cancel());
    EXPECT_EQ(Last().filterIndex, 2u);  // remembered
    // Reply index 0 leaves the remembered filter 2 in force, hence ".WAV". The dot in "MUSIC.OLD"
    // must not be taken for an extension of the name.
    EXPECT_STREQ(Open(Confirm("C:\\MUSIC.OLD\\SONG")), "C:\\MUSIC.OLD\\SONG.WAV");
}

TEST_F(FileDialog, AnExtensionThatDoesNotFitIsNotAppended)
{
    // 126 characters plus ".MP2" would make 130, too many for the 128-byte buffer. Below, 3 + 120
    // + 4 is 127, which fills it exactly with the terminator.
    std::string path = "C:\\" + std::string(123, 'N');  // 126 characters
    EXPECT_STREQ(Open(Confirm(path, 1)), path.c_str());
    std::string fits = "C:\\" + std::string(120, 'N');
    EXPECT_STREQ(Open(Confirm(fits, 1)), (fits + ".MP2").c_str());
}

TEST_F(FileDialog, APreviousNameWithoutDotGivesJustAStar)
{
    g_fake.replies.push_back(Confirm("C:\\A\\NAME"));
    // In the filter argument "^" stands for the end of a string. The pattern "*" has no extension,
    // so there is none to append to "NAME".
    EXPECT_STREQ(GetDLGFileName(9, 0, "All Files^*^^", "T", 0, NULL), "C:\\A\\NAME");
    EXPECT_EQ(Last().defExt, "");
    // No reply is queued, so the fake cancels this call after recording what it was offered.
    GetDLGFileName(9, 0, NULL, "T", 0, NULL);
    EXPECT_EQ(Last().fileText, "*");
    EXPECT_EQ(Last().initialDir, "C:\\A");
}

TEST_F(FileDialog, ALongFilterIsCutAtAPairBoundary)
{
    // A pair takes 20 + 1 + 5 + 1 = 27 characters. Four pairs make 108 and fit in 128; the fifth
    // would reach 135, so it is dropped whole and no description is left without its pattern.
    std::string filter;
    for (int i = 0; i < 5; i++)
        filter += "Description number " + std::to_string(i) + "^*.EX" + std::to_string(i) + "^";
    filter += "^";
    ASSERT_GE(filter.size(), 128u);
    g_fake.replies.push_back(Cancel());
    GetDLGFileName(9, 2, filter.c_str(), "T", 0, NULL);
    std::vector<std::string> want;
    for (int i = 0; i < 4; i++) {
        want.push_back("Description number " + std::to_string(i));
        want.push_back("*.EX" + std::to_string(i));
    }
    EXPECT_EQ(Last().filter, want);
}

TEST_F(FileDialog, InstanceThreeFirstGrowsTheArraysToFourEntries)
{
    Open(Cancel(), 1);
    Open(Cancel(), 3);
    // NumInstances is the highest instance number, not a count: 3 stands for entries 0 to 3, and
    // -1 for none. Skipped numbers keep a zero handle.
    EXPECT_EQ(NumInstances, 3);
    EXPECT_GE(GlobalSize(HHFileStuff), 4 * sizeof(HGLOBAL));
    HGLOBAL* records = (HGLOBAL*)GlobalLock(HHFileStuff);
    HGLOBAL* buffers = (HGLOBAL*)GlobalLock(HHRetFile);
    EXPECT_EQ(records[0], 0);
    EXPECT_NE(records[1], 0);
    EXPECT_EQ(records[2], 0);
    EXPECT_NE(records[3], 0);
    EXPECT_EQ(buffers[2], 0);
    GlobalUnlock(HHFileStuff);
    GlobalUnlock(HHRetFile);
}

TEST_F(FileDialog, ReleaseFreesEverythingAndAFurtherCallStartsAnew)
{
    EXPECT_EQ(GetDLGFileName(0, -1, NULL, NULL, 0, NULL), nullptr);  // nothing made yet
    EXPECT_EQ(NumInstances, -1);
    Open(Confirm("C:\\MUSIC\\SONG.MP2"));
    EXPECT_EQ(GetDLGFileName(0, -1, NULL, NULL, 0, NULL), nullptr);
    EXPECT_EQ(NumInstances, -1);
    EXPECT_EQ(HHFileStuff, 0);
    // After the release this is a first call once more, so the start directory argument is used
    // again.
    Open(Cancel());
    EXPECT_EQ(Last().initialDir, "C:\\START");
    EXPECT_EQ(Last().fileText, "");
}

TEST_F(FileDialog, SaveFormFollowsTheCallButFlagsFollowTheFirst)
{
    // The choice between the open and save dialogs is made anew on each call, whereas the flags
    // stay as they were when the record was made. Instance 4 is new and made by a save call, so it
    // gets the other set.
    Open(Cancel(), 1, 0);
    Open(Cancel(), 1, 1);
    EXPECT_TRUE(Last().save);
    EXPECT_EQ(Last().flags, 0x1804u);
    Open(Cancel(), 4, 1);
    EXPECT_TRUE(Last().save);
    EXPECT_EQ(Last().flags, 0x0806u);
}

}  // namespace
