// Which messages cross between processes and what their pointers become.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ipc/marshal.h"
#include "ipc/wire.h"

using namespace win16::ipc;

namespace {

// Goes through intptr_t so that deliver, which casts back the same way, gets the identical pointer
// out of the 64-bit lParam.
int64_t addr(const void* p) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(p)); }

// A program that declares the player's path command and busy question.
constexpr uint32_t kMsgBusyQuery = 2024;
constexpr uint64_t kCmdOpenPath = 1005;
const uint16_t kTextCommands[] = {1005};
const uint16_t kTextAnswers[] = {2024};
// The initializer is positional, and each id array is followed by its element count, here 1. An id
// added to an array counts only if that number is raised with it.
const win16::res::ProgramInfo kDeclared = {nullptr, nullptr, 0, 0, 1005, 0, 0, 2024, kTextCommands, 1, kTextAnswers, 1, nullptr, nullptr};
const Crossings kTable(kDeclared);

// Records what arrives; answers 2024 with `answer` (null: idle).
class FakeWindows : public LocalWindows {
public:
    // Window 7 is the one window that exists here. Any other handle returns false before anything
    // is recorded, so sent() must address 7.
    bool deliver(uint16_t hwnd, uint32_t msg, uint64_t wp, int64_t lp, int64_t& result) override
    {
        if (hwnd != 7)
            return false;
        got = {msg, wp, lp};
        // The command id is the low word of wp. The text is copied during the call, so the tests
        // can compare it after receive has returned, whatever became of the memory behind lp.
        if (msg == kMsgCommand && (wp & 0xFFFF) == kCmdOpenPath && lp)
            text = reinterpret_cast<const char*>(static_cast<intptr_t>(lp));
        // Writes through lp without a null check, so a 2024 that gets this far must carry a valid
        // slot.
        if (msg == kMsgBusyQuery)
            *reinterpret_cast<uintptr_t*>(static_cast<intptr_t>(lp)) = reinterpret_cast<uintptr_t>(answer);
        // An arbitrary non-zero value that receive has to hand back in Reply::result.
        result = 42;
        return true;
    }
    bool controlText(uint16_t, int, std::string&) override { return false; }
    std::vector<PeerWindow> topLevels() override { return {}; }

    struct {
        uint32_t msg;
        uint64_t wp;
        int64_t lp;
    } got{};
    std::string text;
    const char* answer = nullptr;
};

// Builds a request as a sending program would, through kTable with posted = false. Kind and window
// are filled in afterwards because prepare is not told them. A refused message fails the test but
// still returns the request.
Request sent(uint32_t msg, uint64_t wp, int64_t lp)
{
    Request r;
    EXPECT_TRUE(kTable.prepare(msg, wp, lp, false, r));
    r.kind = RequestKind::Send;
    r.hwnd = 7;
    return r;
}

}  // namespace

TEST(Marshal, OnlyTheMessagesWithoutStrayPointersCross)
{
    uintptr_t slot = 0;
    const char* path = "C:\\MUSIC\\SONG.MP2";
    struct Case {
        uint32_t msg;
        uint64_t wp;
        int64_t lp;
        bool posted;
        bool crosses;
        bool text;
    } cases[] = {
        {kMsgCommand, 501, 0, true, true, false},
        {kMsgCommand, 1005, addr(path), true, true, true},
        {kMsgCommand, 1005, 0, false, true, false},
        {kMsgClose, 0, 0, true, true, false},
        {kMsgBusyQuery, 0, addr(&slot), false, true, false},
        {kMsgBusyQuery, 0, addr(&slot), true, false, false},  // its answer has nowhere to go
        {kMsgBusyQuery, 0, 0, false, false, false},
        {0x000C /* WM_SETTEXT */, 0, addr(path), false, false, false},
        {0x0400 /* WM_USER */, 1, 2, false, false, false},
    };
    for (const auto& c : cases) {
        Request r;
        EXPECT_EQ(kTable.prepare(c.msg, c.wp, c.lp, c.posted, r), c.crosses) << "message " << c.msg << " wp " << c.wp;
        if (c.crosses) {
            EXPECT_EQ(r.hasText, c.text) << "message " << c.msg;
            EXPECT_EQ(r.lParam, 0) << "no address crosses as a number";
        }
    }
    // Without the declaration the busy question stays home, and on arrival
    // neither its slot nor a command's path is taken as an address.
    const Crossings layerOnly;
    Request r;
    EXPECT_FALSE(layerOnly.prepare(kMsgBusyQuery, 0, addr(&slot), false, r));
    EXPECT_FALSE(layerOnly.prepare(2100, 0, addr(&slot), false, r));
    FakeWindows local;
    // Prepared by kTable, which declares 2024, and addressed to window 7, which would take it. The
    // refusal therefore has to come from the receiving table alone.
    Request ask = sent(kMsgBusyQuery, 0, addr(&slot));
    EXPECT_FALSE(layerOnly.receive(ask, local).delivered);
}

TEST(Marshal, APathLongerThanAPathBufferIsRefusedNotCut)
{
    Request r;
    // The two sides of the limit: kMaxText characters cross whole, one more is refused.
    std::string fits(kMaxText, 'A'), over(kMaxText + 1, 'A');
    ASSERT_TRUE(kTable.prepare(kMsgCommand, kCmdOpenPath, addr(fits.c_str()), true, r));
    EXPECT_EQ(r.text, fits);
    EXPECT_FALSE(kTable.prepare(kMsgCommand, kCmdOpenPath, addr(over.c_str()), true, r));
}

TEST(Marshal, PathArrivesAsTheAddressOfACopy)
{
    FakeWindows local;
    std::string path = "Z:\\TMP\\TONE.WAV";
    Request r = sent(kMsgCommand, kCmdOpenPath, addr(path.c_str()));
    Reply reply = kTable.receive(r, local);
    EXPECT_TRUE(reply.delivered);
    EXPECT_EQ(reply.result, 42);
    EXPECT_EQ(local.text, path);
    // The original string is still alive, so a different address shows that the window was given
    // another buffer.
    EXPECT_NE(local.got.lp, addr(path.c_str()));

    // A number from the wire is never taken for an address.
    Request forged = sent(kMsgCommand, kCmdOpenPath, 0);
    // With lp 0 the request holds no text, so this number is the one thing that could reach the
    // window as a pointer.
    forged.lParam = 0x1234;
    kTable.receive(forged, local);
    EXPECT_EQ(local.got.lp, 0);
}

TEST(Marshal, BusyAnswerComesBackAsTheAskersOwnCopy)
{
    FakeWindows local;
    std::string name = "C:\\REC0001.WAV", tooLong(300, 'N');
    struct Case {
        const char* answer;
        bool busy;
        std::string text;
    } cases[] = {
        {nullptr, false, ""},
        {name.c_str(), true, name},
        {tooLong.c_str(), true, ""},  // busy all the same, but no name cut short
    };
    for (const auto& c : cases) {
        local.answer = c.answer;
        // Starts non-zero, so the idle case passes only if conclude really writes 0.
        uintptr_t slot = 0xDEAD;
        Request r = sent(kMsgBusyQuery, 0, addr(&slot));
        Reply reply;
        // The reply takes the trip through its wire form, so conclude works only with what
        // survives encoding.
        ASSERT_TRUE(decode(encode(kTable.receive(r, local)), reply));
        AnswerBuffer buffer;
        kTable.conclude(r, reply, addr(&slot), buffer);
        if (!c.busy) {
            EXPECT_EQ(slot, 0u);
            continue;
        }
        // A non-zero slot is what says busy. The 300-character name thus still yields the buffer's
        // address, with an empty string in it.
        ASSERT_EQ(slot, reinterpret_cast<uintptr_t>(buffer.name));
        EXPECT_EQ(std::string(buffer.name), c.text);
    }
}

TEST(Wire, PacketsRoundTripAndMalformedOnesAreRefused)
{
    Request r;
    r.kind = RequestKind::Post;
    r.hwnd = 3;
    r.msg = kMsgCommand;
    r.wParam = kCmdOpenPath;
    r.hasText = true;
    r.text = "C:\\A.MP2";
    std::string bytes = encode(r);
    Request back;
    ASSERT_TRUE(decode(bytes, back));
    EXPECT_EQ(back.kind, RequestKind::Post);
    EXPECT_EQ(back.hwnd, 3);
    EXPECT_EQ(back.text, r.text);

    std::string nulInside = bytes;
    // Replaces a byte without changing the length, so the size cannot be the reason for refusal.
    nulInside[nulInside.size() - 3] = '\0';
    // Reuses r only after its text was compared above. encode is given the overlong text as it is,
    // and decode has to refuse it.
    r.text = std::string(kMaxText + 1, 'x');
    std::string longBytes = encode(r);
    // In order: one byte short, one byte too many, a NUL inside, text over the limit, and the
    // first four bytes replaced.
    for (const std::string& bad : {bytes.substr(0, bytes.size() - 1), bytes + "x", nulInside, longBytes,
                                   std::string("XXXX") + bytes.substr(4)}) {
        Request out;
        EXPECT_FALSE(decode(bad, out));
    }
    Reply reply;
    EXPECT_FALSE(decode(bytes, reply)) << "a request is no reply";
}
