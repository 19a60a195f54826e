// The process's socket and the calls between processes.
#include "ipc/node.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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

Node::Node(std::string dir, LocalWindows& local) : dir_(std::move(dir)), local_(local), pid_(::getpid())
{
    listen_ = listenPeer(socketPath(dir_, pid_));
    // A failed listen is not fatal: listen_ stays negative, and publish and acceptAll then do
    // nothing, while call can still reach others.
    if (listen_ < 0)
        std::fprintf(stderr, "win16: cannot listen in %s: %s; other programs will not reach this one\n",
                     dir_.c_str(), std::strerror(errno));
}

Node::~Node()
{
    for (const auto& p : pending_)
        ::close(p.fd);
    if (listen_ >= 0) {
        ::close(listen_);
        // Done only when listening, since publish announces windows only then.
        withdraw(dir_, pid_);
    }
}

void Node::publish()
{
    if (listen_ >= 0)
        publishWindows(dir_, pid_, local_.topLevels());
}

void Node::acceptAll()
{
    if (listen_ < 0)
        return;
    for (;;) {
        int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        long uid = peerUid(fd);
        // Checked before the connection is listed, so no byte of another user's request is read.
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
    int64_t now = nowMs();
    for (size_t i = 0; i < pending_.size();) {
        pollfd p{pending_[i].fd, POLLIN, 0};
        // A timeout of 0 only looks. A hang-up counts as ready too, so a closed connection reaches
        // handle, which closes it after the failed read.
        if (::poll(&p, 1, 0) > 0) {
            int fd = pending_[i].fd;
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
            return fd;
        }
        if (now - pending_[i].since > kSendTimeoutMs) {
            ::close(pending_[i].fd);
            // The next entry moves into slot i, so i must not advance here.
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
    return -1;
}

void Node::handle(int fd)
{
    std::string bytes;
    Request req;
    if (receivePacket(fd, bytes) && decode(bytes, req)) {
        Reply reply = receive(req, local_);
        // call closes its end right after sending a post, so nobody would read a reply.
        if (req.kind != RequestKind::Post)
            sendPacket(fd, encode(reply));
    }
    ::close(fd);
}

void Node::serve()
{
    acceptAll();
    // A handler may itself wait for another process and serve from there:
    // each connection is off the list before its request runs.
    for (int fd; (fd = takeReady()) >= 0;)
        handle(fd);
}

void Node::pollSet(std::vector<pollfd>& fds) const
{
    if (listen_ >= 0)
        fds.push_back(pollfd{listen_, POLLIN, 0});
    for (const auto& p : pending_)
        fds.push_back(pollfd{p.fd, POLLIN, 0});
}

// Sends one request and, unless it is a post, waits up to timeoutMs for the reply. For a post,
// true means only that it was sent. With self given, this process goes on serving while it waits,
// so two processes that call each other do not block until the timeout.
bool call(const std::string& dir, int pid, const Request& req, Reply& reply, int timeoutMs, Node* self)
{
    bool gone = false;
    int fd = connectPeer(socketPath(dir, pid), gone);
    if (fd < 0) {
        if (gone)
            withdraw(dir, pid);
        return false;
    }
    bool ok = sendPacket(fd, encode(req));
    if (!ok || req.kind == RequestKind::Post) {
        ::close(fd);
        return ok;
    }
    int64_t deadline = nowMs() + timeoutMs;
    ok = false;
    for (;;) {
        int64_t left = deadline - nowMs();
        if (left <= 0)
            break;
        std::vector<pollfd> fds{pollfd{fd, POLLIN, 0}};
        // Appended after the reply socket, which must stay at index 0 for the test below.
        if (self)
            self->pollSet(fds);
        // An interrupted poll leaves revents at 0, so the loop goes round again with the time that
        // is left.
        if (::poll(fds.data(), fds.size(), static_cast<int>(left)) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            std::string bytes;
            ok = receivePacket(fd, bytes) && decode(bytes, reply);
            break;
        }
        if (self)
            self->serve();
    }
    ::close(fd);
    return ok;
}

}  // namespace win16::ipc
