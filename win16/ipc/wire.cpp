// Packets and sockets between programs of the layer.
#include "ipc/wire.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace win16::ipc {

namespace {

constexpr uint32_t kRequestTag = 0x57313652;  // "W16R"
constexpr uint32_t kReplyTag = 0x57313641;    // "W16A"
// Leaves ample room: a request with the longest text takes 4+4+4+2+4+8+8+1+4+127 = 166 bytes, a
// reply 149.
constexpr size_t kMaxPacket = 512;

// Appends values as they lie in memory, without padding. The width comes from the argument's type,
// so a changed field type changes the packet and has to be matched in the decoder.
class Writer {
public:
    template <typename T>
    Writer& put(T v)
    {
        char b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        out.append(b, sizeof v);
        return *this;
    }
    Writer& text(const std::string& s)
    {
        put(static_cast<uint32_t>(s.size()));
        out += s;
        return *this;
    }
    std::string out;
};

// Reads from a string it does not own, which must outlive it. pos_ moves only after the remaining
// size was checked, so the subtraction in those checks cannot wrap.
class Reader {
public:
    explicit Reader(const std::string& s) : in_(s) {}
    template <typename T>
    bool get(T& v)
    {
        if (in_.size() - pos_ < sizeof v)
            return false;
        std::memcpy(&v, in_.data() + pos_, sizeof v);
        pos_ += sizeof v;
        return true;
    }
    // A text of at most kMaxText bytes without a NUL inside.
    bool text(std::string& s)
    {
        uint32_t n = 0;
        // The length is tested against the limit and the bytes left before anything is copied.
        if (!get(n) || n > kMaxText || in_.size() - pos_ < n)
            return false;
        s.assign(in_, pos_, n);
        pos_ += n;
        return s.find('\0') == std::string::npos;
    }
    bool atEnd() const { return pos_ == in_.size(); }

private:
    const std::string& in_;
    size_t pos_ = 0;
};

}  // namespace

// Field order and widths here are the format; decode() reads the same sequence, so the two change
// together, along with kWireVersion.
std::string encode(const Request& r)
{
    Writer w;
    w.put(kRequestTag).put(kWireVersion).put(static_cast<uint32_t>(r.kind)).put(r.hwnd).put(r.msg);
    w.put(r.wParam).put(r.lParam).put(static_cast<uint8_t>(r.hasText)).text(r.text);
    return w.out;
}

std::string encode(const Reply& r)
{
    Writer w;
    w.put(kReplyTag).put(kWireVersion).put(r.result).put(static_cast<uint8_t>(r.delivered));
    w.put(static_cast<uint8_t>(r.answered)).text(r.text);
    return w.out;
}

// Fields are read straight into `r`, so after a false return it may be partly filled and must not
// be used.
bool decode(const std::string& bytes, Request& r)
{
    Reader in(bytes);
    uint32_t tag = 0, version = 0, kind = 0;
    uint8_t hasText = 0;
    if (!in.get(tag) || !in.get(version) || tag != kRequestTag || version != kWireVersion)
        return false;
    if (!in.get(kind) || !in.get(r.hwnd) || !in.get(r.msg) || !in.get(r.wParam) || !in.get(r.lParam) ||
        !in.get(hasText) || !in.text(r.text) || !in.atEnd())
        return false;
    // Tested before the cast, so that `kind` ends up as one of the three named requests.
    if (kind < 1 || kind > 3 || hasText > 1)
        return false;
    r.kind = static_cast<RequestKind>(kind);
    r.hasText = hasText != 0;
    return true;
}

bool decode(const std::string& bytes, Reply& r)
{
    Reader in(bytes);
    uint32_t tag = 0, version = 0;
    uint8_t delivered = 0, answered = 0;
    if (!in.get(tag) || !in.get(version) || tag != kReplyTag || version != kWireVersion)
        return false;
    if (!in.get(r.result) || !in.get(delivered) || !in.get(answered) || !in.text(r.text) || !in.atEnd())
        return false;
    r.delivered = delivered != 0;
    r.answered = answered != 0;
    return true;
}

std::string socketPath(const std::string& dir, int pid) { return dir + "/" + std::to_string(pid) + ".sock"; }

// The kernel supplies these credentials for the connected socket; they are not something the peer
// sends in a packet.
long peerUid(int fd)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return -1;
    return static_cast<long>(cred.uid);
}

namespace {

// A packet socket that does not block, and in `addr` the address of `path`;
// -1 when the path is too long for an address or no socket is left.
int packetSocket(const std::string& path, sockaddr_un& addr)
{
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    // An equal size is refused too, because the address must also hold the NUL.
    if (path.size() >= sizeof addr.sun_path)
        return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // SOCK_SEQPACKET keeps packet boundaries: one send arrives as one receive, so no length prefix
    // is needed around a packet.
    return ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

}  // namespace

int listenPeer(const std::string& path)
{
    sockaddr_un addr;
    int fd = packetSocket(path, addr);
    if (fd < 0)
        return -1;
    // A socket left by a process of the same id that is gone.
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, kListenBacklog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int connectPeer(const std::string& path, Unreached& why)
{
    why = Unreached::Refused;
    sockaddr_un addr;
    int fd = packetSocket(path, addr);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // A Unix socket that does not block says EAGAIN when the listener's
        // queue is full.
        if (errno == ECONNREFUSED || errno == ENOENT)
            why = Unreached::Gone;
        else if (errno == EAGAIN)
            why = Unreached::Full;
        ::close(fd);
        return -1;
    }
    if (peerUid(fd) != static_cast<long>(::getuid())) {
        ::close(fd);
        return -1;
    }
    why = Unreached::None;
    return fd;
}

bool sendPacket(int fd, const std::string& bytes)
{
    if (bytes.size() > kMaxPacket)
        return false;
    // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would end
    // the process.
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n == static_cast<ssize_t>(bytes.size());
}

bool receivePacket(int fd, std::string& bytes)
{
    // One byte more than the limit: recv silently cuts a longer packet to the buffer, so 513 bytes
    // received reveals one that was too big.
    char buf[kMaxPacket + 1];
    ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0 || static_cast<size_t>(n) > kMaxPacket)
        return false;
    bytes.assign(buf, static_cast<size_t>(n));
    return true;
}

}  // namespace win16::ipc
