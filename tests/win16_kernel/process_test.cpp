#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mmsystem.h>
#include <win16ext.h>
#include <windows.h>

#include <filesystem>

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
    ASSERT_EQ(::chdir(t.path().c_str()), 0);

    std::string abs = t.at("My Music/long name file.mp2");
    const char* argv[] = {"maudio", "-m", "/h", "-x", "-HM", abs.c_str(), "Music/Song.mp2", "Music",
                          "missing.mp2", "C:\\SND\\A.MP2", "/etc/passwd"};
    std::string tail = win16::commandTail(int(std::size(argv)), const_cast<char**>(argv));
    EXPECT_EQ(tail,
              "-m /h -x -HM C:\\MYMUSI~1\\LONGNA~1.MP2 C:\\MUSIC\\SONG.MP2 C:\\MUSIC missing.mp2 "
              "C:\\SND\\A.MP2 /etc/passwd")
        << "a host file outside every drive passes unchanged";

    const char* none[] = {"maudio"};
    EXPECT_EQ(win16::commandTail(1, const_cast<char**>(none)), "");
}

TEST(Program, ModuleFileNameIsTheDosFormOfTheExecutable)
{
    static const win16::res::Entry entries[] = {{win16::res::kIcon, "MFWICON", 0, "", 0}};
    static const win16::res::Table table = {"W16KTEST", "test", entries, 1};
    win16::initProcess("ignored", &table);
    HINSTANCE h = win16::programInstance();
    EXPECT_GE(h, 32);
    EXPECT_EQ(GetModuleHandle(nullptr), h);

    // C: is the program's own folder; the test program's name is valid 8.3.
    char buf[80];
    int n = GetModuleFileName(h, buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\W16KTEST");
    EXPECT_EQ(n, 11);
    char exe[PATH_MAX];
    ssize_t len = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(len, 0);
    exe[len] = '\0';
    EXPECT_EQ(win16::kernel().dos.toHost("C:\\W16KTEST"), exe);

    EXPECT_NE(win16::findResource(h, win16::res::kIcon, "MFWicon"), nullptr);

    // A map that puts C: elsewhere still gives a DOS path with a backslash.
    win16::kernel().dos.setDrivesFromSpec("C=/nonexistent-w16k");
    GetModuleFileName(h, buf, sizeof buf);
    EXPECT_STREQ(buf, "C:\\W16KTEST");
    EXPECT_EQ(GetModuleFileName(999, buf, sizeof buf), 0) << "no such module";
}

TEST(RuntimeDir, PrivateFoldersAreUsedOthersReplaced)
{
    TempDir t;
    std::string mine = t.at("a/b/run");
    ::setenv("WIN16_RUNTIME_DIR", mine.c_str(), 1);
    EXPECT_EQ(win16::chooseRuntimeDir(), mine) << "created with its parents";
    struct stat st;
    ASSERT_EQ(::stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string open = t.at("open");
    ::mkdir(open.c_str(), 0777);
    ::chmod(open.c_str(), 0777);
    ::setenv("WIN16_RUNTIME_DIR", open.c_str(), 1);
    testing::internal::CaptureStderr();
    std::string chosen = win16::chooseRuntimeDir();
    std::string warning = testing::internal::GetCapturedStderr();
    ::unsetenv("WIN16_RUNTIME_DIR");
    EXPECT_NE(chosen, open);
    EXPECT_TRUE(win16::isPrivateDir(chosen));
    EXPECT_NE(warning.find(open), std::string::npos) << warning;
    std::filesystem::remove_all(chosen);

    std::string link = t.at("link");
    ::symlink(mine.c_str(), link.c_str());
    EXPECT_FALSE(win16::isPrivateDir(link)) << "a link is not trusted";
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
    clock.setVirtual(false);
    EXPECT_FALSE(W16IsVirtualClock());
}

}  // namespace
