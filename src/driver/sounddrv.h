/*
 * sounddrv.h - the player's pointers to the entry points of a sound-driver
 * library MSND_<tag>.DLL. The contract itself (names, arguments, who owns
 * what, when each is called) is declared once in msnd.h; each pointer type
 * here is the type of the declared function, so the player's calls are
 * checked against the same declaration the drivers define.
 */
#ifndef MAUDIO_SOUNDDRV_H
#define MAUDIO_SOUNDDRV_H

#include <windows.h>

#include <msnd.h>

typedef decltype(&LOADSYNCSOUND) LOADSYNCPROC;
typedef decltype(&PLAYSYNCSOUND) PLAYSYNCPROC;
typedef decltype(&DOSOUNDSTUFF) SOUNDSTUFFPROC;
typedef decltype(&SOUNDPOSITION) SOUNDPOSPROC;
typedef decltype(&STOPPLAY) STOPPLAYPROC;
typedef decltype(&CONFIGSOUND) CONFIGPROC;

#endif
