// msnd_play FILE [TAG]: plays FILE through a driver's code on the virtual
// clock, exactly as the player does (LOADSYNCSOUND for the length and
// STOPPLAY, then LOADSYNCSOUND from step 0 of 10000, PLAYSYNCSOUND and a
// processing turn every 30 ms until the end), with silent output.
// Prints the length and the number of turns.
#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "player.h"
#include "settings.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: msnd_play FILE [MP2|WAV]\n");
        return 2;
    }
    const bool wav = argc > 2 && !strcmp(argv[2], "WAV");
    const msnd::DriverKind kind = {wav ? "WAV" : "MP2",
                                   wav ? msnd::openWaveDecoder : msnd::openMpegDecoder, false};
    auto& clock = win16::Clock::instance();
    clock.setVirtual(true);
    msnd::setSettingsFile("");  // no INI: default output, which is silent on this clock

    DWORD *start = nullptr, *mills = nullptr;
    msnd::loadSyncSound(kind, argv[1], 0, 0, &start, &mills, 2, 2);
    DWORD total = *mills;
    msnd::stopPlay();
    msnd::loadSyncSound(kind, argv[1], 0, 10000, &start, &mills, 2, 2);
    if (!*mills) {
        fprintf(stderr, "msnd_play: cannot play %s\n", argv[1]);
        return 1;
    }
    msnd::playSyncSound();
    unsigned long ticks = 0;
    while (msnd::soundPosition() <= *start + *mills) {
        clock.advanceTo(clock.now64() + 30);
        msnd::doSoundStuff();
        ticks++;
    }
    msnd::stopPlay();
    printf("length %u ms, %lu turns\n", unsigned(total), ticks);
    return 0;
}
