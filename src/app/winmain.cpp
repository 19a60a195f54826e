// The program entry: refusals, command line, paths, settings, the window.
#include <direct.h>

#include "app/maudio.h"

// prog_directory := the directory of the program file, upper case, without
// the trailing backslash ("C:\AUDIO", or "C:" for a program in a root).
static void FindProgDirectory(void)
{
    GetModuleFileName(hInst, prog_directory, sizeof(prog_directory));
    _strupr(prog_directory);
    int end = 0;
    while ((unsigned char)prog_directory[end] > ' ')
        end++;
    int i = end - 1;
    while (i >= 0 && prog_directory[i] != '\\')
        i--;
    prog_directory[i >= 0 ? i : 0] = 0;
}

extern "C" WINAPI_EXPORT int16_t PASCAL WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                                                LPSTR lpCmdLine, int16_t nCmdShow)
{
    if (ProgramOption(lpCmdLine))
        return 0;
    if (hPrevInstance != 0) {
        FatalAppExit(0, "Only one instance of this application may run at a time!");
        return 0;
    }
    hInst = hInstance;
    gCmdShow = nCmdShow;

    if (Parse(lpCmdLine) != 0) {
        FatalAppExit(0, "File name too long to play!");
        return 0;
    }
    if (nomenu && !DoDef) {
        FatalAppExit(0, "Nothing to Play!");
        return 0;
    }
    hHourGlass = LoadCursor(0, IDC_WAIT);

    FindProgDirectory();
    FormatN(szIniFilePath, sizeof(szIniFilePath), "%s\\VSND.ini", prog_directory);
    FormatN(szHelpFilePath, sizeof(szHelpFilePath), "%s\\VORNSND.HLP", prog_directory);
    ReadSettings();

    MinIcon = LoadIcon(hInstance, "MFWicon");
    lpDlgProc = MakeProcInstance(PROC_CAST(FARPROC, DLGPROC), hInstance);
    DialogBox(hInstance, nomenu ? "NMMAIN" : "MAIN", 0, lpDlgProc);
    FreeProcInstance(lpDlgProc);
    DestroyIcon(MinIcon);

    WriteSettings();
    return 0;
}
