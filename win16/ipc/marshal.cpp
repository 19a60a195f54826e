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
    // Looks at no more than 128 bytes: 127 characters and a NUL give n = 127 and pass, 128 without
    // a NUL give n = 128 and are refused.
    size_t n = ::strnlen(s, kMaxText + 1);
    if (n > kMaxText)
        return false;
    out.assign(s, n);
    return true;
}

}  // namespace

Crossings::Crossings(const res::ProgramInfo& declared)
    : textCommands_(declared.textCommands, declared.textCommands + declared.textCommandCount),
      textAnswers_(declared.textAnswers, declared.textAnswers + declared.textAnswerCount)
{
}

bool Crossings::textCommand(uint64_t wp) const
{
    // Only the low word of wParam is compared, so 0x00010065 matches a declared 0x65.
    return std::find(textCommands_.begin(), textCommands_.end(), wp & 0xFFFF) != textCommands_.end();
}

bool Crossings::textAnswer(uint32_t msg) const
{
    return std::find(textAnswers_.begin(), textAnswers_.end(), msg) != textAnswers_.end();
}

// Leaves req.kind and req.hwnd to the caller. After false the request may be half filled and must
// not be sent.
bool Crossings::prepare(uint32_t msg, uint64_t wp, int64_t lp, bool posted, Request& req) const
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
        // A text command with a null lParam takes the plain path below and arrives as 0.
        if (textCommand(wp) && lp != 0) {
            req.hasText = true;
            return pathText(lp, req.text);
        }
        req.lParam = lp;
        return true;
    // The slot's address stays here, with req.lParam left 0: receive makes a slot of its own, and
    // conclude fills the caller's.
    default:
        // A text answer comes back only to a caller that waits.
        return textAnswer(msg) && !posted && lp != 0;
    }
}

// The slot ends up pointing into the buffer, so the buffer must outlive every use of the slot.
void Crossings::conclude(const Request& req, const Reply& reply, int64_t lp, AnswerBuffer& buffer) const
{
    if (!textAnswer(req.msg) || lp == 0)
        return;
    auto* slot = reinterpret_cast<uintptr_t*>(static_cast<intptr_t>(lp));
    if (!reply.answered) {
        *slot = 0;
        return;
    }
    // The length comes from another process, so it is capped here too: at most 127 characters,
    // with the NUL at name[127].
    size_t n = std::min(reply.text.size(), kMaxText);
    std::memcpy(buffer.name, reply.text.data(), n);
    buffer.name[n] = 0;
    *slot = reinterpret_cast<uintptr_t>(buffer.name);
}

Reply Crossings::receive(const Request& req, LocalWindows& local) const
{
    Reply reply;
    auto deliver = [&](int64_t lp) {
        reply.delivered = local.deliver(req.hwnd, req.msg, req.wParam, lp, reply.result);
    };
    if (req.kind == RequestKind::ControlText) {
        reply.delivered = local.controlText(req.hwnd, static_cast<int>(req.wParam), reply.text) &&
                          reply.text.size() <= kMaxText;
        // An overlong text counts as undelivered and does not travel back.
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
        // This process's own declaration decides: a text command without text is delivered with 0,
        // whatever its lParam, and text on an undeclared command delivers nothing.
        if (textCommand(req.wParam)) {
            // Never a number from the wire taken as an address.
            std::string copy = req.text;  // lives until the handler returns
            deliver(req.hasText ? static_cast<int64_t>(reinterpret_cast<intptr_t>(copy.c_str())) : 0);
        } else if (!req.hasText) {
            deliver(req.lParam);
        }
        break;
    default:
        if (textAnswer(req.msg) && req.kind == RequestKind::Send) {
            // The handler stores its text's address here; that text must still be valid after it
            // returns, when it is copied into the reply.
            uintptr_t slot = 0;
            deliver(static_cast<int64_t>(reinterpret_cast<intptr_t>(&slot)));
            reply.answered = slot != 0;
            // A text that does not fit crosses as none: the slot stays not 0.
            if (reply.answered && !pathText(static_cast<int64_t>(slot), reply.text))
                reply.text.clear();
        }
        break;
    }
    return reply;
}

}  // namespace win16::ipc
