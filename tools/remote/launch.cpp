/*
 * Serialises the starting of a player between processes and launches it detached. The caller takes
 * a StartLock, looks for a player, and calls startPlayer only if there is none, keeping the lock
 * until the new window is found.
 */
#include "launch.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>

extern char** environ;

StartLock::StartLock(const std::string& runtimeDir, int timeoutMs)
{
    std::string path = runtimeDir + "/maudio-remote.lock";
    // Close-on-exec: the started player must not keep the lock.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only a lock held elsewhere is worth another try, every 20 ms; any other error gives up
        // at once, leaving fd_ at -1.
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fd_ = fd;
}

// Closing the descriptor releases the lock; the file itself stays for the next caller.
StartLock::~StartLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

std::string ownFolder()
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    // readlink adds no terminating NUL, so the length has to come from its result.
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace

pid_t startPlayer(std::string& why)
{
    std::string exe = ownFolder() + "/maudio";
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attr);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    char* argv[] = {exe.data(), nullptr};
    pid_t pid = -1;
    int err = ::posix_spawn(&pid, exe.c_str(), &files, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error code directly, so errno is not consulted.
    if (err != 0) {
        why = "cannot start " + exe + ": " + std::strerror(err);
        return -1;
    }
    return pid;
}
