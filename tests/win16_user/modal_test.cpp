// The one rule of every modal window: while it is open its owner, or with
// no owner every other top-level window, takes no input; afterwards each
// is as it was before.
#include <gtest/gtest.h>

#include "support.h"

using namespace w16test;

namespace {
struct Seen {
    HWND other = 0;
    bool otherEnabled = true;
};
Seen* gSeen = nullptr;

BOOL CALLBACK endAtOnce(HWND h, UINT m, WPARAM, LPARAM)
{
    if (m == WM_INITDIALOG) {
        gSeen->otherEnabled = IsWindowEnabled(gSeen->other) != FALSE;
        EndDialog(h, 1);
    }
    return FALSE;
}

BOOL CALLBACK quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
}  // namespace

TEST(ModalScope, ADialogBoxHoldsBackItsOwnerOrWithoutOneEveryOtherWindow)
{
    struct Case {
        const char* what;
        bool owned;
        bool disabledBefore;
    };
    const Case cases[] = {
        {"owned", true, false},
        {"ownerless", false, false},
        {"owned by a window already disabled", true, true},
    };
    for (const Case& c : cases) {
        Session run;
        Seen seen;
        gSeen = &seen;
        seen.other = CreateDialog(program(), "PLAIN", 0, asProc(quiet));
        ASSERT_NE(seen.other, 0) << c.what;
        if (c.disabledBefore)
            EnableWindow(seen.other, FALSE);
        EXPECT_EQ(DialogBox(program(), "PLAIN", c.owned ? seen.other : 0, asProc(endAtOnce)), 1) << c.what;
        EXPECT_FALSE(seen.otherEnabled) << c.what << ": held back while the box is open";
        EXPECT_EQ(IsWindowEnabled(seen.other) != FALSE, !c.disabledBefore) << c.what << ": as it was before";
        DestroyWindow(seen.other);
        gSeen = nullptr;
    }
}
