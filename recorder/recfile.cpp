// The file a take is recorded into. Before anything is written the target
// is looked at: a file that is there already is replaced only when it is
// empty or a sound of the kind we write (and the user agreed to replace
// it); anything else is kept and nothing is recorded. Every write is
// checked: a short one means a full disk, and the take ends with what was
// written until then, whole.
#include "vrec.h"

#define WAV_LIMIT 0x7FF00000UL /* the file's offsets are signed 32-bit */

static HFILE hRec = HFILE_ERROR;
static DWORD DataBytes;     /* sound bytes of a WAV file so far */
static int16_t TakeBits;
static char Problem[300];

static void SetProblem(LPCSTR fmt)
{
    FormatN(Problem, sizeof(Problem), fmt, (LPCSTR)RecFile);
}

LPCSTR TargetProblem(void)
{
    return Problem;
}

// Our own kind: a RIFF WAVE file for .WAV, MPEG audio (or its ID3 tag)
// for .MP2.
static BOOL OurKind(const BYTE* head, UINT got)
{
    if (RecMpeg)
        return (got >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0) ||
               (got >= 3 && head[0] == 'I' && head[1] == 'D' && head[2] == '3');
    return got >= 12 && head[0] == 'R' && head[1] == 'I' && head[2] == 'F' && head[3] == 'F' &&
           head[8] == 'W' && head[9] == 'A' && head[10] == 'V' && head[11] == 'E';
}

// 0: the name may be written; 1: it may not, and the user has been told.
static int16_t VetTarget(HWND hDlg)
{
    OFSTRUCT of;
    HFILE hf = OpenFile(RecFile, &of, OF_READ);
    if (hf == HFILE_ERROR)
        return 0;
    BYTE head[12];
    UINT got = _lread(hf, head, sizeof(head));
    _lclose(hf);
    if (got == (UINT)HFILE_ERROR)
        got = 0;
    if (got == 0)
        return 0;
    if (!OurKind(head, got)) {
        ErrMsg(hDlg, "%s is not a recording of this kind: it is kept as it is,\r"
                     "and nothing is recorded.", (LPCSTR)RecFile);
        return 1;
    }
    if (ReplaceConfirmed)
        return 0;
    FormatN(Problem, sizeof(Problem), "%s already exists.\rDo you want to replace it?",
            (LPCSTR)RecFile);
    return MessageBox(hDlg, Problem, szAppCaption, MB_YESNO | MB_ICONQUESTION) == IDYES ? 0 : 1;
}

int16_t CheckedWrite(HFILE hf, const void* buf, DWORD size)
{
    if (size == 0)
        return 0;
    UINT n = _lwrite(hf, buf, (UINT)size);
    return n == (UINT)size ? 0 : 1;
}

int16_t TargetOpen(HWND hDlg)
{
    Problem[0] = 0;
    if (VetTarget(hDlg) != 0)
        return 1;
    ReplaceConfirmed = 0;
    hRec = _lcreat(RecFile, 0);
    if (hRec == HFILE_ERROR) {
        ErrMsg(hDlg, "Cannot create the file %s!\rNothing is recorded.", (LPCSTR)RecFile);
        return 1;
    }
    DataBytes = 0;
    TakeBits = RecMpeg ? 16 : RecBits;
    int16_t bad = RecMpeg ? Mp2Start(RecRate, RecChannels)
                          : WavStart(hRec, RecRate, RecChannels, TakeBits);
    if (bad) {
        _lclose(hRec);
        hRec = HFILE_ERROR;
        ErrMsg(hDlg, RecMpeg ? "The MPEG encoder cannot record %s!\rNothing is recorded."
                             : "Cannot write the file %s!\rNothing is recorded.",
               (LPCSTR)RecFile);
        return 1;
    }
    return 0;
}

int16_t TargetWrite(const void* data, DWORD frames)
{
    if (hRec == HFILE_ERROR)
        return 1;
    if (RecMpeg) {
        if (Mp2Encode(hRec, (const int16_t*)data, frames) != 0) {
            SetProblem("Disk Full! The recording into %s is stopped.\r"
                       "What was recorded until then is kept.");
            return 1;
        }
        return 0;
    }
    DWORD bytes = frames * (DWORD)(RecChannels * TakeBits / 8);
    if (DataBytes + bytes > WAV_LIMIT) {
        SetProblem("%s has reached the largest size of a WAV file.\r"
                   "The recording is stopped; what was recorded is kept.");
        return 1;
    }
    if (CheckedWrite(hRec, data, bytes) != 0) {
        // The part of the write that got in is not counted: the header
        // names only whole writes.
        _llseek(hRec, 44 + (LONG)DataBytes, 0);
        SetProblem("Disk Full! The recording into %s is stopped.\r"
                   "What was recorded until then is kept.");
        return 1;
    }
    DataBytes += bytes;
    return 0;
}

int16_t TargetCheckpoint(void)
{
    if (hRec == HFILE_ERROR || RecMpeg)
        return 0;
    if (WavHeader(hRec, DataBytes) != 0) {
        SetProblem("Cannot write the file %s!\rThe recording is stopped.");
        return 1;
    }
    return 0;
}

// Completes the file and closes it; 1 when that failed (TargetProblem says so).
int16_t TargetClose(void)
{
    if (hRec == HFILE_ERROR)
        return 0;
    int16_t bad = 0;
    if (RecMpeg) {
        bad = Mp2Finish(hRec);
    } else {
        // A chunk of odd length is followed by a pad byte.
        if (DataBytes & 1) {
            BYTE pad = 0;
            _llseek(hRec, 44 + (LONG)DataBytes, 0);
            bad = CheckedWrite(hRec, &pad, 1);
        }
        if (WavHeader(hRec, DataBytes) != 0)
            bad = 1;
    }
    if (_lclose(hRec) != 0)
        bad = 1;
    hRec = HFILE_ERROR;
    if (bad && !Problem[0])
        SetProblem("Disk Full! %s could not be completed.");
    return bad;
}
