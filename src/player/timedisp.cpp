// The elapsed-time read-out: minutes:seconds.hundredths of a step.
#include "app/maudio.h"

// Scales fnumber by TotMills / iFrameCount through a 64-bit product, so a large multiplication
// does not overflow. A frame count of zero shows 0:00.00.
void SetFramePoint(HWND hDlg, DWORD fnumber)
{
    char lscratch[20];
    DWORD dwh, dwl;
    QuadMul(fnumber, TotMills, &dwh, &dwl);
    DWORD val = QuadDiv(dwh, dwl, 0, (DWORD)(LONG)iFrameCount);

    uint16_t mills = (uint16_t)((val % 1000) / 10);
    uint16_t secs = (uint16_t)((val / 1000) % 60);
    uint16_t minutes = (uint16_t)(val / 60000);

    FormatN(lscratch, sizeof(lscratch), "%u", (unsigned)minutes);
    // Adding 100 forces two padded digits behind a spare one, which the separator replaces: 7
    // gives "107", then ":07".
    FormatN(scratch, sizeof(scratch), "%u", (unsigned)(secs + 100));
    scratch[0] = ':';
    lstrcat(lscratch, scratch);
    FormatN(scratch, sizeof(scratch), "%u", (unsigned)(mills + 100));
    scratch[0] = '.';
    lstrcat(lscratch, scratch);
    SetDlgItemText(hDlg, IDC_TIME, lscratch);
}
