// The Audio menu: rate, channels, sample size and MPEG Layer II. A change
// takes effect at the next Record and is written to VREC.ini at once, so
// that a crash or a kill loses none; while recording the menu is greyed.
#include "vrec.h"

static void Check(HMENU hMenu, UINT id, BOOL on)
{
    CheckMenuItem(hMenu, id, on ? MF_CHECKED : MF_UNCHECKED);
}

static const UINT AudioItems[] = {IDM_SAVEAS, IDM_RATE11, IDM_RATE22, IDM_RATE44, IDM_MONO,
                                  IDM_STEREO, IDM_8BIT,   IDM_16BIT,  IDM_MPEG};

// Layer II is made from 16-bit sound at 22050 or 44100 Hz: the items that
// do not apply to it are greyed while it is chosen. While recording, Save
// As and the whole Audio menu are greyed.
void SetAudioChecks(HWND hDlg)
{
    HMENU hMenu = GetMenu(hDlg);
    Check(hMenu, IDM_RATE11, RecRate == 11025);
    Check(hMenu, IDM_RATE22, RecRate == 22050);
    Check(hMenu, IDM_RATE44, RecRate == 44100);
    Check(hMenu, IDM_MONO, RecChannels == 1);
    Check(hMenu, IDM_STEREO, RecChannels == 2);
    Check(hMenu, IDM_8BIT, !RecMpeg && RecBits == 8);
    Check(hMenu, IDM_16BIT, RecMpeg || RecBits == 16);
    Check(hMenu, IDM_MPEG, RecMpeg);
    for (UINT id : AudioItems)
        EnableMenuItem(hMenu, id, Recording ? MF_GRAYED : MF_ENABLED);
    if (Recording)
        return;
    UINT pcmOnly = RecMpeg ? MF_GRAYED : MF_ENABLED;
    EnableMenuItem(hMenu, IDM_RATE11, pcmOnly);
    EnableMenuItem(hMenu, IDM_8BIT, pcmOnly);
    EnableMenuItem(hMenu, IDM_16BIT, pcmOnly);
}

void OnAudioCommand(HWND hDlg, WPARAM id)
{
    if (Recording)
        return;
    switch (id) {
    case IDM_RATE11:  if (!RecMpeg) RecRate = 11025; break;
    case IDM_RATE22:  RecRate = 22050; break;
    case IDM_RATE44:  RecRate = 44100; break;
    case IDM_MONO:    RecChannels = 1; break;
    case IDM_STEREO:  RecChannels = 2; break;
    case IDM_8BIT:    if (!RecMpeg) RecBits = 8; break;
    case IDM_16BIT:   RecBits = 16; break;
    case IDM_MPEG:
        RecMpeg = !RecMpeg;
        if (RecMpeg && RecRate == 11025)
            RecRate = 22050;
        FitExtension();
        ShowFileName(hDlg);
        break;
    }
    WriteSettings();
    SetAudioChecks(hDlg);
}
