// Every kind of handle has its own numbers: a handle of one kind given to
// the calls of another names nothing there and is refused, as the platform
// refused it, instead of reaching some unrelated object.
#include <gtest/gtest.h>

#include <mmsystem.h>

#include <functional>
#include <string>
#include <vector>

#include "kernel/context.h"
#include "support.h"

using namespace w16test;

namespace {
// FALSE tells the dialog manager that the message was not handled, so the default processing runs.
BOOL CALLBACK quietProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
}  // namespace

TEST(HandleKinds, EachCallTakesOnlyHandlesOfItsOwnKind)
{
    Session run;
    // The two files made below are named on D:, which puts them in the session's own folder.
    win16::kernel().dos.setDrive('D', run.dir());
    // A writable array, because mmioOpen takes its file name as a non-const string.
    char mmioName[] = "D:\\KINDS.WAV";

    HWND window = CreateDialog(program(), "PLAIN", 0, asProc(quietProc));
    HMENU menu = CreateMenu();
    HDC dc = CreateCompatibleDC(0);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 16);
    HFILE file = _lcreat("D:\\KINDS.BIN", 0);
    HMMIO mmio = mmioOpen(mmioName, nullptr, MMIO_CREATE | MMIO_WRITE);
    HINSTANCE module = program();
    ASSERT_NE(window, 0);
    ASSERT_NE(menu, 0);
    ASSERT_NE(dc, 0);
    ASSERT_NE(block, 0);
    // A file handle of 0 can be valid, so failure is tested against HFILE_ERROR and not against 0
    // like the others.
    ASSERT_NE(file, HFILE_ERROR);
    ASSERT_NE(mmio, 0);

    struct Kind {
        const char* name;
        uint16_t handle;
        // A probe also runs on its own valid handle, so it must leave the object usable: the seeks
        // move by 0 from the current position and BitBlt copies one pixel onto itself.
        std::function<bool(uint16_t)> takes;
    };
    // The new menu is empty, so a count of 0 means accepted and a negative one refused. HFILE is
    // signed: its handle is stored as 16 unsigned bits and the probe casts it back through
    // int16_t.
    const std::vector<Kind> kinds = {
        {"window", window, [](uint16_t h) { return IsWindow(h) != FALSE; }},
        {"menu", menu, [](uint16_t h) { return GetMenuItemCount(h) >= 0; }},
        {"device context", dc, [](uint16_t h) { return BitBlt(h, 0, 0, 1, 1, h, 0, 0, SRCCOPY) != FALSE; }},
        {"global block", block, [](uint16_t h) { return GlobalSize(h) != 0; }},
        {"file", uint16_t(file), [](uint16_t h) { return _llseek(HFILE(int16_t(h)), 0, 1) != HFILE_ERROR; }},
        {"multimedia file", mmio, [](uint16_t h) { return mmioSeek(h, 0, SEEK_CUR) != -1; }},
        {"module", module, [](uint16_t h) {
             char buf[256];
             return GetModuleFileName(h, buf, sizeof buf) > 0;
         }},
    };
    // Seven probes times seven handles give 49 calls, of which the 7 on the diagonal must succeed.
    // Comparing addresses works because both loops refer to elements of the same vector; iterating
    // by value would break it.
    for (const Kind& call : kinds)
        for (const Kind& given : kinds)
            EXPECT_EQ(call.takes(given.handle), &call == &given)
                << "a " << given.name << " handle (" << given.handle << ") given to a " << call.name
                << " call";

    // Released after the last probe, since a closed handle would fail its own kind's call. The
    // module handle came from program() and is not released here.
    mmioClose(mmio, 0);
    _lclose(file);
    GlobalFree(block);
    DeleteDC(dc);
    DestroyMenu(menu);
    DestroyWindow(window);
}
