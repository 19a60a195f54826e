// A file dropped on the window from the desktop's file manager (WM_DROPFILES,
// an addition to the window of the command line's days): the first file is
// opened and played, as one named on the command line is.
#include "app/maudio.h"

/* The dropped path, read by the posted open command after this handler. */
static char DropPlay[128];

static void OpenAndPlayDropped(HWND hDlg)
{
    PostMessage(hDlg, WM_COMMAND, IDM_OPENPATH, (LPARAM)DropPlay);
    PostMessage(hDlg, WM_COMMAND, IDC_PLAY, 0);
}

void OnDropFiles(HWND hDlg, HDROP hDrop)
{
    UINT len = DragQueryFile(hDrop, 0, NULL, 0);
    if (len >= sizeof(DropPlay)) {
        DragFinish(hDrop);
        ErrMsg(hDlg, "File name too long to play!");
        return;
    }
    len = DragQueryFile(hDrop, 0, DropPlay, sizeof(DropPlay));
    DragFinish(hDrop);
    if (len == 0)
        return;
    if (Playing == 0) {
        OpenAndPlayDropped(hDlg);
        return;
    }
    // A Play while the old sound's stop is still pending would be ignored:
    // the dropped file waits for the tick that carries the stop out.
    RequestStop();
    SetTimer(hDlg, TIMER_DROP, TICK_MS, NULL);
}

void OnDropTimer(HWND hDlg)
{
    if (Playing != 0)
        return;
    KillTimer(hDlg, TIMER_DROP);
    OpenAndPlayDropped(hDlg);
}
