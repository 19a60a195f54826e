// The single-instance lock: a second copy of a program finds the first by a
// lock file in the user's private runtime folder.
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
#include <vector>

#include "kernel/context.h"
#include "kernel/instance.h"
#include "kernel/process.h"

namespace win16 {

// A folder the user owns and nobody else may write to.
bool isPrivateDir(const std::string& dir)
{
    struct stat st;
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Creates the folder and any missing parents, the last one mode 0700.
namespace {
void makeDirs(const std::string& dir)
{
    for (size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/')
            ::mkdir(dir.substr(0, i).c_str(), 0700);
}
}  // namespace

std::string chooseRuntimeDir()
{
    std::string dir;
    if (const char* env = std::getenv("WIN16_RUNTIME_DIR"); env && *env)
        dir = env;
    else if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg)
        dir = std::string(xdg) + "/win16";
    else
        dir = "/tmp/win16-" + std::to_string(::getuid());
    makeDirs(dir);
    if (isPrivateDir(dir))
        return dir;
    std::string tmpl = "/tmp/win16-" + std::to_string(::getuid()) + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    std::string fallback = ::mkdtemp(buf.data()) ? buf.data() : "/tmp";
    std::fprintf(stderr,
                 "win16: the runtime folder %s is not private to this user (owner or mode); "
                 "using %s instead, so other programs of the layer will not see this one\n",
                 dir.c_str(), fallback.c_str());
    return fallback;
}

std::string runtimeDir()
{
    auto& k = kernel();
    if (k.runtimeDir.empty())
        k.runtimeDir = chooseRuntimeDir();
    return k.runtimeDir;
}

HINSTANCE acquireInstanceLock(const char* moduleName)
{
    auto& k = kernel();
    if (k.instanceLockFd >= 0 && k.instanceLockPid == ::getpid())
        return 0;
    std::string path = runtimeDir() + "/" + (moduleName && *moduleName ? moduleName : "PROGRAM") + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "win16: cannot open the instance lock %s: %s\n", path.c_str(), std::strerror(errno));
        return 0;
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
