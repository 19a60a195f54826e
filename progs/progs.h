/*
 * progs.h - the small helpers that the player and the recorder share: the
 * program's folder, the settings file beside it, the warning box and
 * bounded formatting. Each program includes this header through its own.
 */
#ifndef PROGS_PROGS_H
#define PROGS_PROGS_H

#include <windows.h>

/* the program's folder and its settings file */
extern char prog_directory[66];
extern char szIniFilePath[80];

/* The caption of the program's boxes: each program defines its own. */
extern const char szAppCaption[];

/* How FindProgDirectory reads the program file's path. */
#define PD_ASIS 0 /* as the platform gives it */
#define PD_DOS 1  /* upper case, up to the first blank or control character */

BOOL FindProgDirectory(HINSTANCE hInstance, int16_t how);

/* settings: each entry read and written on its own, in szIniFilePath */
int16_t SettingsUnreadable(void);
long IniNumber(LPCSTR section, LPCSTR key, LPCSTR def, int width);
uint8_t IniFlag(LPCSTR section, LPCSTR key, LPCSTR def);
BOOL IniWriteNumber(LPCSTR section, LPCSTR key, LONG value);
BOOL IniWriteFlag(LPCSTR section, LPCSTR key, int flag);

/* the warning box, and wsprintf bounded to size - 1 characters and the NUL */
int16_t ErrMsg(HWND hnd, LPCSTR sz, ...);
int FormatN(LPSTR buf, int size, LPCSTR fmt, ...);

#endif
