// What the user module's tests share: a program module with a few dialog
// and menu templates, a trace captured into a temporary file, a script fed
// to the runner, and a log of the messages a procedure received.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/resources.h"
#include "core/script.h"

namespace w16test {

// Registers the test program's resources once (idempotent) and returns its
// instance handle. Templates: "BUTTONS" (owner-drawn 501, push IDOK, push
// IDCANCEL, scroll bar 520, static 516, edit 600, combo 700) with the menu
// "MENU" (&File: Open 1000, sep, Exit 1010; &Audio: Repeat 1020 and the
// pop-up &Quality: 2000, 2010; &Help 550 on the bar); "PLAIN" (one push
// button IDOK, no menu); "KEYS" (with "MENU": group box "&Output", label
// "&Device:", combo 101, label "&WAV file:", edit 102 under the combo's
// list, radio group "&Low" 201 / "&Mid" 202 / "&Top" 203, check box
// "&Repeat" 301, IDOK (default), IDCANCEL, and "&Apply" 400 outside the
// tab order); "PLAYER" (with "MENU": owner-drawn 501 and 506, scroll bar
// 520, edit 600, and its keys: Space 501, or 506 while busy, "r" and "R"
// 1020, "h" the greyed 2010).
HINSTANCE program();
const win16::res::Dialog& dialogTemplate(const char* name);

// A fresh run: virtual clock at 0, trace into a new temporary file, the
// script's actions queued (parse errors fail the test).
class Session {
public:
    explicit Session(const std::string& script = "", uint64_t limitMs = 3600000);
    ~Session();
    std::vector<std::string> trace() const;  // lines without the time stamp
    std::vector<std::string> traceWithTimes() const;
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string tracePath_;
};

struct Msg {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Messages of interest (noise such as WM_SETFOCUS or WM_NCHITTEST left out).
class MessageLog {
public:
    void add(HWND h, UINT m, WPARAM wp, LPARAM lp);
    std::vector<UINT> messages() const;
    std::vector<Msg> all;
};

// A dialog procedure as DialogBox takes it.
inline FARPROC asProc(W16DLGPROC p) { return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(p)); }

// "0x0110 0x0018 ..." for a readable failure.
std::string names(const std::vector<UINT>& msgs);

}  // namespace w16test
