// The single-instance lock: a second copy of a program finds the first by a
// lock file in the user's private runtime folder. That folder is the same
// for every copy of the user's programs, or the start is refused: a copy
// that locked elsewhere would run beside the first and share its settings.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/env.h"
#include "kernel/context.h"
#include "kernel/instance.h"
#include "kernel/process.h"

namespace win16 {

// A real folder (not a link) of the user's own, mode 0700.
bool isPrivateDir(const std::string& dir)
{
    struct stat st;
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 0777) == 0700;
}

// Creates the folder and any missing parents, each mode 0700.
namespace {
void makeDirs(const std::string& dir)
{
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/')
            ::mkdir(dir.substr(0, i).c_str(), 0700);
}

// What keeps an existing folder from being private, in a few words.
std::string whyNotPrivate(const std::string& dir)
{
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0)
        return std::string("it cannot be created (") + std::strerror(errno) + ")";
    if (S_ISLNK(st.st_mode))
        return "it is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return "it is not a folder";
    if (st.st_uid != ::getuid())
        return "it belongs to user " + std::to_string(st.st_uid) + ", not to user " + std::to_string(::getuid());
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return std::string("its mode is ") + mode + ", not 0700";
}
}  // namespace

std::string chooseRuntimeDir(std::string& why)
{
    std::string dir;
    if (const char* env = std::getenv("WIN16_RUNTIME_DIR"); env && *env)
        dir = env;
    else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        dir = std::string(xdg) + "/win16";
    else
        dir = "/tmp/win16-" + std::to_string(::getuid());
    makeDirs(dir);
    if (isPrivateDir(dir)) {
        why.clear();
        return dir;
    }
    why = "the runtime folder " + dir + " is not private to this user: " + whyNotPrivate(dir);
    return "";
}

std::string runtimeDir()
{
    auto& k = kernel();
    if (k.runtimeDir.empty()) {
        std::string why;
        k.runtimeDir = chooseRuntimeDir(why);
        if (k.runtimeDir.empty()) {
            std::fprintf(stderr,
                         "win16: %s. Every copy of a program finds the others there, so it must be a folder "
                         "of your own with mode 0700 (chmod 700 it, or name another with WIN16_RUNTIME_DIR).\n",
                         why.c_str());
            endProcess(2);
        }
    }
    return k.runtimeDir;
}

namespace {
// What keeps an open lock from being a plain file of the user's own, or
// empty. Another link to it, or a file of someone else's, would let a copy
// lock elsewhere than the others do.
std::string whyNotOwnFile(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::strerror(errno);
    if (!S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a plain file";
    if (st.st_uid != ::getuid())
        return "it belongs to user " + std::to_string(st.st_uid) + ", not to user " + std::to_string(::getuid());
    if (st.st_nlink != 1)
        return "it has " + std::to_string(st.st_nlink) + " names (a hard link)";
    return "";
}

[[noreturn]] void refuseLock(const std::string& path, const std::string& why)
{
    std::fprintf(stderr,
                 "win16: cannot take the instance lock %s: %s. Every copy of the program finds the others by it, "
                 "so it must be a plain file of your own; remove it and start again.\n",
                 path.c_str(), why.c_str());
    endProcess(2);
}
}  // namespace

HINSTANCE acquireInstanceLock(const char* moduleName)
{
    auto& k = kernel();
    if (k.instanceLockFd >= 0 && k.instanceLockPid == ::getpid())
        return 0;
    std::string path = runtimeDir() + "/" + (moduleName && *moduleName ? moduleName : "PROGRAM") + ".lock";
    // Not blocking: a pipe put in its place must not hold the start up.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        refuseLock(path, errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
    if (std::string why = whyNotOwnFile(fd); !why.empty()) {
        ::close(fd);
        refuseLock(path, why);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        // The copy that runs: its program module is the first module.
        return ModuleTable::kFirstHandle;
    }
    k.instanceLockFd = fd;
    k.instanceLockPid = ::getpid();
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0 && ::write(fd, pid.data(), pid.size()) < 0) {
        // The pid is only a hint for people; the lock is what counts.
    }
    return 0;
}

}  // namespace win16
