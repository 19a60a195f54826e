// The recorder window: its dialog procedure, creation, the picture buttons,
// the level meter, the read-outs, closing. Recording itself is in deck.cpp.
#include <stdlib.h>
#include <string.h>
#include <win16ext.h>

#include "vrec.h"

#define FOLDER_CHARS 29 /* the most of a folder's name the line holds beside "Saved in" */

// The buttons are owner-drawn: the repaint reaches DrawItem, which picks the pictures by
// Recording, so a change of Recording shows only after a call like this one. FALSE leaves out the
// background erase, since the picture covers the button.
void InvalidateButtons(HWND hDlg)
{
    InvalidateRect(GetDlgItem(hDlg, IDC_RECORD), NULL, FALSE);
    InvalidateRect(GetDlgItem(hDlg, IDC_RECSTOP), NULL, FALSE);
}

// The host folder RecFile is in, the home folder written "~". It is said
// because it is not always the program's: under an installed program
// folder a take goes to the user's own copy of C:.
static void ShowFolder(HWND hDlg)
{
    char host[300];
    if (!W16HostPath(RecFile, host, sizeof(host))) {
        SetDlgItemText(hDlg, IDC_FOLDER, "");
        return;
    }
    LPSTR slash = strrchr(host, '/');
    if (slash != NULL)
        slash[slash == host ? 1 : 0] = 0;
    LPCSTR folder = host;
    LPCSTR home = getenv("HOME");
    size_t homeLen = home ? strlen(home) : 0;
    char tilde[sizeof(host)];
    if (homeLen > 1 && strncmp(host, home, homeLen) == 0 &&
        (host[homeLen] == 0 || host[homeLen] == '/')) {
        FormatN(tilde, sizeof(tilde), "~%s", (LPCSTR)(host + homeLen));
        folder = tilde;
    }
    // A long name keeps its end, where the folder itself is.
    int len = lstrlen(folder);
    LPCSTR cut = len > FOLDER_CHARS ? "..." : "";
    if (len > FOLDER_CHARS)
        folder += len - (FOLDER_CHARS - 3);
    FormatN(scratch, sizeof(scratch), TakeSaved ? "Saved in %s%s" : "Goes to %s%s", cut, folder);
    SetDlgItemText(hDlg, IDC_FOLDER, scratch);
}

void ShowFileName(HWND hDlg)
{
    SetDlgItemText(hDlg, IDC_FILENAME, RecFile);
    ShowFolder(hDlg);
}

// The time recorded so far, m:ss.hh, from the frames in the file.
void ShowElapsed(HWND hDlg)
{
    // The product needs 64 bits: at 44100 Hz, RecFrames * 100 outgrows a DWORD after about 16
    // minutes. For example, 2888550 frames at 44100 Hz give 6550 hundredths, shown as 1:05.50.
    DWORD hundredths = (DWORD)((uint64_t)RecFrames * 100 / RecRate);
    FormatN(scratch, sizeof(scratch), "%lu:%02lu.%02lu", hundredths / 6000,
            hundredths / 100 % 60, hundredths % 100);
    SetDlgItemText(hDlg, IDC_RECTIME, scratch);
}

static BOOL OnInitDialog(HWND hDlg)
{
    hRecDlg = hDlg;
    ShowWindow(hDlg, gCmdShow);
    // The timer runs while idle too, until CloseRecorder kills it.
    SetTimer(hDlg, TIMER_TICK, TICK_MS, NULL);
    hbmRecord = LoadBitmap(hInst, "butRecord");
    hbmGRecord = LoadBitmap(hInst, "butGRecord");
    hbmUpStop = LoadBitmap(hInst, "butUpStop");
    hbmUpGStop = LoadBitmap(hInst, "butUpGStop");
    hbmLevelOn = LoadBitmap(hInst, "levelOn");
    hbmLevelOff = LoadBitmap(hInst, "levelOff");
    EnableWindow(GetDlgItem(hDlg, IDC_RECSTOP), FALSE);
    SetAudioChecks(hDlg);
    ShowFileName(hDlg);
    // FALSE tells the dialog manager not to set the keyboard focus itself.
    return FALSE;
}

// Stretches the whole bitmap over the given area. A missing bitmap or an empty width draws
// nothing; DrawMeter relies on this when the bar is fully lit or fully unlit.
static void Blit(HDC hdc, HBITMAP hbm, int x, int cx, int cy, DWORD rop)
{
    if (hbm == 0 || cx <= 0)
        return;
    BITMAP bm;
    GetObject(hbm, sizeof(bm), &bm);
    HDC hdcMem = CreateCompatibleDC(hdc);
    SelectObject(hdcMem, hbm);
    StretchBlt(hdc, x, 0, cx, cy, hdcMem, 0, 0, bm.bmWidth, bm.bmHeight, rop);
    DeleteDC(hdcMem);
}

// The meter: lit up to the last tick's peak, unlit beyond.
static void DrawMeter(const DRAWITEMSTRUCT* dis)
{
    int width = dis->rcItem.right;
    // A width of 200 and a peak of 16384 light 100 pixels; the full peak of 32767 lights the whole
    // width.
    int lit = (int)((long)width * RecPeak / 32767);
    MeterShown = (WORD)lit;
    Blit(dis->hDC, hbmLevelOn, 0, lit, dis->rcItem.bottom, SRCCOPY);
    Blit(dis->hDC, hbmLevelOff, lit, width - lit, dis->rcItem.bottom, SRCCOPY);
}

static void DrawItem(const DRAWITEMSTRUCT* dis)
{
    if (dis == NULL || dis->CtlType != ODT_BUTTON)
        return;
    HBITMAP hbm = 0;
    if (dis->CtlID == IDC_RECORD)
        hbm = Recording ? hbmGRecord : hbmRecord;
    else if (dis->CtlID == IDC_RECSTOP)
        hbm = Recording ? hbmUpStop : hbmUpGStop;
    else if (dis->CtlID == IDC_LEVEL) {
        DrawMeter(dis);
        return;
    }
    // A button held down is drawn with its colours inverted, so it needs no picture of its own.
    Blit(dis->hDC, hbm, 0, dis->rcItem.right, dis->rcItem.bottom,
         (dis->itemState & ODS_SELECTED) ? NOTSRCCOPY : SRCCOPY);
}

static void CloseRecorder(HWND hDlg)
{
    // Stop closes the file whole before the window goes.
    if (Recording)
        StopRecording(hDlg);
    KillTimer(hDlg, TIMER_TICK);
    HBITMAP* all[] = {&hbmRecord, &hbmGRecord, &hbmUpStop, &hbmUpGStop, &hbmLevelOn, &hbmLevelOff};
    for (HBITMAP* hbm : all) {
        // The handles are zeroed as well, so that a late WM_DRAWITEM finds no bitmap and Blit
        // returns at once.
        DeleteObject(*hbm);
        *hbm = 0;
    }
    // Ends the DialogBox call in WINMAIN, which then shuts the capture down and writes the
    // settings.
    EndDialog(hDlg, 0);
}

static void OnCommand(HWND hDlg, WPARAM id)
{
    switch (id) {
    case IDC_RECORD:  StartRecording(hDlg); break;
    case IDC_RECSTOP: StopRecording(hDlg); break;
    case IDM_SAVEAS:  SaveAsDialog(hDlg); break;
    case IDM_RECEXIT: CloseRecorder(hDlg); break;
    case IDM_RATE11:
    case IDM_RATE22:
    case IDM_RATE44:
    case IDM_MONO:
    case IDM_STEREO:
    case IDM_8BIT:
    case IDM_16BIT:
    case IDM_MPEG:    OnAudioCommand(hDlg, id); break;
    }
}

extern "C" WINAPI_EXPORT BOOL CALLBACK RECPROC(HWND hDlg, UINT message, WPARAM wParam,
                                               LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:    return OnInitDialog(hDlg);
    case WM_CLOSE:         CloseRecorder(hDlg); return FALSE;
    case WM_DRAWITEM:      DrawItem((const DRAWITEMSTRUCT*)lParam); return FALSE;
    case WM_COMMAND:       OnCommand(hDlg, wParam); return FALSE;
    case WM_TIMER:         OnRecTimer(hDlg); return FALSE;
    case WM_RECORDERQUERY: AnswerPlayerQuery(lParam); return FALSE;
    }
    return FALSE;
}
