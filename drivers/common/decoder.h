// A decoder adapter turns a SoundSource into 16-bit interleaved PCM at the
// output rate the quality level asks for. Each driver picks its adapter;
// the contract glue (player.cpp) and the outputs never see the codec.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "source.h"

namespace msnd {

class Decoder {
public:
    virtual ~Decoder() = default;
    virtual long rate() const = 0;      // output frames per second
    virtual int channels() const = 0;
    // Exact number of output frames from the start to the end.
    virtual int64_t frames() = 0;
    // Positions the next read at output frame `frame`; false if it cannot.
    virtual bool seek(int64_t frame) = 0;
    // Up to `frames` frames into `pcm`; the number read, 0 at the end
    // (a stream that cannot be decoded further also ends).
    virtual long read(int16_t* pcm, long frames) = 0;
};

// Makes `frames` frames of `pcm` from `frames` x `n` frames of `wide`, each
// the average of `n` neighbours: the reduced rates that a decoder library
// does not make itself.
inline void averageFrames(const int16_t* wide, int16_t* pcm, long frames, int channels, int n)
{
    for (long f = 0; f < frames; f++)
        for (int c = 0; c < channels; c++) {
            int sum = 0;
            for (int k = 0; k < n; k++)
                sum += wide[(size_t(f) * n + k) * channels + c];
            pcm[size_t(f) * channels + c] = int16_t(sum / n);
        }
}

// What an earlier open of the same sound measured, so that it is not
// scanned again: its length at the player's rate and, for MPEG audio, the
// stretch of its frames (relative to the source's window).
struct Measured {
    int64_t frames = -1;  // -1: not known
    int64_t first = -1;   // the first frame; -1: not known
    int64_t end = 0;      // the end of the last frame
    int64_t count = 0;    // frames in the stream
};

// `rateShift` 0, 1 or 2: full, half or quarter rate. `measured` (may be
// nullptr) gives what is known and takes what the open measured.
std::unique_ptr<Decoder> openMpegDecoder(SoundSource& src, int rateShift, Measured* measured);
std::unique_ptr<Decoder> openSndfileDecoder(SoundSource& src, int rateShift);
// A RIFF WAVE file: libsndfile for every PCM-like format, libmpg123 for
// the MPEG audio that format tags 0x0050 and 0x0055 carry.
std::unique_ptr<Decoder> openWaveDecoder(SoundSource& src, int rateShift, Measured* measured);

}  // namespace msnd
