// winpost DIR TITLE close | ask
//
// Reaches the top-level window of another program whose title starts with
// TITLE, through the runtime folder DIR, as a program of the layer does:
// close posts it WM_CLOSE; ask sends it message 2024 and prints "busy
// NAME" or "idle".
// Exit status: 0 done, 1 no answer, 2 no such window, 64 wrong use.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ipc/marshal.h"
#include "ipc/node.h"
#include "ipc/registry.h"

using namespace win16;

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[3], "close") != 0 && std::strcmp(argv[3], "ask") != 0)) {
        std::fprintf(stderr, "usage: winpost DIR TITLE close|ask\n");
        return 64;
    }
    std::string dir = argv[1], title = argv[2];
    for (const auto& w : ipc::peerWindows(dir, ::getpid())) {
        if (w.title.compare(0, title.size(), title) != 0)
            continue;
        ipc::Request req;
        req.hwnd = w.hwnd;
        ipc::Reply reply;
        if (std::strcmp(argv[3], "close") == 0) {
            req.kind = ipc::RequestKind::Post;
            req.msg = ipc::kMsgClose;
            return ipc::call(dir, w.pid, req, reply, 0, nullptr) == ipc::Outcome::Done ? 0 : 1;
        }
        req.kind = ipc::RequestKind::Send;
        req.msg = ipc::kMsgBusyQuery;
        if (ipc::call(dir, w.pid, req, reply, ipc::kSendTimeoutMs, nullptr) != ipc::Outcome::Done || !reply.delivered)
            return 1;
        std::printf(reply.busy ? "busy %s\n" : "idle\n", reply.text.c_str());
        return 0;
    }
    std::fprintf(stderr, "winpost: no window titled %s...\n", title.c_str());
    return 2;
}
