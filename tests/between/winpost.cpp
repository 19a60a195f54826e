// winpost DIR TITLE close | ask
// winpost DIR soak N
//
// Reaches the top-level window of another program whose title starts with
// TITLE, through the runtime folder DIR, as a program of the layer does:
// close posts it WM_CLOSE; ask sends it message 2024 and prints "busy
// NAME" or "idle".
// soak runs N cycles of the two programs asking each other: two Records
// posted to the recorder at once, as a double click (each asks the player),
// its Stop once it records, then the player's Play (sent: it asks the
// recorder).
// Exit status: 0 done, 1 no answer, 2 no such window, 64 wrong use.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ipc/marshal.h"
#include "ipc/node.h"
#include "ipc/registry.h"

using namespace win16;

// The busy question the player and the recorder declare.
constexpr uint32_t kBusyQuestion = 2024;

namespace {

const ipc::PeerWindow* windowTitled(const std::vector<ipc::PeerWindow>& list, const std::string& title)
{
    for (const auto& w : list)
        if (w.title.compare(0, title.size(), title) == 0)
            return &w;
    return nullptr;
}

bool command(const std::string& dir, const ipc::PeerWindow& w, unsigned id, ipc::RequestKind kind)
{
    ipc::Request req;
    req.kind = kind;
    req.hwnd = w.hwnd;
    req.msg = ipc::kMsgCommand;
    req.wParam = id;
    ipc::Reply reply;
    return ipc::call(dir, w.pid, req, reply, ipc::kSendTimeoutMs, nullptr) == ipc::Outcome::Done &&
           (kind == ipc::RequestKind::Post || reply.delivered);
}

int soak(const std::string& dir, int cycles)
{
    auto list = ipc::peerWindows(dir, ::getpid());
    const ipc::PeerWindow* rec = windowTitled(list, "VornSound Recorder");
    const ipc::PeerWindow* ply = windowTitled(list, "VornSound Player");
    if (!rec || !ply) {
        std::fprintf(stderr, "winpost: the recorder and the player must both run\n");
        return 2;
    }
    using Kind = ipc::RequestKind;
    for (int i = 0; i < cycles; ++i) {
        bool ok = command(dir, *rec, 601, Kind::Post) && command(dir, *rec, 601, Kind::Post);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ipc::kSendTimeoutMs);
        bool recording = false;
        while (ok && !recording && std::chrono::steady_clock::now() < deadline) {
            ipc::Request req;
            req.kind = Kind::Send;
            req.hwnd = rec->hwnd;
            req.msg = kBusyQuestion;
            ipc::Reply reply;
            ok = ipc::call(dir, rec->pid, req, reply, ipc::kSendTimeoutMs, nullptr) == ipc::Outcome::Done;
            recording = reply.answered;
        }
        if (!recording || !command(dir, *rec, 606, Kind::Send) || !command(dir, *ply, 501, Kind::Send)) {
            std::fprintf(stderr, "winpost: %s in cycle %d\n", recording ? "no answer" : "no take began", i);
            return 1;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[2], "soak") == 0)
        return soak(argv[1], std::atoi(argv[3]));
    if (argc != 4 || (std::strcmp(argv[3], "close") != 0 && std::strcmp(argv[3], "ask") != 0)) {
        std::fprintf(stderr, "usage: winpost DIR TITLE close|ask, or winpost DIR soak N\n");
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
        req.msg = kBusyQuestion;
        if (ipc::call(dir, w.pid, req, reply, ipc::kSendTimeoutMs, nullptr) != ipc::Outcome::Done || !reply.delivered)
            return 1;
        std::printf(reply.answered ? "busy %s\n" : "idle\n", reply.text.c_str());
        return 0;
    }
    std::fprintf(stderr, "winpost: no window titled %s...\n", title.c_str());
    return 2;
}
