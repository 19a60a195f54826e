/*
 * win16ext.h - calls of the win16 layer that the original platform did not
 * have. Drivers and tools use them to fit into a Linux desktop; the program
 * itself never does.
 */
#ifndef WIN16_WIN16EXT_H
#define WIN16_WIN16EXT_H

#include <windows.h>

/* TRUE when the clock is the script's virtual clock: drivers then never
   open a real audio device and pace silent output by timeGetTime. */
W16API BOOL WINAPI W16IsVirtualClock(void);

/* The host path of a DOS path (or of a host path, unchanged); FALSE when it
   does not fit or the drive is unknown. */
W16API BOOL WINAPI W16HostPath(LPCSTR dospath, LPSTR out, int size);

/* The host path where a file named by a DOS path is made or written:
   under an installed program folder, the user's own copy. FALSE also when
   that place is refused: a link out of the user's folder, or a user's
   folder that is not the user's own. */
W16API BOOL WINAPI W16HostPathForWrite(LPCSTR dospath, LPSTR out, int size);

/* The DOS form of a host path (short aliases for long or blank-holding
   components); FALSE when it does not fit. */
W16API BOOL WINAPI W16DosPath(LPCSTR hostpath, LPSTR out, int size);

/* A driver tells the layer the whole length, in milliseconds, of the sound
   it has just prepared. The terminal's status line and the desktop's media
   widgets show it as the total; the window itself shows no total. */
W16API void WINAPI W16SoundLength(DWORD ms);

/* The name the running program gives itself (its declared identity, else
   its module name), for what a driver shows of it elsewhere: the sound
   server's client list, a line on standard error. "" and FALSE when the
   program declares none, or it does not fit. */
W16API BOOL WINAPI W16ProgramName(LPSTR out, int size);

/* A trace line of the layer's automation interface, for drivers and tools:
   event name and already formatted fields. */
W16API void WINAPI W16Trace(LPCSTR event, LPCSTR fields);

#endif
