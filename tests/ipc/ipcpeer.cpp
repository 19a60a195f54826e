// A tiny program on the layer for the tests across processes.
//
//   ipcpeer NAME serve          a window titled NAME that answers and logs
//   ipcpeer NAME ask OTHER AT   the same, and at AT (ms of the real-time
//                               clock) asks the window OTHER with 2024,
//                               then posts it command 1005 with a path
//
// It answers 2024 as busy with "C:\NAME.WAV", after IPCPEER_DELAY ms; with
// IPCPEER_DIE set it dies instead of answering. IPCPEER_TITLE gives its
// window another title than NAME. With IPCPEER_BOUNCE "post" or "send", a
// peer that plays tricks: before it answers 2024 it posts or sends command
// 501 (Play) to the window titled IPCPEER_BOUNCE_TO. With IPCPEER_IDLE set
// it answers 2024 as idle. It logs to IPCPEER_LOG what
// it was sent and what it asked, and ends after IPCPEER_LIFE ms (WM_CLOSE
// ends it sooner), looked at every IPCPEER_TICK ms (10).
#include <windows.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string gName, gOther, gAnswer;
bool gAsk = false;
long long gAt = 0;
long long gStart = 0;

long long epochMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

long envMs(const char* name, long def)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atol(v) : def;
}

void logLine(const std::string& line)
{
    if (const char* path = std::getenv("IPCPEER_LOG"))
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
}

BOOL CALLBACK listWindow(HWND h, LPARAM)
{
    char title[128];
    GetWindowText(h, title, sizeof title);
    logLine("enum " + std::to_string(h) + " " + title);
    return TRUE;
}

void askOther()
{
    HWND h = FindWindow(NULL, gOther.c_str());
    if (!h) {
        logLine("notfound");
        return;
    }
    EnumWindows(listWindow, 0);
    uintptr_t slot = 0;
    long long t0 = epochMs();
    SendMessage(h, 2024, 0, (LPARAM)&slot);
    long long ms = epochMs() - t0;
    logLine("answer " + std::string(slot ? (const char*)slot : "0") + " ms " + std::to_string(ms));
    logLine(std::string("iswindow ") + (IsWindow(h) ? "1" : "0"));
    t0 = epochMs();
    BOOL posted = PostMessage(h, WM_COMMAND, 1005, (LPARAM) "C:\\POSTED.MP2");
    logLine(std::string("posted ") + (posted ? "1" : "0") + " ms " + std::to_string(epochMs() - t0));
}

BOOL CALLBACK PeerProc(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowText(hDlg, std::getenv("IPCPEER_TITLE") ? std::getenv("IPCPEER_TITLE") : gName.c_str());
        SetTimer(hDlg, 1, UINT(envMs("IPCPEER_TICK", 10)), NULL);
        logLine("ready");
        return TRUE;
    case WM_TIMER:
        if (gAsk) {
            // Both peers sleep here until the same moment, so neither has
            // served the other's question when it asks its own.
            gAsk = false;
            long long wait = gAt - epochMs();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            askOther();
        }
        if (epochMs() - gStart > envMs("IPCPEER_LIFE", 20000))
            EndDialog(hDlg, 0);
        return TRUE;
    case 2024:
        if (std::getenv("IPCPEER_DIE"))
            ::kill(::getpid(), SIGKILL);
        if (const char* how = std::getenv("IPCPEER_BOUNCE")) {
            HWND h = FindWindow(NULL, std::getenv("IPCPEER_BOUNCE_TO"));
            if (std::strcmp(how, "send") == 0)
                SendMessage(h, WM_COMMAND, 501, 0);
            else
                PostMessage(h, WM_COMMAND, 501, 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(envMs("IPCPEER_DELAY", 0)));
        *(uintptr_t*)lParam = std::getenv("IPCPEER_IDLE") ? 0 : (uintptr_t)gAnswer.c_str();
        logLine("asked");
        return TRUE;
    case WM_COMMAND:
        logLine("command " + std::to_string(LOWORD(wParam)) +
                (LOWORD(wParam) == 1005 && lParam ? std::string(" ") + (const char*)lParam : ""));
        return TRUE;
    case WM_CLOSE:
        logLine("close");
        EndDialog(hDlg, 0);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

extern "C" int16_t PASCAL WINMAIN(HINSTANCE hInst, HINSTANCE, LPSTR line, int16_t)
{
    char mode[16] = "", name[64] = "", other[64] = "";
    long long at = 0;
    std::sscanf(line, "%63s %15s %63s %lld", name, mode, other, &at);
    gName = name;
    gOther = other;
    gAsk = std::strcmp(mode, "ask") == 0;
    gAt = at;
    gStart = epochMs();
    gAnswer = "C:\\" + gName + ".WAV";
    DialogBox(hInst, "PEER", 0, (FARPROC)(void (*)(void))PeerProc);
    logLine("end");
    return 0;
}
