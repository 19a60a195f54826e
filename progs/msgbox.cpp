// The warning box and bounded formatting.
#include "progs.h"

// Formats into a buffer as large as the most wvsprintf ever writes, so no
// message (the longest holds a 127-character path) is cut.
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

// wsprintf into a buffer of any size: formats into a buffer as large as
// wsprintf ever writes, then copies what fits.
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
