// A file dropped on the window from the desktop's file manager (WM_DROPFILES,
// an addition to the window of the command line's days): the first file is
// opened and played, as one named on the command line is.
#include "app/maudio.h"

/* The dropped path, opened by the drop's timer after this handler. */
static char DropPlay[128];

// The drop's first file is opened in its timer's tick, a place where the
// open may show its message box, and it plays only when it has opened: a
// file that fails to open leaves the previous one loaded but not playing.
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
    if (OpenSoundFile(hDlg, IDM_OPENPATH, (LPARAM)DropPlay))
        PostMessage(hDlg, WM_COMMAND, IDC_PLAY, 0);
}
