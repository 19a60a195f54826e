// WinHelp: traced, then handed to the help viewer's client. WinHelp
// returns TRUE whatever the viewer does, as the program does not test it.
#include <windows.h>

#include <string>

#include "core/trace.h"
#include "user/helpclient.h"

W16API BOOL WINAPI WinHelp(HWND wnd, LPCSTR file, UINT cmd, DWORD data)
{
    std::string f = file ? file : "";
    win16::Trace::instance().event("help", win16::Trace::quote(f) + " " + std::to_string(cmd) + " " +
                                               std::to_string(data));
    win16::help::show(wnd, file, cmd, data);
    return TRUE;
}
