// What every modal window of the layer does (a dialog box, a message box,
// a file dialog): it holds back the rest of the program while it is open
// and gives the keyboard back to its owner when it closes.
#pragma once

#include <windows.h>

#include <vector>

namespace win16::user {

// Runs a modal loop until `done` says so (EndDialog, a message box's
// button, a file dialog's result); every window keeps getting its
// messages. Returns false when WM_QUIT arrived (it is posted again).
bool runModal(HWND box, bool (*done)(HWND));

// From its making to end(): the modal window's owner (the top-level window
// of `owner`) is disabled by EnableWindow, which takes the focus and the
// capture from it; without an owner every other top-level window is. end()
// enables them again, puts the focus back where it was when nothing else
// has it, and gives the keyboard to the owner when it shows.
class ModalScope {
public:
    ModalScope(HWND modal, HWND owner);
    ~ModalScope() { end(); }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

    HWND owner() const { return owner_; }  // the owner's top-level window, or 0
    void end();

private:
    HWND owner_ = 0;
    HWND focusBefore_ = 0;
    std::vector<HWND> disabled_;
    bool ended_ = false;
};

}  // namespace win16::user
