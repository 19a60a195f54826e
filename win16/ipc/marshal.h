// Which messages cross to another process, and how their pointers travel:
// one table that the sending side (prepare, conclude) and the receiving
// side (receive) both read.
//
//   WM_NULL, WM_CLOSE        as they are
//   WM_COMMAND               wParam and lParam as values, but for a text
//                            command the program declared: its lParam text
//                            crosses and arrives as the address of a copy
//                            that lives until the handler returns
//   a declared text answer   sent only; the answer slot at lParam comes
//                            back as 0 or as the address of the answer's
//                            text in a buffer of the asking side
//
// The program declares its text commands and text answers in its
// PROGRAMINFO resource (res::ProgramInfo); both sides read their own
// program's declaration. WM_GETTEXT and WM_GETTEXTLENGTH do not cross
// either: the title comes from the window registry. Nothing else crosses
// (SendMessage returns 0, PostMessage FALSE): any other message may carry a
// pointer that means nothing in another process. A text longer than a path
// buffer holds (127 characters) is refused, never cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/resources.h"
#include "ipc/node.h"
#include "ipc/wire.h"

namespace win16::ipc {

constexpr uint32_t kMsgNull = 0x0000;
constexpr uint32_t kMsgGetText = 0x000D;
constexpr uint32_t kMsgGetTextLength = 0x000E;
constexpr uint32_t kMsgClose = 0x0010;
constexpr uint32_t kMsgCommand = 0x0111;

// The asking side's buffer for the text of an answer.
struct AnswerBuffer {
    char name[kMaxText + 1] = {};
};

class Crossings {
public:
    // The layer's own messages only.
    Crossings() = default;
    // And the text commands and answers a program declares.
    explicit Crossings(const res::ProgramInfo& declared);

    // Fills a request for the message, reading what its pointers point to.
    // False when the message does not cross (or its text does not fit).
    bool prepare(uint32_t msg, uint64_t wp, int64_t lp, bool posted, Request& req) const;
    // Writes what the reply brings back into the sender's memory (a text
    // answer's slot).
    void conclude(const Request& req, const Reply& reply, int64_t lp, AnswerBuffer& buffer) const;
    // Runs a request on this process's windows.
    Reply receive(const Request& req, LocalWindows& local) const;

private:
    bool textCommand(uint64_t wp) const;
    bool textAnswer(uint32_t msg) const;

    std::vector<uint16_t> textCommands_, textAnswers_;
};

}  // namespace win16::ipc
