// Playback: Play and Stop, the 30 ms tick that follows the driver, seeking
// while stopped, and the busy question exchanged with the recorder.
#include "app/maudio.h"

// Asks the recording program whether it is busy; a missing or silent
// recorder counts as idle.
static BOOL RecorderBusy(void)
{
    HWND hRec = FindWindow(NULL, "VornSound Recorder");
    if (hRec == 0)
        return FALSE;
    uintptr_t slot = 0;
    SendMessage(hRec, WM_RECORDERQUERY, 0, (LPARAM)&slot);
    return slot != 0;
}

void StartPlayback(HWND hDlg)
{
    if (RecorderBusy()) {
        ErrMsg(hDlg, "Please turn off the record deck or shut down\r"
                     "the record application before playing back!");
        return;
    }
    // No driver is held after a library failed to load: nothing to play.
    if (SndFile[0] == 0 || Playing != 0 || LoadSyncSound == NULL)
        return;
    if (iFrameNumber >= iFrameCount - 1)
        iFrameNumber = 0;
    if (PLTSound)
        FormatN(scratch, sizeof(scratch), "!%u", (unsigned)CSound);
    else
        lstrcpyn(scratch, SndFile, sizeof(scratch));
    // SndFile can be longer than scratch: pass the path itself then.
    LPCSTR name = (PLTSound || lstrlen(SndFile) < (int)sizeof(scratch)) ? scratch : SndFile;

    SoundMills = NULL;
    LoadSyncSound(name, iFrameNumber, iFrameCount, &StartTime, &SoundMills, (short)(qual / 10),
                  (short)pbps);
    if (SoundMills != NULL && *SoundMills != 0) {
        PlaySyncSound();
        fStart = iFrameNumber;
        fLeft = (int16_t)(iFrameCount - iFrameNumber);
        Playing = 1;
        InvalidateButtons(hDlg);
    } else {
        ErrMsg(hDlg,
               "Unable to play back file %s!\r\r  Is the file corrupted?\r"
               "  Do you have the right hardware?",
               (LPCSTR)SndFile);
        if (nomenu)
            ClosePlayer(hDlg);
    }
}

// Only a request: the next tick stops the driver.
// Loads the driver for FileTag; a sound of the library released has been
// stopped, so the buttons are drawn anew.
int16_t SwitchSoundLib(void)
{
    BOOL wasPlaying = Playing != 0;
    int16_t r = NewSoundLib();
    if (wasPlaying && Playing == 0 && hMainDlg)
        InvalidateButtons(hMainDlg);
    return r;
}

void RequestStop(void)
{
    if (Playing != 0)
        Playing = 2;
}

static void ShowPosition(HWND hDlg)
{
    SetScrollPos(GetDlgItem(hDlg, IDC_POS), SB_CTL, iFrameNumber, TRUE);
    SetFramePoint(hDlg, (DWORD)iFrameNumber);
}

static void FollowDriver(HWND hDlg)
{
    DoSoundStuff();
    DWORD elapsed = SoundPosition() - *StartTime;
    DWORD mills = *SoundMills;
    uint64_t q = mills ? (uint64_t)(uint16_t)fLeft * elapsed / mills : 0;
    uint64_t step = (uint64_t)(uint16_t)fStart + q;
    if (step > (uint64_t)(iFrameCount - 1))
        step = (uint64_t)(iFrameCount - 1);
    iFrameNumber = (int16_t)step;
    ShowPosition(hDlg);

    if (SoundPosition() > (DWORD)(*StartTime + *SoundMills)) {
        Playing = 2;
        if (repeat)
            PostMessage(hDlg, WM_COMMAND, IDC_PLAY, 0);
    }
}

void OnTimer(HWND hDlg)
{
    if (Playing == 1)
        FollowDriver(hDlg);
    if (Playing == 2) {
        Playing = 0;
        InvalidateButtons(hDlg);
        if (StopPlay != NULL)
            StopPlay();
        if (DoDef)
            PostMessage(hDlg, WM_CLOSE, 0, 0);
    }
}

void OnHScroll(HWND hDlg, WPARAM code, LPARAM lParam)
{
    if (Playing != 0)
        return;
    if (GetWindowWord((HWND)HIWORD(lParam), GWW_ID) != IDC_POS)
        return;
    int step = iFrameNumber;
    switch (code) {
    case SB_LINEUP:        step = iFrameNumber - 1; break;
    case SB_LINEDOWN:      step = iFrameNumber + 1; break;
    case SB_PAGEUP:        step = iFrameNumber - 5; break;
    case SB_PAGEDOWN:      step = iFrameNumber + 5; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:    step = (int16_t)LOWORD(lParam); break;
    case SB_TOP:           step = 0; break;
    case SB_BOTTOM:        step = iFrameCount; break;
    }
    if (step > iFrameCount - 1)
        step = iFrameCount - 1;
    if (step < 0)
        step = 0;
    iFrameNumber = (int16_t)step;
    ShowPosition(hDlg);
}

// Message 2024: the slot at lParam receives the address of the playing
// file's path, or 0 when idle. Only that slot is written.
void AnswerRecorderQuery(LPARAM lParam)
{
    if (lParam == 0)
        return;
    *(uintptr_t*)lParam = Playing != 0 ? (uintptr_t)SndFile : 0;
}
