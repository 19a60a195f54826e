// A sound driver for the tests. What it reports is set by the test in
// tstdrv.ini beside the library, read at every LOADSYNCSOUND:
//
//   [MSND_MP2.DLL]        section named by the library's file name, or [*]
//   length=5000           ms of the whole sound; 0: it cannot be played
//   failplay=1            report 0 when asked to play (a step count given)
//   ask=TITLE             send message 2024 to the window TITLE and log the answer
//   quiet=1               do not log DOSOUNDSTUFF and SOUNDPOSITION
//   recorder=busy|idle    open a hidden window "VornSound Recorder" that answers
//                         message 2024 busy ("C:\TAKE.WAV") or idle, and log each ask
//
// Every call is appended to tstdrv.log beside the library, one line each:
// the library's file name, the entry point, its arguments. The clock is the
// layer's timeGetTime, so a scripted run on the virtual clock is exact.
// The entry points are those of msnd.h, which checks their arguments.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mmsystem.h>
#include <msnd.h>
#include <windows.h>

namespace {

char g_dir[1024];
char g_name[128];
DWORD g_length = 5000;
int g_failPlay;
int g_quiet;
char g_ask[128];
char g_recorder[16];
HINSTANCE g_inst;
HWND g_recorderWnd;
DWORD g_mills;
DWORD g_start;
int g_askOnTick;

void FindSelf()
{
    if (g_name[0])
        return;
    Dl_info info;
    if (dladdr((void*)&FindSelf, &info) && info.dli_fname) {
        const char* path = info.dli_fname;
        const char* slash = strrchr(path, '/');
        size_t dirlen = slash ? (size_t)(slash - path) : 0;
        snprintf(g_dir, sizeof g_dir, "%.*s", (int)dirlen, path);
        snprintf(g_name, sizeof g_name, "%s", slash ? slash + 1 : path);
    }
}

void Log(const char* fmt, ...)
{
    FindSelf();
    char path[1100];
    snprintf(path, sizeof path, "%s/tstdrv.log", g_dir);
    FILE* f = fopen(path, "a");
    if (!f)
        return;
    fprintf(f, "%s ", g_name);
    va_list args;
    va_start(args, fmt);
    vfprintf(f, fmt, args);
    va_end(args);
    fputc('\n', f);
    fclose(f);
}

// Reads the keys of [*] and then of [<own name>], the latter winning.
void ReadSettings()
{
    FindSelf();
    g_length = 5000;
    g_failPlay = 0;
    g_quiet = 0;
    g_ask[0] = 0;
    g_recorder[0] = 0;
    char path[1100];
    snprintf(path, sizeof path, "%s/tstdrv.ini", g_dir);
    FILE* f = fopen(path, "r");
    if (!f)
        return;
    char line[512];
    bool mine = false;
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        if (line[0] == '[') {
            char* end = strchr(line, ']');
            if (end)
                *end = 0;
            mine = strcmp(line + 1, "*") == 0 || strcasecmp(line + 1, g_name) == 0;
            continue;
        }
        char* eq = strchr(line, '=');
        if (!mine || !eq)
            continue;
        *eq = 0;
        const char* value = eq + 1;
        if (strcmp(line, "length") == 0)
            g_length = (DWORD)strtoul(value, nullptr, 10);
        else if (strcmp(line, "failplay") == 0)
            g_failPlay = atoi(value);
        else if (strcmp(line, "quiet") == 0)
            g_quiet = atoi(value);
        else if (strcmp(line, "ask") == 0)
            snprintf(g_ask, sizeof g_ask, "%s", value);
        else if (strcmp(line, "recorder") == 0)
            snprintf(g_recorder, sizeof g_recorder, "%s", value);
    }
    fclose(f);
}

// The player's answer to message 2024, as the recorder would ask it.
void AskPlayer()
{
    if (!g_ask[0])
        return;
    HWND wnd = FindWindow(nullptr, g_ask);
    if (!wnd) {
        Log("ask nowindow");
        return;
    }
    uintptr_t slot = 0;
    SendMessage(wnd, 2024, 0, (LPARAM)&slot);
    if (slot)
        Log("ask busy \"%s\"", (const char*)slot);
    else
        Log("ask idle");
}

// The recording program's window, standing in for it inside the player's
// process: answers message 2024 through the slot it is given.
BOOL CALLBACK RecorderProc(HWND, UINT msg, WPARAM, LPARAM lParam)
{
    static const char take[] = "C:\\TAKE.WAV";
    if (msg != 2024)
        return msg == WM_INITDIALOG;
    bool busy = strcmp(g_recorder, "busy") == 0;
    *(uintptr_t*)lParam = busy ? (uintptr_t)take : 0;
    Log("recorder asked %s", busy ? "busy" : "idle");
    return TRUE;
}

void OpenRecorder()
{
    if (!g_recorder[0] || g_recorderWnd)
        return;
    g_recorderWnd = CreateDialog(g_inst, "RECORDER", 0, (FARPROC)(void (*)())RecorderProc);
    Log("recorder %s", g_recorderWnd ? "open" : "failed");
}

// A preloaded sound "!N": logs the block's length word and first bytes.
void LogBlock(const char* name)
{
    HGLOBAL h = (HGLOBAL)strtoul(name + 1, nullptr, 10);
    const BYTE* p = (const BYTE*)GlobalLock(h);
    if (!p) {
        Log("block none");
        return;
    }
    DWORD n = p[0] | (p[1] << 8) | (p[2] << 16) | ((DWORD)p[3] << 24);
    DWORD size = GlobalSize(h);
    char hex[40] = "";
    for (DWORD i = 0; i < n && i < 8 && 4 + i < size; i++)
        snprintf(hex + 2 * i, sizeof hex - 2 * i, "%02X", p[4 + i]);
    Log("block %lu %s %s", (unsigned long)n, hex, size >= n + 4 ? "fits" : "short");
    GlobalUnlock(h);
}

// Not in the layer's trial load of the library, which runs in a child.
struct Announce {
    Announce()
    {
        if (!getenv("WIN16_TRIAL_LOAD"))
            Log("load");
    }
    ~Announce()
    {
        if (!getenv("WIN16_TRIAL_LOAD"))
            Log("unload");
    }
} g_announce;

}  // namespace

extern "C" {

WINAPI_EXPORT int PASCAL LibMain(HINSTANCE inst, WORD, WORD, LPSTR)
{
    g_inst = inst;
    return 1;
}

WINAPI_EXPORT int PASCAL WEP(int)
{
    if (g_recorderWnd)
        DestroyWindow(g_recorderWnd);
    g_recorderWnd = 0;
    return 1;
}

WINAPI_EXPORT DWORD LOADSYNCSOUND(LPCSTR name, LONG step, LONG count, DWORD** startTime,
                                  DWORD** soundMills, short quality, short sampleSize)
{
    ReadSettings();
    OpenRecorder();
    Log("LOADSYNCSOUND \"%s\" %ld %ld %d %d", name, (long)step, (long)count, quality, sampleSize);
    if (name[0] == '!')
        LogBlock(name);
    DWORD length = g_length;
    if (count > 0 && step >= 0 && step <= count)
        length = g_length - (DWORD)((uint64_t)g_length * (DWORD)step / (DWORD)count);
    if (g_failPlay && count != 0)
        length = 0;
    g_mills = length;
    g_start = timeGetTime();
    *startTime = &g_start;
    *soundMills = &g_mills;
    AskPlayer();
    return length;
}

WINAPI_EXPORT void PLAYSYNCSOUND(void)
{
    g_start = timeGetTime();
    g_askOnTick = 1;
    Log("PLAYSYNCSOUND %lu", (unsigned long)g_start);
}

WINAPI_EXPORT void DOSOUNDSTUFF(void)
{
    if (!g_quiet)
        Log("DOSOUNDSTUFF");
    if (g_askOnTick) {
        g_askOnTick = 0;
        AskPlayer();
    }
}

#ifndef TSTDRV_NO_POSITION
WINAPI_EXPORT DWORD SOUNDPOSITION(void)
{
    DWORD now = timeGetTime();
    if (!g_quiet)
        Log("SOUNDPOSITION %lu", (unsigned long)now);
    return now;
}
#endif

WINAPI_EXPORT void STOPPLAY(void)
{
    g_askOnTick = 0;
    Log("STOPPLAY");
}

#ifndef TSTDRV_NO_CONFIG
WINAPI_EXPORT void CONFIGSOUND(HWND owner)
{
    Log("CONFIGSOUND %u", (unsigned)owner);
    MessageBox(owner, "Test driver settings", "Test Driver", MB_OK);
}
#endif

}  // extern "C"
