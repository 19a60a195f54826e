// Marshalling of the messages that cross between processes.
#include "ipc/marshal.h"

#include <algorithm>
#include <cstring>

namespace win16::ipc {

namespace {

// The text at `p` if it ends within a path buffer.
bool pathText(int64_t p, std::string& out)
{
    const char* s = reinterpret_cast<const char*>(static_cast<intptr_t>(p));
    size_t n = ::strnlen(s, kMaxText + 1);
    if (n > kMaxText)
        return false;
    out.assign(s, n);
    return true;
}

}  // namespace

bool prepare(uint32_t msg, uint64_t wp, int64_t lp, bool posted, Request& req)
{
    req.msg = msg;
    req.wParam = wp;
    req.lParam = 0;
    req.hasText = false;
    req.text.clear();
    switch (msg) {
    case kMsgNull:
    case kMsgClose:
        return true;
    case kMsgCommand:
        if ((wp & 0xFFFF) == kCmdOpenPath && lp != 0) {
            req.hasText = true;
            return pathText(lp, req.text);
        }
        req.lParam = lp;
        return true;
    case kMsgBusyQuery:
        // Its answer comes back only to a caller that waits.
        return !posted && lp != 0;
    default:
        return false;
    }
}

void conclude(const Request& req, const Reply& reply, int64_t lp, AnswerBuffer& buffer)
{
    if (req.msg != kMsgBusyQuery || lp == 0)
        return;
    auto* slot = reinterpret_cast<uintptr_t*>(static_cast<intptr_t>(lp));
    if (!reply.busy) {
        *slot = 0;
        return;
    }
    size_t n = std::min(reply.text.size(), kMaxText);
    std::memcpy(buffer.name, reply.text.data(), n);
    buffer.name[n] = 0;
    *slot = reinterpret_cast<uintptr_t>(buffer.name);
}

Reply receive(const Request& req, LocalWindows& local)
{
    Reply reply;
    auto deliver = [&](int64_t lp) {
        reply.delivered = local.deliver(req.hwnd, req.msg, req.wParam, lp, reply.result);
    };
    if (req.kind == RequestKind::ControlText) {
        reply.delivered = local.controlText(req.hwnd, static_cast<int>(req.wParam), reply.text) &&
                          reply.text.size() <= kMaxText;
        if (!reply.delivered)
            reply.text.clear();
        return reply;
    }
    switch (req.msg) {
    case kMsgNull:
    case kMsgClose:
        deliver(0);
        break;
    case kMsgCommand:
        if ((req.wParam & 0xFFFF) == kCmdOpenPath) {
            // Never a number from the wire taken as an address.
            std::string copy = req.text;  // lives until the handler returns
            deliver(req.hasText ? static_cast<int64_t>(reinterpret_cast<intptr_t>(copy.c_str())) : 0);
        } else if (!req.hasText) {
            deliver(req.lParam);
        }
        break;
    case kMsgBusyQuery:
        if (req.kind == RequestKind::Send) {
            uintptr_t slot = 0;
            deliver(static_cast<int64_t>(reinterpret_cast<intptr_t>(&slot)));
            reply.busy = slot != 0;
            // A name that does not fit crosses as none: the answer stays busy.
            if (reply.busy && !pathText(static_cast<int64_t>(slot), reply.text))
                reply.text.clear();
        }
        break;
    default:
        break;
    }
    return reply;
}

}  // namespace win16::ipc
