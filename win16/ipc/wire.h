// What passes between two programs of the layer: one request packet and, for
// a sent message, one reply packet, over a Unix socket of the user's private
// runtime folder. Both ends check that the other runs as the same user.
#pragma once

#include <cstdint>
#include <string>

namespace win16::ipc {

constexpr uint32_t kWireVersion = 1;
// The longest text a packet carries: a DOS path of the platform (127
// characters and its NUL), so nothing crosses that a path buffer cannot hold.
constexpr size_t kMaxText = 127;

enum class RequestKind : uint32_t { Send = 1, Post = 2, ControlText = 3 };

struct Request {
    RequestKind kind = RequestKind::Send;
    uint16_t hwnd = 0;
    uint32_t msg = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    bool hasText = false;  // lParam is the address of `text` on arrival
    std::string text;
};

struct Reply {
    int64_t result = 0;
    bool delivered = false;  // the window exists and its procedure ran
    bool answered = false;   // a text answer: its slot was not 0
    std::string text;        // the text answer's text; control texts
};

// Packets as bytes; decoding refuses anything malformed or too long.
std::string encode(const Request& r);
std::string encode(const Reply& r);
bool decode(const std::string& bytes, Request& r);
bool decode(const std::string& bytes, Reply& r);

// The socket of a process in the runtime folder.
std::string socketPath(const std::string& dir, int pid);

// Listens on `path` for peers, without blocking; -1 when it cannot. A socket
// left there by a process that is gone is replaced; the new one is the
// user's alone.
int listenPeer(const std::string& path);
// Why a connection was not made.
enum class Unreached {
    None,
    Gone,     // nothing listens: the process is not running, its entries may go
    Full,     // it runs but has not taken the connections already waiting
    Refused,  // another user's, or no socket could be made
};
// How many connections may wait for a process to take them.
constexpr int kListenBacklog = 64;
// Connects to a peer's socket, without blocking; -1 with the reason in `why`.
int connectPeer(const std::string& path, Unreached& why);
// The user at the other end of a connected Unix socket, or -1.
long peerUid(int fd);
// One packet, without blocking.
bool sendPacket(int fd, const std::string& bytes);
// Receives one packet that is ready; false on an empty read (the peer
// closed) or an error.
bool receivePacket(int fd, std::string& bytes);

}  // namespace win16::ipc
