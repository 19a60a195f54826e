// The six settings in VSND.ini: read once at start, written back at exit.
#include <direct.h>
#include <string.h>

#include "app/maudio.h"

// A settings file that exists but cannot be read is never written over:
// writing the defaults would lose what it holds. The run keeps its
// settings in memory only.
static int16_t IniUnreadable;

// BufRoot as read when it filled STempRoot: the file's value may be longer,
// and unless the run changes it, the file keeps it whole.
static char RootRead[80];

void ReadSettings(void)
{
    IniUnreadable = SettingsUnreadable();

    int len = GetPrivateProfileString(szShortTitle, "BufRoot", "C:\\", STempRoot, sizeof(STempRoot),
                                      szIniFilePath);
    RootRead[0] = 0;
    if (len >= (int)sizeof(STempRoot) - 1)
        lstrcpy(RootRead, STempRoot);
    BufDisk = IniFlag(szShortTitle, "BufDisk", "N");
    PLSound = IniFlag(szShortTitle, "PreLoad", "N");
    GetPrivateProfileString(szShortTitle, "MP2Tag", "MP2", MP2Tag, sizeof(MP2Tag), szIniFilePath);
    qual = (int16_t)IniNumber(szShortTitle, "Quality", "10", 5);
    pbps = (int16_t)IniNumber(szShortTitle, "SampleSize", "1", 5);
}

// The six entries once; the count of those that could not be written.
static int16_t WriteAll(void)
{
    int16_t failed = 0;
    if (!RootRead[0] || lstrcmp(STempRoot, RootRead) != 0)
        failed += WritePrivateProfileString(szShortTitle, "BufRoot", STempRoot, szIniFilePath) ? 0 : 1;
    failed += IniWriteFlag(szShortTitle, "BufDisk", BufDisk) ? 0 : 1;
    failed += IniWriteFlag(szShortTitle, "PreLoad", PLSound) ? 0 : 1;
    failed += WritePrivateProfileString(szShortTitle, "MP2Tag", MP2Tag, szIniFilePath) ? 0 : 1;
    failed += IniWriteNumber(szShortTitle, "Quality", qual) ? 0 : 1;
    failed += IniWriteNumber(szShortTitle, "SampleSize", pbps) ? 0 : 1;
    return failed;
}

// Whether the settings file cannot be written where it lies: an existing
// file is asked, a missing one is made and removed again.
static int16_t IniReadOnly(void)
{
    OFSTRUCT of;
    if (_access(szIniFilePath, 0) == 0)
        return _access(szIniFilePath, 2) != 0;
    HFILE hf = OpenFile(szIniFilePath, &of, OF_CREATE | OF_WRITE);
    if (hf == HFILE_ERROR)
        return 1;
    _lclose(hf);
    OpenFile(szIniFilePath, &of, OF_DELETE);
    return 0;
}

// Whether the disk of the settings file has no room for them: a scratch
// file beside it, as long as the settings, cannot be written whole.
static int16_t IniDiskFull(void)
{
    char szProbe[80];
    char ach[512];
    OFSTRUCT of;
    lstrcpy(szProbe, szIniFilePath);
    lstrcpy(szProbe + lstrlen(szProbe) - 3, "$$$");
    HFILE hf = OpenFile(szProbe, &of, OF_CREATE | OF_WRITE);
    if (hf == HFILE_ERROR)
        return 1;
    memset(ach, ' ', sizeof(ach));
    UINT written = _lwrite(hf, ach, sizeof(ach));
    _lclose(hf);
    OpenFile(szProbe, &of, OF_DELETE);
    return written != sizeof(ach);
}

// A settings file that cannot be written, for want of room or because its
// place is read-only, is told, and the user may make room and try again
// before the run's settings are given up. A file that the platform does not
// write over (no regular file, or one read only in part) is left as it is.
void WriteSettings(void)
{
    if (IniUnreadable)
        return;
    while (WriteAll() != 0) {
        LPCSTR why;
        if (IniReadOnly())
            why = "The file or its folder cannot be written to.";
        else if (IniDiskFull())
            why = "The disk is full.";
        else
            return;
        char ach[400];
        FormatN(ach, sizeof(ach),
                "Unable to write the settings file %s!\r%s\r"
                "Choose Retry to try again, or Cancel to lose the settings of this run.",
                (LPCSTR)szIniFilePath, why);
        if (MessageBox(0, ach, szAppCaption, MB_RETRYCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDRETRY)
            return;
    }
}
