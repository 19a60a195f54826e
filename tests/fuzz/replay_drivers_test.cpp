// Both decoding drivers over their kept inputs, preloaded ("!" names).
#include "replay.h"

int fuzzDrivers(const uint8_t* data, size_t size);

namespace {

TEST(FuzzCorpus, DriversPlayAnyPreloadedSound) { Replay("drivers", fuzzDrivers); }

}  // namespace
