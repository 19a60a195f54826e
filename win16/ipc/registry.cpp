// The window registry: one small file per process, rewritten whole.
#include "ipc/registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ipc/wire.h"

namespace win16::ipc {

namespace {

std::string listPath(const std::string& dir, int pid) { return dir + "/" + std::to_string(pid) + ".win"; }

// A line per window: "<hwnd> <length> <title bytes>", so a title may hold
// any byte. Read and written with C stdio and plain strings: the C++ streams
// would set up their locale's facets in every process for this alone.
std::vector<PeerWindow> readList(const std::string& path, int pid)
{
    std::vector<PeerWindow> out;
    FILE* in = std::fopen(path.c_str(), "rbe");
    if (!in)
        return out;
    unsigned hwnd = 0;
    size_t len = 0;
    while (std::fscanf(in, "%u%zu", &hwnd, &len) == 2) {
        if (hwnd == 0 || hwnd > 0xFFFF || len > 4096 || std::fgetc(in) != ' ')
            break;
        std::string title(len, '\0');
        if (std::fread(title.data(), 1, len, in) != len)
            break;
        out.push_back(PeerWindow{pid, static_cast<uint16_t>(hwnd), std::move(title)});
    }
    std::fclose(in);
    return out;
}

// Whether something still listens on the process's socket: connecting to a
// dead process's socket is refused, so pid reuse does not fool it.
bool alive(const std::string& dir, int pid)
{
    Unreached why;
    int fd = connectPeer(socketPath(dir, pid), why);
    if (fd >= 0)
        ::close(fd);
    return why != Unreached::Gone;
}

}  // namespace

void publishWindows(const std::string& dir, int pid, const std::vector<PeerWindow>& windows)
{
    std::string s;
    for (const auto& w : windows)
        s += std::to_string(w.hwnd) + ' ' + std::to_string(w.title.size()) + ' ' + w.title + '\n';
    std::string tmp = listPath(dir, pid) + ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    bool ok = ::write(fd, s.data(), s.size()) == static_cast<ssize_t>(s.size());
    ::close(fd);
    if (ok)
        ::rename(tmp.c_str(), listPath(dir, pid).c_str());
    else
        ::unlink(tmp.c_str());
}

void withdraw(const std::string& dir, int pid)
{
    ::unlink(listPath(dir, pid).c_str());
    ::unlink((listPath(dir, pid) + ".new").c_str());
    ::unlink(socketPath(dir, pid).c_str());
}

std::vector<PeerWindow> peerWindows(const std::string& dir, int selfPid)
{
    std::vector<int> pids;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            // The shortest name that fits is "7.win", five characters. A "12.win.new" still being
            // written is passed over.
            if (name.size() < 5 || name.compare(name.size() - 4, 4, ".win") != 0)
                continue;
            char* end = nullptr;
            long pid = std::strtol(name.c_str(), &end, 10);
            // The number must run right up to ".win": "12.win" gives 12, while "12a.win" is
            // dropped.
            if (pid > 0 && pid != selfPid && end == name.c_str() + name.size() - 4)
                pids.push_back(static_cast<int>(pid));
        }
        ::closedir(d);
    }
    // readdir promises no order; sorting makes the first match of a title search the same from one
    // look to the next.
    std::sort(pids.begin(), pids.end());
    std::vector<PeerWindow> out;
    for (int pid : pids) {
        if (!alive(dir, pid)) {
            withdraw(dir, pid);
            continue;
        }
        auto list = readList(listPath(dir, pid), pid);
        out.insert(out.end(), list.begin(), list.end());
    }
    return out;
}

}  // namespace win16::ipc
