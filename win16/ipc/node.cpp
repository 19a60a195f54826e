// The process's socket and the calls between processes.
#include "ipc/node.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "ipc/marshal.h"

namespace win16::ipc {

namespace {

// Uses the steady clock, so a change of the system time neither shortens nor stretches a timeout.
int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Node::Node(std::string dir, LocalWindows& local, const Crossings& crossings)
    : dir_(std::move(dir)), local_(local), crossings_(crossings), pid_(::getpid())
{
    listen_ = listenPeer(socketPath(dir_, pid_));
    if (listen_ < 0)
        std::fprintf(stderr, "win16: cannot listen in %s: %s; other programs will not reach this one\n",
                     dir_.c_str(), std::strerror(errno));
    else
        reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        maxPending_ = std::clamp<size_t>(lim.rlim_cur / 4, 1, kMaxPending);
}

Node::~Node()
{
    for (const auto& p : pending_)
        ::close(p.fd);
    if (reserve_ >= 0)
        ::close(reserve_);
    if (listen_ >= 0) {
        ::close(listen_);
        withdraw(dir_, pid_);
    }
}

void Node::publish()
{
    if (listen_ >= 0)
        publishWindows(dir_, pid_, local_.topLevels());
}

// Closes the oldest waiting connection that has sent nothing; false when
// each has a request to be served first.
bool Node::dropOldestSilent()
{
    std::vector<pollfd> fds;
    for (const auto& p : pending_)
        fds.push_back(pollfd{p.fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 0);
    for (size_t i = 0; i < fds.size(); ++i)
        if (!fds[i].revents) {
            ::close(pending_[i].fd);
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    return false;
}

// Frees a descriptor when the table is full: a silent waiting connection,
// or else the reserve, with which the next connection is taken and dropped.
bool Node::shedOne()
{
    if (dropOldestSilent())
        return true;
    if (reserve_ < 0)
        return false;
    ::close(reserve_);
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
    reserve_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::fprintf(stderr, "win16: no descriptor is left to take a connection from another program; it was "
                         "dropped\n");
    return fd >= 0;
}

void Node::acceptAll()
{
    if (listen_ < 0)
        return;
    // A bounded number a turn, so that peers that connect without end do
    // not keep the loop here; each looked for first, so that no accept
    // fails for want of one.
    for (size_t taken = 0; taken < maxPending_ && connecting(); ++taken) {
        // Full of requests to serve: the rest wait in the queue.
        if (pending_.size() >= maxPending_ && !dropOldestSilent())
            return;
        int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if ((errno == EMFILE || errno == ENFILE) && shedOne())
                continue;
            return;
        }
        long uid = peerUid(fd);
        if (uid != static_cast<long>(::getuid())) {
            std::fprintf(stderr, "win16: refused a connection from user %ld: only this user's programs may "
                                 "reach its windows\n", uid);
            ::close(fd);
            continue;
        }
        pending_.push_back(Pending{fd, nowMs()});
    }
}

// The first connection with something to read (or closed), taken off the
// list; connections that stay silent past the limit are dropped.
int Node::takeReady()
{
    if (pending_.empty())
        return -1;
    std::vector<pollfd> fds;
    for (const auto& p : pending_)
        fds.push_back(pollfd{p.fd, POLLIN, 0});
    bool any = ::poll(fds.data(), fds.size(), 0) > 0;
    int64_t now = nowMs();
    int ready = -1;
    size_t kept = 0;
    for (size_t i = 0; i < pending_.size(); ++i) {
        if (ready < 0 && any && fds[i].revents) {
            ready = pending_[i].fd;
            continue;
        }
        if (now - pending_[i].since > kSendTimeoutMs) {
            ::close(pending_[i].fd);
            continue;
        }
        pending_[kept++] = pending_[i];
    }
    pending_.resize(kept);
    return ready;
}

Reply Node::run(const Request& req)
{
    ++running_;
    Reply reply = crossings_.receive(req, local_);
    --running_;
    return reply;
}

void Node::handle(int fd)
{
    std::string bytes;
    Request req;
    if (receivePacket(fd, bytes) && decode(bytes, req)) {
        if (req.kind == RequestKind::Post && (waits_ > 0 || running_ > 0)) {
            // Its handler may wait in turn, or show a box that serves the
            // next: it runs once the one before is over, as a posted
            // message would.
            if (held_.size() >= kMaxHeld) {
                std::fprintf(stderr, "win16: more than %zu messages from other programs wait; the oldest "
                                     "was dropped\n", kMaxHeld);
                held_.pop_front();
            }
            held_.push_back(std::move(req));
        } else if (req.kind != RequestKind::Post) {
            // Too deep: answered as a window that is not there.
            Reply reply = running_ < kMaxNesting ? run(req) : Reply{};
            sendPacket(fd, encode(reply));
        } else {
            run(req);
        }
    }
    ::close(fd);
}

bool Node::connecting() const
{
    pollfd p{listen_, POLLIN, 0};
    return listen_ >= 0 && ::poll(&p, 1, 0) > 0;
}

// The posts held back, once nothing of another program runs or waits.
void Node::runHeld()
{
    if (waits_ > 0 || running_ > 0 || held_.empty())
        return;
    // Those that come while these run wait for the next turn.
    std::deque<Request> held;
    held.swap(held_);
    for (const auto& req : held)
        run(req);
}

void Node::serve()
{
    acceptAll();
    runHeld();
    // A handler may itself wait for another process and serve from there:
    // each connection is off the list before its request runs. Only those
    // waiting now are served, so that peers that connect without end do not
    // keep the loop here.
    for (size_t n = pending_.size(); n > 0; --n) {
        int fd = takeReady();
        if (fd < 0)
            break;
        handle(fd);
    }
    // Those held by the handlers just run.
    runHeld();
}

void Node::pollSet(std::vector<pollfd>& fds) const
{
    if (listen_ >= 0)
        fds.push_back(pollfd{listen_, POLLIN, 0});
    for (const auto& p : pending_)
        fds.push_back(pollfd{p.fd, POLLIN, 0});
}

namespace {

// Connects to the peer, trying again while its queue is full until the
// deadline; -1 with the outcome in `why`.
int reach(const std::string& dir, int pid, int64_t deadline, Outcome& why)
{
    for (;;) {
        Unreached un;
        int fd = connectPeer(socketPath(dir, pid), un);
        if (fd >= 0)
            return fd;
        if (un == Unreached::Gone) {
            withdraw(dir, pid);
            why = Outcome::Gone;
            return -1;
        }
        why = un == Unreached::Full ? Outcome::NotTaken : Outcome::NoAnswer;
        if (un != Unreached::Full || nowMs() >= deadline)
            return -1;
        ::poll(nullptr, 0, 10);
    }
}

}  // namespace

Outcome call(const std::string& dir, int pid, const Request& req, Reply& reply, int timeoutMs, Node* self)
{
    bool waits = req.kind != RequestKind::Post;
    if (waits && self && self->waits_ >= kMaxNesting)
        return Outcome::NoAnswer;
    int64_t deadline = nowMs() + timeoutMs;
    Outcome out = Outcome::NoAnswer;
    int fd = reach(dir, pid, deadline, out);
    if (fd < 0)
        return out;
    bool sent = sendPacket(fd, encode(req));
    if (!sent || !waits) {
        ::close(fd);
        return sent ? Outcome::Done : Outcome::NoAnswer;
    }
    if (self)
        ++self->waits_;
    out = Outcome::NoAnswer;
    for (;;) {
        int64_t left = deadline - nowMs();
        if (left <= 0)
            break;
        std::vector<pollfd> fds{pollfd{fd, POLLIN, 0}};
        if (self)
            self->pollSet(fds);
        if (::poll(fds.data(), fds.size(), static_cast<int>(left)) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            std::string bytes;
            if (receivePacket(fd, bytes) && decode(bytes, reply))
                out = Outcome::Done;
            break;
        }
        if (self)
            self->serve();
    }
    if (self)
        --self->waits_;
    ::close(fd);
    return out;
}

}  // namespace win16::ipc
