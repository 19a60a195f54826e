// The multimedia clock and the layer's own clock, trace and sound-length
// calls, over win16::Clock, win16::Trace and the kernel's state.
#include <mmsystem.h>
#include <win16ext.h>

#include "core/clock.h"
#include "core/trace.h"
#include "kernel/context.h"

W16API DWORD WINAPI timeGetTime(void) { return win16::Clock::instance().now(); }

W16API DWORD WINAPI GetTickCount(void) { return win16::Clock::instance().now(); }

W16API BOOL WINAPI W16IsVirtualClock(void) { return win16::Clock::instance().isVirtual() ? TRUE : FALSE; }

W16API void WINAPI W16SoundLength(DWORD ms) { win16::kernel().soundLengthMs = ms; }

W16API void WINAPI W16Trace(LPCSTR event, LPCSTR fields)
{
    if (event)
        win16::Trace::instance().event(event, fields ? fields : "");
}
