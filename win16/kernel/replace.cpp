#include "kernel/replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/fd_write.h"

namespace win16 {

namespace {

std::string folderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// The file a write through `host` reaches. realpath() fails on a link that
// names nothing yet; the write then creates the name the link holds.
std::string resolve(const std::string& host)
{
    char real[PATH_MAX];
    if (::realpath(host.c_str(), real))
        return real;
    std::string path = host;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        char to[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), to, sizeof to - 1);
        if (n <= 0)
            return path;
        std::string next(to, size_t(n));
        path = next[0] == '/' ? next : folderOf(path) + "/" + next;
    }
    return path;
}

// The writer's pid of "NAME.<pid>.XXXXXX", or 0 when `entry` is not one of
// our temporary files for NAME.
pid_t tempWriter(const std::string& entry, const std::string& name)
{
    if (entry.size() < name.size() + 9 || entry.compare(0, name.size() + 1, name + ".") != 0)
        return 0;
    std::string rest = entry.substr(name.size() + 1);
    size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string::npos || rest.size() - dot - 1 != 6 || dot > 10)
        return 0;
    for (size_t i = 0; i < rest.size(); ++i) {
        bool ok = i < dot ? std::isdigit((unsigned char)rest[i]) : i == dot || std::isalnum((unsigned char)rest[i]);
        if (!ok)
            return 0;
    }
    long pid = std::strtol(rest.c_str(), nullptr, 10);
    return pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

// A writer killed between its mkstemp and its rename leaves its temporary
// file behind; the next write removes those whose writer no longer runs.
void removeStaleTemps(const std::string& target)
{
    std::string dir = folderOf(target);
    std::string name = target.substr(target.rfind('/') + 1);
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    int dfd = ::dirfd(d);
    while (struct dirent* e = ::readdir(d)) {
        pid_t pid = tempWriter(e->d_name, name);
        if (pid == 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(d);
}

ReplaceResult writeInPlace(const std::string& target, const std::string& data)
{
    int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return ReplaceResult::kFailed;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return ReplaceResult::kRefused;
    }
    bool ok = writeAll(fd, data.data(), data.size()) == data.size();
    int e = errno;
    ::close(fd);
    errno = e;
    return ok ? ReplaceResult::kInPlace : ReplaceResult::kFailed;
}

ReplaceResult writeAtomically(const std::string& target, const std::string& data, mode_t mode)
{
    std::string tmpl = target + "." + std::to_string(::getpid()) + ".XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return ReplaceResult::kFailed;
    ::fchmod(fd, mode);
    bool ok = writeAll(fd, data.data(), data.size()) == data.size() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(name.data(), target.c_str()) != 0) {
        int e = errno;
        ::unlink(name.data());
        errno = e;
        return ReplaceResult::kFailed;
    }
    int dfd = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return ReplaceResult::kReplaced;
}

}  // namespace

ReplaceResult replaceFile(const std::string& host, const std::string& data)
{
    std::string target = resolve(host);
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return ReplaceResult::kFailed;
        removeStaleTemps(target);
        return writeAtomically(target, data, 0644);
    }
    // Renaming over a device or a FIFO would turn it into a plain file (as
    // root, /dev/null itself). A character device takes the text as a write;
    // a block device is a disk and is never written.
    if (S_ISCHR(st.st_mode))
        return writeInPlace(target, data);
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return ReplaceResult::kRefused;
    }
    removeStaleTemps(target);
    return writeAtomically(target, data, st.st_mode & 07777);
}

}  // namespace win16
