// The audio device through SDL2's queue. The clock counts what the device
// has played: all that was queued, less what still waits in the queue and
// the one device buffer in flight. After the last frame it runs on with
// timeGetTime. A device that goes away in the middle (a sound server that
// ends, a card unplugged) is closed, and the play goes on in silence
// paced by timeGetTime from where it was.
#include <mmsystem.h>

#include <cstring>

#include "output.h"
#include "quiet.h"
#include "sdl_audio.h"

namespace msnd {

namespace {

class DeviceOutput : public Output {
public:
    ~DeviceOutput() override
    {
        if (dev_) {
            sdl_->clearQueuedAudio(dev_);
            sdl_->closeAudioDevice(dev_);
        }
    }

    bool open(const OutputFormat& fmt, const char* device, int bufferMs, uint32_t start,
              bool acceptTimerDrivers)
    {
        QuietStderr quiet;
        const SdlAudioStarted sdl = sdlAudioStarted();
        if (!sdl.api)
            return false;
        sdl_ = sdl.api;
        // SDL's dummy and disk drivers pace by whole milliseconds and run
        // fast: no clock to play by. Silence paced by timeGetTime is exact.
        const bool timer = !strcmp(sdl.driver, "dummy") || !strcmp(sdl.driver, "disk");
        if (timer && !acceptTimerDrivers)
            return false;
        SDL_AudioSpec want{}, have{};
        want.freq = int(fmt.rate);
        want.format = fmt.bits == 8 ? AUDIO_U8 : AUDIO_S16SYS;
        want.channels = Uint8(fmt.channels);
        want.samples = 1024;
        // No changes allowed: SDL converts to whatever the device takes.
        dev_ = sdl_->openAudioDevice(device, 0, &want, &have, 0);
        if (!dev_)
            return false;
        rate_ = fmt.rate;
        frameBytes_ = fmt.frameBytes();
        latency_ = int64_t(have.samples) * fmt.rate / (have.freq > 0 ? have.freq : fmt.rate);
        buffer_ = int64_t(bufferMs) * fmt.rate / 1000;
        start_ = start;
        return true;
    }

    long room() override
    {
        if (lost() || !dev_) {
            int64_t r = silentPlayed() + buffer_ - written_;
            return r > 0 ? long(r) : 0;
        }
        int64_t queued = sdl_->queuedAudioSize(dev_) / Uint32(frameBytes_);
        int64_t r = buffer_ - queued;
        return r > 0 ? long(r) : 0;
    }

    void write(const void* data, long frames) override
    {
        if (dev_)
            sdl_->queueAudio(dev_, data, Uint32(frames) * Uint32(frameBytes_));
        written_ += frames;
        if (!started_ && dev_) {
            sdl_->pauseAudioDevice(dev_, 0);
            started_ = true;
        }
    }

    void finish() override { finished_ = true; }

    uint32_t clock() override
    {
        if (lost() || !dev_)
            return start_ + lostMs_ + (timeGetTime() - lostAt_);
        int64_t queued = sdl_->queuedAudioSize(dev_) / Uint32(frameBytes_);
        int64_t played = written_ - queued - latency_;
        if (played < 0)
            played = 0;
        uint32_t now = timeGetTime();
        if (finished_ && queued == 0) {
            if (!drained_) {
                drained_ = true;
                drainedAt_ = now;
                drainedMs_ = uint32_t(played * 1000 / rate_);
            }
            return start_ + drainedMs_ + (now - drainedAt_);
        }
        uint32_t ms = uint32_t(played * 1000 / rate_);
        if (ms > last_)
            last_ = ms;
        return start_ + last_;
    }

private:
    // Once the device has stopped by itself: it is closed, and the clock
    // goes on from what it had played.
    bool lost()
    {
        if (!dev_ || sdl_->audioDeviceStatus(dev_) != SDL_AUDIO_STOPPED)
            return false;
        lostMs_ = uint32_t(clockNow() - start_);
        lostAt_ = timeGetTime();
        sdl_->closeAudioDevice(dev_);
        dev_ = 0;
        return true;
    }

    // Frames the silent play after a loss has passed through by now.
    int64_t silentPlayed() const
    {
        return int64_t(lostMs_ + (timeGetTime() - lostAt_)) * rate_ / 1000;
    }

    uint32_t clockNow()
    {
        int64_t queued = sdl_->queuedAudioSize(dev_) / Uint32(frameBytes_);
        int64_t played = written_ - queued - latency_;
        if (played < 0)
            played = 0;
        if (drained_)
            return start_ + drainedMs_ + (timeGetTime() - drainedAt_);
        uint32_t ms = uint32_t(played * 1000 / rate_);
        return start_ + (ms > last_ ? ms : last_);
    }

    const SdlAudio* sdl_ = nullptr;
    SDL_AudioDeviceID dev_ = 0;
    long rate_ = 1;
    int frameBytes_ = 1;
    int64_t latency_ = 0;
    int64_t buffer_ = 0;
    int64_t written_ = 0;
    uint32_t start_ = 0;
    uint32_t last_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool drained_ = false;
    uint32_t drainedAt_ = 0;
    uint32_t drainedMs_ = 0;
    uint32_t lostMs_ = 0;
    uint32_t lostAt_ = 0;
};

}  // namespace

std::unique_ptr<Output> openDeviceOutput(const OutputFormat& fmt, const char* device, int bufferMs,
                                         uint32_t start, bool acceptTimerDrivers)
{
    auto out = std::make_unique<DeviceOutput>();
    if (!out->open(fmt, device, bufferMs, start, acceptTimerDrivers))
        return nullptr;
    return out;
}

}  // namespace msnd
