// Stock cursors: IDC_ARROW and IDC_WAIT (and the other stock ids) are
// handles of their own; SetCursor tells the backend which shape to show.
#include <windows.h>

#include "backend/backend.h"

namespace {
HCURSOR gCursor = 32512;  // IDC_ARROW

bool isStock(uintptr_t id) { return id >= 32512 && id <= 32651; }
}  // namespace

W16API HCURSOR WINAPI LoadCursor(HINSTANCE inst, LPCSTR name)
{
    // Programs carry no cursor resources; only the stock cursors exist.
    if (inst || !IS_INTRESOURCE(name))
        return 0;
    uintptr_t id = reinterpret_cast<uintptr_t>(name);
    return isStock(id) ? static_cast<HCURSOR>(id) : 0;
}

W16API HCURSOR WINAPI SetCursor(HCURSOR cursor)
{
    HCURSOR old = gCursor;
    if (cursor != gCursor) {
        gCursor = cursor;
        win16::backend::current().setCursor(cursor == 32514 ? win16::backend::CursorShape::Wait
                                                            : win16::backend::CursorShape::Arrow);
    }
    return old;
}
