/*
 * sounddrv.h - the contract with the sound-driver libraries MSND_<tag>.DLL.
 *
 * A driver exports these entry points by name. The player calls them only
 * from its dialog procedure, on its one thread. LOADSYNCSOUND stores into
 * the two result pointers the addresses of two values of the driver's own:
 * the playing time in ms from the prepared step to the end (0: cannot play)
 * and the clock reading at which the prepared sound begins. Both stay valid
 * until STOPPLAY. SOUNDPOSITION is the play clock in ms; it runs on after
 * the end. CONFIGSOUND is optional.
 *
 * A name "!" + decimal handle is a preloaded sound: a locked moveable global
 * block holding the file's length (4 bytes, low word first) and its bytes.
 */
#ifndef MAUDIO_SOUNDDRV_H
#define MAUDIO_SOUNDDRV_H

#include <windows.h>

typedef DWORD (CALLBACK* LOADSYNCPROC)(LPCSTR name, LONG step, LONG count, DWORD** startTime,
                                        DWORD** soundMills, short quality, short sampleSize);
typedef void (CALLBACK* PLAYSYNCPROC)(void);
typedef void (CALLBACK* SOUNDSTUFFPROC)(void);
typedef DWORD (CALLBACK* SOUNDPOSPROC)(void);
typedef void (CALLBACK* STOPPLAYPROC)(void);
typedef void (CALLBACK* CONFIGPROC)(HWND owner);

#endif
