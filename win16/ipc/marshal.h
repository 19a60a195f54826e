// Which messages cross to another process, and how their pointers travel.
//
//   WM_NULL, WM_CLOSE        as they are
//   WM_COMMAND               wParam and lParam as values, but for command
//                            1005 (open a file): its path crosses as text
//                            and arrives as the address of a copy that
//                            lives until the handler returns
//   2024 (busy question)     sent only; the answer slot comes back as 0
//                            (idle) or, when busy, as the address of the
//                            busy file's name in a buffer of the asking side
//
// WM_GETTEXT and WM_GETTEXTLENGTH do not cross either: the title comes
// from the window registry. Nothing else crosses (SendMessage returns 0, PostMessage FALSE): any other
// message may carry a pointer that means nothing in another process. A text
// longer than a path buffer holds (127 characters) is refused, never cut.
#pragma once

#include <cstdint>
#include <string>

#include "ipc/node.h"
#include "ipc/wire.h"

namespace win16::ipc {

constexpr uint32_t kMsgNull = 0x0000;
constexpr uint32_t kMsgGetText = 0x000D;
constexpr uint32_t kMsgGetTextLength = 0x000E;
constexpr uint32_t kMsgClose = 0x0010;
constexpr uint32_t kMsgCommand = 0x0111;
constexpr uint32_t kMsgBusyQuery = 2024;
constexpr uint64_t kCmdOpenPath = 1005;

// Fills a request for the message, reading what its pointers point to.
// False when the message does not cross (or its text does not fit).
bool prepare(uint32_t msg, uint64_t wp, int64_t lp, bool posted, Request& req);

// The asking side's buffer for the busy file's name of message 2024.
struct AnswerBuffer {
    char name[kMaxText + 1] = {};
};
// Writes what the reply brings back into the sender's memory (2024's slot).
void conclude(const Request& req, const Reply& reply, int64_t lp, AnswerBuffer& buffer);

// Runs a request on this process's windows.
Reply receive(const Request& req, LocalWindows& local);

}  // namespace win16::ipc
