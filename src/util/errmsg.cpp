// Message boxes: failure reports and Yes/No questions.
#include "app/maudio.h"

// Formats into a buffer as large as the most wvsprintf ever writes, so no
// message of the program (the longest holds a 127-character path) is cut.
int16_t ErrMsg(HWND hnd, LPCSTR sz, ...)
{
    char ach[1024];
    va_list args;
    va_start(args, sz);
    wvsprintf(ach, sz, args);
    va_end(args);
    ach[sizeof(ach) - 1] = 0;
    MessageBox(hnd, ach, szAppCaption, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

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
