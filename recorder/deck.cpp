// The deck: Record and Stop, the tick that moves sound from the input into
// the file, and message 2024 asked of the player and answered to it.
#include "vrec.h"

#define CHUNK_FRAMES 4096
#define STOP_WAIT_MS 300 /* the longest Stop waits for sound still on its way */

static int16_t Chunk[CHUNK_FRAMES * 2]; /* one read of frames, 8 or 16 bit */
static DWORD LastCheckpoint;            /* timeGetTime of the last header rewrite */
static char Problem[300];

// The player's window: its title starts with "VornSound Player" (it names
// the file after it).
static BOOL CALLBACK FindPlayer(HWND hWnd, LPARAM lParam)
{
    static const char prefix[] = "VornSound Player";
    char title[80];
    GetWindowText(hWnd, title, sizeof(title));
    title[sizeof(prefix) - 1] = 0;
    if (lstrcmp(title, prefix) != 0)
        return TRUE;
    *(HWND*)lParam = hWnd;
    return FALSE;
}

// Asks the player whether it plays; a missing or silent player counts as
// idle. The answer is the address of the playing file's path, copied at
// once into a buffer of our own.
BOOL PlayerBusy(HWND hDlg)
{
    HWND hPlayer = 0;
    EnumWindows(FindPlayer, (LPARAM)&hPlayer);
    if (hPlayer == 0)
        return FALSE;
    uintptr_t slot = 0;
    SendMessage(hPlayer, WM_RECORDERQUERY, 0, (LPARAM)&slot);
    if (slot == 0)
        return FALSE;
    char playing[PATH_SIZE];
    lstrcpyn(playing, (LPCSTR)slot, sizeof(playing));
    ErrMsg(hDlg, "The player is playing %s!\rPlease stop it before recording.", (LPCSTR)playing);
    return TRUE;
}

// Message 2024: the slot at lParam receives the address of the file being
// recorded, or 0 when idle. Only that slot is written.
void AnswerPlayerQuery(LPARAM lParam)
{
    if (lParam == 0)
        return;
    *(uintptr_t*)lParam = Recording ? (uintptr_t)RecFile : 0;
}

static void ShowDeck(HWND hDlg)
{
    EnableWindow(GetDlgItem(hDlg, IDC_RECORD), !Recording);
    EnableWindow(GetDlgItem(hDlg, IDC_RECSTOP), Recording);
    InvalidateButtons(hDlg);
    SetAudioChecks(hDlg);
}

static void ShowLevel(HWND hDlg)
{
    RECT rc;
    HWND hMeter = GetDlgItem(hDlg, IDC_LEVEL);
    GetClientRect(hMeter, &rc);
    if ((WORD)((long)rc.right * RecPeak / 32767) != MeterShown)
        InvalidateRect(hMeter, NULL, FALSE);
}

static WORD PeakOf(DWORD frames)
{
    DWORD samples = frames * (DWORD)RecChannels;
    WORD peak = 0;
    if (!RecMpeg && RecBits == 8) {
        const BYTE* p = (const BYTE*)Chunk;
        for (DWORD i = 0; i < samples; i++) {
            int v = p[i] >= 128 ? p[i] - 128 : 128 - p[i];
            if (v * 256 > peak)
                peak = (WORD)(v * 256 > 32767 ? 32767 : v * 256);
        }
    } else {
        for (DWORD i = 0; i < samples; i++) {
            long v = Chunk[i] < 0 ? -(long)Chunk[i] : Chunk[i];
            if (v > peak)
                peak = (WORD)(v > 32767 ? 32767 : v);
        }
    }
    return peak;
}

// Ends the take at once, after a write failed or the input went away:
// what was written stays, whole.
static void EndTake(HWND hDlg, LPCSTR problem)
{
    char text[300];
    lstrcpyn(text, problem, sizeof(text));
    Recording = 0;
    RecPeak = 0;
    CaptureClose();
    TargetClose();
    ShowDeck(hDlg);
    ShowLevel(hDlg);
    TakeSaved = 1;
    ShowFileName(hDlg);
    ErrMsg(hDlg, "%s", (LPCSTR)text);
}

static void WriteFailed(HWND hDlg)
{
    EndTake(hDlg, TargetProblem());
}

// Moves what the input has into the file, at most up to `limit` frames in
// all. The peak of what came is kept for the meter.
static int16_t Pull(DWORD limit)
{
    WORD peak = 0;
    for (;;) {
        DWORD room = limit > RecFrames ? limit - RecFrames : 0;
        if (room > CHUNK_FRAMES)
            room = CHUNK_FRAMES;
        DWORD got = room ? CaptureRead(Chunk, room) : 0;
        if (got == 0)
            break;
        WORD p = PeakOf(got);
        if (p > peak)
            peak = p;
        if (TargetWrite(Chunk, got) != 0)
            return 1;
        RecFrames += got;
        if (got < room)
            break;
    }
    RecPeak = peak;
    return 0;
}

void StartRecording(HWND hDlg)
{
    if (Recording || PlayerBusy(hDlg))
        return;
    // A Record that came while the player was asked may have begun the take.
    if (Recording)
        return;
    // The take shown was saved: this one gets the next name.
    LeaveSavedTake(hDlg);
    int16_t bits = RecMpeg ? 16 : RecBits;
    // The input first: without one no file is made.
    if (CaptureOpen(hDlg, RecRate, RecChannels, bits) != 0)
        return;
    if (TargetOpen(hDlg) != 0) {
        CaptureClose();
        return;
    }
    RecFrames = 0;
    RecPeak = 0;
    LastCheckpoint = timeGetTime();
    Recording = 1;
    ShowDeck(hDlg);
    ShowElapsed(hDlg);
}

// Stop takes in what the input still holds of the time the deck ran, then
// closes the file whole.
void StopRecording(HWND hDlg)
{
    if (!Recording)
        return;
    DWORD due = CaptureDueFrames();
    DWORD waited = 0;
    for (;;) {
        if (Pull(due) != 0) {
            WriteFailed(hDlg);
            return;
        }
        if (RecFrames >= due || waited >= STOP_WAIT_MS)
            break;
        CaptureWait(10);
        waited += 10;
    }
    Recording = 0;
    RecPeak = 0;
    CaptureClose();
    int16_t bad = TargetClose();
    ShowDeck(hDlg);
    ShowElapsed(hDlg);
    ShowLevel(hDlg);
    // The take's name stays beside its length until the next Record.
    TakeSaved = 1;
    ShowFileName(hDlg);
    if (bad)
        ErrMsg(hDlg, "%s", TargetProblem());
}

void OnRecTimer(HWND hDlg)
{
    if (!Recording)
        return;
    if (Pull(0xFFFFFFFFUL) != 0) {
        WriteFailed(hDlg);
        return;
    }
    if (CaptureLost()) {
        FormatN(Problem, sizeof(Problem), "The sound input has stopped!\r"
                "The recording into %s is ended; what was recorded is kept.", (LPCSTR)RecFile);
        EndTake(hDlg, Problem);
        return;
    }
    // Once a second the header is made to count what is there.
    if (timeGetTime() - LastCheckpoint >= 1000) {
        LastCheckpoint = timeGetTime();
        if (TargetCheckpoint() != 0) {
            WriteFailed(hDlg);
            return;
        }
    }
    ShowElapsed(hDlg);
    ShowLevel(hDlg);
}
