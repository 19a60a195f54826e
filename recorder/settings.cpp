// The recorder's settings in VREC.ini beside it, section [Recorder]: read
// at start, written back at each change and at exit (a value written as it
// stands leaves the file alone). A value out of range falls back to the
// default, so a hand-edited file never makes a format nobody can play.
#include "vrec.h"

static const char szSection[] = "Recorder";

// A settings file that exists but cannot be read is never written over.
static uint8_t IniUnreadable;

// The device name in the file did not fit CaptureDevice.
static uint8_t DeviceCut;

// Numbers in the file are read into 8 bytes.
static long ReadNumber(LPCSTR key, LPCSTR def)
{
    return IniNumber(szSection, key, def, 8);
}

void ReadSettings(void)
{
    IniUnreadable = (uint8_t)SettingsUnreadable();

    long rate = ReadNumber("Rate", "44100");
    RecRate = (WORD)((rate == 11025 || rate == 22050) ? rate : 44100);
    RecChannels = ReadNumber("Channels", "2") == 1 ? 1 : 2;
    RecBits = ReadNumber("Bits", "16") == 8 ? 8 : 16;
    RecMpeg = IniFlag(szSection, "MPEG", "N");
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
    IniWriteNumber(szSection, "Rate", RecRate);
    IniWriteNumber(szSection, "Channels", RecChannels);
    IniWriteNumber(szSection, "Bits", RecBits);
    IniWriteFlag(szSection, "MPEG", RecMpeg);
    // A name longer than CaptureDevice holds stays in the file as it is.
    if (!DeviceCut)
        WritePrivateProfileString(szSection, "Device", CaptureDevice, szIniFilePath);
}
