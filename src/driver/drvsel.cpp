// Choosing the driver library for a file's type tag, and telling MPEG audio
// from RIFF by a file's content.
#include "app/maudio.h"

static void ForgetEntryPoints(void)
{
    LoadSyncSound = NULL;
    PlaySyncSound = NULL;
    DoSoundStuff = NULL;
    StopPlay = NULL;
    SoundPosition = NULL;
}

// A sound of the library about to be released is stopped first: its entry
// points must never be called once it is gone.
static void ReleaseLibrary(void)
{
    if (Playing != 0 && StopPlay != NULL)
        StopPlay();
    Playing = 0;
    ForgetEntryPoints();
    FreeLibrary(LibHandle);
    LibHandle = 0;
}

static int16_t FetchEntryPoints(void)
{
    static const char* const names[5] = {"LOADSYNCSOUND", "PLAYSYNCSOUND", "DOSOUNDSTUFF",
                                         "STOPPLAY", "SOUNDPOSITION"};
    FARPROC procs[5];
    for (int i = 0; i < 5; i++) {
        procs[i] = GetProcAddress(LibHandle, names[i]);
        if (procs[i] == NULL) {
            ErrMsg(0, "The driver %s has no entry point %s!", (LPCSTR)LibName, names[i]);
            FreeLibrary(LibHandle);
            LibHandle = 0;
            return 1;
        }
    }
    LoadSyncSound = PROC_CAST(LOADSYNCPROC, procs[0]);
    PlaySyncSound = PROC_CAST(PLAYSYNCPROC, procs[1]);
    DoSoundStuff = PROC_CAST(SOUNDSTUFFPROC, procs[2]);
    StopPlay = PROC_CAST(STOPPLAYPROC, procs[3]);
    SoundPosition = PROC_CAST(SOUNDPOSPROC, procs[4]);
    return 0;
}

// 0: loaded and its entry points fetched; 1: the library exists but would
// not load (no library is held then); 2: no such library file (the one held
// stays as it was).
int16_t NewSoundLib(void)
{
    LPCSTR tag;
    if (lstrcmpi(FileTag, "MP2") == 0) {
        tag = MP2Tag;
        MPDLL = 1;
    } else {
        tag = FileTag;
        MPDLL = 0;
    }
    FormatN(scratch, sizeof(scratch), "MSND_%s.DLL", tag);
    FormatN(LibName, sizeof(LibName), "%s\\%s", (LPCSTR)prog_directory, (LPCSTR)scratch);

    OFSTRUCT of;
    if (OpenFile(LibName, &of, OF_EXIST | OF_VERIFY) == HFILE_ERROR)
        return 2;
    if (LibHandle != 0)
        ReleaseLibrary();

    HINSTANCE lib = LoadLibrary(LibName);
    if (lib < 32) {
        ErrMsg(0, "Load Library Return Code: %d", (int)lib);
        return 1;
    }
    LibHandle = lib;
    return FetchEntryPoints();
}

// MPEG audio: the first frame may start up to SNIFF_SPAN bytes after the
// ID3v2 tags, and counts only where the next header follows at its length
// (or it ends at the end of the file), so that random bytes are not taken
// for MPEG. A frame is at most MAX_FRAME bytes (layer II of MPEG 2.5 at
// 160 kbit/s: 2881; free format is looked for up to 4096).
#define SNIFF_SPAN 65536L
#define MAX_FRAME 4096L
#define SNIFF_BYTES (SNIFF_SPAN + MAX_FRAME + 4)
#define MAX_TAGS 16

// kbit/s by [MPEG 1 | MPEG 2 and 2.5][layer - 1][index]; index 0: free format
static const WORD kbps[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}},
};
// MPEG 1 rates; MPEG 2 halves them, MPEG 2.5 quarters them
static const WORD mpegRates[3] = {44100, 48000, 32000};

// The length of the frame whose header is at h, padding included: 0 for
// free format, -1 when the four bytes are no frame header of MPEG 1, 2 or 2.5.
static LONG FrameLength(const BYTE* h)
{
    if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
        return -1;
    int version = (h[1] >> 3) & 3; // 0: 2.5, 1: reserved, 2: 2, 3: 1
    int layer = 4 - ((h[1] >> 1) & 3);
    int rateIndex = (h[2] >> 2) & 3;
    int rateCode = h[2] >> 4;
    if (version == 1 || layer == 4 || rateCode == 15 || rateIndex == 3)
        return -1;
    LONG rate = (LONG)(mpegRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2));
    LONG bits = (LONG)kbps[version == 3 ? 0 : 1][layer - 1][rateCode] * 1000L;
    int pad = (h[2] >> 1) & 1;
    if (bits == 0)
        return 0;
    if (layer == 1)
        return (12L * bits / rate + pad) * 4;
    if (layer == 3 && version != 3)
        return 72L * bits / rate + pad;
    return 144L * bits / rate + pad;
}

// Version, layer and sample rate: what the frames of one stream share.
static BOOL SameStream(const BYTE* a, const BYTE* b)
{
    return (a[1] & 0xFE) == (b[1] & 0xFE) && (a[2] & 0x0C) == (b[2] & 0x0C);
}

// The bytes of the ID3v2 tag whose first 10 bytes are at h, its footer
// included; 0 when they start no tag.
static DWORD TagSize(const BYTE* h)
{
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF ||
        ((h[6] | h[7] | h[8] | h[9]) & 0x80))
        return 0;
    DWORD size = (DWORD)h[6] << 21 | (DWORD)h[7] << 14 | (DWORD)h[8] << 7 | h[9];
    return 10 + size + ((h[5] & 0x10) ? 10 : 0);
}

// Whether a frame starts at p[i] of the n bytes read from the file offset
// at, in a file of fileLen bytes (-1: unknown).
static BOOL FrameAt(const BYTE* p, LONG i, LONG n, LONG at, LONG fileLen)
{
    LONG len = FrameLength(p + i);
    if (len < 0)
        return FALSE;
    if (len == 0) { // free format: the distance to the stream's next header
        for (LONG d = 4; d <= MAX_FRAME && i + d + 4 <= n && len == 0; d++)
            if (FrameLength(p + i + d) == 0 && SameStream(p + i, p + i + d))
                len = d;
        return len != 0;
    }
    if (fileLen >= 0 && at + i + len == fileLen)
        return TRUE;
    return i + len + 4 <= n && FrameLength(p + i + len) >= 0 && SameStream(p + i, p + i + len);
}

// Whether an MPEG audio frame starts within SNIFF_SPAN bytes after the
// ID3v2 tags at the start of the open file hf.
static BOOL HasMpegFrame(HFILE hf)
{
    LONG fileLen = _llseek(hf, 0, 2);
    LONG at = 0;
    BYTE head[10];
    for (int t = 0; t < MAX_TAGS; t++) {
        if (_llseek(hf, at, 0) != at || _lread(hf, head, 10) != 10)
            break;
        DWORD tag = TagSize(head);
        if (tag == 0)
            break;
        if (fileLen >= 0 && tag > (DWORD)(fileLen - at))
            return FALSE;
        at += (LONG)tag;
    }
    if (_llseek(hf, at, 0) != at)
        return FALSE;

    HGLOBAL hBuf = GlobalAlloc(GMEM_MOVEABLE, SNIFF_BYTES);
    if (hBuf == 0)
        return FALSE;
    BYTE* p = (BYTE*)GlobalLock(hBuf);
    LONG n = _hread(hf, p, SNIFF_BYTES);
    BOOL found = FALSE;
    for (LONG i = 0; i < SNIFF_SPAN && i + 4 <= n && !found; i++)
        if (p[i] == 0xFF)
            found = FrameAt(p, i, n, at, fileLen);
    GlobalUnlock(hBuf);
    GlobalFree(hBuf);
    return found;
}

// 0 when the file holds MPEG audio ("MP2") or is RIFF ("WAV"). A frame sync
// FF Fx at byte 0 is MPEG whatever follows: the driver judges the file then.
// A sync found past byte 0 (after ID3v2 tags or junk), or MPEG 2.5's FF Ex,
// counts only when the next frame header follows it.
int16_t FileType(LPCSTR infile)
{
    HFILE hf = _lopen(infile, OF_READ);
    if (hf == HFILE_ERROR)
        return 1;
    BYTE head[4];
    UINT got = _lread(hf, head, 4);
    if (got == (UINT)-1)
        got = 0;
    BOOL mpeg = got >= 2 && head[0] == 0xFF && (head[1] & 0xF0) == 0xF0;
    if (!mpeg && got >= 4 && Comp4((const char*)head, 'R', 'I', 'F', 'F') == 0) {
        _lclose(hf);
        lstrcpy(FileTag, "WAV");
        return 0;
    }
    if (!mpeg && got > 0)
        mpeg = HasMpegFrame(hf);
    _lclose(hf);
    if (mpeg) {
        lstrcpy(FileTag, "MP2");
        return 0;
    }
    return 1;
}
