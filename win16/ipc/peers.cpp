// Handles for other programs' windows, and the Win16 calls made on them.
#include "ipc/peers.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace win16::ipc {

Peers::Peers(std::string dir, LocalWindows& local, Crossings crossings)
    : crossings_(std::move(crossings)), node_(std::move(dir), local, crossings_)
{
}

// Gives a peer window its handle here: the one it already has, or a new one entered in aliases_,
// byPeer_ and titles_ together. The list in `live` matters once the range is full, when it decides
// which handles may be dropped. Returns 0 when live windows hold the whole range.
uint16_t Peers::aliasFor(const PeerWindow& w, const std::vector<PeerWindow>& live)
{
    auto key = std::make_pair(w.pid, w.hwnd);
    if (auto it = byPeer_.find(key); it != byPeer_.end()) {
        titles_[it->second] = w.title;
        return it->second;
    }
    // 0x3FFF + 1 - 0x3000 gives 4096 handles.
    constexpr size_t kSpan = size_t(kLastAlias) + 1 - kFirstAlias;
    if (aliases_.size() >= kSpan) {
        // Full: forget the windows that are gone.
        for (auto it = aliases_.begin(); it != aliases_.end();) {
            bool seen = std::any_of(live.begin(), live.end(), [&](const PeerWindow& p) {
                return p.pid == it->second->pid && p.hwnd == it->second->hwnd;
            });
            if (seen) {
                ++it;
                continue;
            }
            // byPeer_ goes first because its key is read through the alias, which the erase below
            // destroys.
            byPeer_.erase(std::make_pair(it->second->pid, it->second->hwnd));
            titles_.erase(it->first);
            it = aliases_.erase(it);
        }
        if (aliases_.size() >= kSpan)
            return 0;
    }
    // A free handle exists at this point, so the search ends. next_ stays on the handle just
    // given; the following call steps past it, and after 0x3FFF it wraps to 0x3000.
    while (aliases_.count(next_))
        next_ = next_ == kLastAlias ? kFirstAlias : static_cast<uint16_t>(next_ + 1);
    uint16_t h = next_;
    aliases_[h] = std::make_unique<Alias>(Alias{w.pid, w.hwnd, {}});
    byPeer_[key] = h;
    titles_[h] = w.title;
    return h;
}

uint16_t Peers::find(const char* title)
{
    auto live = peerWindows(node_.dir(), ::getpid());
    for (const auto& w : live)
        if (!title || w.title == title)
            return aliasFor(w, live);
    return 0;
}

std::vector<uint16_t> Peers::all()
{
    auto live = peerWindows(node_.dir(), ::getpid());
    std::vector<uint16_t> out;
    // A window that gets no handle (0) is left out of the list.
    for (const auto& w : live)
        if (uint16_t h = aliasFor(w, live))
            out.push_back(h);
    return out;
}

// Looks in the registry afresh, so a known handle whose window has closed answers false. It also
// refreshes titles_, which title() relies on.
bool Peers::exists(uint16_t h)
{
    auto it = aliases_.find(h);
    if (it == aliases_.end())
        return false;
    auto live = peerWindows(node_.dir(), ::getpid());
    for (const auto& w : live)
        if (w.pid == it->second->pid && w.hwnd == it->second->hwnd) {
            titles_[h] = w.title;
            return true;
        }
    return false;
}

bool Peers::title(uint16_t h, std::string& text)
{
    if (!exists(h))
        return false;
    text = titles_[h];
    return true;
}

int64_t Peers::send(uint16_t h, uint32_t msg, uint64_t wp, int64_t lp)
{
    auto it = aliases_.find(h);
    if (it != aliases_.end() && (msg == kMsgGetText || msg == kMsgGetTextLength)) {
        // The title as its program published it: no need to ask, and a
        // program that hangs does not hold up GetWindowText.
        std::string text;
        if (!title(h, text))
            return 0;
        if (msg == kMsgGetTextLength)
            return static_cast<int64_t>(text.size());
        char* buf = reinterpret_cast<char*>(static_cast<intptr_t>(lp));
        if (!buf || wp == 0)
            return 0;
        size_t n = std::min<size_t>(text.size(), wp - 1);
        std::memcpy(buf, text.data(), n);
        buf[n] = 0;
        return static_cast<int64_t>(n);
    }
    Request req;
    if (it == aliases_.end() || !crossings_.prepare(msg, wp, lp, false, req))
        return 0;
    req.kind = RequestKind::Send;
    req.hwnd = it->second->hwnd;
    Reply reply;
    if (call(node_.dir(), it->second->pid, req, reply, kSendTimeoutMs, &node_) != Outcome::Done || !reply.delivered)
        return 0;
    crossings_.conclude(req, reply, lp, it->second->answer);
    return reply.result;
}

bool Peers::post(uint16_t h, uint32_t msg, uint64_t wp, int64_t lp)
{
    auto it = aliases_.find(h);
    Request req;
    if (it == aliases_.end() || !crossings_.prepare(msg, wp, lp, true, req))
        return false;
    req.kind = RequestKind::Post;
    req.hwnd = it->second->hwnd;
    Reply reply;
    return call(node_.dir(), it->second->pid, req, reply, 0, nullptr) == Outcome::Done;
}

}  // namespace win16::ipc
