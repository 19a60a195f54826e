// Choosing the driver library for a file's type tag, and telling MPEG audio
// from RIFF by a file's first bytes.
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
    if (Playing != 0 && StopPlay != NULL) {
        StopPlay();
        Playing = 0;
        if (hMainDlg)
            InvalidateButtons(hMainDlg);
    }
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

// 0 when the first bytes show MPEG audio (FileTag "MP2") or RIFF ("WAV").
int16_t FileType(LPCSTR infile)
{
    HFILE hf = _lopen(infile, OF_READ);
    if (hf == HFILE_ERROR)
        return 1;
    UINT got = _lread(hf, scratch, 4);
    _lclose(hf);
    if (got == (UINT)-1)
        return 1;
    const unsigned char* b = (const unsigned char*)scratch;
    if (got >= 2 && b[0] == 0xFF && (b[1] & 0xF0) == 0xF0) {
        lstrcpy(FileTag, "MP2");
        return 0;
    }
    if (got >= 4 && Comp4(scratch, 'R', 'I', 'F', 'F') == 0) {
        lstrcpy(FileTag, "WAV");
        return 0;
    }
    return 1;
}
