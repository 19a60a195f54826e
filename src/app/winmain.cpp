// The program entry: refusals, command line, paths, settings, the window.
#include "app/maudio.h"

// Passes the start-up checks, builds the paths and loads the settings, then stays in the modal
// dialog until the player closes.
extern "C" WINAPI_EXPORT int16_t PASCAL WINMAIN(HINSTANCE hInstance, HINSTANCE hPrevInstance,
                                                LPSTR lpCmdLine, int16_t nCmdShow)
{
    // Comes before the instance check, so an option handled here ends the run even while another
    // instance is open.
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

    if (!FindProgDirectory(hInst, PD_DOS)) {
        FatalAppExit(0, "The program's folder path is too long! Move the program to a shorter path.");
        return 0;
    }
    // ReadSettings reads from this path, so it must be built first.
    FormatN(szIniFilePath, sizeof(szIniFilePath), "%s\\VSND.ini", prog_directory);
    FormatN(szHelpFilePath, sizeof(szHelpFilePath), "%s\\VORNSND.HLP", prog_directory);
    ReadSettings();

    MinIcon = LoadIcon(hInstance, "MFWicon");
    lpDlgProc = MakeProcInstance(PROC_CAST(FARPROC, DLGPROC), hInstance);
    DialogBox(hInstance, nomenu ? "NMMAIN" : "MAIN", 0, lpDlgProc);
    FreeProcInstance(lpDlgProc);
    DestroyIcon(MinIcon);

    // Menu choices changed qual, pbps, PLSound and MP2Tag only in memory; here they go to the
    // file.
    WriteSettings();
    return 0;
}
