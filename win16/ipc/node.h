// This process's end of the layer across processes: its socket in the
// runtime folder, served from the message loop and while a sent message
// waits, and the calls it makes to other processes.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ipc/registry.h"
#include "ipc/wire.h"

namespace win16::ipc {

// What the process's own windows offer to the others; the window module
// gives one when the node starts.
class LocalWindows {
public:
    virtual ~LocalWindows() = default;
    // Calls the window procedure of a top-level window of this process;
    // false when there is no such window.
    virtual bool deliver(uint16_t hwnd, uint32_t msg, uint64_t wp, int64_t lp, int64_t& result) = 0;
    // The text of a top-level window's control; false when either is missing.
    virtual bool controlText(uint16_t hwnd, int id, std::string& text) = 0;
    virtual std::vector<PeerWindow> topLevels() = 0;
};

// How long a sent message waits for its answer.
constexpr int kSendTimeoutMs = 2000;

class Node {
public:
    // Listens on "<dir>/<pid>.sock" (mode 0600). A node that cannot listen
    // still makes calls; `listening()` says which.
    Node(std::string dir, LocalWindows& local);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& dir() const { return dir_; }
    bool listening() const { return listen_ >= 0; }
    // The listening socket (-1 when not listening): readable when a peer
    // connects.
    int listenFd() const { return listen_; }
    // A connection was taken whose request has not all arrived yet.
    bool receiving() const { return !pending_.empty(); }

    // Handles every request that has arrived, without waiting.
    void serve();
    // Rewrites this process's entry in the window registry.
    void publish();

private:
    friend bool call(const std::string& dir, int pid, const Request& req, Reply& reply, int timeoutMs,
                     Node* self);
    struct Pending {
        int fd;
        int64_t since;
    };
    void acceptAll();
    int takeReady();
    void handle(int fd);
    void pollSet(std::vector<pollfd>& fds) const;

    std::string dir_;
    LocalWindows& local_;
    int pid_;
    int listen_ = -1;
    std::vector<Pending> pending_;
};

// Sends a request to process `pid`. A Post returns once the packet is on
// its way; a Send or ControlText waits up to timeoutMs for the reply, and
// meanwhile `self` (when given) goes on serving its own requests, so two
// processes that ask each other at once both get their answers. False when
// the peer is gone, hangs past the limit or closes without a reply.
bool call(const std::string& dir, int pid, const Request& req, Reply& reply, int timeoutMs, Node* self);

}  // namespace win16::ipc
