// The per-user overlay over an installed program folder: where each use of
// a C: path lands, and the file calls that go through it.
#include <gtest/gtest.h>

#include <windows.h>
#include <direct.h>
#include <win16ext.h>

#include <cerrno>
#include <filesystem>
#include <unistd.h>

#include "helpers.h"
#include "kernel/dospath.h"
#include "kernel/overlay.h"

using win16::DosNamespace;
using win16::Overlay;
using Use = win16::Overlay::Use;

namespace {

// The installed folder and the user's folder hold the same settings file under different spellings
// and with different values, so a test can tell which copy was picked. DRV.INI and DEMO.MP2 exist
// only in the installed folder.
class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        t.write("shared/VSND.ini", "[S]\nA=1\n");
        t.write("shared/Sub/DRV.INI", "shared drv");
        t.write("shared/DEMO.MP2", "demo");
        t.write("user/C/vsnd.INI", "[S]\nA=2\n");
        ns.setDrive('C', t.at("shared"));
        ns.setOverlay(Overlay(t.at("shared"), t.at("user/C")));
    }
    TempDir t;
    DosNamespace ns;
};

// The rows run in order on one folder tree, and resolving for kCreate may make a folder, as the
// user/C/Sub row does, but no file. For a new name the host path keeps the caller's spelling,
// while an installed folder gives its own.
TEST_F(OverlayTest, EachUseLandsInItsPlace)
{
    struct Case {
        const char* dos;
        Use use;
        std::string host;
    } cases[] = {
        {"C:\\VSND.INI", Use::kRead, t.at("user/C/vsnd.INI")},       // the user's copy first, any case
        {"C:\\DEMO.MP2", Use::kRead, t.at("shared/DEMO.MP2")},       // else the installed one
        {"C:\\NEW.WAV", Use::kRead, t.at("user/C/NEW.WAV")},         // nowhere yet: the user's
        {"C:\\DEMO.MP2", Use::kCreate, t.at("user/C/DEMO.MP2")},     // a write never reaches the shared one
        {"C:\\demo.mp2", Use::kProbe, t.at("user/C/demo.mp2")},
        {"C:\\SUB", Use::kRead, t.at("shared/Sub")},                 // folders are the installed ones
        {"C:\\", Use::kCreate, t.at("shared")},
        {"C:\\sub\\new.ini", Use::kCreate, t.at("user/C/Sub/new.ini")},  // the folder made, spelled as installed
        {"C:\\NODIR\\X.WAV", Use::kCreate, t.at("user/C/NODIR/X.WAV")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ns.toHost(c.dos, c.use), c.host) << c.dos << " use " << int(c.use);
    EXPECT_TRUE(std::filesystem::is_directory(t.at("user/C/Sub")));
    EXPECT_FALSE(std::filesystem::exists(t.at("user/C/NODIR"))) << "a folder that nobody has is not made";
    EXPECT_FALSE(std::filesystem::exists(t.at("user/C/DEMO.MP2"))) << "resolving creates no file";
}

// A link in the user's folder may lead a write only to another place in it.
TEST_F(OverlayTest, AWriteNeverFollowsALinkOutOfTheUsersFolder)
{
    t.write("outside/Sub/DRV.INI", "not the user's");
    t.write("user/C/Mine.ini", "[S]\n");
    // The fixture's vsnd.INI is a plain file that also matches VSND.INI; it has to go, or the
    // lookup could settle on it and miss the link.
    std::filesystem::remove(t.at("user/C/vsnd.INI"));
    std::filesystem::create_symlink(t.at("shared/VSND.ini"), t.at("user/C/VSND.ini"));
    std::filesystem::create_symlink(t.at("outside/Sub"), t.at("user/C/Sub"));
    std::filesystem::create_symlink(t.at("outside/new.wav"), t.at("user/C/NEW.WAV"));  // names nothing yet
    // Unlike outside/new.wav, whose folder is there, neither this target nor the folders above it
    // exist, so the refusal cannot depend on finding them.
    std::filesystem::create_symlink(t.at("nowhere/yet/x.wav"), t.at("user/C/GONE.WAV"));
    // A relative target is taken from the folder of the link, so this one stays in user/C and the
    // write is allowed.
    std::filesystem::create_symlink("Mine.ini", t.at("user/C/INSIDE.INI"));
    struct Case {
        const char* dos;
        Use use;
        std::string host;
    } cases[] = {
        {"C:\\VSND.INI", Use::kCreate, ""},
        {"C:\\VSND.INI", Use::kModify, ""},
        {"C:\\VSND.INI", Use::kProbe, ""},
        {"C:\\VSND.INI", Use::kRead, t.at("user/C/VSND.ini")},  // reading through it is harmless
        {"C:\\SUB\\DRV.INI", Use::kModify, ""},
        {"C:\\SUB\\NEW.INI", Use::kCreate, ""},
        {"C:\\NEW.WAV", Use::kCreate, ""},
        {"C:\\GONE.WAV", Use::kCreate, ""},  // out, to folders not made yet
        {"C:\\INSIDE.INI", Use::kCreate, t.at("user/C/INSIDE.INI")},
        {"C:\\DEMO.MP2", Use::kCode, t.at("shared/DEMO.MP2")},
        {"C:\\MINE.INI", Use::kCode, t.at("shared/MINE.INI")},  // code is never the user's copy
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that an EACCES seen below comes from this call and not from a
        // refused row before it.
        errno = 0;
        EXPECT_EQ(ns.toHost(c.dos, c.use), c.host) << c.dos << " use " << int(c.use);
        if (c.host.empty()) {
            EXPECT_EQ(errno, EACCES) << c.dos;
        }
    }
    // The C calls look paths up in the layer's own namespace and not in the fixture's ns, so the
    // same drive and overlay are set there.
    DriveMap map("C=" + t.at("shared"));
    win16::kernel().dos.setOverlay(*ns.overlay());
    OFSTRUCT of;
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "9", "C:\\VSND.INI"));
    EXPECT_EQ(OpenFile("C:\\NEW.WAV", &of, OF_CREATE | OF_WRITE), HFILE_ERROR);
    EXPECT_EQ(t.read("shared/VSND.ini"), "[S]\nA=1\n");
    EXPECT_EQ(t.read("outside/Sub/DRV.INI"), "not the user's");
    EXPECT_FALSE(std::filesystem::exists(t.at("outside/new.wav")));
}

// The user's folder itself a link, and (as root) a folder of another user.
TEST(OverlayOwner, AUsersFolderThatIsNotTheirOwnTakesNoWrite)
{
    TempDir t;
    t.write("shared/VSND.ini", "[S]\nA=1\n");
    t.mkdir("other/C");
    t.mkdir("user");
    // other/C is a real folder of the same user, so being a link is the one thing that rules it
    // out.
    std::filesystem::create_symlink(t.at("other/C"), t.at("user/C"));
    Overlay linked(t.at("shared"), t.at("user/C"));
    EXPECT_FALSE(linked.userFolderIsOwn());
    // resolve takes the path below the root of C: split into names, and answers a refusal with an
    // empty string.
    EXPECT_EQ(linked.resolve({"VSND.INI"}, Use::kCreate), "");
    EXPECT_FALSE(linked.makeUserRoot());

    Overlay fresh(t.at("shared"), t.at("home/.local/share/vornsound/C"));
    EXPECT_TRUE(fresh.makeUserRoot()) << "a folder of one's own is made";
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder needs root to make";
    ASSERT_EQ(::chown(t.at("home").c_str(), 65534, 65534), 0);
    // The first half made these folders as root; with them gone the overlay would have to make
    // them anew in a home that now has another owner.
    std::filesystem::remove_all(t.at("home/.local"));
    Overlay foreign(t.at("shared"), t.at("home/.local/share/vornsound/C"));
    EXPECT_FALSE(foreign.makeUserRoot());
    EXPECT_FALSE(std::filesystem::exists(t.at("home/.local"))) << "nothing of root's is made in it";
    t.mkdir("home/.local/share/vornsound/C");
    ASSERT_EQ(::chown(t.at("home/.local/share/vornsound/C").c_str(), 65534, 65534), 0);
    EXPECT_EQ(foreign.resolve({"VSND.INI"}, Use::kCreate), "");
    EXPECT_EQ(foreign.resolve({"VSND.INI"}, Use::kRead), t.at("shared/VSND.ini"));
}

TEST_F(OverlayTest, AListingIsTheUnionWithTheUsersCopiesFirst)
{
    t.write("user/C/REC.WAV", "mine");
    t.write("user/C/SUB/x", "in the user's folder of an installed folder's name");
    t.write("user/C/Mine/a.wav", "a folder of the user's own");
    const Overlay& o = *ns.overlay();
    // VSND.INI and Sub are each listed once though both folders have them: the file is given as
    // the user's copy, the folder by its installed path. The whole is in name order, whichever
    // folder an entry comes from.
    EXPECT_EQ(o.listing({}), (std::vector<std::string>{t.at("shared/DEMO.MP2"), t.at("user/C/Mine"),
                                                       t.at("user/C/REC.WAV"), t.at("shared/Sub"),
                                                       t.at("user/C/vsnd.INI")}));
    EXPECT_EQ(o.listing({"SUB"}), (std::vector<std::string>{t.at("shared/Sub/DRV.INI"), t.at("user/C/SUB/x")}));
    EXPECT_TRUE(o.listing({"MINE"}).empty()) << "only a folder that is installed has a listing of its own";
    EXPECT_TRUE(o.listing({"DEMO.MP2"}).empty());
}

TEST_F(OverlayTest, ModifyingAnInstalledFileWritesTheUsersCopy)
{
    // kModify copies the installed file before it answers, since the caller may change just part
    // of it, and the copy takes the installed spelling, not the caller's drv.ini. From then on a
    // read finds the copy.
    EXPECT_EQ(ns.toHost("C:\\SUB\\drv.ini", Use::kModify), t.at("user/C/Sub/DRV.INI"));
    EXPECT_EQ(t.read("user/C/Sub/DRV.INI"), "shared drv");
    EXPECT_EQ(ns.toHost("C:\\SUB\\DRV.INI", Use::kRead), t.at("user/C/Sub/DRV.INI"));
}

TEST_F(OverlayTest, AUserFileIsAFileOfC)
{
    EXPECT_EQ(ns.toDos(t.at("user/C/vsnd.INI")).value_or(""), "C:\\VSND.INI");
    EXPECT_EQ(ns.toDos(t.at("shared/DEMO.MP2")).value_or(""), "C:\\DEMO.MP2");
    ns.setDrive('C', t.at("user"));  // C: elsewhere: no overlay
    EXPECT_EQ(ns.toHost("C:\\C\\VSND.INI", Use::kCreate), t.at("user/C/vsnd.INI"));
}

// The same through the C surface, on the layer's own namespace.
TEST(OverlayCalls, FileAndProfileCallsWriteOnlyTheUsersCopies)
{
    TempDir t;
    t.write("shared/VSND.ini", "[Other]\nKeep=1\n[S]\nA=1\n");
    t.write("shared/REC.WAV", "0123456789");
    DriveMap map("C=" + t.at("shared") + ";Z=/");
    win16::kernel().dos.setOverlay(Overlay(t.at("shared"), t.at("user/C")));

    char buf[32];
    ASSERT_TRUE(WritePrivateProfileString("S", "A", "2", "C:\\VSND.INI"));
    EXPECT_EQ(t.read("shared/VSND.ini"), "[Other]\nKeep=1\n[S]\nA=1\n");
    EXPECT_EQ(t.read("user/C/VSND.ini"), "[Other]\nKeep=1\n[S]\nA=2\n") << "the rest of the file is kept";
    GetPrivateProfileString("S", "A", "", buf, sizeof buf, "C:\\VSND.INI");
    EXPECT_STREQ(buf, "2");

    OFSTRUCT of;
    HFILE h = OpenFile("C:\\REC.WAV", &of, OF_READWRITE);
    ASSERT_NE(h, HFILE_ERROR);
    // Origin 2 is the end of the file, so the two bytes are appended, and the result shows that
    // the installed ten were copied first.
    _llseek(h, 0, 2);
    EXPECT_EQ(_lwrite(h, "AB", 2), 2u);
    _lclose(h);
    // The caller gets back the DOS name it asked for, with no sign that the file lies in the
    // user's folder.
    EXPECT_STREQ(of.szPathName, "C:\\REC.WAV");
    EXPECT_EQ(t.read("shared/REC.WAV"), "0123456789");
    EXPECT_EQ(t.read("user/C/REC.WAV"), "0123456789AB");

    h = _lcreat("C:\\NEW.TXT", 0);
    ASSERT_NE(h, HFILE_ERROR);
    _lclose(h);
    EXPECT_TRUE(std::filesystem::exists(t.at("user/C/NEW.TXT")));
    EXPECT_EQ(OpenFile("C:\\NEW.TXT", &of, OF_DELETE), 1);
    EXPECT_FALSE(std::filesystem::exists(t.at("user/C/NEW.TXT")));
    EXPECT_EQ(OpenFile("C:\\REC.WAV", &of, OF_DELETE), 1) << "the user's copy goes";
    EXPECT_TRUE(std::filesystem::exists(t.at("shared/REC.WAV")));

    // Write access is that of the user's place: a plain file in the way of
    // the user's folder makes an installed file read-only, as root too.
    win16::kernel().dos.setOverlay(Overlay(t.at("shared"), t.at("blocked/C")));
    // blocked/C cannot be made below a plain file, whereas a folder closed by its mode would still
    // let root in.
    t.write("blocked", "in the way");
    // Mode 0 asks whether the file exists, which the installed copy answers; mode 2 asks for
    // writing, which needs a place for the user's copy.
    EXPECT_EQ(_access("C:\\VSND.INI", 0), 0);
    EXPECT_EQ(_access("C:\\VSND.INI", 2), -1);
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "3", "C:\\VSND.INI"));
}

}  // namespace
