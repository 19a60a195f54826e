// The warning box and bounded formatting.
#include "progs.h"

// wvsprintf into a buffer of any size: formats into a buffer as large as
// wvsprintf ever writes, then copies what fits.
static int FormatV(LPSTR buf, int size, LPCSTR fmt, va_list args)
{
    char out[1024];
    wvsprintf(out, fmt, args);
    out[sizeof(out) - 1] = 0;
    if (size <= 0)
        return 0;
    lstrcpyn(buf, out, size);
    return lstrlen(buf);
}

// The message is as long as wvsprintf writes, so none (the longest holds a
// 127-character path) is cut.
int16_t ErrMsg(HWND hnd, LPCSTR sz, ...)
{
    char ach[1024];
    va_list args;
    va_start(args, sz);
    FormatV(ach, sizeof(ach), sz, args);
    va_end(args);
    MessageBox(hnd, ach, szAppCaption, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

int FormatN(LPSTR buf, int size, LPCSTR fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int len = FormatV(buf, size, fmt, args);
    va_end(args);
    return len;
}
