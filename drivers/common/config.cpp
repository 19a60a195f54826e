#include "config.h"

#include <win16ext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "output.h"
#include "quiet.h"
#include "sdl_audio.h"
#include "settings.h"

namespace msnd {

namespace {

// Display text only: the settings hold "default", "silent", or "wav:" followed by a path.
const char kDefaultItem[] = "Default output";
const char kSilentItem[] = "Silent";
const char kWavItem[] = "WAV file";

// The combo box's entries: the default output, the devices SDL lists (a
// sound server's sinks by their descriptions), the device the settings name
// when it is not among them, then "Silent" and "WAV file". A script's
// virtual clock lists no devices, so a scripted check sees the same entries
// on every machine.
std::vector<std::string> gDevices;
std::string gMissing;

void listDevices()
{
    gDevices.clear();
    if (W16IsVirtualClock())
        return;
    QuietStderr quiet;
    const SdlAudio* sdl = sdlAudioStarted().api;
    if (!sdl)
        return;
    // SDL may return -1 when it cannot list the devices; the loop then adds none. Skipped null
    // names leave no hole, since positions count gDevices, not SDL's indexes.
    int n = sdl->numAudioDevices(0);
    for (int i = 0; i < n; i++)
        if (const char* name = sdl->audioDeviceName(i, 0))
            gDevices.emplace_back(name);
}

int missingIndex() { return gMissing.empty() ? -1 : int(gDevices.size()) + 1; }
// With two devices, Silent is 3 and the WAV file 4; a missing device takes 3 and moves them to 4
// and 5.
int silentIndex() { return int(gDevices.size()) + (gMissing.empty() ? 1 : 2); }
int wavIndex() { return silentIndex() + 1; }

bool namesDevice(const Settings& s)
{
    return strncmp(s.output, "wav:", 4) && lstrcmpi(s.output, "silent") &&
           lstrcmpi(s.output, "default");
}

// "pulse" and "sdl" force a backend: kept as they are, and never missing.
bool namesBackend(const char* output) { return !lstrcmpi(output, "pulse") || !lstrcmpi(output, "sdl"); }

// Needs gDevices and gMissing already filled. Devices start at 1 because 0 is the default output,
// which is also the result when nothing else matches.
int indexOf(const Settings& s)
{
    if (!strncmp(s.output, "wav:", 4))
        return wavIndex();
    if (!lstrcmpi(s.output, "silent"))
        return silentIndex();
    for (size_t i = 0; i < gDevices.size(); i++)
        if (gDevices[i] == s.output)
            return int(i) + 1;
    return gMissing.empty() ? 0 : missingIndex();
}

BOOL OnInitDialog(HWND hDlg)
{
    Settings s = loadSettings();
    listDevices();
    gMissing.clear();
    if (namesDevice(s) &&
        std::find(gDevices.begin(), gDevices.end(), std::string(s.output)) == gDevices.end())
        gMissing = s.output;
    SendDlgItemMessage(hDlg, IDC_OUTPUT, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessage(hDlg, IDC_OUTPUT, CB_ADDSTRING, 0, LPARAM(kDefaultItem));
    for (const std::string& d : gDevices)
        SendDlgItemMessage(hDlg, IDC_OUTPUT, CB_ADDSTRING, 0, LPARAM(d.c_str()));
    // A device that is not there now keeps its place: OK leaves it chosen,
    // and the sound plays silently until it is back.
    if (!gMissing.empty() && namesBackend(gMissing.c_str())) {
        SendDlgItemMessage(hDlg, IDC_OUTPUT, CB_ADDSTRING, 0, LPARAM(gMissing.c_str()));
    } else if (!gMissing.empty()) {
        std::string item = gMissing + " (missing)";
        SendDlgItemMessage(hDlg, IDC_OUTPUT, CB_ADDSTRING, 0, LPARAM(item.c_str()));
        std::string note = "The device \"" + gMissing + "\" is missing: the sound plays silently.";
        SetDlgItemText(hDlg, IDC_NOTE, note.c_str());
    } else if (!lstrcmpi(s.output, "default") && !W16IsVirtualClock() && soundServerLacksSinks()) {
        std::string note = std::string("The device \"") + kDefaultItem +
                           "\" is missing: the sound plays silently.";
        SetDlgItemText(hDlg, IDC_NOTE, note.c_str());
    }
    SendDlgItemMessage(hDlg, IDC_OUTPUT, CB_ADDSTRING, 0, LPARAM(kSilentItem));
    SendDlgItemMessage(hDlg, IDC_OUTPUT, CB_ADDSTRING, 0, LPARAM(kWavItem));
    SendDlgItemMessage(hDlg, IDC_OUTPUT, CB_SETCURSEL, WPARAM(indexOf(s)), 0);
    SetDlgItemText(hDlg, IDC_WAVPATH, !strncmp(s.output, "wav:", 4) ? s.output + 4 : "");
    SetDlgItemInt(hDlg, IDC_BUFFER, UINT(s.bufferMs), FALSE);
    SetDlgItemText(hDlg, IDC_FOLDER, s.folder);
    return TRUE;
}

// A value OK cannot take: said in a box, then the field has the focus with
// its text selected, to be typed over.
void Refuse(HWND hDlg, int field, const char* text)
{
    MessageBox(hDlg, text, "Driver settings", MB_OK | MB_ICONEXCLAMATION);
    SetFocus(GetDlgItem(hDlg, field));
    SendDlgItemMessage(hDlg, field, EM_SETSEL, 0, MAKELPARAM(0, 0xFFFF));
}

void OnOK(HWND hDlg)
{
    Settings s = loadSettings();
    int sel = int(SendDlgItemMessage(hDlg, IDC_OUTPUT, CB_GETCURSEL, 0, 0));
    if (sel == wavIndex()) {
        char path[150] = "";
        GetDlgItemText(hDlg, IDC_WAVPATH, path, sizeof path);
        if (!path[0]) {
            Refuse(hDlg, IDC_WAVPATH, "Name the WAV file that the sound is to be written to.");
            return;
        }
        snprintf(s.output, sizeof s.output, "wav:%s", path);
    } else if (sel == silentIndex()) {
        lstrcpy(s.output, "silent");
    } else if (sel >= 1 && sel <= int(gDevices.size())) {
        lstrcpyn(s.output, gDevices[size_t(sel - 1)].c_str(), sizeof s.output);
    } else if (sel == missingIndex()) {
        lstrcpyn(s.output, gMissing.c_str(), sizeof s.output);
    } else {
        lstrcpy(s.output, "default");
    }
    BOOL ok = FALSE;
    UINT ms = GetDlgItemInt(hDlg, IDC_BUFFER, &ok, FALSE);
    if (!ok || ms < UINT(kMinBufferMs) || ms > UINT(kMaxBufferMs)) {
        char text[120];
        snprintf(text, sizeof text, "The buffer length must be a number of ms from %d to %d.",
                 kMinBufferMs, kMaxBufferMs);
        Refuse(hDlg, IDC_BUFFER, text);
        return;
    }
    s.bufferMs = int(ms);
    if (GetDlgItem(hDlg, IDC_FOLDER))
        GetDlgItemText(hDlg, IDC_FOLDER, s.folder, sizeof s.folder);
    if (!saveSettings(s)) {
        char text[240];
        snprintf(text, sizeof text, "The settings cannot be written to %s.", settingsFile());
        MessageBox(hDlg, text, "Driver settings", MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    EndDialog(hDlg, IDOK);
}

BOOL CALLBACK CONFIGDLG(HWND hDlg, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog(hDlg);
    case WM_COMMAND:
        if (wParam == IDOK)
            OnOK(hDlg);
        else if (wParam == IDCANCEL)
            EndDialog(hDlg, IDCANCEL);
        return FALSE;
    }
    return FALSE;
}

}  // namespace

void configSound(HWND owner)
{
    // Through void(*)(): FARPROC is the generic pointer the platform hands back.
    FARPROC proc = reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(CONFIGDLG));
    // Returns only after EndDialog, so the lists can be emptied next.
    DialogBox(moduleInstance(), "CONFIG", owner, proc);
    gDevices.clear();
    gMissing.clear();
}

}  // namespace msnd
