// The sound-driver contract, shared by every MSND_<tag>.DLL: each driver's
// exported entry points call these with a description of itself.
//
// Threading: the player calls the entry points only from its one thread,
// one call at a time; nothing here is touched by any other thread (the
// device output uses SDL's queue, not its callback).
//
// LOADSYNCSOUND(name, step, count, ...) prepares the sound from frame
// step * total / count (count 0: the start) and points the player at two
// values of ours: the length in ms from there to the end (0 if it cannot
// be played) and the clock reading at which it starts. Both stay valid
// until STOPPLAY, which releases all that LOADSYNCSOUND prepared.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "decoder.h"

namespace msnd {

struct DriverKind {
    const char* tag;
    std::unique_ptr<Decoder> (*open)(SoundSource& src, int rateShift, Measured* measured);
    bool converts;  // writes a WAV file into its Folder instead of playing
};

DWORD loadSyncSound(const DriverKind& kind, LPCSTR name, LONG step, LONG count, DWORD** startTime,
                    DWORD** soundMills, short quality, short sampleSize);
void playSyncSound();
void doSoundStuff();
DWORD soundPosition();
void stopPlay();

// How a failure the user must see (a WAV file that cannot be made or
// written, a target that is refused) reaches the screen: the driver's glue
// shows it in a message box.
void setErrorReporter(void (*report)(const char* text));
// How the converter asks before it replaces a WAV file: TRUE to replace.
// Without one, nothing is replaced.
void setQuestioner(bool (*ask)(const char* text));

// How the wait cursor is shown while a sound is opened (its frames are
// looked through, which takes a moment for a file of a few GB): the
// driver's glue sets it; `on` true shows it, false restores the cursor.
void setBusyIndicator(void (*busy)(bool on));

// The output rate and sample size that the player's levels select.
int rateShiftOf(short quality);  // 0 -> 2 (quarter), 1 -> 1 (half), else 0 (full)
int bitsOf(short sampleSize);    // 1 -> 8, else 16

// The converter's target: Folder + "\" + the sound's base name + ".WAV".
void converterTarget(const char* folder, const char* soundName, char* out, int size);

}  // namespace msnd
