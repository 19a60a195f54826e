// A headless run on the real clock without a script belongs to the person
// at the terminal: message boxes are written on standard error and answered
// from the keyboard (at once with their default button when standard input
// is no terminal), and keys go to the main window. Keys go into the layer
// as its own keyboard input, to a message box or to the main window, whose
// keys (user/accel.h) are the same as in a window on a desktop.
//
// Exit statuses of such a run, besides the program's own: 3 after a
// warning or error box (the window then closed), 4 when a warning or error
// box was answered for nobody and left the window with nothing playing, so
// that the run was ended instead of waiting for ever.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <windows.h>

#include "backend/headless/headless.h"
#include "console/console_input.h"

namespace win16::backend {

constexpr int kExitAfterFailure = 3;
constexpr int kExitNothingToPlay = 4;

// The key list that "?" prints.
std::string consoleKeyHelp();
// The box as written on the terminal: caption, text lines, and, when keys
// answer it, which ones.
std::string formatConsoleBox(const MessageBoxInfo& info, bool keys);

class ConsoleSession : public HeadlessBackend::Console {
public:
    ConsoleSession();

    // Whether keys are read (standard input is this process's terminal).
    bool interactive() const { return input_.active(); }

    // A box opened: written out; without a keyboard the answer (Enter, for
    // the default button) goes into `answers` for the layer to take.
    void boxOpened(const MessageBoxInfo& info, std::vector<InputEvent>& answers) override;
    // Waits up to timeoutMs for keys and hands them to the layer; an idle
    // wait (timeoutMs not 0) after a box answered for nobody may end the run.
    void wait(int timeoutMs, int wakeFd) override;
    // The status with which the run ends when the program returns `code`.
    int exitStatus(int code) const override;

private:
    void apply(const TermKeyPress& k);
    void applyToBox(HWND box, const TermKeyPress& k);
    void interrupt();
    void checkNothingToPlay();

    RawInput input_;
    std::deque<TermKeyPress> keys_;  // read, not yet handed on
    bool failureShown_ = false;
    bool unansweredFailure_ = false;
    bool closeLater_ = false;  // close the window once what is on top has gone
    int status_ = 0;
};

}  // namespace win16::backend
