// The program's folder: the directory of the program file.
#include <direct.h>

#include "progs.h"

char prog_directory[66];

// prog_directory := the directory of the program file, without the trailing
// backslash ("C:\AUDIO", or "C:" for a program in a root). FALSE when the
// platform gives no path or the directory does not fit prog_directory: a
// path cut short would name a parent folder, and drivers and settings would
// come from a folder nobody chose.
BOOL FindProgDirectory(HINSTANCE hInstance, int16_t how)
{
    char path[260];
    int len = GetModuleFileName(hInstance, path, sizeof(path));
    if (len <= 0 || len >= (int)sizeof(path) - 1)
        return FALSE;
    int end = len;
    if (how == PD_DOS) {
        _strupr(path);
        end = 0;
        while ((unsigned char)path[end] > ' ')
            end++;
    }
    int i = end - 1;
    while (i >= 0 && path[i] != '\\')
        i--;
    if (i < 0)
        i = 0;
    if (i >= (int)sizeof(prog_directory))
        return FALSE;
    path[i] = 0;
    lstrcpy(prog_directory, path);
    return TRUE;
}
