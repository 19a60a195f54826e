// The six settings in VSND.ini: read once at start, written back at exit.
#include <direct.h>
#include <stdlib.h>

#include "app/maudio.h"

// A settings file that exists but cannot be read is never written over:
// writing the defaults would lose what it holds. The run keeps its
// settings in memory only.
static int16_t IniUnreadable;

// BufRoot as read when it filled STempRoot: the file's value may be longer,
// and unless the run changes it, the file keeps it whole.
static char RootRead[80];

static uint8_t YesFlag(void)
{
    return scratch[0] == 'Y' ? 1 : 0;
}

void ReadSettings(void)
{
    IniUnreadable = _access(szIniFilePath, 0) == 0 && _access(szIniFilePath, 4) != 0;
    if (IniUnreadable)
        ErrMsg(0, "Unable to read the settings file %s!\r"
                  "The settings of this run will not be saved.",
               (LPCSTR)szIniFilePath);

    int len = GetPrivateProfileString(szShortTitle, "BufRoot", "C:\\", STempRoot, sizeof(STempRoot),
                                      szIniFilePath);
    RootRead[0] = 0;
    if (len >= (int)sizeof(STempRoot) - 1)
        lstrcpy(RootRead, STempRoot);
    GetPrivateProfileString(szShortTitle, "BufDisk", "N", scratch, sizeof(scratch), szIniFilePath);
    BufDisk = YesFlag();
    GetPrivateProfileString(szShortTitle, "PreLoad", "N", scratch, sizeof(scratch), szIniFilePath);
    PLSound = YesFlag();
    GetPrivateProfileString(szShortTitle, "MP2Tag", "MP2", MP2Tag, sizeof(MP2Tag), szIniFilePath);
    GetPrivateProfileString(szShortTitle, "Quality", "10", scratch, 5, szIniFilePath);
    qual = (int16_t)atol(scratch);
    GetPrivateProfileString(szShortTitle, "SampleSize", "1", scratch, 5, szIniFilePath);
    pbps = (int16_t)atol(scratch);
}

static void WriteFlag(LPCSTR key, int flag)
{
    scratch[0] = "NY"[flag ? 1 : 0];
    scratch[1] = 0;
    WritePrivateProfileString(szShortTitle, key, scratch, szIniFilePath);
}

void WriteSettings(void)
{
    if (IniUnreadable)
        return;
    if (!RootRead[0] || lstrcmp(STempRoot, RootRead) != 0)
        WritePrivateProfileString(szShortTitle, "BufRoot", STempRoot, szIniFilePath);
    WriteFlag("BufDisk", BufDisk);
    WriteFlag("PreLoad", PLSound);
    WritePrivateProfileString(szShortTitle, "MP2Tag", MP2Tag, szIniFilePath);
    FormatN(scratch, sizeof(scratch), "%d", (int)qual);
    WritePrivateProfileString(szShortTitle, "Quality", scratch, szIniFilePath);
    FormatN(scratch, sizeof(scratch), "%d", (int)pbps);
    WritePrivateProfileString(szShortTitle, "SampleSize", scratch, szIniFilePath);
}
