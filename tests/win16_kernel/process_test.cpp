/*
 * Checks what the layer sets up around a program: its command tail, module name, resources,
 * private runtime folder, instance lock and clock. The tests work on process-wide state, such as
 * the current folder, the drive map, WIN16_RUNTIME_DIR and the shared clock, so a test that relies
 * on one of these sets it before calling the layer. The lock can only be seen at work from a
 * second process, and its test forks one.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mmsystem.h>
#include <win16ext.h>
#include <windows.h>

#include <filesystem>
#include <set>

#include "core/clock.h"
#include "helpers.h"
#include "kernel/instance.h"
#include "kernel/process.h"

namespace {

TEST(CommandTail, HostFilesBecomeDosPathsOptionsAndTheRestStay)
{
    TempDir t;
    t.write("My Music/long name file.mp2", "x");
    t.write("Music/Song.mp2", "x");
    t.write("-x", "a file named like an option");
    DriveMap map("C=" + t.path());
    // Relative arguments such as Music/Song.mp2 are looked up from the current folder, which
    // therefore has to lie on the mapped drive.
    ASSERT_EQ(::chdir(t.path().c_str()), 0);

    std::string abs = t.at("My Music/long name file.mp2");
    const char* argv[] = {"maudio", "-m", "/h", "-x", "-HM", abs.c_str(), "Music/Song.mp2", "Music",
                          "missing.mp2", "C:\\SND\\A.MP2", "/etc/passwd"};
    // The program name in argv[0] is not part of the tail. -x stays an option although a file of
    // that name exists, and a name with blanks goes as its 8.3 alias: "My Music" loses the blank,
    // keeps six letters and becomes MYMUSI~1.
    std::string tail = win16::commandTail(int(std::size(argv)), const_cast<char**>(argv));
    EXPECT_EQ(tail,
              "-m /h -x -HM C:\\MYMUSI~1\\LONGNA~1.MP2 C:\\MUSIC\\SONG.MP2 C:\\MUSIC missing.mp2 "
              "C:\\SND\\A.MP2 /etc/passwd")
        << "a host file outside every drive passes unchanged";

    const char* none[] = {"maudio"};
    EXPECT_EQ(win16::commandTail(1, const_cast<char**>(none)), "");
}

// A name that the program would split at a blank or a control character
// goes whole, as a DOS name of its own that no existing file has.
TEST(CommandTail, AMissingNameIsNeverSplitIntoAnotherFilesName)
{
    TempDir t;
    t.write("Song.mp2", "x");
    t.write("My Songs.mp2", "x");  // its alias is MYSONG~1.MP2
    t.mkdir("Music");
    DriveMap map("C=" + t.path());
    ASSERT_EQ(::chdir(t.path().c_str()), 0);

    // Split at its blank, "My Song.mp2" would end in Song.mp2, a file that exists. MYSONG~1
    // already belongs to "My Songs.mp2", so the missing name gets the next number, MYSONG~2.
    const struct {
        std::string arg, dos;
    } cases[] = {
        {"My Song.mp2", "C:\\MYSONG~2.MP2"},
        {"x\x01Song.mp2", "C:\\XSONG~1.MP2"},
        {t.at("Music/none here.mp2"), "C:\\MUSIC\\NONEHE~1.MP2"},
        {"Music/none.mp2", "C:\\MUSIC\\NONE.MP2"},
        {"C:/SND/A.MP2", "C:/SND/A.MP2"},  // a DOS path stays as typed
        {"   ", "   "},                     // blanks alone name nothing
    };
    for (const auto& c : cases) {
        const char* argv[] = {"maudio", "-m", c.arg.c_str()};
        EXPECT_EQ(win16::commandTail(3, const_cast<char**>(argv)), "-m " + c.dos) << c.arg;
    }

    const char* outside[] = {"maudio", "/nowhere at all/x.mp2", "A.MP2"};
    testing::internal::CaptureStderr();
    std::string tail = win16::commandTail(3, const_cast<char**>(outside));
    std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tail, "A.MP2") << "a name with a blank and no DOS form is left out";
    EXPECT_NE(warning.find("\"/nowhere at all/x.mp2\" lies outside every drive"), std::string::npos) << warning;
}

TEST(Program, ModuleFileNameIsTheDosFormOfTheExecutable)
{
    // findResource below reaches the icon through the handle alone, so the table must stay valid
    // after initProcess returns; static storage keeps it so.
    static const win16::res::Entry entries[] = {{win16::res::kIcon, "MFWICON", 0, "", 0}};
    static const win16::res::Table table = {"W16KTEST", "test", entries, 1};
    win16::initProcess("ignored", &table);
    HINSTANCE h = win16::programInstance();
    // In Win16, values below 32 are error codes where a module handle is returned, so a real
    // handle must not fall among them.
    EXPECT_GE(h, 32);
    EXPECT_EQ(GetModuleHandle(nullptr), h);

    // C: is the program's own folder; the test program's name is valid 8.3.
    char buf[80];
    int n = GetModuleFileName(h, buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\W16KTEST");
    // Three characters for "C:\" and eight for the name; the closing NUL is not counted.
    EXPECT_EQ(n, 11);
    char exe[PATH_MAX];
    // readlink writes no NUL, hence the byte held back here and the terminator set by hand.
    ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(len, 0);
    exe[len] = '\0';
    EXPECT_EQ(win16::kernel().dos.toHost("C:\\W16KTEST"), exe);

    EXPECT_NE(win16::findResource(h, win16::res::kIcon, "MFWicon"), nullptr);

    // A map that puts C: elsewhere still gives a DOS path with a backslash.
    win16::kernel().dos.setDrivesFromMap("C=/nonexistent-w16k");
    GetModuleFileName(h, buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\W16KTEST");
    EXPECT_EQ(GetModuleFileName(999, buf, sizeof buf), 0) << "no such module";
}

// Every entry of /tmp that a fallback folder of the layer would have.
std::set<std::string> fallbackFolders()
{
    std::set<std::string> out;
    std::string prefix = "win16-" + std::to_string(::getuid()) + "-";
    for (const auto& e : std::filesystem::directory_iterator("/tmp"))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            out.insert(e.path().string());
    return out;
}

TEST(RuntimeDir, APrivateFolderIsUsedAnyOtherRefused)
{
    TempDir t;
    // A text is put in first so that the check for an empty reason proves that success clears it.
    std::string why = "unchanged";
    std::string mine = t.at("a/b/run");
    ::setenv("WIN16_RUNTIME_DIR", mine.c_str(), 1);
    EXPECT_EQ(win16::chooseRuntimeDir(why), mine) << "created with its parents";
    EXPECT_EQ(why, "");
    struct stat st;
    ASSERT_EQ(::stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    t.write("file", "x");
    ::symlink(mine.c_str(), t.at("link").c_str());
    // The link points to the folder accepted above, so being a link is the only thing wrong with
    // it. Rows with mode 0 are not made by the loop.
    const struct {
        const char* name;
        mode_t mode;
        const char* why;
    } cases[] = {
        {"open", 0777, "its mode is 0777, not 0700"},
        {"readable", 0755, "its mode is 0755, not 0700"},
        {"group", 0750, "its mode is 0750, not 0700"},
        {"link", 0, "it is a symbolic link"},
        {"file", 0, "it is not a folder"},
        {"file/sub", 0, "it cannot be created (Not a directory)"},
    };
    auto before = fallbackFolders();
    for (const auto& c : cases) {
        std::string dir = t.at(c.name);
        // mkdir's mode is cut by the umask (0777 becomes 0755 under 022), so chmod sets the exact
        // bits that the message must name.
        if (c.mode) {
            ::mkdir(dir.c_str(), 0700);
            ::chmod(dir.c_str(), c.mode);
        }
        ::setenv("WIN16_RUNTIME_DIR", dir.c_str(), 1);
        EXPECT_EQ(win16::chooseRuntimeDir(why), "") << c.name;
        EXPECT_EQ(why, "the runtime folder " + dir + " is not private to this user: " + c.why);
    }
    // Only root can give a folder to another user, so the check of the owner runs only as root.
    if (::getuid() == 0) {
        std::string theirs = t.at("theirs");
        ::mkdir(theirs.c_str(), 0700);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        ::setenv("WIN16_RUNTIME_DIR", theirs.c_str(), 1);
        EXPECT_EQ(win16::chooseRuntimeDir(why), "");
        EXPECT_NE(why.find("it belongs to user 65534, not to user 0"), std::string::npos) << why;
    }
    ::unsetenv("WIN16_RUNTIME_DIR");
    EXPECT_EQ(fallbackFolders(), before) << "nothing is made in /tmp in place of a refused folder";
}

TEST(InstanceLock, ASecondCopyInAnotherProcessSeesTheFirst)
{
    TempDir t;
    std::string dir = t.at("run");
    ::mkdir(dir.c_str(), 0700);
    win16::kernel().runtimeDir = dir;

    ASSERT_EQ(win16::acquireInstanceLock("W16KTEST"), 0) << "no other copy runs";
    EXPECT_EQ(win16::acquireInstanceLock("W16KTEST"), 0) << "this copy holds it already";
    EXPECT_TRUE(std::filesystem::exists(dir + "/W16KTEST.lock"));

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child starts with a copy of the parent's memory and must still see the lock as
    // another's. It reports through its exit status and leaves by _exit, so that it does not run
    // the remaining tests a second time.
    if (pid == 0) {
        bool sees = win16::acquireInstanceLock("W16KTEST") != 0;
        bool other = win16::acquireInstanceLock("OTHERPRG") == 0;
        ::_exit(sees && other ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child must see the lock, and only for that module";
}

TEST(Clock, TimeCallsFollowTheLayerClock)
{
    auto& clock = win16::Clock::instance();
    clock.setVirtual(true);
    EXPECT_TRUE(W16IsVirtualClock());
    clock.advanceTo(12345);
    EXPECT_EQ(timeGetTime(), 12345u);
    EXPECT_EQ(GetTickCount(), 12345u);
    // The clock is shared by the whole process; left virtual, it would stand still for tests that
    // run later.
    clock.setVirtual(false);
    EXPECT_FALSE(W16IsVirtualClock());
}

}  // namespace
