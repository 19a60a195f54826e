// MSND_MP2.DLL: MPEG audio (1, 2 and 2.5; layers I, II and III) through libmpg123.
// Only its kind; the entry points and the work are in drivers/common.
#include "exports.h"

const msnd::DriverKind msnd::kThisDriver = {"MP2", msnd::openMpegDecoder, false};
const char* const msnd::kThisDriverTitle = "Standard MPEG driver";
