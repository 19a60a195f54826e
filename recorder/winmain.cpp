// The program entry: one copy only, the program's folder, settings, the window.
#include "vrec.h"

extern "C" WINAPI_EXPORT int16_t PASCAL WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                                                LPSTR lpCmdLine, int16_t nCmdShow)
{
    (void)lpCmdLine;
    // Two decks would record the same input into two files.
    if (hPrevInstance != 0) {
        FatalAppExit(0, "Only one instance of this application may run at a time!");
        return 0;
    }
    hInst = hInstance;
    gCmdShow = nCmdShow;
    if (!FindProgDirectory(hInst, PD_ASIS)) {
        FatalAppExit(0, "The program's folder path is too long! Move the program to a shorter path.");
        return 0;
    }
    FormatN(szIniFilePath, sizeof(szIniFilePath), "%s\\VREC.ini", prog_directory);
    ReadSettings();
    NextFreeName();

    FARPROC proc = MakeProcInstance((FARPROC)(void (*)(void))RECPROC, hInstance);
    DialogBox(hInstance, "VREC", 0, proc);
    FreeProcInstance(proc);
    CaptureShutdown();

    WriteSettings();
    return 0;
}
