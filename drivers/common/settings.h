// A driver's own settings, in MSND_<tag>.INI beside the library, section
// [Driver]. They are read again at every LOADSYNCSOUND, so a change made by
// the configuration dialog (or by a scripted check) counts from the next Play.
#pragma once

#include <windows.h>

namespace msnd {

struct Settings {
    char output[160];  // "default", a device name as SDL lists it, "silent", or "wav:" + DOS path
    int bufferMs;      // how much sound the output keeps queued
    char folder[160];  // the converter's target folder, a DOS path
};

constexpr int kDefaultBufferMs = 200;
constexpr int kMinBufferMs = 20;
constexpr int kMaxBufferMs = 5000;

// Set from the driver's LibMain: its module file name gives the INI path.
void setModuleInstance(HINSTANCE inst);
HINSTANCE moduleInstance();
// The INI file's path; a test that links the driver code directly names it.
void setSettingsFile(const char* path);
const char* settingsFile();

Settings loadSettings();
// FALSE when the file cannot be written.
bool saveSettings(const Settings& s);

}  // namespace msnd
