// The folder the host file dialog lists under a per-user overlay: the
// user's files with the installed ones, and a choice in it taken back to
// what the layer resolves.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <commdlg.h>

#include "commdlg/filedlg.h"
#include "commdlg/listing.h"
#include "kernel/context.h"
#include "kernel/overlay.h"

namespace fs = std::filesystem;
using win16::commdlg::ListingFolder;

namespace {

class ListingFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/w16listing-XXXXXX";
        ASSERT_TRUE(::mkdtemp(tmpl));
        dir_ = tmpl;
        for (const char* f : {"shared/DEMO.MP2", "shared/VSND.ini", "shared/Sub/DRV.INI", "user/C/rec.wav",
                              "user/C/vsnd.INI"})
            write(f, f);
        ::mkdir((dir_ + "/run").c_str(), 0700);
        auto& k = win16::kernel();
        runtime_ = k.runtimeDir;
        k.runtimeDir = dir_ + "/run";
        char buf[PATH_MAX];
        cwd_ = ::getcwd(buf, sizeof buf) ? buf : "/";
        k.dos.setDrivesFromMap("C=" + dir_ + "/shared;Z=/");
        k.dos.setOverlay(win16::Overlay(dir_ + "/shared", dir_ + "/user/C"));
    }
    void TearDown() override
    {
        auto& k = win16::kernel();
        k.runtimeDir = runtime_;
        if (::chdir(cwd_.c_str()) != 0) {
        }
        k.dos.setDefaultDrives(cwd_);
        fs::remove_all(dir_);
    }
    void write(const std::string& rel, const std::string& text)
    {
        fs::create_directories(fs::path(dir_ + "/" + rel).parent_path());
        std::ofstream(dir_ + "/" + rel) << text;
    }
    std::string dir_, runtime_, cwd_;
};

TEST_F(ListingFolderTest, ListsTheUnionAndTakesChoicesBack)
{
    std::string host;
    {
        auto listing = ListingFolder::make("C:\\");
        ASSERT_TRUE(listing);
        host = listing->host();
        EXPECT_EQ(fs::path(host).parent_path(), fs::path(dir_ + "/run"));
        std::map<std::string, std::string> links;
        for (const auto& e : fs::directory_iterator(host)) {
            ASSERT_TRUE(e.is_symlink()) << e.path();
            links[e.path().filename()] = fs::read_symlink(e.path());
        }
        EXPECT_EQ(links, (std::map<std::string, std::string>{{"DEMO.MP2", dir_ + "/shared/DEMO.MP2"},
                                                             {"Sub", dir_ + "/shared/Sub"},
                                                             {"rec.wav", dir_ + "/user/C/rec.wav"},
                                                             {"vsnd.INI", dir_ + "/user/C/vsnd.INI"}}));

        struct Case {
            std::string chosen, taken;
        } cases[] = {
            {host + "/rec.wav", dir_ + "/user/C/rec.wav"},         // the user's own file
            {host + "/DEMO.MP2", dir_ + "/shared/DEMO.MP2"},       // an installed one
            {host + "/Sub/DRV.INI", dir_ + "/shared/Sub/DRV.INI"}, // below a listed folder
            {host + "/NEW.WAV", "C:\\NEW.WAV"},                    // a new name: the layer decides where
            {host + "/Sub2/X.WAV", "C:\\Sub2\\X.WAV"},
            {"/elsewhere/A.MP2", "/elsewhere/A.MP2"},
            {host + "x/A.MP2", host + "x/A.MP2"},                  // a folder that only starts alike
        };
        for (const auto& c : cases)
            EXPECT_EQ(listing->takeBack(c.chosen), c.taken) << c.chosen;
        auto sub = ListingFolder::make("C:\\SUB");  // another dialog's folder is not this one's
        ASSERT_TRUE(sub);
        EXPECT_EQ(sub->takeBack(host + "/Q"), host + "/Q");
    }
    EXPECT_FALSE(fs::exists(host)) << "the folder goes with the dialog";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ + "/run"), fs::directory_iterator()), 0);
}

// Save As in the listing folder: the program gets a DOS path, an existing
// name (the user's or the installed one) asks first, and nothing is made.
TEST_F(ListingFolderTest, SaveAsGivesDosPathsAndAsksBeforeReplacing)
{
    using namespace win16::commdlg;
    auto listing = ListingFolder::make("C:\\");
    ASSERT_TRUE(listing);
    Request rq;
    rq.save = true;
    rq.initialDir = "C:\\";
    rq.flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
    rq.defExt = "WAV";
    rq.maxFile = 260;
    struct Case {
        std::string name;
        Outcome::Kind kind;
        std::string path;
    } cases[] = {
        {"DEMO.MP2", Outcome::Ask, "C:\\DEMO.MP2"},
        {"rec.wav", Outcome::Ask, "C:\\REC.WAV"},
        {"NEW", Outcome::Accept, "C:\\NEW.WAV"},
    };
    for (const auto& c : cases) {
        Outcome o = check(rq, listing->takeBack(listing->host() + "/" + c.name), layerFileSystem());
        EXPECT_EQ(o.kind, c.kind) << c.name << ": " << o.message;
        EXPECT_EQ(o.path, c.path) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir_ + "/user/C/NEW.WAV"));
    EXPECT_FALSE(fs::exists(dir_ + "/shared/NEW.WAV"));
}

TEST_F(ListingFolderTest, NoneWithoutAnOverlayOrOffC)
{
    EXPECT_FALSE(ListingFolder::make("Z:\\"));
    EXPECT_FALSE(ListingFolder::make("C:\\NOWHERE"));
    win16::kernel().dos.setDrivesFromMap("C=" + dir_ + "/user/C;Z=/");  // C: is no longer the shared folder
    EXPECT_FALSE(ListingFolder::make("C:\\"));
}

// The files a folder lists: those the patterns match, without regard to
// case, links to files among them; no folder, hidden file or broken link.
TEST_F(ListingFolderTest, FilesMatchingListsOnlyMatchingFiles)
{
    for (const char* f : {"m/a.MP3", "m/b.mp3", "m/c.mp2", "m/.hidden.mp3"})
        write(f, "x");
    fs::create_directory(dir_ + "/m/folder.mp3");
    fs::create_symlink(dir_ + "/m/a.MP3", dir_ + "/m/link.mp3");
    fs::create_symlink(dir_ + "/m/none", dir_ + "/m/broken.mp3");
    std::vector<std::string> entries = win16::commdlg::folderEntries(dir_ + "/m");
    EXPECT_EQ(entries.size(), 7u);
    using V = std::vector<std::string>;
    EXPECT_EQ(win16::commdlg::filesMatching(entries, "*.mp3"), (V{"a.MP3", "b.mp3", "link.mp3"}));
    EXPECT_EQ(win16::commdlg::filesMatching(entries, "*.MP2; ?.Mp3"), (V{"a.MP3", "b.mp3", "c.mp2"}));
    EXPECT_EQ(win16::commdlg::filesMatching(entries, "*.WAV"), V{});
    EXPECT_EQ(win16::commdlg::folderEntries(dir_ + "/nowhere"), V{});
}

}  // namespace
