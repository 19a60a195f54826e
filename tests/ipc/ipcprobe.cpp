// Connects to a program's socket as whatever user runs it, without checking
// the other end, and asks its window 1 with message 2024.
// Exit status: 0 answered, 1 the connection was closed unanswered, 2 no
// connection at all.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ipc/marshal.h"
#include "ipc/wire.h"

// The busy question the player and the recorder declare.
constexpr uint32_t kBusyQuestion = 2024;

int main(int argc, char** argv)
{
    if (argc != 3)
        return 64;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", argv[1]);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("connect");
        return 2;
    }
    win16::ipc::Request req;
    req.kind = win16::ipc::RequestKind::Send;
    req.hwnd = static_cast<uint16_t>(std::atoi(argv[2]));
    req.msg = kBusyQuestion;
    std::string bytes = win16::ipc::encode(req);
    if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0)
        return 1;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 3000) <= 0)
        return 1;
    win16::ipc::Reply reply;
    return win16::ipc::receivePacket(fd, bytes) && win16::ipc::decode(bytes, reply) && reply.delivered ? 0 : 1;
}
