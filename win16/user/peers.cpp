// This process's windows as other programs reach them.
#include "user/peers.h"

#include <memory>

#include "backend/backend.h"
#include "core/clock.h"
#include "kernel/context.h"
#include "kernel/module.h"
#include "user/message.h"
#include "user/window.h"

namespace win16::user {

namespace {

class TopLevelWindows : public ipc::LocalWindows {
public:
    bool deliver(uint16_t hwnd, uint32_t msg, uint64_t wp, int64_t lp, int64_t& result) override
    {
        Window* w = getWindow(hwnd);
        if (!w || w->parent || w->destroying)
            return false;
        result = sendMessage(hwnd, msg, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp));
        // The handler ran inside the wait for messages, not from the queue:
        // a WM_NULL in the queue ends that wait, so that the loop sees at once
        // what the handler changed (a dialog ended by a WM_CLOSE).
        postMessage(hwnd, WM_NULL, 0, 0);
        return true;
    }

    bool controlText(uint16_t hwnd, int id, std::string& text) override
    {
        Window* w = getWindow(hwnd);
        Window* c = w && !w->parent ? getWindow(findChild(hwnd, id)) : nullptr;
        if (!c)
            return false;
        text = c->text;
        return true;
    }

    std::vector<ipc::PeerWindow> topLevels() override
    {
        std::vector<ipc::PeerWindow> out;
        for (HWND h : user::topLevels())
            if (Window* w = getWindow(h); w && !w->destroying)
                out.push_back(ipc::PeerWindow{0, h, w->text});
        return out;
    }
};

struct State {
    TopLevelWindows local;
    std::unique_ptr<ipc::Peers> peers;
    backend::Backend* asked = nullptr;  // the backend asked to wake on the socket
    bool woken = false;                 // and its answer
    bool changed = false;               // the top-level windows since the last write
};

State& state()
{
    static State s;
    return s;
}

}  // namespace

ipc::Peers* peers()
{
    // Only a program's start chooses the runtime folder (with its instance
    // lock); code that runs the window module without one stays alone.
    const std::string& dir = kernel().runtimeDir;
    if (Clock::instance().isVirtual() || dir.empty())
        return nullptr;
    State& s = state();
    if (!s.peers)
        s.peers = std::make_unique<ipc::Peers>(dir, s.local, ipc::Crossings(programInfo()));
    return s.peers.get();
}

void topLevelsChanged()
{
    state().changed = true;
}

void publishTopLevels()
{
    State& s = state();
    if (!s.changed)
        return;
    s.changed = false;
    if (ipc::Peers* p = peers())
        p->node().publish();
}

void servePeers()
{
    // A handler that runs a modal loop serves from there in turn.
    if (State& s = state(); s.peers)
        s.peers->node().serve();
}

int peerPollMs()
{
    State& s = state();
    if (!s.peers || !s.peers->node().listening())
        return -1;
    ipc::Node& node = s.peers->node();
    if (s.asked != &backend::current()) {
        s.asked = &backend::current();
        s.woken = s.asked->wakeOnReadable(node.listenFd());
    }
    // A backend that wakes on the socket needs no short waits: a timer that
    // ticks every 30 ms would otherwise wake twice a tick. A request still
    // coming in over an accepted connection is looked at every 20 ms.
    return s.woken && !node.receiving() ? -1 : 20;
}

}  // namespace win16::user
