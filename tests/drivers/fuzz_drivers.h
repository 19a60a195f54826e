// The drivers' fuzz target: a preloaded sound of any content through the
// MPEG and the WAV driver.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The starts the target tries, as LOADSYNCSOUND steps of 10000, each at its
// own quality level (2, 1, 0: full, half and quarter rate).
constexpr long kFuzzSteps[3] = {0, 3333, 9999};

// What one input did: the length each driver gave at each start, in ms
// (0 where it refused the sound).
struct DriverOutcome {
    DWORD mills[2][3] = {};  // [MPEG, WAV][start]
};

// Always 0: a fault shows as a crash, a sanitizer report or a hang.
int fuzzDrivers(const uint8_t* data, size_t size, DriverOutcome* outcome = nullptr);
