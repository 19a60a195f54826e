// The window registry in the runtime folder: each process lists its
// top-level windows in "<pid>.win" beside its socket "<pid>.sock", so that
// the others find a window by its title without asking (a peer that hangs
// cannot hold up a look). Entries of processes that are gone are removed on
// the next look.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace win16::ipc {

struct PeerWindow {
    int pid = 0;
    uint16_t hwnd = 0;  // the handle in its own process
    std::string title;
};

// Replaces this process's list, atomically for the readers.
void publishWindows(const std::string& dir, int pid, const std::vector<PeerWindow>& windows);
// Removes this process's entries.
void withdraw(const std::string& dir, int pid);
// The top-level windows of every other live process, by process id
// (then in each process's own order).
std::vector<PeerWindow> peerWindows(const std::string& dir, int selfPid);

}  // namespace win16::ipc
