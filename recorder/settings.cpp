// The recorder's settings in VREC.ini beside it, section [Recorder]: read
// at start, written back at each change and at exit (a value written as it
// stands leaves the file alone). A value out of range falls back to the
// default, so a hand-edited file never makes a format nobody can play.
#include <direct.h>
#include <stdlib.h>

#include "vrec.h"

static const char szSection[] = "Recorder";

// A settings file that exists but cannot be read is never written over.
static uint8_t IniUnreadable;

// The device name in the file did not fit CaptureDevice.
static uint8_t DeviceCut;

static long ReadNumber(LPCSTR key, LPCSTR def)
{
    GetPrivateProfileString(szSection, key, def, scratch, 8, szIniFilePath);
    return atol(scratch);
}

void ReadSettings(void)
{
    IniUnreadable = _access(szIniFilePath, 0) == 0 && _access(szIniFilePath, 4) != 0;
    if (IniUnreadable)
        ErrMsg(0, "Unable to read the settings file %s!\r"
                  "The settings of this run will not be saved.",
               (LPCSTR)szIniFilePath);

    long rate = ReadNumber("Rate", "44100");
    RecRate = (WORD)((rate == 11025 || rate == 22050) ? rate : 44100);
    RecChannels = ReadNumber("Channels", "2") == 1 ? 1 : 2;
    RecBits = ReadNumber("Bits", "16") == 8 ? 8 : 16;
    GetPrivateProfileString(szSection, "MPEG", "N", scratch, sizeof(scratch), szIniFilePath);
    RecMpeg = scratch[0] == 'Y' ? 1 : 0;
    int len = GetPrivateProfileString(szSection, "Device", "", CaptureDevice, sizeof(CaptureDevice),
                                      szIniFilePath);
    DeviceCut = len >= (int)sizeof(CaptureDevice) - 1;
    // Layer II has no 11025 Hz.
    if (RecMpeg && RecRate == 11025)
        RecRate = 22050;
}

void WriteSettings(void)
{
    if (IniUnreadable)
        return;
    FormatN(scratch, sizeof(scratch), "%u", (UINT)RecRate);
    WritePrivateProfileString(szSection, "Rate", scratch, szIniFilePath);
    FormatN(scratch, sizeof(scratch), "%d", (int)RecChannels);
    WritePrivateProfileString(szSection, "Channels", scratch, szIniFilePath);
    FormatN(scratch, sizeof(scratch), "%d", (int)RecBits);
    WritePrivateProfileString(szSection, "Bits", scratch, szIniFilePath);
    WritePrivateProfileString(szSection, "MPEG", RecMpeg ? "Y" : "N", szIniFilePath);
    // A name longer than CaptureDevice holds stays in the file as it is.
    if (!DeviceCut)
        WritePrivateProfileString(szSection, "Device", CaptureDevice, szIniFilePath);
}
