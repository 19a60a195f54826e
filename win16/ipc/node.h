// This process's end of the layer across processes: its socket in the
// runtime folder, served from the message loop and while a sent message
// waits, and the calls it makes to other processes.
#pragma once

#include <poll.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ipc/registry.h"
#include "ipc/wire.h"

namespace win16::ipc {

class Crossings;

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
// Waits within waits: a handler run while a sent message waits may send in
// turn, this many deep; a send beyond is refused at once (it returns 0), so
// that two programs sending each other back and forth cannot nest without
// end. Other programs' sent messages whose handlers run (a message box
// shown from one serves the next) are bounded the same way.
constexpr int kMaxNesting = 4;
// Connections taken whose request has not been served yet, at most, and
// never more than a quarter of the descriptor table; beyond, the oldest
// silent one is closed, so that silent peers leave the program the
// descriptors its own work needs.
constexpr size_t kMaxPending = 32;
// Posted messages held back while a sent message waits or another
// program's message is handled; beyond, the oldest is dropped.
constexpr size_t kMaxHeld = 64;

// What became of a call.
enum class Outcome {
    Done,      // posted, or the reply came
    Gone,      // no such process runs
    NotTaken,  // it runs, but did not take the connection in time
    NoAnswer,  // it took the request but did not answer in time, or closed
};

class Node {
public:
    // Listens on "<dir>/<pid>.sock" (mode 0600) and runs what arrives on
    // `local` as `crossings` (kept by the caller) says. A node that cannot
    // listen still makes calls; `listening()` says which.
    Node(std::string dir, LocalWindows& local, const Crossings& crossings);
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    const std::string& dir() const { return dir_; }
    bool listening() const { return listen_ >= 0; }
    // The listening socket (-1 when not listening): readable when a peer
    // connects.
    int listenFd() const { return listen_; }
    // A connection was taken whose request has not all arrived yet, or a
    // post is held for the end of a wait.
    bool receiving() const { return !pending_.empty() || !held_.empty(); }

    // Serves the requests that have arrived, without waiting, and the posts
    // held back once nothing of another program runs or waits.
    void serve();
    // Rewrites this process's entry in the window registry.
    void publish();

private:
    friend Outcome call(const std::string& dir, int pid, const Request& req, Reply& reply, int timeoutMs,
                        Node* self);
    struct Pending {
        int fd;
        int64_t since;
    };
    bool connecting() const;
    void acceptAll();
    bool dropOldestSilent();
    bool shedOne();
    int takeReady();
    void handle(int fd);
    Reply run(const Request& req);
    void runHeld();
    void pollSet(std::vector<pollfd>& fds) const;

    std::string dir_;
    LocalWindows& local_;
    const Crossings& crossings_;
    int pid_;
    int listen_ = -1;
    // Kept open to be closed when the descriptor table is full, so that a
    // waiting connection can still be taken (and dropped) rather than left
    // to wake the loop again and again.
    int reserve_ = -1;
    size_t maxPending_ = kMaxPending;
    int waits_ = 0;    // sent messages of this process waiting for replies
    int running_ = 0;  // other programs' messages whose handlers run
    std::vector<Pending> pending_;
    std::deque<Request> held_;  // posts that came while a handler ran or a sent message waited
};

// Sends a request to process `pid`. A Post returns once the packet is on
// its way; a Send or ControlText waits for the reply. Both wait at most
// timeoutMs for the peer to take the connection when its queue is full.
// While a Send waits, `self` (when given) serves the sent messages that
// arrive, so two processes that ask each other at once both get their
// answers; posted ones are held until the outermost wait is over, and run
// one after another, never inside each other.
Outcome call(const std::string& dir, int pid, const Request& req, Reply& reply, int timeoutMs, Node* self);

}  // namespace win16::ipc
