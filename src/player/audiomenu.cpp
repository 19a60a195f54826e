// The Audio menu: repeat, quality, sample size, preloading, and the pop-up
// of MPEG drivers from the driver list.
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

// The pop-up goes into the Audio menu whenever the list's count is not 0,
// also when it lists no driver (a negative count): Configure... is still
// reachable.
void AttachDriverMenu(HWND hDlg)
{
    HMENU hMenu = GetMenu(hDlg);
    if (hMenu) {
        HMENU hAudio = GetSubMenu(hMenu, 1);
        AppendMenu(hAudio, MF_SEPARATOR, 0, NULL);
        AppendMenu(hAudio, MF_POPUP, (UINT)MP2Popup, "&MPEG Audio Player");
    }
    for (int16_t i = 0; i < TotMP2; i++) {
        if (lstrcmp(MP2Tag, MP2Names[i]) == 0)
            MP2Choice = i;
    }
    CheckMenuItem(GetMenu(hDlg), (UINT)(IDM_DRIVER0 + MP2Choice), MF_CHECKED);
}

// Menu item 4300 + i: driver i becomes the MPEG driver. When the library
// held was chosen through MP2Tag it is replaced at once.
void ChooseDriver(HWND hDlg, WPARAM id)
{
    int16_t choice = (int16_t)(id - IDM_DRIVER0);
    if (choice >= TotMP2)
        return; /* no such entry: only another program can send this */
    CheckMenuItem(GetMenu(hDlg), (UINT)(IDM_DRIVER0 + MP2Choice), MF_UNCHECKED);
    MP2Choice = choice;
    CheckMenuItem(GetMenu(hDlg), (UINT)(IDM_DRIVER0 + MP2Choice), MF_CHECKED);
    lstrcpyn(MP2Tag, MP2Names[MP2Choice], sizeof(MP2Tag));
    if (MPDLL == 1)
        SwitchSoundLib();
}
