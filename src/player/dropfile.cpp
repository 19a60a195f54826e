// A file dropped on the window from the desktop's file manager (WM_DROPFILES,
// an addition to the window of the command line's days): the first file is
// opened and played, as one named on the command line is.
#include "app/maudio.h"

/* The dropped path, read by the posted open command after this handler. */
static char DropPlay[128];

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
    PostMessage(hDlg, WM_COMMAND, IDM_OPENPATH, (LPARAM)DropPlay);
    PostMessage(hDlg, WM_COMMAND, IDC_PLAY, 0);
}
