// Outside bytes into the drivers: a preloaded sound of any content goes
// through the MPEG and the WAV driver's code at several start points and
// rate levels, and plays a few turns. With VORN_FUZZ it is a libFuzzer
// program; otherwise fuzz_replay_test.cpp runs it over mutated seeds and
// tests/fuzz replays the kept inputs.
#include "fuzz_drivers.h"

#include <cstring>

#include "core/clock.h"
#include "fixtures.h"
#include "settings.h"

int fuzzDrivers(const uint8_t* data, size_t size, DriverOutcome* outcome)
{
    if (size > (1u << 20))
        return 0;
    auto& clock = win16::Clock::instance();
    clock.setVirtual(true);
    msnd::setSettingsFile("");  // no settings file: silent on this clock
    HGLOBAL h = GlobalAlloc(GHND, DWORD(size + 4));
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    uint32_t n = uint32_t(size);
    memcpy(p, &n, 4);
    if (size)
        memcpy(p + 4, data, size);
    char name[16];
    snprintf(name, sizeof name, "!%u", unsigned(h));
    const msnd::DriverKind* kinds[] = {&drvtest::kMp2, &drvtest::kWav};
    for (int k = 0; k < 2; k++) {
        for (int i = 0; i < 3; i++) {
            DWORD *start = nullptr, *mills = nullptr;
            short quality = short(2 - i), size = short(1 + i % 2);
            msnd::loadSyncSound(*kinds[k], name, kFuzzSteps[i], 10000, &start, &mills, quality,
                                size);
            if (outcome)
                outcome->mills[k][i] = *mills;
            if (*mills) {
                msnd::playSyncSound();
                for (int i = 0; i < 4; i++) {
                    clock.advanceTo(clock.now64() + 30);
                    msnd::doSoundStuff();
                    msnd::soundPosition();
                }
            }
            msnd::stopPlay();
        }
    }
    GlobalUnlock(h);
    GlobalFree(h);
    return 0;
}

#ifdef VORN_FUZZ_MAIN
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzDrivers(data, size);
}
#endif
