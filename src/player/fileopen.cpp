// Opening a file: File > Open (1000) and the path command 1005.
#include "app/maudio.h"

// Where the name part of a path begins: after its last "\" or ":", but a
// colon in the first position is no separator.
static int NamePart(LPCSTR path)
{
    int i = lstrlen(path) - 1;
    while (i > 0 && path[i] != '\\' && path[i] != ':')
        i--;
    if (i <= 0 && path[0] != '\\')
        return 0;
    return i + 1;
}

// 0 when a driver for the file is held; else the message has been shown.
static int16_t SelectDriver(LPCSTR path)
{
    int16_t r = SwitchSoundLib();
    if (r == 0)
        return 0;
    if (r == 2) {
        if (FileType(path) != 0) {
            ErrMsg(0, "Unknown Audio File Type!");
            return 1;
        }
        if (SwitchSoundLib() != 0) {
            ErrMsg(0, "Unable to find driver for this file type!");
            return 1;
        }
        return 0;
    }
    ErrMsg(0, "Unknown Audio File Type!");
    return 1;
}

static void FreePreload(void)
{
    if (CSound != 0) {
        GlobalUnlock(CSound);
        GlobalFree(CSound);
        CSound = 0;
    }
}

// Copies SndFile into CSound: its length as 4 bytes, low byte first, then
// its bytes. Anything short of the whole file read is a failed preload, so
// the driver is never handed bytes that were not read; the file then plays
// from disk.
static void PreloadFile(void)
{
    OFSTRUCT of;
    PLTSound = 0;
    HFILE hf = OpenFile(SndFile, &of, OF_READ);
    if (hf == HFILE_ERROR)
        return;
    LONG len = _llseek(hf, 0, 2);
    _llseek(hf, 0, 0);
    FreePreload();
    if (len >= 0 && (DWORD)len <= 0xFFFFFFFFUL - 4)
        CSound = GlobalAlloc(GMEM_MOVEABLE, (DWORD)len + 4);
    if (CSound != 0) {
        BYTE* p = (BYTE*)GlobalLock(CSound);
        DWORD n = (DWORD)len;
        p[0] = (BYTE)n;
        p[1] = (BYTE)(n >> 8);
        p[2] = (BYTE)(n >> 16);
        p[3] = (BYTE)(n >> 24);
        BYTE more;
        if (_hread(hf, p + 4, len) == len && _lread(hf, &more, 1) == 0)
            PLTSound = 1;
        else
            FreePreload();
    }
    _lclose(hf);
}

static void ResetPosition(HWND hDlg)
{
    iFrameCount = 10000;
    iFrameNumber = 0;
    EnableWindow(GetDlgItem(hDlg, IDC_PLAY), TRUE);
    EnableWindow(GetDlgItem(hDlg, IDC_STOP), TRUE);
    EnableWindow(GetDlgItem(hDlg, IDC_POS), TRUE);
    InvalidateButtons(hDlg);
    HWND hPos = GetDlgItem(hDlg, IDC_POS);
    SetScrollRange(hPos, SB_CTL, 0, iFrameCount - 1, FALSE);
    SetScrollPos(hPos, SB_CTL, 0, TRUE);
}

// The driver reports the file's whole length when asked from step 0.
static void AskLength(void)
{
    SoundMills = NULL;
    LoadSyncSound(SndFile, iFrameNumber, 0, &StartTime, &SoundMills, (short)(qual / 10),
                  (short)pbps);
    TotMills = SoundMills ? *SoundMills : 0;
    StopPlay();
}

static void OpenFailed(HWND hDlg)
{
    if (nomenu)
        ClosePlayer(hDlg);
}

// TRUE when the file is now the one loaded.
BOOL OpenSoundFile(HWND hDlg, WPARAM id, LPARAM lParam)
{
    if (Playing != 0)
        Playing = 2;
    LPCSTR path;
    if (id == IDM_OPEN)
        path = GetDLGFileName(hDlg, 1, MP2Filter, "Select Audio File to Load", 0, FileDir);
    else
        path = (LPCSTR)lParam;
    if (path == NULL)
        return FALSE;
    if (lstrlen(path) >= (int)sizeof(SndFile)) {
        ErrMsg(0, "File name too long to open!");
        OpenFailed(hDlg);
        return FALSE;
    }

    int name = NamePart(path);
    int len = lstrlen(path);
    lstrcpyn(FileTag, path + (len > 3 ? len - 3 : 0), sizeof(FileTag));
    if (SelectDriver(path) != 0) {
        OpenFailed(hDlg);
        return FALSE;
    }

    lstrcpyn(SndFile, path, sizeof(SndFile));
    FormatN(scratch, sizeof(scratch), "%s: %s", "VornSound Player", (LPCSTR)(SndFile + name));
    SetWindowText(hDlg, scratch);

    if (PLSound)
        PreloadFile();
    else
        PLTSound = 0;

    ResetPosition(hDlg);
    AskLength();
    SetFramePoint(hDlg, (DWORD)iFrameNumber);
    return TRUE;
}
