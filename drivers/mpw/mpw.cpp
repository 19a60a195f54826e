// MSND_MPW.DLL: plays nothing; writes the decoded sound of an MPEG file to a WAV file
// in the folder its settings name, as fast as it decodes.
// Only its kind; the entry points and the work are in drivers/common.
#include "exports.h"

const msnd::DriverKind msnd::kThisDriver = {"MPW", msnd::openMpegDecoder, true};
const char* const msnd::kThisDriverTitle = "MPEG to WAV converter";
