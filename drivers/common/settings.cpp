/*
 * Keeps a driver's settings in an INI file named after its module. setModuleInstance or
 * setSettingsFile fixes the path first; loadSettings and saveSettings then go to that file on each
 * call and cache nothing.
 */
#include "settings.h"

#include <cstdio>
#include <cstring>

namespace msnd {

namespace {

HINSTANCE gInstance = 0;
char gIniPath[160] = "";
const char kSection[] = "Driver";

}  // namespace

void setModuleInstance(HINSTANCE inst)
{
    gInstance = inst;
    char path[160];
    int n = GetModuleFileName(inst, path, sizeof path);
    // A result that fills the buffer may be a cut-off name, so the earlier INI path is kept.
    if (n <= 0 || n >= int(sizeof path))
        return;
    // C:\MSND_MP2.DLL -> C:\MSND_MP2.INI
    char* dot = strrchr(path, '.');
    char* slash = strrchr(path, '\\');
    // A dot before the last backslash belongs to a folder, as in C:\A.B\DRV; the extension is then
    // appended.
    if (!dot || (slash && dot < slash))
        dot = path + n;
    if (dot - path + 5 > int(sizeof path))
        return;
    strcpy(dot, ".INI");
    setSettingsFile(path);
}

HINSTANCE moduleInstance() { return gInstance; }

void setSettingsFile(const char* path)
{
    lstrcpyn(gIniPath, path ? path : "", sizeof gIniPath);
}

const char* settingsFile() { return gIniPath; }

Settings loadSettings()
{
    Settings s;
    GetPrivateProfileString(kSection, "Output", "default", s.output, sizeof s.output, gIniPath);
    GetPrivateProfileString(kSection, "Folder", "C:\\", s.folder, sizeof s.folder, gIniPath);
    // Read as a signed 16-bit number: 65531 becomes -5, which the clamp raises to 20.
    int ms = int(int16_t(GetPrivateProfileInt(kSection, "BufferMs", kDefaultBufferMs, gIniPath)));
    s.bufferMs = ms < kMinBufferMs ? kMinBufferMs : ms > kMaxBufferMs ? kMaxBufferMs : ms;
    if (!s.output[0])
        lstrcpy(s.output, "default");
    return s;
}

bool saveSettings(const Settings& s)
{
    char num[16];
    snprintf(num, sizeof num, "%d", s.bufferMs);
    // Stops at the first write that fails; keys written before it stay changed.
    return WritePrivateProfileString(kSection, "Output", s.output, gIniPath) &&
           WritePrivateProfileString(kSection, "BufferMs", num, gIniPath) &&
           WritePrivateProfileString(kSection, "Folder", s.folder, gIniPath);
}

}  // namespace msnd
