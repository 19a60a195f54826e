// The recorder with a stand-in for the player in its own process, for
// scripted runs of message 2024 in both directions while FindWindow and
// SendMessage reach only the windows of one process. Linked with
// --wrap=DialogBox: before the recorder's window is made, a window titled
// "VornSound Player: SONG.MP2" is created (from the recorder's own
// template) that
//   - answers 2024 with the path in FAKE_PLAYER_PLAYING, or 0 without it;
//   - on WM_COMMAND 9001 (the script's `command 9001`: it is the first
//     top-level window) asks "VornSound Recorder" with 2024 and writes the
//     trace line `asked idle` or `asked busy "PATH"`.
#include <stdlib.h>

#include <string>

#include <win16ext.h>

#include "vrec.h"

#define IDM_ASK_RECORDER 9001

extern "C" int WINAPI __real_DialogBox(HINSTANCE inst, LPCSTR tmpl, HWND owner, FARPROC proc);

namespace {

void AskRecorder()
{
    HWND hRec = FindWindow(NULL, "VornSound Recorder");
    uintptr_t slot = 0;
    if (hRec)
        SendMessage(hRec, WM_RECORDERQUERY, 0, (LPARAM)&slot);
    std::string fields = "idle";
    if (slot) {
        fields = "busy \"";
        for (const char* p = (const char*)slot; *p; p++) {
            if (*p == '\\' || *p == '"')
                fields += '\\';
            fields += *p;
        }
        fields += '"';
    }
    W16Trace("asked", fields.c_str());
}

BOOL CALLBACK FakePlayerProc(HWND, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_RECORDERQUERY && lParam) {
        const char* playing = getenv("FAKE_PLAYER_PLAYING");
        *(uintptr_t*)lParam = playing ? (uintptr_t)playing : 0;
    } else if (message == WM_COMMAND && wParam == IDM_ASK_RECORDER) {
        AskRecorder();
    }
    return FALSE;
}

}  // namespace

extern "C" int WINAPI __wrap_DialogBox(HINSTANCE inst, LPCSTR tmpl, HWND owner, FARPROC proc)
{
    HWND hPlayer = CreateDialog(inst, tmpl, 0, (FARPROC)(void (*)(void))FakePlayerProc);
    SetWindowText(hPlayer, "VornSound Player: SONG.MP2");
    int result = __real_DialogBox(inst, tmpl, owner, proc);
    DestroyWindow(hPlayer);
    return result;
}
