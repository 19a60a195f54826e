// The six settings in VSND.ini: read once at start, written back at exit.
#include <stdlib.h>

#include "app/maudio.h"

static uint8_t YesFlag(void)
{
    return scratch[0] == 'Y' ? 1 : 0;
}

void ReadSettings(void)
{
    GetPrivateProfileString(szShortTitle, "BufRoot", "C:\\", STempRoot, sizeof(STempRoot),
                            szIniFilePath);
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
    WritePrivateProfileString(szShortTitle, "BufRoot", STempRoot, szIniFilePath);
    WriteFlag("BufDisk", BufDisk);
    WriteFlag("PreLoad", PLSound);
    WritePrivateProfileString(szShortTitle, "MP2Tag", MP2Tag, szIniFilePath);
    FormatN(scratch, sizeof(scratch), "%d", (int)qual);
    WritePrivateProfileString(szShortTitle, "Quality", scratch, szIniFilePath);
    FormatN(scratch, sizeof(scratch), "%d", (int)pbps);
    WritePrivateProfileString(szShortTitle, "SampleSize", scratch, szIniFilePath);
}
