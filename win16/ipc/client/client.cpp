// The client side of the layer across processes, over the ipc module's
// calls and the kernel's runtime folder and DOS names.
#include "w16client.h"

#include <unistd.h>

#include "core/resources.h"
#include "ipc/marshal.h"
#include "ipc/registry.h"
#include "kernel/context.h"
#include "kernel/instance.h"
#include "kernel/process.h"

namespace win16::client {

static_assert(kWaitMs == ipc::kSendTimeoutMs && kMaxPath == ipc::kMaxText);

namespace {

// The declaration of the program the tool talks to, compiled into the tool
// with that program's resources: which of its messages carry a text, and its
// busy question, are read from it, as that program reads them itself.
const res::ProgramInfo* declared()
{
    static const res::ProgramInfo* info = res::programInfoIn(Win16ModuleResources());
    return info;
}

const ipc::Crossings& crossings()
{
    static const ipc::Crossings table = declared() ? ipc::Crossings(*declared()) : ipc::Crossings();
    return table;
}

Outcome outcomeOf(ipc::Outcome out)
{
    switch (out) {
    case ipc::Outcome::Done:
        return Outcome::Done;
    case ipc::Outcome::Gone:
        return Outcome::Gone;
    case ipc::Outcome::NotTaken:
        return Outcome::NotTaken;
    default:
        return Outcome::NoAnswer;
    }
}

// Sends `req` to the window and waits for its reply; a window that is not
// there counts as one that did not answer.
Outcome ask(const std::string& dir, const Window& w, ipc::Request& req, ipc::Reply& reply)
{
    req.hwnd = w.hwnd;
    ipc::Outcome out = ipc::call(dir, w.pid, req, reply, ipc::kSendTimeoutMs, nullptr);
    if (out == ipc::Outcome::Done && !reply.delivered)
        out = ipc::Outcome::NoAnswer;
    return outcomeOf(out);
}

}  // namespace

Programs::Programs()
{
    dir_ = chooseRuntimeDir(why_);
}

std::vector<Window> Programs::windows() const
{
    std::vector<Window> out;
    for (auto& w : ipc::peerWindows(dir_, ::getpid()))
        out.push_back(Window{w.pid, w.hwnd, std::move(w.title)});
    return out;
}

Outcome Programs::postCommand(const Window& w, uint16_t id, const char* path) const
{
    ipc::Request req;
    if (!crossings().prepare(ipc::kMsgCommand, id, reinterpret_cast<intptr_t>(path), true, req))
        return Outcome::Refused;
    req.kind = ipc::RequestKind::Post;
    req.hwnd = w.hwnd;
    ipc::Reply none;
    return outcomeOf(ipc::call(dir_, w.pid, req, none, ipc::kSendTimeoutMs, nullptr));
}

Outcome Programs::controlText(const Window& w, int id, std::string& text) const
{
    ipc::Request req;
    req.kind = ipc::RequestKind::ControlText;
    req.wParam = static_cast<uint64_t>(id);
    ipc::Reply reply;
    Outcome out = ask(dir_, w, req, reply);
    text = out == Outcome::Done ? reply.text : "";
    return out;
}

Outcome Programs::askBusy(const Window& w, bool& busy, std::string& name) const
{
    uintptr_t slot = 0;
    ipc::Request req;
    busy = false;
    name.clear();
    if (!declared() || !declared()->busyQuery ||
        !crossings().prepare(declared()->busyQuery, 0, reinterpret_cast<intptr_t>(&slot), false, req))
        return Outcome::Refused;
    req.kind = ipc::RequestKind::Send;
    ipc::Reply reply;
    Outcome out = ask(dir_, w, req, reply);
    ipc::AnswerBuffer buffer;
    if (out == Outcome::Done)
        crossings().conclude(req, reply, reinterpret_cast<intptr_t>(&slot), buffer);
    busy = slot != 0;
    name = busy ? buffer.name : "";
    return out;
}

void useDrivesOf(const char* argv0)
{
    initProcess(argv0, nullptr);
}

std::optional<std::string> dosPath(const std::string& hostPath)
{
    return kernel().dos.toDos(hostPath);
}

}  // namespace win16::client
