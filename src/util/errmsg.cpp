// Message boxes: Yes/No questions and the full disk (the warning box
// itself, ErrMsg, the player shares with the recorder).
#include "app/maudio.h"

int16_t YesNo(HWND hWnd, LPCSTR prompt, LPCSTR title)
{
    return MessageBox(hWnd, prompt, title, MB_YESNO) == IDYES ? 1 : 0;
}

int16_t YesNoCancel(HWND hWnd, LPCSTR prompt, LPCSTR title)
{
    return (int16_t)MessageBox(hWnd, prompt, title, MB_YESNOCANCEL);
}

void DiskFull(void)
{
    ErrMsg(GetFocus(), "Disk Full!");
}

// Writes size bytes; a short write is reported as a full disk, and the file
// is closed (the handle is no longer valid after a result of 1).
int16_t ErrWrite(HMMIO hmmio, const char* buffer, DWORD size)
{
    LONG written = mmioWrite(hmmio, buffer, (LONG)size);
    if (written < 0 || (DWORD)written != size) {
        DiskFull();
        mmioClose(hmmio, 0);
        return 1;
    }
    return 0;
}
