// The Audio settings commands: repeat, quality, sample size, preloading.
#include "app/maudio.h"

static void Check(HWND hDlg, int id, BOOL on)
{
    CheckMenuItem(GetMenu(hDlg), (UINT)id, on ? MF_CHECKED : MF_UNCHECKED);
}

void OnAudioCommand(HWND hDlg, WPARAM id)
{
    switch (id) {
    case IDM_REPEAT:
        repeat = !repeat;
        Check(hDlg, IDM_REPEAT, repeat);
        break;
    case IDM_PRELOAD:
        PLSound = !PLSound;
        Check(hDlg, IDM_PRELOAD, PLSound);
        break;
    case IDM_QUAL0:
    case IDM_QUAL10:
    case IDM_QUAL20:
        Check(hDlg, IDM_QUAL0 + qual, FALSE);
        qual = (int16_t)(id - IDM_QUAL0);
        Check(hDlg, id, TRUE);
        break;
    case IDM_BITS8:
        pbps = 1;
        Check(hDlg, IDM_BITS16, FALSE);
        Check(hDlg, IDM_BITS8, TRUE);
        break;
    case IDM_BITS16:
        pbps = 2;
        Check(hDlg, IDM_BITS8, FALSE);
        Check(hDlg, IDM_BITS16, TRUE);
        break;
    }
}
