// Where the MPEG audio frames of a stream lie, found by hopping from frame
// header to frame header without decoding. The decoder hands libmpg123 only
// that stretch: a stream of nothing but padding is refused at once, and the
// library never searches a long tail of junk byte by byte.
#pragma once

#include <cstdint>

#include "source.h"

namespace msnd {

struct MpegExtent {
    int64_t first = -1;  // offset of the first frame
    int64_t end = 0;     // end of the last frame (the stream's end when it is cut)
    int64_t frames = 0;  // frames found
    // One unbroken run of whole frames of one stream (version, layer, rate),
    // the first of them not a VBR tag frame: every frame decodes to its
    // samples, so the length is known without the library's scan.
    bool plain = false;
    bool tagFrame = false;  // the first frame carries a Xing, Info or VBRI tag
    long frameSamples = 0;  // samples a frame of the first header decodes to
    // The stream's samples a channel when `plain`, else -1.
    int64_t plainSamples() const { return plain ? frames * frameSamples : -1; }
};

// A frame counts where the next header follows at its length, or where it
// ends at the end of the stream. The search gives up after `maxGap` bytes
// without a frame. False when no frame was found.
bool scanMpegFrames(SoundSource& src, MpegExtent* out, int64_t maxGap = int64_t(1) << 31);

}  // namespace msnd
