// Message boxes and bounded formatting.
#include "vrec.h"

// Formats into a buffer as large as the most wvsprintf ever writes.
int16_t ErrMsg(HWND hnd, LPCSTR sz, ...)
{
    char ach[1024];
    va_list args;
    va_start(args, sz);
    wvsprintf(ach, sz, args);
    va_end(args);
    ach[sizeof(ach) - 1] = 0;
    MessageBox(hnd, ach, szRecCaption, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

int FormatN(LPSTR buf, int size, LPCSTR fmt, ...)
{
    char out[1024];
    va_list args;
    va_start(args, fmt);
    wvsprintf(out, fmt, args);
    va_end(args);
    out[sizeof(out) - 1] = 0;
    if (size <= 0)
        return 0;
    lstrcpyn(buf, out, size);
    return lstrlen(buf);
}
