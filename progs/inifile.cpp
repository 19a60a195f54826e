// The settings file beside the program: the check made before reading it,
// and the read and write of single entries.
#include <direct.h>
#include <stdlib.h>

#include "progs.h"

char szIniFilePath[80];

// Whether the settings file exists but cannot be read; the user is told,
// since such a file is never written over and the run's settings are lost.
int16_t SettingsUnreadable(void)
{
    if (_access(szIniFilePath, 0) != 0 || _access(szIniFilePath, 4) == 0)
        return 0;
    ErrMsg(0, "Unable to read the settings file %s!\r"
              "The settings of this run will not be saved.",
           (LPCSTR)szIniFilePath);
    return 1;
}

// The number in the entry, read into width bytes (at most 80): a longer
// text is cut before it is converted.
long IniNumber(LPCSTR section, LPCSTR key, LPCSTR def, int width)
{
    char ach[80];
    GetPrivateProfileString(section, key, def, ach, width, szIniFilePath);
    return atol(ach);
}

// 1 when the entry starts with "Y".
uint8_t IniFlag(LPCSTR section, LPCSTR key, LPCSTR def)
{
    char ach[80];
    GetPrivateProfileString(section, key, def, ach, sizeof(ach), szIniFilePath);
    return ach[0] == 'Y' ? 1 : 0;
}

// The number in decimal; a 32-bit format, since "%d" would take a WORD such
// as a sample rate of 44100 for a negative number.
BOOL IniWriteNumber(LPCSTR section, LPCSTR key, LONG value)
{
    char ach[12];
    FormatN(ach, sizeof(ach), "%ld", value);
    return WritePrivateProfileString(section, key, ach, szIniFilePath);
}

BOOL IniWriteFlag(LPCSTR section, LPCSTR key, int flag)
{
    return WritePrivateProfileString(section, key, flag ? "Y" : "N", szIniFilePath);
}
