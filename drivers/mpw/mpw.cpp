// MSND_MPW.DLL: plays nothing; writes the decoded sound of an MPEG file to a WAV file
// in the folder its settings name, as fast as it decodes.
// The contract glue only; the work is in drivers/common.
#include <windows.h>

#include "config.h"
#include "player.h"
#include "settings.h"

namespace {

const msnd::DriverKind kDriver = {"MPW", msnd::openMpegDecoder, true};

void report(const char* text)
{
    MessageBox(0, text, "MPEG to WAV converter", MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

W16API int PASCAL LibMain(HINSTANCE inst, WORD, WORD, LPSTR)
{
    msnd::setModuleInstance(inst);
    msnd::setErrorReporter(report);
    return 1;
}

W16API DWORD WINAPI LOADSYNCSOUND(LPCSTR name, LONG step, LONG count, DWORD FAR* FAR* startTime,
                                  DWORD FAR* FAR* soundMills, short quality, short sampleSize)
{
    return msnd::loadSyncSound(kDriver, name, step, count, startTime, soundMills, quality,
                               sampleSize);
}

W16API void WINAPI PLAYSYNCSOUND(void) { msnd::playSyncSound(); }
W16API void WINAPI DOSOUNDSTUFF(void) { msnd::doSoundStuff(); }
W16API DWORD WINAPI SOUNDPOSITION(void) { return msnd::soundPosition(); }
W16API void WINAPI STOPPLAY(void) { msnd::stopPlay(); }
W16API void WINAPI CONFIGSOUND(HWND owner) { msnd::configSound(owner); }
