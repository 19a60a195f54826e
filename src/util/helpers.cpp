// Small helpers: message pump, wait cursor stack, comparisons, allocation
// that ends the program on failure.
#include "app/maudio.h"

void ProcessThrough(void)
{
    MSG msg;
    // Handlers run inside this call, so the caller's state may have changed once the queue is
    // empty.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

void StartMWait(void)
{
    if (hgpoint >= 20)
        return;
    // SetCursor returns the cursor it replaces; EndMWait restores these in reverse order.
    hgocurs[hgpoint] = SetCursor(hHourGlass);
    hgpoint++;
}

void EndMWait(void)
{
    if (hgpoint == 0)
        return;
    hgpoint--;
    SetCursor(hgocurs[hgpoint]);
}

// Gives the 1-based place of the first mismatch, 0 if none: "RIFX" against R, I, F, F gives 4.
int16_t Comp4(const char* a, char c1, char c2, char c3, char c4)
{
    if (a[0] != c1)
        return 1;
    if (a[1] != c2)
        return 2;
    if (a[2] != c3)
        return 3;
    if (a[3] != c4)
        return 4;
    return 0;
}

HGLOBAL EGlobalAlloc(UINT type, DWORD size)
{
    HGLOBAL h = GlobalAlloc(type, size);
    if (h == 0)
        FatalAppExit(0, "Not Enough Memory!");
    return h;
}

HGLOBAL EGlobalReAlloc(HGLOBAL inhand, DWORD size, UINT type)
{
    // The block may move to a new handle, so callers must continue with the result, not inhand.
    HGLOBAL h = GlobalReAlloc(inhand, size, type);
    if (h == 0)
        FatalAppExit(0, "Not Enough Memory!");
    return h;
}
