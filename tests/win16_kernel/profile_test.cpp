/*
 * Runs the settings-file calls against real files in a temporary folder mapped to C:, and checks
 * both what they return and what is left on disk. Helpers run a call in a detached thread or a
 * child process where it may hang, lacks the right to read, or meets another writer. The tests
 * share win16::kernel() and its cache of parsed files, so parse counts are compared with one taken
 * just before. A write starts a run that holds a lock on the folder until the call with three
 * NULLs flushes it or the process ends.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include "helpers.h"
#include "kernel/profile.h"

namespace {

// The lines serve different cases: blanks around Quality, a key with no value, a value that is no
// number, and MP2Tag in both sections so that a lookup in the wrong one shows.
const char* kIni =
    "; settings\n"
    "[MPEG Audio Playback]\n"
    "  Quality =  20  \n"
    "MP2Tag=ABCDEF\n"
    "Empty=\n"
    "Number=abc\n"
    "[Other]\n"
    "MP2Tag=other\n";

class ProfileTest : public ::testing::Test {
protected:
    // Declared before map, which is built from its path; members are initialised in the order they
    // are declared.
    TempDir t;
    DriveMap map{"C=" + t.path()};

    std::set<std::string> Files() const
    {
        // Names go into a set because a folder is iterated in no fixed order; comparing whole sets
        // makes a stray temporary file show up.
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(t.path()))
            out.insert(e.path().filename());
        return out;
    }
};

// A read on another thread, given up after a few seconds: a read that
// blocks fails the test instead of hanging it.
std::optional<std::string> ReadWithin(const std::string& file, const char* key = "K")
{
    // The thread is detached and may outlive this call when the read blocks, so it shares
    // ownership of the promise and copies the file name. key is copied as a pointer only, so it
    // must point at something that lasts, such as a literal.
    auto done = std::make_shared<std::promise<std::string>>();
    std::future<std::string> value = done->get_future();
    std::thread([done, file, key] {
        char v[16];
        GetPrivateProfileString("S", key, "dflt", v, sizeof v, file.c_str());
        done->set_value(v);
    }).detach();
    if (value.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        return std::nullopt;
    return value.get();
}

// Runs `body` where it cannot read `file`: an ordinary user gets the file at
// mode 000; root reads everything, so the file stays root's at mode 600 in a
// folder everyone may write, and `body` runs in a child as nobody. Returns
// body's result, or nothing when no such user can be had.
std::optional<int> WhereUnreadable(const std::string& dir, const std::string& file,
                                   const std::function<int()>& body)
{
    if (::geteuid() != 0) {
        ::chmod(file.c_str(), 0);
        int r = body();
        ::chmod(file.c_str(), 0600);
        return r;
    }
    struct passwd* nobody = ::getpwnam("nobody");
    // With the folder open to all, the child could make a temporary file and rename it, so a
    // refused write is down to the unreadable file and not to the folder.
    if (!nobody || ::chmod(dir.c_str(), 0777) != 0 || ::chmod(file.c_str(), 0600) != 0)
        return std::nullopt;
    pid_t pid = ::fork();
    if (pid == 0) {
        // The order matters: setuid comes last, since after it the process has lost the right to
        // change its groups. 99 is kept for a failure here, so body must not return it.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 99)
        return std::nullopt;
    return WEXITSTATUS(status);
}

// A pid that no process has now: a child that has ended and been reaped.
pid_t DeadPid()
{
    // Until it is waited for, an ended child still holds its pid as a zombie; after that the
    // number is free, though the system may hand it out again, so it is to be used soon.
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(ProfileTest, ReadingFollowsThePlatformRules)
{
    t.write("VSND.ini", kIni);
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        int size;
        const char* expected;
    } cases[] = {
        {"C:\\NONE.INI", "MPEG Audio Playback", "Quality", 80, "dflt"},  // missing file
        {"C:\\VSND.ini", "No Section", "Quality", 80, "dflt"},
        {"C:\\VSND.ini", "MPEG Audio Playback", "None", 80, "dflt"},
        {"C:\\VSND.ini", "mpeg audio PLAYBACK", "QUALITY", 80, "20"},  // case, blanks trimmed
        {"c:\\vsnd.INI", "MPEG Audio Playback", " Quality ", 80, "20"},
        {"C:\\VSND.ini", "MPEG Audio Playback", "MP2Tag", 5, "ABCD"},  // cut to size - 1
        {"C:\\VSND.ini", "MPEG Audio Playback", "MP2Tag", 1, ""},
        {"C:\\VSND.ini", "MPEG Audio Playback", "Empty", 80, ""},  // present but empty
        {"C:\\VSND.ini", "Other", "MP2Tag", 80, "other"},
        {"C:\\VSND.ini", "MPEG Audio Playback", "None", 3, "df"},  // the default is cut too
    };
    for (const auto& c : cases) {
        char buf[81];
        // Filled with '#', so the byte just past the given size shows whether the call wrote too
        // far: at size 5, MP2Tag gives ABCD and a NUL in buf[0] to buf[4], the call returns 4, and
        // buf[5] must still be '#'.
        std::memset(buf, '#', sizeof buf);
        int n = GetPrivateProfileString(c.section, c.key, "dflt", buf, c.size, c.file);
        EXPECT_STREQ(buf, c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(n, int(std::strlen(c.expected))) << c.section << "/" << c.key;
        EXPECT_EQ(buf[c.size], '#') << "wrote past the size";
    }
    EXPECT_EQ(GetPrivateProfileInt("MPEG Audio Playback", "Quality", 7, "C:\\VSND.ini"), 20u);
    EXPECT_EQ(GetPrivateProfileInt("MPEG Audio Playback", "Number", 7, "C:\\VSND.ini"), 0u);
    EXPECT_EQ(GetPrivateProfileInt("MPEG Audio Playback", "Empty", 7, "C:\\VSND.ini"), 7u);
    EXPECT_EQ(GetPrivateProfileInt("MPEG Audio Playback", "None", 7, "C:\\VSND.ini"), 7u);
}

TEST_F(ProfileTest, NullKeyListsTheKeysDoubleNulEnded)
{
    t.write("VSND.ini", kIni);
    char buf[64];
    int n = GetPrivateProfileString("MPEG Audio Playback", nullptr, "", buf, sizeof buf, "C:\\VSND.ini");
    // The literal's own closing NUL is the second one that ends the list. The call returns 28,
    // which counts the NUL after each name (8 + 7 + 6 + 7) but not the last one.
    const char want[] = "Quality\0MP2Tag\0Empty\0Number\0";
    ASSERT_EQ(n, int(sizeof want - 1));
    EXPECT_EQ(std::memcmp(buf, want, sizeof want), 0);

    // Too small: the list is cut and still ends with two NULs.
    std::memset(buf, '#', sizeof buf);
    n = GetPrivateProfileString("MPEG Audio Playback", nullptr, "", buf, 12, "C:\\VSND.ini");
    // Two of the 12 bytes are kept for the closing NULs, which leaves 10: the 8 of "Quality" with
    // its NUL, then "MP".
    EXPECT_EQ(n, 10);
    EXPECT_EQ(std::memcmp(buf, "Quality\0MP\0\0", 12), 0);
    EXPECT_EQ(buf[12], '#');

    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(GetPrivateProfileString("None", nullptr, "", buf, sizeof buf, "C:\\VSND.ini"), 0);
    EXPECT_EQ(std::memcmp(buf, "\0\0", 2), 0) << "an empty list";

    n = GetPrivateProfileString(nullptr, nullptr, "", buf, sizeof buf, "C:\\VSND.ini");
    // With no section and no key the call lists the section names: 20 bytes for the first with its
    // NUL and 6 for "Other" make the 26 returned, and byte 27 is the closing NUL.
    EXPECT_EQ(std::memcmp(buf, "MPEG Audio Playback\0Other\0\0", 27), 0);
    EXPECT_EQ(n, 26);
}

TEST_F(ProfileTest, WritingKeepsEveryOtherLine)
{
    // A replaced line is written afresh as key=value, its old blanks gone, but with the key's old
    // spelling and the old line ending. A file whose last line has no newline still has none after
    // a key is added.
    struct Case {
        const char* name;
        std::optional<std::string> before;  // none: no file
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    } cases[] = {
        {"creates the file", std::nullopt, "S", "K", "V", "[S]\nK=V\n"},
        {"adds a section after a blank line", "[A]\nx=1\n", "S", "K", "V", "[A]\nx=1\n\n[S]\nK=V\n"},
        {"replaces in place", "; top\n[S]\n; note\nA=1\n  K = old \nB=2\n", "S", "K", "new",
         "; top\n[S]\n; note\nA=1\nK=new\nB=2\n"},
        {"keeps the key's spelling", "[S]\nKey=1\n", "s", "KEY", "2", "[S]\nKey=2\n"},
        {"adds a key before the blank lines", "[S]\nA=1\n\n[T]\nB=2\n", "S", "C", "3",
         "[S]\nA=1\nC=3\n\n[T]\nB=2\n"},
        {"only in the named section", "[T]\nA=1\n[S]\nA=1\n", "S", "A", "2", "[T]\nA=1\n[S]\nA=2\n"},
        {"NULL value deletes the key", "[S]\nA=1\nB=2\n", "S", "A", nullptr, "[S]\nB=2\n"},
        {"NULL key deletes the section", "[S]\nA=1\n[T]\nB=2\n", "S", nullptr, nullptr, "[T]\nB=2\n"},
        {"deleting what is missing", "[S]\nA=1\n", "S", "Z", nullptr, "[S]\nA=1\n"},
        {"keeps CR LF", "[S]\r\nA=1\r\n", "S", "A", "2", "[S]\r\nA=2\r\n"},
        {"no final newline", "[S]\nA=1", "S", "B", "2", "[S]\nA=1\nB=2"},
    };
    for (const auto& c : cases) {
        // The previous row's file goes first, so the row with no file really starts without one,
        // and a parsed copy left from the row before must not be used.
        std::filesystem::remove(t.at("P.INI"));
        if (c.before)
            t.write("P.INI", *c.before);
        EXPECT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, "C:\\P.INI")) << c.name;
        EXPECT_EQ(t.read("P.INI"), c.after) << c.name;
    }
}

TEST_F(ProfileTest, WriteReplacesTheFileAtomically)
{
    t.write("VSND.ini", kIni);
    // A reader that opened the old file keeps seeing all of it: the new file
    // is renamed over it rather than rewritten in place.
    int old = ::open(t.at("VSND.ini").c_str(), O_RDONLY);
    ASSERT_GE(old, 0);
    ASSERT_TRUE(WritePrivateProfileString("MPEG Audio Playback", "Quality", "0", "C:\\VSND.INI"));
    char buf[256] = {};
    ASSERT_GT(::read(old, buf, sizeof buf - 1), 0);
    ::close(old);
    EXPECT_STREQ(buf, kIni);

    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(t.path()))
        files.push_back(e.path().filename());
    EXPECT_EQ(files, std::vector<std::string>{"VSND.ini"}) << "no temporary file is left, no second file made";

    char v[8];
    GetPrivateProfileString("MPEG Audio Playback", "Quality", "", v, sizeof v, "C:\\VSND.ini");
    EXPECT_STREQ(v, "0");
}

TEST_F(ProfileTest, AValueWrittenAsItStandsLeavesTheFileAlone)
{
    t.write("VSND.ini", kIni);
    struct stat before{};
    ASSERT_EQ(::stat(t.at("VSND.ini").c_str(), &before), 0);
    // The same value (a key's case and its section's may differ) and the
    // removal of what is not there change nothing: the file is not replaced.
    EXPECT_TRUE(WritePrivateProfileString("MPEG Audio Playback", "Quality", "20", "C:\\VSND.INI"));
    EXPECT_TRUE(WritePrivateProfileString("mpeg audio playback", "quality", "20", "C:\\VSND.INI"));
    EXPECT_TRUE(WritePrivateProfileString("MPEG Audio Playback", "NoSuchKey", nullptr, "C:\\VSND.INI"));
    EXPECT_TRUE(WritePrivateProfileString("No Such Section", nullptr, nullptr, "C:\\VSND.INI"));
    struct stat after{};
    ASSERT_EQ(::stat(t.at("VSND.ini").c_str(), &after), 0);
    // A replaced file is a new one renamed into place while the old still exists, so its inode
    // number differs; an equal one shows that the file was not replaced.
    EXPECT_EQ(after.st_ino, before.st_ino);
    // A changed value is written.
    EXPECT_TRUE(WritePrivateProfileString("MPEG Audio Playback", "Quality", "1", "C:\\VSND.INI"));
    ASSERT_EQ(::stat(t.at("VSND.ini").c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
}

TEST_F(ProfileTest, AWriteThatCannotBeMadeFailsAndLeavesNothing)
{
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", "C:\\NODIR\\P.INI"));
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", "Q:\\P.INI"));
    EXPECT_TRUE(std::filesystem::is_empty(t.path()));
}

TEST_F(ProfileTest, FifosAndEndlessFilesNeitherBlockNorFillTheMemory)
{
    ASSERT_EQ(::mkfifo(t.at("IDLE.INI").c_str(), 0644), 0);  // nobody writes it
    ASSERT_EQ(::mkfifo(t.at("HELD.INI").c_str(), 0644), 0);  // a writer that has sent one section
    // O_RDWR opens the FIFO without waiting for a reader, and while held stays open a reader never
    // sees the end of the file, so the call has to settle for what is there.
    int held = ::open(t.at("HELD.INI").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    const char section[] = "[S]\nK=held\n";
    ASSERT_EQ(::write(held, section, sizeof section - 1), ssize_t(sizeof section - 1));
    // /dev/zero's stand-in: the same device in our folder.
    bool zero = ::mknod(t.at("ZERO.INI").c_str(), S_IFCHR | 0644, ::makedev(1, 5)) == 0;

    struct {
        const char* file;
        const char* want;
    } cases[] = {{"C:\\IDLE.INI", "dflt"}, {"C:\\HELD.INI", "held"}, {"C:\\ZERO.INI", "dflt"}};
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        if (!zero && std::strstr(c.file, "ZERO"))
            continue;
        std::optional<std::string> v = ReadWithin(c.file);
        EXPECT_EQ(v, std::optional<std::string>(c.want)) << c.file << (v ? "" : ": the read blocked");
        if (!v) {
            // c.file + 3 skips "C:\". Opening the other end and closing it again releases a thread
            // still waiting on the FIFO.
            int w = ::open(t.at(c.file + 3).c_str(), O_WRONLY | O_NONBLOCK);  // let it end
            ::close(w);
        }
    }
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "new", "C:\\IDLE.INI")) << "a FIFO is never replaced";
    std::string err = testing::internal::GetCapturedStderr();
    ::close(held);
    struct stat st{};
    ASSERT_EQ(::stat(t.at("IDLE.INI").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (zero) {
        EXPECT_NE(err.find("C:\\ZERO.INI"), std::string::npos) << "the cut file is named: " << err;
    } else {
        std::printf("no device node can be made here: the endless device is not tried\n");
    }
}

TEST_F(ProfileTest, AFileLongerThanTheBoundIsReadInPartNamedOnceAndNeverWrittenOver)
{
    // The head is 8 bytes, so the bound falls inside the run of semicolons, 8 bytes before its
    // end, and B lies wholly past it.
    const std::string text = "[S]\nA=1\n" + std::string(win16::kMaxProfileBytes, ';') + "\nB=2\n";
    t.write("BIG.INI", text);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadWithin("C:\\BIG.INI", "A"), "1");
    EXPECT_EQ(ReadWithin("C:\\BIG.INI", "B"), "dflt") << "what lies past the bound is not read";
    EXPECT_FALSE(WritePrivateProfileString("S", "A", "2", "C:\\BIG.INI"));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(t.read("BIG.INI") == text) << "writing the part read would lose the rest";
    size_t named = err.find("C:\\BIG.INI");
    ASSERT_NE(named, std::string::npos) << err;
    EXPECT_EQ(err.find("is longer than", err.find("is longer than") + 1), std::string::npos)
        << "told once, not at every call: " << err;
}

TEST_F(ProfileTest, ManyReadsOfOneFileParseItOnceAndAnOutsideChangeIsSeen)
{
    win16::ProfileCache& cache = win16::kernel().profiles;
    // Taken once, so the first file and the one renamed over it later carry the same time; with
    // the same size as well, something else must tell them apart.
    const time_t old = ::time(nullptr) - 60;
    auto writeOld = [&](const std::string& rel, const std::string& text) {
        t.write(rel, text);
        timespec times[2] = {{old, 0}, {old, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, t.at(rel).c_str(), times, 0), 0);
    };
    auto quality = [] {
        char v[8];
        GetPrivateProfileString("MPEG Audio Playback", "Quality", "", v, sizeof v, "C:\\VSND.ini");
        return std::string(v);
    };
    auto withQuality = [](const char* q) {
        std::string s = kIni;
        return s.replace(s.find("20"), 2, q);
    };
    writeOld("VSND.ini", kIni);
    unsigned long before = cache.reads();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(quality(), "20");
    EXPECT_EQ(GetPrivateProfileInt("MPEG Audio Playback", "Quality", 0, "C:\\VSND.ini"), 20u);
    EXPECT_EQ(cache.reads(), before + 1) << "the file is parsed once for many reads";

    // Another program rewrites it at the same size, or renames a new file
    // with the old time over it.
    t.write("VSND.ini", withQuality("15"));
    EXPECT_EQ(quality(), "15");
    writeOld("VSND.new", withQuality("25"));
    std::filesystem::rename(t.at("VSND.new"), t.at("VSND.ini"));
    EXPECT_EQ(quality(), "25");

    // Our own write keeps the copy up to date without reading the file again.
    ASSERT_EQ(quality(), "25");
    // Taken once the cache holds the current file, so neither the write nor the read after it may
    // parse the file again.
    before = cache.reads();
    ASSERT_TRUE(WritePrivateProfileString("MPEG Audio Playback", "Quality", "5", "C:\\VSND.ini"));
    EXPECT_EQ(quality(), "5");
    EXPECT_EQ(cache.reads(), before);
}

TEST_F(ProfileTest, AFileThatCannotBeReadIsReadAsEmptyAndNeverWrittenOver)
{
    const std::string text = "[MPEG Audio Playback]\nQuality=20\n[Other]\nKeep=1\n";
    t.write("VSND.ini", text);
    // The body may run in a child process, where a failed EXPECT would be lost, so it reports
    // through its result: bit 0 when the value was read, bit 1 when the write was let through.
    std::optional<int> r = WhereUnreadable(t.path(), t.at("VSND.ini"), [] {
        char v[8];
        GetPrivateProfileString("MPEG Audio Playback", "Quality", "dflt", v, sizeof v, "C:\\VSND.ini");
        bool empty = std::strcmp(v, "dflt") == 0;
        bool refused = !WritePrivateProfileString("MPEG Audio Playback", "Quality", "10", "C:\\VSND.ini");
        return (empty ? 0 : 1) | (refused ? 0 : 2);
    });
    if (!r)
        GTEST_SKIP() << "no user who cannot read the file can be had here";
    EXPECT_EQ(*r, 0) << "1: the value was read, 2: the file was written over";
    ::chmod(t.at("VSND.ini").c_str(), 0644);
    EXPECT_EQ(t.read("VSND.ini"), text);
    EXPECT_EQ(Files(), std::set<std::string>{"VSND.ini"});
}

TEST_F(ProfileTest, OnlyARegularFileIsReplacedAndALinkToItStaysALink)
{
    enum Kind { kFile, kNothing, kCharDevice, kBlockDevice, kFifo, kSocket, kFolder };
    // A character device takes the write and stays a device; the block device, FIFO, socket and
    // folder refuse it. A link is followed, and what it leads to decides.
    struct Case {
        const char* name;
        Kind kind;
        bool linked;  // P.INI is a link to the thing, else the thing itself
        BOOL written;
    } cases[] = {
        {"a link to a file", kFile, true, TRUE},
        {"a link to nothing yet", kNothing, true, TRUE},
        {"a character device", kCharDevice, false, TRUE},
        {"a link to a character device", kCharDevice, true, TRUE},
        {"a block device", kBlockDevice, false, FALSE},
        {"a FIFO", kFifo, false, FALSE},
        {"a link to a FIFO", kFifo, true, FALSE},
        {"a socket", kSocket, false, FALSE},
        {"a folder", kFolder, false, FALSE},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(t.at("P.INI"));
        std::filesystem::remove_all(t.at("THING"));
        // Devices are nodes made here (of /dev/null, and of a block device
        // number nothing uses), never the machine's own.
        std::string thing = c.linked ? t.at("THING") : t.at("P.INI");
        bool made = true;
        switch (c.kind) {
        case kFile: t.write("THING", "[S]\nK=old\n"); break;
        case kNothing: break;
        case kCharDevice: made = ::mknod(thing.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; break;
        case kBlockDevice: made = ::mknod(thing.c_str(), S_IFBLK | 0600, ::makedev(240, 0)) == 0; break;
        case kFifo: made = ::mkfifo(thing.c_str(), 0644) == 0; break;
        case kSocket: {
            int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            // A path too long for sun_path would be cut and bound under another name; made then
            // stops the bind.
            made = thing.size() < sizeof addr.sun_path;
            std::strncpy(addr.sun_path, thing.c_str(), sizeof addr.sun_path - 1);
            made = made && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);
            break;
        }
        case kFolder: t.mkdir("P.INI"); break;
        }
        if (!made) {
            std::printf("%s cannot be made here: not tried\n", c.name);
            continue;
        }
        if (c.linked)
            std::filesystem::create_symlink("THING", t.at("P.INI"));
        // Stays zero for kNothing, which has no file to stat yet; it is compared only for the
        // devices, FIFOs, socket and folder, which exist by now.
        struct stat before{};
        ::stat(thing.c_str(), &before);

        testing::internal::CaptureStderr();
        EXPECT_EQ(WritePrivateProfileString("S", "K", "new", "C:\\P.INI"), c.written) << c.name;
        testing::internal::GetCapturedStderr();

        struct stat after{};
        // For the link to nothing this also shows that the write made THING, the link's target.
        ASSERT_EQ(::stat(thing.c_str(), &after), 0) << c.name;
        if (c.kind == kFile || c.kind == kNothing) {
            EXPECT_TRUE(S_ISREG(after.st_mode)) << c.name;
            EXPECT_EQ(t.read("THING"), "[S]\nK=new\n") << c.name;
        } else {
            EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << c.name << " is what it was";
            EXPECT_EQ(after.st_rdev, before.st_rdev) << c.name;
        }
        std::set<std::string> want = {"P.INI"};
        if (c.linked) {
            EXPECT_TRUE(std::filesystem::is_symlink(t.at("P.INI"))) << c.name << ": the link stays";
            want.insert("THING");
        }
        EXPECT_EQ(Files(), want) << c.name << ": no temporary file is left";
    }
}

TEST_F(ProfileTest, TemporaryFilesOfAWriterThatDiedAreRemovedAtTheNextWrite)
{
    t.write("VSND.ini", kIni);
    // A temporary file is named after its target, the writer's pid and six more characters; the
    // pid is how a left-over is told from one in use.
    const std::string dead = "VSND.ini." + std::to_string(DeadPid()) + ".aB3dE9";
    // The parent process is alive while the test runs, so this file may still be renamed into
    // place by its writer and has to stay.
    const std::string live = "VSND.ini." + std::to_string(::getppid()) + ".Xy12Zq";
    t.write(dead, "half a file");
    t.write(live, "being written");
    t.write("VSND.ini.backup", "the user's own");
    t.write("VSND.ini.1.2", "not of our form");
    ASSERT_TRUE(WritePrivateProfileString("MPEG Audio Playback", "Quality", "0", "C:\\VSND.ini"));
    EXPECT_EQ(Files(), (std::set<std::string>{"VSND.ini", live, "VSND.ini.backup", "VSND.ini.1.2"}));
}

}  // namespace

namespace {

// A child that writes `value` to the six keys K1..K6 of C:\RUN.INI, a pause
// after each so that another writer's turn would fall between them, and
// ends without waiting for input; `started` gets a byte after its first.
pid_t WriteRun(const char* value, int pauseMs, int started = -1)
{
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    for (int i = 1; i <= 6; i++) {
        std::string key = "K" + std::to_string(i);
        // The child never flushes: the lock on the folder lasts through the pauses and goes when
        // the process ends.
        if (!WritePrivateProfileString("S", key.c_str(), value, "C:\\RUN.INI"))
            ::_exit(1);
        // The byte goes out after the first write, when the run has begun and five keys are still
        // to come.
        if (i == 1 && started >= 0 && ::write(started, "x", 1) != 1)
            ::_exit(1);
        ::usleep(useconds_t(pauseMs) * 1000);
    }
    ::_exit(0);
}

bool EndedWell(pid_t pid)
{
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Two programs writing their settings at once: each run of writes lands
// whole, one after the other, never key by key; and a read meanwhile
// waits for the run to end.
TEST_F(ProfileTest, ARunOfWritesIsWholeAgainstAnotherProgramsWritesAndReads)
{
    t.write("RUN.INI", "[Other]\nKeep=1\n");
    for (int round = 0; round < 3; round++) {
        pid_t a = WriteRun("A", 10), b = WriteRun("B", 10);
        ASSERT_TRUE(EndedWell(a));
        ASSERT_TRUE(EndedWell(b));
        std::string text = t.read("RUN.INI");
        // Either program may come last, and its six values then stand over the other's. K1=A
        // beside K2=B would mean a turn was taken in mid-run.
        EXPECT_TRUE(text == "[Other]\nKeep=1\n\n[S]\nK1=A\nK2=A\nK3=A\nK4=A\nK5=A\nK6=A\n" ||
                    text == "[Other]\nKeep=1\n\n[S]\nK1=B\nK2=B\nK3=B\nK4=B\nK5=B\nK6=B\n")
            << "round " << round << ":\n" << text;
    }

    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    // Six pauses of 50 ms make the run last about 300 ms: long enough for a read to fall within
    // it, and well below the 5 seconds ReadWithin allows.
    pid_t c = WriteRun("C", 50, started[1]);
    char byte;
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    // K6 is written last. The rounds before left A or B there, so a read that did not wait would
    // give one of those.
    EXPECT_EQ(ReadWithin(t.at("RUN.INI"), "K6"), "C") << "the read came between the writes of one run";
    ::close(started[0]);
    ::close(started[1]);
    EXPECT_TRUE(EndedWell(c));

    // This program's own run holds the folder until its flush.
    auto othersMayWrite = [&] {
        // A flock belongs to the open file, which a forked child shares; the child therefore opens
        // the folder anew, so that its lock is weighed against the parent's. LOCK_NB makes it fail
        // at once instead of waiting, and its own lock goes when it exits.
        pid_t probe = ::fork();
        if (probe == 0) {
            int fd = ::open(t.path().c_str(), O_RDONLY | O_DIRECTORY);
            ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
        }
        return EndedWell(probe);
    };
    ASSERT_TRUE(WritePrivateProfileString("S", "K1", "D", "C:\\RUN.INI"));
    EXPECT_FALSE(othersMayWrite());
    char v[8];
    GetPrivateProfileString("S", "K1", "", v, sizeof v, "C:\\RUN.INI");
    EXPECT_STREQ(v, "D") << "its own reads do not wait for its own lock";
    ASSERT_TRUE(WritePrivateProfileString(NULL, NULL, NULL, "C:\\RUN.INI"));
    EXPECT_TRUE(othersMayWrite());
}
