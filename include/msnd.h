/*
 * msnd.h - the contract between the player and a sound-driver library
 * MSND_<tag>.DLL, declared once. The drivers define these functions, the
 * player takes its pointer types from them (src/driver/sounddrv.h), so an
 * argument changed here fails to compile wherever it is used.
 *
 * A driver exports the six entry points below by these names, with C
 * linkage. They are far functions of the platform's pascal convention
 * (WINAPI); on this platform that is the host's own C convention.
 * LOADSYNCSOUND, PLAYSYNCSOUND, DOSOUNDSTUFF, SOUNDPOSITION and STOPPLAY are
 * needed to play; CONFIGSOUND may be missing.
 *
 * Threading: the player calls every entry point from its dialog procedure,
 * on its one thread, never two at once. A call returns promptly; none
 * blocks waiting for sound.
 *
 * The sound's name: a DOS or host path, valid only during LOADSYNCSOUND; or
 * "!" followed by the decimal ("%u") number of a 16-bit global memory handle:
 * a preloaded sound in a moveable block that the player keeps locked at
 * least until it opens another file. The block holds n, the file's length
 * (4 bytes, low word first), and then the file's n bytes. The driver reaches
 * it with GlobalLock.
 */
#ifndef MSND_H
#define MSND_H

#include <windows.h>

/*
 * Prepares the sound from step `step` of `count` (count 0: from the start)
 * and, on every call, stores into *soundMills and *startTime the addresses of
 * two values of the driver's own: the length value, ms from that step to
 * the end (0: it cannot be played), and the start value. The two values
 * belong to the driver; they stay valid until STOPPLAY (the length non-zero
 * while the sound plays), and the player rereads them at every tick. `quality` 0, 1 or 2
 * asks for quarter, half or full rate; `sampleSize` 1 or 2 for 8 or 16 bits.
 * The result is the length value too; the player reads it through
 * soundMills and does not rely on the result.
 */
W16API DWORD WINAPI LOADSYNCSOUND(LPCSTR name, LONG step, LONG count, DWORD FAR* FAR* startTime,
                                  DWORD FAR* FAR* soundMills, short quality, short sampleSize);

/* Starts the prepared sound; the start value becomes the clock reading at
   which it started. */
W16API void WINAPI PLAYSYNCSOUND(void);

/* The driver's processing turn, every 30 ms while the sound plays. */
W16API void WINAPI DOSOUNDSTUFF(void);

/* The play clock in ms. It runs on after the sound ends: a reading above
   start + length is the end, and (reading - start) / length is the share of
   the remaining steps played. */
W16API DWORD WINAPI SOUNDPOSITION(void);

/* Ends playback and releases what LOADSYNCSOUND prepared, also when nothing
   was started or nothing plays. */
W16API void WINAPI STOPPLAY(void);

/* Optional: runs the driver's own settings dialog, owned by `owner`, and
   returns when it closes. */
W16API void WINAPI CONFIGSOUND(HWND owner);

#endif
