// The program's main window as the desktop's media widgets see it. A
// backend that shows it there (watchesMedia) is told of every change of
// the state read here, and its commands reach the window as any other
// program's WM_COMMAND would.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "backend/backend.h"

namespace win16::user {

// The state of the main window now. Reads its title ("Caption: NAME"),
// the time read-out and scroll bar it declared, and asks it with its
// declared busy question whether it plays (the answer is the address of the
// playing file's DOS path).
backend::MediaState readMediaState();

// The window's answer to the program's declared busy question: the address
// of the DOS path of the file it plays, 0 while it is idle or when the
// program declared no such question. windowBusy: not 0.
uintptr_t busyAnswer(HWND h);
inline bool windowBusy(HWND h) { return busyAnswer(h) != 0; }

// Tells the backend when the state changed since the last call; nothing
// when the backend does not watch.
void watchMedia();

// The program's declared command for `what` posted to the main window as
// WM_COMMAND, and the one for `then` (when not None) after it; a host path
// goes in its DOS form as the address of a copy in lParam. False, and
// nothing posted, when the program declared no such command, there is no
// main window, the path has no DOS name, a message box or file dialog waits
// for its answer, or a command posted before still waits in the queue.
bool remoteCommand(backend::MediaCommand what, const std::string& hostPath,
                   backend::MediaCommand then = backend::MediaCommand::None);

// The main window's declared position bar moved to the step of `positionMs` in the
// sound's length, as a person lets its thumb go there. False when there is
// no such bar or the length is not known yet.
bool remoteSeek(int64_t positionMs);

}  // namespace win16::user
