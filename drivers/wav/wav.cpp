// MSND_WAV.DLL: RIFF WAV through libsndfile, and the MPEG audio some WAV files carry.
// Only its kind; the entry points and the work are in drivers/common.
#include "exports.h"

const msnd::DriverKind msnd::kThisDriver = {"WAV", msnd::openWaveDecoder, false};
const char* const msnd::kThisDriverTitle = "WAV driver";
