// The one rule of every modal window: while it is open its owner, or with
// no owner every other top-level window, takes no input; afterwards each
// is as it was before.
#include <gtest/gtest.h>

#include <vector>

#include "support.h"

#include <commdlg.h>

using namespace w16test;

namespace {
// The box's procedure writes this record and the test reads it after the box has gone.
// otherEnabled starts true, the wrong answer, so a procedure that never ran fails the check
// instead of passing it.
struct Seen {
    HWND other = 0;
    bool otherEnabled = true;
};
// A dialog procedure gets no pointer of the test's own, so the record reaches it through this
// global. It points at a local of the loop body and must be set before DialogBox runs.
Seen* gSeen = nullptr;

// Ends the box from its very first message, so no script is needed to close it. The owner must
// therefore be disabled before WM_INITDIALOG is sent, not merely by the time the box takes input.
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
        // The 1 is what endAtOnce gave to EndDialog, so a box that could not be made fails here.
        EXPECT_EQ(DialogBox(program(), "PLAIN", c.owned ? seen.other : 0, asProc(endAtOnce)), 1) << c.what;
        EXPECT_FALSE(seen.otherEnabled) << c.what << ": held back while the box is open";
        // The third case expects FALSE: a box that simply enabled its owner on closing, without
        // remembering the earlier state, would pass the first two cases and fail this one.
        EXPECT_EQ(IsWindowEnabled(seen.other) != FALSE, !c.disabledBefore) << c.what << ": as it was before";
        DestroyWindow(seen.other);
        gSeen = nullptr;
    }
}

namespace {
// What the owner saw of a box opened over it: WM_ENABLE each way, and where
// the focus was while it was disabled and while the box was open.
struct OwnerView {
    HWND owner = 0;
    std::vector<WPARAM> enables;
    // The starting values here are ones the test rejects or backs up with ticked: 1 is not the
    // expected 0, and enabledInBox starts true.
    HWND focusWhenDisabled = 1;
    HWND focusInBox = 1;
    bool enabledInBox = true;
    bool ticked = false;
};
OwnerView* gView = nullptr;

BOOL CALLBACK ownerProc(HWND h, UINT m, WPARAM wp, LPARAM)
{
    // owner stays 0 until CreateDialog has returned, so messages sent while the window is being
    // made are not recorded.
    if (!gView || h != gView->owner)
        return FALSE;
    if (m == WM_ENABLE) {
        gView->enables.push_back(wp);
        // Sampled inside WM_ENABLE itself: the focus must have left the owner's control by the
        // time the message arrives, not some time later.
        if (!wp)
            gView->focusWhenDisabled = GetFocus();
    } else if (m == WM_TIMER && !gView->ticked) {
        // Only the first tick counts. It is due at 100 ms and the scripts act after 300, so it
        // falls while the box is open.
        gView->ticked = true;
        gView->focusInBox = GetFocus();
        gView->enabledInBox = IsWindowEnabled(h) != FALSE;
        KillTimer(h, 1);
    }
    return FALSE;
}

int openBox(HWND owner) { return MessageBox(owner, "text", "caption", MB_OKCANCEL); }

int openFileDialog(HWND owner)
{
    // Pairs of a description and a pattern, each ended by a zero, with one more zero to end the
    // list.
    static const char filter[] = "WAV Audio Files\0*.WAV\0\0";
    char file[128] = "";
    OPENFILENAME ofn{};
    ofn.lStructSize = 72;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    return GetOpenFileName(&ofn);
}
}  // namespace

TEST(ModalScope, BoxesAndFileDialogsDisableTheOwnerTakeItsFocusAndGiveItBack)
{
    struct Case {
        const char* what;
        const char* script;
        // Both kinds of box are opened through one signature, so the same checks hold for each.
        int (*open)(HWND owner);
        int result;
        bool owned;
    };
    const Case cases[] = {
        {"message box", "wait 300\nclose", openBox, IDCANCEL, true},
        {"file dialog", "wait 300\nfile cancel", openFileDialog, FALSE, true},
        {"ownerless message box", "wait 300\nclose", openBox, IDCANCEL, false},
    };
    for (const Case& c : cases) {
        Session run(c.script);
        OwnerView view;
        gView = &view;
        view.owner = CreateDialog(program(), "BUTTONS", 0, asProc(ownerProc));
        ASSERT_NE(view.owner, 0) << c.what;
        HWND edit = GetDlgItem(view.owner, 600);
        // The focus goes to a control inside the owner, not to the owner, so the last check shows
        // that the exact control gets it back.
        SetFocus(edit);
        ASSERT_EQ(GetFocus(), edit) << c.what;
        // Set before the box opens, because the call below returns only when the box is closed;
        // the tick is the test's one look at the owner meanwhile.
        SetTimer(view.owner, 1, 100, nullptr);

        EXPECT_EQ(c.open(c.owned ? view.owner : 0), c.result) << c.what;
        // The whole list is compared, so a second disabling, a missing enabling or the wrong order
        // fails too.
        EXPECT_EQ(view.enables, (std::vector<WPARAM>{FALSE, TRUE})) << c.what << ": disabled by EnableWindow and back";
        EXPECT_EQ(view.focusWhenDisabled, 0) << c.what << ": the owner's control lost the focus";
        EXPECT_TRUE(view.ticked) << c.what;
        EXPECT_FALSE(view.enabledInBox) << c.what;
        // No focus at all is allowed, as is focus in the box; only the owner and its direct
        // children are ruled out.
        EXPECT_TRUE(view.focusInBox != view.owner && (!view.focusInBox || GetParent(view.focusInBox) != view.owner)) << c.what << ": no focus in the owner";
        EXPECT_TRUE(IsWindowEnabled(view.owner)) << c.what;
        EXPECT_EQ(GetFocus(), edit) << c.what << ": the focus came back";
        DestroyWindow(view.owner);
        gView = nullptr;
    }
}
