// The window registry's list files: what one process publishes another reads
// back byte for byte, and a damaged or hostile list yields only its whole
// entries before the damage.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ipc/registry.h"
#include "ipc/wire.h"

using namespace win16::ipc;

namespace {

// Each test gets a fresh temporary folder holding a bound, listening socket for a made-up peer
// pid. The list file beside it comes either from publishWindows or, byte for byte, from writeList,
// and peerWindows then reads the folder under the test process's own pid. The folder and listener
// last for one test, so SetUp must succeed before a list is written.
constexpr int kPeerPid = 424242;

// A runtime folder with a live-looking peer: something listens on its socket.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array.
        char tmpl[] = "/tmp/w16-registry-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = socketPath(dir_, kPeerPid);
        // The zeroed addr and the size less one keep the path terminated.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // No accept is needed: a connect completes while waiting in the backlog.
        ASSERT_EQ(::listen(listener_, 8), 0);
    }
    void TearDown() override
    {
        ::close(listener_);
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    void writeList(const std::string& bytes) const
    {
        // O_TRUNC lets each case fully replace the previous case's list.
        int fd = ::open((dir_ + "/" + std::to_string(kPeerPid) + ".win").c_str(),
                        O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }

    std::string dir_;
    int listener_ = -1;
};

TEST_F(Registry, TitlesOfAnyBytesReadBackWhole)
{
    // The explicit length 9 keeps the bytes after the embedded NUL, where a plain literal would
    // stop at "nul".
    std::vector<PeerWindow> mine = {
        {kPeerPid, 0x2001, "VornSound Player: SONG.MP2"},
        {kPeerPid, 0x2002, ""},
        {kPeerPid, 0x2003, " 12 34\nline two\n"},
        {kPeerPid, 0xFFFF, std::string("nul\0byte\xff", 9)},
    };
    publishWindows(dir_, kPeerPid, mine);
    auto got = peerWindows(dir_, ::getpid());
    // Must be fatal, as the loop indexes got by mine's size.
    ASSERT_EQ(got.size(), mine.size());
    for (size_t i = 0; i < mine.size(); ++i) {
        EXPECT_EQ(got[i].pid, kPeerPid);
        EXPECT_EQ(got[i].hwnd, mine[i].hwnd);
        EXPECT_EQ(got[i].title, mine[i].title);
    }
    EXPECT_TRUE(peerWindows(dir_, kPeerPid).empty()) << "a process does not list itself";
}

TEST_F(Registry, DamagedListsKeepOnlyTheirWholeEntries)
{
    // In "title cut short" the second entry claims 40 title bytes but only the 4 of "Two\n"
    // follow, so one entry stays whole.
    struct Case {
        const char* what;
        std::string bytes;
        size_t whole;
    } cases[] = {
        {"empty", "", 0},
        {"title cut short", "8193 3 One\n8194 40 Two\n", 1},
        {"handle zero", "8193 3 One\n0 3 Two\n", 1},
        {"handle out of range", "8193 3 One\n65536 3 Two\n", 1},
        {"length past the limit", "8193 3 One\n8194 4097 Two\n", 1},
        {"no blank before the title", "8193 3 One\n8194 3\tTwo\n", 1},
        {"not a number", "8193 3 One\nxyz 3 Two\n", 1},
        {"garbage only", "\x01\x02\x03", 0},
    };
    for (const auto& c : cases) {
        writeList(c.bytes);
        auto got = peerWindows(dir_, ::getpid());
        EXPECT_EQ(got.size(), c.whole) << c.what;
        // EXPECT_EQ does not stop the test, so got[0] needs this guard.
        if (!got.empty()) {
            EXPECT_EQ(got[0].title, "One") << c.what;
        }
    }
}

}  // namespace
