// The buffer directory dialog: edits STempRoot in edit control 1000.
#include <direct.h>

#include "app/maudio.h"

#define IDC_ROOTEDIT 1000

// Keeps room for the final backslash: an entry of 79 characters without one
// is cut to 78 before it is appended.
static void TakeRootDirectory(HWND hDlg)
{
    GetDlgItemText(hDlg, IDC_ROOTEDIT, STempRoot, sizeof(STempRoot));
    int len = lstrlen(STempRoot);
    if (len == 0 || STempRoot[len - 1] != '\\') {
        if (len > (int)sizeof(STempRoot) - 2)
            len = sizeof(STempRoot) - 2;
        STempRoot[len] = '\\';
        STempRoot[len + 1] = 0;
    }
    _strupr(STempRoot);
}

extern "C" WINAPI_EXPORT BOOL CALLBACK TBDLG(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemText(hDlg, IDC_ROOTEDIT, STempRoot);
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDOK) {
            TakeRootDirectory(hDlg);
            EndDialog(hDlg, 1);
            return TRUE;
        }
        if (wParam == IDCANCEL) {
            EndDialog(hDlg, 1);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
