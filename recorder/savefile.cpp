// The file recorded to: the next free C:\RECnnnn name, its extension after
// the format, and File > Save As... to choose another.
#include <commdlg.h>
#include <string.h>

#include "vrec.h"

static LPCSTR Extension(void)
{
    return RecMpeg ? "MP2" : "WAV";
}

static BOOL FileExists(LPCSTR path)
{
    OFSTRUCT of;
    return OpenFile(path, &of, OF_EXIST | OF_READ) != HFILE_ERROR;
}

// C:\REC0001.WAV, or the first number after it whose name is free (as .WAV
// and as .MP2 alike, so that the two kinds of a take share their number).
void NextFreeName(void)
{
    char wav[20], mp2[20];
    for (int n = 1; n <= 9999; n++) {
        FormatN(wav, sizeof(wav), "C:\\REC%04d.WAV", n);
        FormatN(mp2, sizeof(mp2), "C:\\REC%04d.MP2", n);
        if (!FileExists(wav) && !FileExists(mp2))
            break;
    }
    lstrcpy(RecFile, RecMpeg ? mp2 : wav);
    NameChosen = 0;
}

// The extension follows the format: a chosen name ending in .WAV or .MP2
// changes it, a default name becomes the next free one of the new kind.
// The name of a take just saved stays: Record fits it then.
void FitExtension(void)
{
    if (TakeSaved)
        return;
    if (!NameChosen) {
        NextFreeName();
        return;
    }
    int len = lstrlen(RecFile);
    if (len >= 4 && RecFile[len - 4] == '.') {
        LPSTR ext = RecFile + len - 3;
        if (lstrcmpi(ext, "WAV") == 0 || lstrcmpi(ext, "MP2") == 0)
            lstrcpy(ext, Extension());
    }
}

/* The take shown was saved: the window turns to the name the next take
   gets. */
void LeaveSavedTake(HWND hDlg)
{
    if (!TakeSaved)
        return;
    TakeSaved = 0;
    FitExtension();
    ShowFileName(hDlg);
}

void SaveAsDialog(HWND hDlg)
{
    if (Recording)
        return;
    // Offered is the name the next take would get, not the one just saved.
    LeaveSavedTake(hDlg);
    char file[PATH_SIZE];
    lstrcpy(file, RecFile);
    OPENFILENAME ofn;
    memset(&ofn, 0, sizeof(ofn));
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = hDlg;
    ofn.hInstance = hInst;
    ofn.lpstrFilter = RecMpeg ? "MPEG Audio (*.MP2)\0*.MP2\0" : "Wave Files (*.WAV)\0*.WAV\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof(file);
    ofn.lpstrTitle = "Save As";
    ofn.lpstrDefExt = Extension();
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    if (!GetSaveFileName(&ofn))
        return;
    lstrcpyn(RecFile, file, sizeof(RecFile));
    NameChosen = 1;
    ReplaceConfirmed = 1;
    ShowFileName(hDlg);
}
