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
// its time read-out and scroll bar, and asks it with message 2024 whether
// it plays (the answer is the address of the playing file's DOS path).
backend::MediaState readMediaState();

// The window's answer to the busy query (message 2024): the address of the
// DOS path of the file it plays, 0 while it is idle. windowBusy: not 0.
uintptr_t busyAnswer(HWND h);
inline bool windowBusy(HWND h) { return busyAnswer(h) != 0; }

// Tells the backend when the state changed since the last call; nothing
// when the backend does not watch.
void watchMedia();

// WM_COMMAND `id` posted to the main window, and `thenId` (when not 0)
// after it; a host path goes in its DOS form as the address of a copy in
// lParam. False, and nothing posted, when there is no main window, the path
// has no DOS name, a message box or file dialog waits for its answer, or
// a command posted before still waits in the queue.
bool remoteCommand(UINT id, const std::string& hostPath, UINT thenId = 0);

// The main window's scroll bar moved to the step of `positionMs` in the
// sound's length, as a person lets its thumb go there. False when there is
// no such bar or the length is not known yet.
bool remoteSeek(int64_t positionMs);

}  // namespace win16::user
