// Other programs' top-level windows as the Win16 calls of this process see
// them: each gets a handle of its own here (handle_range::kPeerWindow, just
// above every handle of this process's window table) that names it for
// FindWindow, EnumWindows, GetWindowText, IsWindow, SendMessage and
// PostMessage.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/handle_table.h"
#include "ipc/marshal.h"
#include "ipc/node.h"

namespace win16::ipc {

constexpr uint16_t kFirstAlias = handle_range::kPeerWindow.first;
constexpr uint16_t kLastAlias = handle_range::kPeerWindow.last;
constexpr bool isAlias(uint16_t h) { return h >= kFirstAlias && h <= kLastAlias; }

class Peers {
public:
    // Starts this process's node in `dir`, serving `local`; what crosses
    // either way is what `crossings` says.
    Peers(std::string dir, LocalWindows& local, Crossings crossings);

    Node& node() { return node_; }

    // The first peer window with this title (null: any), or 0.
    uint16_t find(const char* title);
    // Every peer window, by process id then in each process's order.
    std::vector<uint16_t> all();
    bool isForeign(uint16_t h) const { return aliases_.count(h) != 0; }
    bool exists(uint16_t h);
    // The window's title as its process last published it.
    bool title(uint16_t h, std::string& text);

    // The message to the window in its process. Send waits (and serves);
    // 0 when it does not cross, the peer is gone or does not answer in time.
    // WM_GETTEXT and WM_GETTEXTLENGTH are answered here from the title.
    int64_t send(uint16_t h, uint32_t msg, uint64_t wp, int64_t lp);
    bool post(uint16_t h, uint32_t msg, uint64_t wp, int64_t lp);

private:
    struct Alias {
        int pid;
        uint16_t hwnd;
        AnswerBuffer answer;
    };
    uint16_t aliasFor(const PeerWindow& w, const std::vector<PeerWindow>& live);

    Crossings crossings_;  // before node_, which reads it
    Node node_;
    std::map<uint16_t, std::unique_ptr<Alias>> aliases_;
    std::map<std::pair<int, uint16_t>, uint16_t> byPeer_;
    std::map<uint16_t, std::string> titles_;
    uint16_t next_ = kFirstAlias;
};

}  // namespace win16::ipc
