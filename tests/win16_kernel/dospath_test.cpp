/*
 * Checks the mapping between host paths and DOS 8.3 names in both directions, against real files
 * in temporary folders. The fixture builds a tree with names that clash once shortened and puts
 * three drives over it, one root inside another. The tests then resolve paths, change directories,
 * replace the drive map and call the C functions on top. The current directory belongs to the
 * whole process, so a test that changes it affects whatever runs next; the fixture puts it back
 * after each of its tests.
 */
#include <gtest/gtest.h>

#include <direct.h>
#include <win16ext.h>

#include <filesystem>
#include <map>
#include <set>

#include "helpers.h"
#include "kernel/dospath.h"

using win16::DosNamespace;

namespace {

// A small tree with the cases the look-up must tell apart.
class DosPathTest : public ::testing::Test {
protected:
    // Song.mp2 and SONG.MP2 differ only in case, so the tree needs a case-sensitive file system.
    // LONGNA~1.MP2 is a real file that already holds the alias longname1.mp2 would get first. D
    // lies inside C, and Z covers the whole host.
    void SetUp() override
    {
        t.write("Music/Song.mp2", "a");
        t.write("Music/SONG.MP2", "b");
        t.write("Music/LONGNA~1.MP2", "real 8.3 name");
        t.write("Music/longname1.mp2", "c");
        t.write("My Music/long name file.mp2", "d");
        t.write("My Music/long name other.mp2", "e");
        t.write("other/x.txt", "f");
        ns.setDrive('C', t.path());
        ns.setDrive('D', t.at("other"));
        ns.setDrive('Z', "/");
        // Comes after the drives are set, since the host's current directory can only be expressed
        // through them.
        ns.syncFromHost();
    }
    void TearDown() override
    {
        // The result is tested only so that it is used; a failure is passed over.
        if (::chdir(cwd.c_str()) != 0) {
        }
    }
    TempDir t;
    DosNamespace ns;
    // Read while the fixture is being built, before a test can change directory.
    std::string cwd = std::filesystem::current_path();
};

TEST_F(DosPathTest, DosPathsResolveToHostFiles)
{
    // An alias is six letters without blanks, a tilde and a number given in sorted order: "long
    // name file.mp2" sorts before "long name other.mp2", so the second is LONGNA~2.MP2. An unknown
    // drive gives an empty string, while a missing file still gives a path, so that it can be
    // created.
    struct Case {
        const char* dos;
        std::string host;
    } cases[] = {
        {"C:\\MUSIC\\SONG.MP2", t.at("Music/SONG.MP2")},           // exact case wins
        {"c:\\music\\Song.mp2", t.at("Music/Song.mp2")},           // exact case wins
        {"C:/Music/Song.mp2", t.at("Music/Song.mp2")},             // "/" separates too
        {"C:\\MYMUSI~1\\LONGNA~2.MP2", t.at("My Music/long name other.mp2")},
        {"C:\\MUSIC\\LONGNA~1.MP2", t.at("Music/LONGNA~1.MP2")},   // a real name beats an alias
        {"C:\\MUSIC\\LONGNA~2.MP2", t.at("Music/longname1.mp2")},  // the alias skips it
        {"C:\\MUSIC\\..\\MUSIC\\.\\SONG.MP2", t.at("Music/SONG.MP2")},
        {"C:\\..\\..\\OTHER\\X.TXT", t.at("other/x.txt")},         // ".." stops at the root
        {"C:\\MUSIC\\NEW FILE.TXT", t.at("Music/NEW FILE.TXT")},   // missing: as spelled
        {"D:\\X.TXT", t.at("other/x.txt")},
        {"d:x.txt", t.at("other/x.txt")},
        {"C:\\", t.path()},
        {"Q:\\X.TXT", ""},                                          // no such drive
    };
    for (const auto& c : cases)
        EXPECT_EQ(ns.toHost(c.dos), c.host) << c.dos;
}

TEST_F(DosPathTest, HostPathsGetDosNamesOnTheDeepestDrive)
{
    // D's files are also reachable through C and Z, so the longest matching root has to decide.
    // Dots are resolved before that choice, and a relative host path has no DOS name.
    struct Case {
        std::string host;
        std::optional<std::string> dos;
    } cases[] = {
        {t.path(), "C:\\"},
        {t.at("Music/Song.mp2"), "C:\\MUSIC\\SONG.MP2"},
        {t.at("My Music/long name file.mp2"), "C:\\MYMUSI~1\\LONGNA~1.MP2"},
        {t.at("My Music/long name other.mp2"), "C:\\MYMUSI~1\\LONGNA~2.MP2"},
        {t.at("Music/longname1.mp2"), "C:\\MUSIC\\LONGNA~2.MP2"},
        {t.at("other/x.txt"), "D:\\X.TXT"},                       // D's root is deeper than C's
        {t.at("Music/../other/./x.txt"), "D:\\X.TXT"},
        {t.at("new dir/file"), "C:\\NEWDIR~1\\FILE"},              // missing names get aliases too
        {"/", "Z:\\"},
        {"relative/path", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ns.toDos(c.host), c.dos) << c.host;

    // Has no Z: to catch everything, so a path outside C: has nowhere to go.
    DosNamespace only;
    only.setDrive('C', t.path());
    EXPECT_EQ(only.toDos("/etc"), std::nullopt) << "outside every drive";
}

TEST(DosPathRoundTrip, EveryHostNameHasADosNameWithoutBlanksThatLeadsBack)
{
    TempDir t;
    for (const char* n : {"a b c.mp2", ".hidden", "x+y=z.wav", "caf\xc3\xa9.mp2", "UPPER.TXT", "lower.txt",
                          "no ext long name", "dir with blanks/inner file.mp2"})
        t.write(n, "x");
    // Twelve names with one prefix take the numbers past 9. SAMEPR~10 would be nine characters, so
    // the letters must give way to the longer number for isValid83 to pass below.
    for (int i = 0; i < 12; ++i)
        t.write("same prefix " + std::to_string(i) + ".mp2", "x");
    DosNamespace ns;
    ns.setDrive('C', t.path());
    std::set<std::string> seen;
    for (const auto& e : std::filesystem::recursive_directory_iterator(t.path())) {
        auto dos = ns.toDos(e.path());
        ASSERT_TRUE(dos) << e.path();
        EXPECT_EQ(dos->find(' '), std::string::npos) << *dos;
        // The exact host spelling must come back, case and blanks included, not just some file
        // that matches.
        EXPECT_EQ(ns.toHost(*dos), e.path().string()) << *dos;
        EXPECT_TRUE(seen.insert(*dos).second) << "two files share " << *dos;
        auto name = dos->substr(dos->rfind('\\') + 1);
        EXPECT_TRUE(DosNamespace::isValid83(name)) << name;
    }
}

TEST_F(DosPathTest, AliasesFollowSortedOrderAndSkipTakenNames)
{
    auto names = DosNamespace::directoryNames(t.at("Music"));
    std::map<std::string, std::string> got;
    // Keyed by host name, so the checks don't depend on the order of the list.
    for (const auto& n : names)
        got[n.host] = n.dos;
    EXPECT_EQ(got["LONGNA~1.MP2"], "LONGNA~1.MP2");
    EXPECT_EQ(got["longname1.mp2"], "LONGNA~2.MP2");
    EXPECT_EQ(got["Song.mp2"], "SONG.MP2");

    // Lower case passes, since case isn't part of the rule. What fails is length over 8 or 3, a
    // blank or a plus, a second dot, and a dot with nothing before or after it.
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"SONG.MP2", true}, {"song.mp2", true}, {"A", true}, {"ABCDEFGH.XYZ", true},
                 {"ABCDEFGHI", false}, {"A.MPEG", false}, {"A B.MP2", false}, {"A.B.C", false},
                 {".bashrc", false}, {"A.", false}, {"A+B", false}};
    for (const auto& c : cases)
        EXPECT_EQ(DosNamespace::isValid83(c.name), c.valid) << c.name;
}

TEST_F(DosPathTest, RelativePathsFollowTheCurrentDirectory)
{
    // Moves the host process as well as the DOS directory, and getcwd answers with the alias even
    // though the long name was given.
    ASSERT_TRUE(ns.chdir("c:\\my music"));
    EXPECT_EQ(ns.getcwd(), "C:\\MYMUSI~1");
    EXPECT_EQ(std::filesystem::current_path(), t.at("My Music"));
    EXPECT_EQ(ns.toHost("LONGNA~1.MP2"), t.at("My Music/long name file.mp2"));
    EXPECT_EQ(ns.toHost("..\\MUSIC\\SONG.MP2"), t.at("Music/SONG.MP2"));
    // A leading backslash without a letter starts at the root of the current drive, here C:.
    EXPECT_EQ(ns.toHost("\\OTHER"), t.at("other"));
    EXPECT_EQ(ns.fullDosPath("..\\music\\song.mp2"), "C:\\MUSIC\\SONG.MP2");
    // Drives count from A = 1, so C is 3, D is 4 and Z is 26.
    EXPECT_EQ(ns.currentDrive(), 3);

    // Both a missing folder and a plain file must fail before anything is changed.
    EXPECT_FALSE(ns.chdir("C:\\NOWHERE"));
    EXPECT_FALSE(ns.chdir("C:\\MUSIC\\SONG.MP2")) << "not a directory";
    EXPECT_EQ(ns.getcwd(), "C:\\MYMUSI~1") << "a failed chdir changes nothing";

    ASSERT_TRUE(ns.chdir("D:\\"));
    EXPECT_EQ(ns.getcwd(), "D:\\");
    EXPECT_EQ(ns.currentDrive(), 4);
}

TEST_F(DosPathTest, HostCwdOutsideTheDrivesIsUnderZ)
{
    ASSERT_EQ(::chdir("/"), 0);
    // The plain host chdir goes past ns, which learns of the new directory only through this call.
    // "/" lies above the roots of C and D, so Z is the one drive left.
    ns.syncFromHost();
    EXPECT_EQ(ns.getcwd(), "Z:\\");
    EXPECT_EQ(ns.currentDrive(), 26);
}

TEST_F(DosPathTest, HostPathsAreTakenOnlyWhenTheDosReadingNamesNothing)
{
    ASSERT_TRUE(ns.chdir("C:\\"));
    // As a DOS path, "/x.txt" names C:\X.TXT, which does not exist; the host
    // file of that name does not either, so the DOS reading stays.
    EXPECT_EQ(ns.toHostLenient("/x.txt"), t.at("x.txt"));
    // A host path that exists is taken when the DOS reading names nothing.
    EXPECT_EQ(ns.toHostLenient(t.at("other/x.txt")), t.at("other/x.txt"));
    // A DOS path always wins: make the host path real under C: as well.
    std::string inner = t.path() + t.path();  // C:\tmp\w16ktest-...\...
    // write takes names relative to the folder, so the folder's own path and the slash after it
    // are cut from the front. The host path now exists twice: as itself and again below the root
    // of C:.
    t.write(inner.substr(t.path().size() + 1) + "/other/x.txt", "dos");
    EXPECT_EQ(ns.toHostLenient(t.at("other/x.txt")), inner + "/other/x.txt");
    // With a drive letter it is always a DOS path.
    EXPECT_EQ(ns.toHostLenient("C:" + t.at("zz")), inner + "/zz");
}

TEST(DriveMap, ReplacesTheWholeMap)
{
    DosNamespace ns;
    // Gives the object an earlier map, so that the missing Z: below shows a replacement and not a
    // merge.
    ns.setDefaultDrives("/tmp");
    // One usable entry is enough for success: "junk" and the relative root are skipped, letters
    // work in either case, and the slash at the end of a root is dropped.
    EXPECT_TRUE(ns.setDrivesFromMap("c=/srv/a/;D=/srv/b;junk;E=relative"));
    EXPECT_EQ(ns.driveRoot('C'), "/srv/a");
    EXPECT_EQ(ns.driveRoot('d'), "/srv/b");
    EXPECT_EQ(ns.driveRoot('E'), std::nullopt);
    EXPECT_EQ(ns.driveRoot('Z'), std::nullopt) << "the map is replaced, Z: too";
    // With no usable entry the call fails and the drives set above stay.
    EXPECT_FALSE(ns.setDrivesFromMap("nonsense"));
    EXPECT_EQ(ns.driveRoot('C'), "/srv/a") << "an unusable map text keeps the map";
}

TEST(DosSurface, CurrentDirectoryAndConversions)
{
    TempDir t;
    t.write("Music/a b.mp2", "x");
    DriveMap map("C=" + t.path());
    ASSERT_EQ(_chdir("C:\\music"), 0);
    char buf[64];
    ASSERT_NE(_getcwd(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "C:\\MUSIC");
    // "C:\MUSIC" is 8 characters and needs a ninth byte for the terminator.
    EXPECT_EQ(_getcwd(buf, 8), nullptr) << "does not fit";
    EXPECT_EQ(_getdrive(), 3);
    EXPECT_NE(_chdir("C:\\NONE"), 0);

    char out[256];
    ASSERT_TRUE(W16DosPath(t.at("Music/a b.mp2").c_str(), out, sizeof out));
    // AB.MP2 would fit 8.3, but a name that lost a blank still gets a number.
    EXPECT_STREQ(out, "C:\\MUSIC\\AB~1.MP2");
    EXPECT_FALSE(W16DosPath(t.at("Music/a b.mp2").c_str(), out, 5));
    // Works because _chdir above moved the host process into Music too.
    ASSERT_TRUE(W16DosPath("a b.mp2", out, sizeof out)) << "relative to the host's cwd";
    EXPECT_STREQ(out, "C:\\MUSIC\\AB~1.MP2");
    // An alias is found whatever its case, and without a drive it is looked up in the current
    // directory.
    ASSERT_TRUE(W16HostPath("ab~1.mp2", out, sizeof out));
    EXPECT_EQ(std::string(out), t.at("Music/a b.mp2"));
    EXPECT_FALSE(W16HostPath("Q:\\X", out, sizeof out));
}

}  // namespace

namespace {

// Host paths may name the root by the link or by its target, and both must fall under the drive.
// The way back keeps the root as it was set, so toHost answers with the link's path.
TEST(DosPathLinks, ADriveRootBehindALinkStillNamesTheRealFiles)
{
    TempDir t;
    t.write("real/Sub Dir/f.txt", "x");
    ASSERT_EQ(::symlink(t.at("real").c_str(), t.at("link").c_str()), 0);
    DosNamespace ns;
    ns.setDrive('C', t.at("link"));
    EXPECT_EQ(ns.toDos(t.at("real/Sub Dir/f.txt")), "C:\\SUBDIR~1\\F.TXT") << "by the real path";
    EXPECT_EQ(ns.toDos(t.at("link/Sub Dir/f.txt")), "C:\\SUBDIR~1\\F.TXT") << "through the link";
    EXPECT_EQ(ns.toHost("C:\\SUBDIR~1\\F.TXT"), t.at("link/Sub Dir/f.txt"));
}

}  // namespace
