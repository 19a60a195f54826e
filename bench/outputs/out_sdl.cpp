// SDL2's queue with a device buffer of any size (the drivers' is 1024
// samples). The clock counts what was queued, less what waits and the one
// device buffer in flight; once the queue is empty it runs on by timeGetTime.
#include <mmsystem.h>

#include <cstdio>
#include <cstdlib>

#include "outputs.h"
#include "sdl_audio.h"

namespace {

// Plays through SDL's own audio queue, so it needs no ring or thread of its own. That queue is not
// bounded by the buffer length; room works out what is left of it and relies on the caller to
// write no more. The clock is derived from the frames written and the queue's present size. open
// must succeed first, as it sets the device, the rate and the frame size.
class SdlQueueOutput : public msnd::Output {
public:
    ~SdlQueueOutput() override
    {
        if (dev_) {
            sdl_->clearQueuedAudio(dev_);
            sdl_->closeAudioDevice(dev_);
        }
    }

    bool open(const msnd::OutputFormat& fmt, int samples, int bufferMs, uint32_t start)
    {
        const msnd::SdlAudioStarted sdl = msnd::sdlAudioStarted();
        if (!sdl.api)
            return false;
        sdl_ = sdl.api;
        // The callback stays null, which SDL requires of a device fed by queueAudio.
        SDL_AudioSpec want{}, have{};
        want.freq = int(fmt.rate);
        want.format = AUDIO_S16SYS;
        want.channels = Uint8(fmt.channels);
        want.samples = Uint16(samples);
        dev_ = sdl_->openAudioDevice(nullptr, 0, &want, &have, 0);
        if (!dev_)
            return false;
        if (getenv("BENCH_SAY_DRIVER"))
            fprintf(stderr, "bench_output: SDL's device buffer: %u samples at %d Hz\n",
                    unsigned(have.samples), have.freq);
        frameBytes_ = fmt.frameBytes();
        rate_ = fmt.rate;
        // This is the size SDL granted, which may differ from the one asked for; clock counts that
        // many frames as still unheard.
        latency_ = have.samples;
        buffer_ = int64_t(bufferMs) * fmt.rate / 1000;
        start_ = start;
        return true;
    }

    long room() override
    {
        const int64_t r = buffer_ - queued();
        return r > 0 ? long(r) : 0;
    }

    void write(const void* data, long frames) override
    {
        sdl_->queueAudio(dev_, data, Uint32(frames * frameBytes_));
        written_ += frames;
        // SDL opens a device paused, so playing starts only once the first sound is queued.
        if (!started_) {
            sdl_->pauseAudioDevice(dev_, 0);
            started_ = true;
        }
    }

    void finish() override { finished_ = true; }

    uint32_t clock() override
    {
        // With 8820 frames written, 3700 queued and 1024 in the device buffer, 4096 have played,
        // which is 92 ms at 44100 Hz. Until the first device buffer is through, the count is
        // negative and is held at 0.
        const int64_t q = queued();
        int64_t played = written_ - q - latency_;
        const uint32_t ms = uint32_t((played > 0 ? played : 0) * 1000 / rate_);
        // Once the queue is empty the last device buffer plays out by the clock.
        if (finished_ && q == 0) {
            // Time and position are fixed at the first look that finds the queue empty. For 441000
            // frames, less 1024, that is 9976 ms, and the clock reaches 10000 some 24 ms later.
            if (!drained_) {
                drained_ = true;
                drainedAt_ = timeGetTime();
                drainedMs_ = ms;
            }
            return start_ + drainedMs_ + (timeGetTime() - drainedAt_);
        }
        return start_ + ms;
    }

private:
    int64_t queued() const { return sdl_->queuedAudioSize(dev_) / Uint32(frameBytes_); }

    const msnd::SdlAudio* sdl_ = nullptr;
    SDL_AudioDeviceID dev_ = 0;
    int frameBytes_ = 4;
    long rate_ = 1;
    int64_t latency_ = 0;
    int64_t buffer_ = 0;
    int64_t written_ = 0;
    uint32_t start_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool drained_ = false;
    uint32_t drainedAt_ = 0;
    uint32_t drainedMs_ = 0;
};

}  // namespace

std::unique_ptr<msnd::Output> openSdlQueueOutput(const msnd::OutputFormat& fmt, int samples,
                                                 int bufferMs, uint32_t start)
{
    auto out = std::make_unique<SdlQueueOutput>();
    if (!out->open(fmt, samples, bufferMs, start))
        return nullptr;
    return out;
}
