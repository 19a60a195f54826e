// The six entry points of a driver library (declared in msnd.h) and its
// LibMain, compiled into every driver; the driver's own file names its kind
// (exports.h).
#include <windows.h>

#include <msnd.h>

#include "config.h"
#include "exports.h"
#include "settings.h"

namespace {

void report(const char* text)
{
    MessageBox(0, text, msnd::kThisDriverTitle, MB_OK | MB_ICONEXCLAMATION);
}

// No is the default: a key pressed by accident keeps the file.
bool ask(const char* text)
{
    return MessageBox(0, text, msnd::kThisDriverTitle,
                      MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// The cursor that the wait cursor replaced.
HCURSOR gBeforeWait = 0;

void busy(bool on)
{
    if (on)
        gBeforeWait = SetCursor(LoadCursor(0, IDC_WAIT));
    else
        SetCursor(gBeforeWait);
}

}  // namespace

W16API int PASCAL LibMain(HINSTANCE inst, WORD, WORD, LPSTR)
{
    msnd::setModuleInstance(inst);
    msnd::setErrorReporter(report);
    msnd::setQuestioner(ask);
    msnd::setBusyIndicator(busy);
    return 1;
}

W16API DWORD WINAPI LOADSYNCSOUND(LPCSTR name, LONG step, LONG count, DWORD FAR* FAR* startTime,
                                  DWORD FAR* FAR* soundMills, short quality, short sampleSize)
{
    return msnd::loadSyncSound(msnd::kThisDriver, name, step, count, startTime, soundMills,
                               quality, sampleSize);
}

W16API void WINAPI PLAYSYNCSOUND(void) { msnd::playSyncSound(); }
W16API void WINAPI DOSOUNDSTUFF(void) { msnd::doSoundStuff(); }
W16API DWORD WINAPI SOUNDPOSITION(void) { return msnd::soundPosition(); }
W16API void WINAPI STOPPLAY(void) { msnd::stopPlay(); }
W16API void WINAPI CONFIGSOUND(HWND owner) { msnd::configSound(owner); }
