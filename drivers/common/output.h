// Where decoded sound goes, and the play clock that follows it.
//
// Threading: every call comes from the player's one thread, inside the
// driver's entry points. The sound server's stream is run from those calls,
// and the SDL backend uses SDL's queue (no callback), so no other thread
// ever touches this state.
//
// Backends sit in an ordered table; the first that opens wins: a sound
// server's stream, the audio device through SDL, then silence paced by
// timeGetTime. "wav:" settings render into a WAV file instead (paced like
// silence), and the converter writes one as fast as it decodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "settings.h"

namespace msnd {

class WavWriter;
struct FileId;

struct OutputFormat {
    long rate;
    int channels;
    int bits;  // 8 (unsigned) or 16 (signed, native order)
    int frameBytes() const { return channels * bits / 8; }
};

class Output {
public:
    virtual ~Output() = default;
    // Frames it takes now without growing past its buffer (0: full).
    virtual long room() = 0;
    virtual void write(const void* data, long frames) = 0;
    // No more frames will come.
    virtual void finish() = 0;
    // The play clock in ms: `start` when the first frame is heard, then
    // what has been played; it runs on after the end.
    virtual uint32_t clock() = 0;
    // Once the output's file could not be written: which file and why. The
    // file is gone then and nothing more is written. Empty while all is well.
    virtual const std::string& fault() const;
};

// The output that `s` asks for, with the clock starting at `start`
// (a timeGetTime reading). Never fails: silence is the last resort. A
// "wav:" target that is refused or cannot be made (`source` is the file
// being played) gives silence, with the reason in `problem`.
std::unique_ptr<Output> openOutput(const OutputFormat& fmt, const Settings& s, uint32_t start,
                                   const FileId* source = nullptr, std::string* problem = nullptr);

// Writes everything given to it into the opened `writer` as fast as it
// comes; its clock is `start` plus the amount written, and after finish()
// it runs on past `start` + `lengthMs`.
std::unique_ptr<Output> openConverter(const OutputFormat& fmt, std::unique_ptr<WavWriter> writer,
                                      uint32_t start, uint32_t lengthMs);
// Takes nothing; its clock is past `start` + `lengthMs` from the first
// reading, so the player ends the play at its next tick.
std::unique_ptr<Output> openEndedOutput(uint32_t start, uint32_t lengthMs);

// Backends, in the order openOutput tries them. A PulseAudio stream (a
// PipeWire server's too) for the default output or a sink named by its
// description or name; then the device through SDL. The SDL backend refuses
// SDL's dummy and disk drivers, which pace by a timer that runs fast, unless
// `acceptTimerDrivers` (a test that checks the queue's accounting on them).
std::unique_ptr<Output> openPulseOutput(const OutputFormat& fmt, const char* device, int bufferMs,
                                        uint32_t start);
std::unique_ptr<Output> openDeviceOutput(const OutputFormat& fmt, const char* device, int bufferMs,
                                         uint32_t start, bool acceptTimerDrivers = false);
// Whether a sound server answers that has no sink at all (a desktop with
// only a microphone, say). SDL's client of such a server crashes: SDL is
// not started then, and the sound plays silently, as on a missing device.
bool soundServerLacksSinks();
std::unique_ptr<Output> openSilentOutput(const OutputFormat& fmt, int bufferMs, uint32_t start);
// Silence that also keeps what it is given in the opened `writer`.
std::unique_ptr<Output> openWavFileOutput(const OutputFormat& fmt, std::unique_ptr<WavWriter> writer,
                                          int bufferMs, uint32_t start);

}  // namespace msnd
