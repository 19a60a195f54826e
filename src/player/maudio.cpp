// The player window: its dialog procedure, creation, minimised painting,
// the picture buttons, the frame that moves instead of resizing, closing
// and Help. Opening and playback have their own modules.
#include <direct.h>

#include "app/maudio.h"

// The erase flag is FALSE because DrawButton covers the whole button anyway. The picture is chosen
// afresh at each redraw, so this must follow any change of SndFile or Playing that the buttons
// should show.
void InvalidateButtons(HWND hDlg)
{
    InvalidateRect(GetDlgItem(hDlg, IDC_PLAY), NULL, FALSE);
    InvalidateRect(GetDlgItem(hDlg, IDC_STOP), NULL, FALSE);
}

static void CheckItem(HWND hDlg, int id)
{
    CheckMenuItem(GetMenu(hDlg), (UINT)id, MF_CHECKED);
}

static BOOL OnInitDialog(HWND hDlg)
{
    hMainDlg = hDlg;
    ShowWindow(hDlg, gCmdShow);
    SetTimer(hDlg, TIMER_TICK, TICK_MS, NULL);
    if (_getcwd(FileDir, sizeof(FileDir)) == NULL)
        FileDir[0] = 0;
    EnableWindow(GetDlgItem(hDlg, IDC_PLAY), FALSE);
    EnableWindow(GetDlgItem(hDlg, IDC_STOP), FALSE);
    EnableWindow(GetDlgItem(hDlg, IDC_POS), FALSE);

    hbmUpNFwd = LoadBitmap(hInst, "butUpNFwd");
    hbmUpStop = LoadBitmap(hInst, "butUpStop");
    hbmUpGNFwd = LoadBitmap(hInst, "butUpGNFwd");
    hbmUpGStop = LoadBitmap(hInst, "butUpGStop");

    // Menu ids are spaced by quality: OnAudioCommand stores id - IDM_QUAL0 in qual, and adding it
    // back finds the item to check.
    CheckItem(hDlg, IDM_QUAL0 + qual);
    // pbps 1 gives item 3000, pbps 2 gives 3010.
    CheckItem(hDlg, 2990 + 10 * pbps);
    CheckItem(hDlg, BufDisk ? IDM_BUFDISK : IDM_BUFMEM);

    // Posted, so that the file is opened and played once the window and its
    // driver menu exist.
    if (DoDef) {
        // Only the address of DefPlay travels with the message, so the buffer must still hold the
        // path when the command is handled.
        PostMessage(hDlg, WM_COMMAND, IDM_OPENPATH, (LPARAM)DefPlay);
        PostMessage(hDlg, WM_COMMAND, IDC_PLAY, 0);
    }
    CheckMenuItem(GetMenu(hDlg), IDM_PRELOAD, PLSound ? MF_CHECKED : MF_UNCHECKED);
    if (ReadDriverList() != 0)
        AttachDriverMenu(hDlg);
    DragAcceptFiles(hDlg, TRUE);  /* files dropped from the desktop open and play */
    // For WM_INITDIALOG a nonzero result lets Windows set the focus to a default control; 0 leaves
    // the focus alone.
    return hiding;
}

static BOOL OnEraseBkgnd(HWND hDlg, WPARAM wParam, LPARAM lParam)
{
    if (!IsIconic(hDlg))
        return FALSE;
    SendMessage(hDlg, WM_ICONERASEBKGND, wParam, lParam);
    return TRUE;
}

static void OnPaint(HWND hDlg)
{
    // Leaving without BeginPaint keeps the update region, so the default dialog handling, reached
    // through the FALSE of DLGPROC, paints the open window.
    if (!IsIconic(hDlg))
        return;
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hDlg, &ps);
    DrawIcon(hdc, 2, 2, MinIcon);
    EndPaint(hDlg, &ps);
}

// Any nonzero Playing counts as playing, also the 2 that OpenSoundFile sets: Play is then grey and
// Stop live. Without a file both are grey. Other ids give 0, and DrawButton draws nothing.
static HBITMAP ButtonPicture(UINT id)
{
    BOOL noFile = SndFile[0] == 0;
    if (id == IDC_PLAY)
        return (noFile || Playing != 0) ? hbmUpGNFwd : hbmUpNFwd;
    if (id == IDC_STOP)
        return (noFile || Playing == 0) ? hbmUpGStop : hbmUpStop;
    return 0;
}

static void DrawButton(const DRAWITEMSTRUCT* dis)
{
    if (dis == NULL || dis->CtlType != ODT_BUTTON)
        return;
    HBITMAP hbm = ButtonPicture(dis->CtlID);
    if (hbm == 0)
        return;
    BITMAP bm;
    GetObject(hbm, sizeof(bm), &bm);
    HDC hdcMem = CreateCompatibleDC(dis->hDC);
    SelectObject(hdcMem, hbm);
    // The whole bitmap is stretched to the button's size; a pressed button shows it with inverted
    // colours.
    StretchBlt(dis->hDC, 0, 0, dis->rcItem.right, dis->rcItem.bottom, hdcMem, 0, 0, bm.bmWidth,
               bm.bmHeight, (dis->itemState & ODS_SELECTED) ? NOTSRCCOPY : SRCCOPY);
    DeleteDC(hdcMem);
}

// A press on a sizing edge or corner acts as one on the caption.
static BOOL OnNcHitTest(HWND hDlg, WPARAM wParam, LPARAM lParam)
{
    LRESULT hit = DefWindowProc(hDlg, WM_NCHITTEST, wParam, lParam);
    for (int i = 0; i < 8; i++) {
        if (hit == (LRESULT)EdgeToCap[i]) {
            // A dialog procedure's own result only says that the message was handled; the hit code
            // reaches Windows through DWL_MSGRESULT.
            SetWindowLong(hDlg, DWL_MSGRESULT, HTCAPTION);
            return HTCAPTION;
        }
    }
    return FALSE;
}

void ClosePlayer(HWND hDlg)
{
    DeleteObject(hbmUpNFwd);
    DeleteObject(hbmUpStop);
    DeleteObject(hbmUpGNFwd);
    DeleteObject(hbmUpGStop);
    WinHelp(hDlg, szHelpFilePath, HELP_QUIT, 0);
    if (MP2Popup != 0)
        DestroyMenu(MP2Popup);
    // A stop still pending would find no later tick to carry it out, so the driver is stopped here
    // directly. StopPlay is NULL while no library is held.
    if (Playing != 0) {
        if (StopPlay != NULL)
            StopPlay();
        Playing = 0;
    }
    KillTimer(hDlg, TIMER_TICK);
    GetDLGFileName(0, -1, NULL, NULL, 0, NULL);
    // This ends the DialogBox call in WINMAIN, which then writes the settings.
    EndDialog(hDlg, 0);
}

static void OnCommand(HWND hDlg, WPARAM id, LPARAM lParam)
{
    // The drivers fill a range of ids, so they are tested before the switch; ChooseDriver refuses
    // an id beyond the loaded list.
    if (id >= IDM_DRIVER0 && id <= IDM_DRIVERLAST)
        ChooseDriver(hDlg, id);
    switch (id) {
    case IDC_PLAY:      StartPlayback(hDlg); break;
    case IDC_STOP:      RequestStop(); break;
    case IDM_HELP:      WinHelp(hDlg, szHelpFilePath, HELP_CONTEXT, 300); break;
    case IDM_OPEN:
    case IDM_OPENPATH:  OpenSoundFile(hDlg, id, lParam); break;
    case IDM_EXIT:      ClosePlayer(hDlg); break;
    case IDM_REPEAT:
    case IDM_QUAL0:
    case IDM_QUAL10:
    case IDM_QUAL20:
    case IDM_BITS8:
    case IDM_BITS16:
    case IDM_PRELOAD:   OnAudioCommand(hDlg, id); break;
    case IDM_CONFIGURE: ConfigureDriver(hDlg); break;
    }
}

extern "C" WINAPI_EXPORT BOOL CALLBACK DLGPROC(HWND hDlg, UINT message, WPARAM wParam,
                                               LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:    return OnInitDialog(hDlg);
    case WM_ERASEBKGND:    return OnEraseBkgnd(hDlg, wParam, lParam);
    case WM_PAINT:         OnPaint(hDlg); return FALSE;
    case WM_CLOSE:         ClosePlayer(hDlg); return FALSE;
    case WM_DRAWITEM:      DrawButton((const DRAWITEMSTRUCT*)lParam); return FALSE;
    case WM_NCHITTEST:     return OnNcHitTest(hDlg, wParam, lParam);
    case WM_COMMAND:       OnCommand(hDlg, wParam, lParam); return FALSE;
    case WM_HSCROLL:       OnHScroll(hDlg, wParam, lParam); return FALSE;
    case WM_TIMER:
        // A file dropped during playback waits on its own timer, apart from the playback tick,
        // until Playing is back to 0.
        if (wParam == TIMER_DROP)
            OnDropTimer(hDlg);
        else
            OnTimer(hDlg);
        return FALSE;
    case WM_RECORDERQUERY: AnswerRecorderQuery(lParam); return FALSE;
    case WM_DROPFILES:     OnDropFiles(hDlg, (HDROP)wParam); return FALSE;
    }
    return FALSE;
}
