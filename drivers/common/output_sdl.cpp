// The audio device through SDL2's queue, on the outputs' shared play clock.
// The device has played all that was queued, less what still waits in the
// queue and the one device buffer in flight. A device that goes away in the
// middle (a sound server that ends, a card unplugged) is closed, and the
// play goes on in silence paced by timeGetTime from where it was.
#include <mmsystem.h>

#include <cstring>

#include "output.h"
#include "play_clock.h"
#include "quiet.h"
#include "sdl_audio.h"

namespace msnd {

namespace {

class DeviceOutput : public Output {
public:
    DeviceOutput(long rate, uint32_t start) : clock_(rate, start) {}
    ~DeviceOutput() override { close(); }

    bool open(const OutputFormat& fmt, const char* device, int bufferMs, bool acceptTimerDrivers)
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
        frameBytes_ = fmt.frameBytes();
        latency_ = int64_t(have.samples) * fmt.rate / (have.freq > 0 ? have.freq : fmt.rate);
        buffer_ = int64_t(bufferMs) * fmt.rate / 1000;
        bufferMs_ = bufferMs;
        return true;
    }

    long room() override
    {
        if (!alive())
            return clock_.silentRoom(bufferMs_);
        int64_t r = buffer_ - queued();
        return r > 0 ? long(r) : 0;
    }

    void write(const void* data, long frames) override
    {
        clock_.wrote(frames);
        if (!alive())
            return;
        sdl_->queueAudio(dev_, data, Uint32(frames) * Uint32(frameBytes_));
        if (!started_) {
            sdl_->pauseAudioDevice(dev_, 0);
            started_ = true;
        }
    }

    void finish() override { clock_.finish(); }

    // What has left the queue and the one device buffer in flight has been
    // played; with the queue empty at the end, the device plays out the
    // last of it while the clock runs on.
    uint32_t clock() override { return alive() ? reading() : clock_.runOn(); }

private:
    uint32_t reading()
    {
        const int64_t inQueue = queued();
        const int64_t heard = clock_.writtenInStretch() - inQueue - latency_;
        return clock_.playing(heard, clock_.finished() && inQueue == 0);
    }

    int64_t queued() const { return sdl_->queuedAudioSize(dev_) / Uint32(frameBytes_); }

    // Whether the device still plays. One that has stopped by itself (a
    // sound server that ends, a card unplugged) is closed, and the clock
    // runs on from what it had played.
    bool alive()
    {
        if (!dev_)
            return false;
        if (sdl_->audioDeviceStatus(dev_) != SDL_AUDIO_STOPPED)
            return true;
        reading();  // the last reading, before the device goes
        clock_.lose(timeGetTime());
        close();
        return false;
    }

    void close()
    {
        if (dev_) {
            sdl_->clearQueuedAudio(dev_);
            sdl_->closeAudioDevice(dev_);
            dev_ = 0;
        }
    }

    const SdlAudio* sdl_ = nullptr;
    SDL_AudioDeviceID dev_ = 0;
    PlayClock clock_;
    int frameBytes_ = 1;
    int64_t latency_ = 0;
    int64_t buffer_ = 0;
    int bufferMs_ = 0;
    bool started_ = false;
};

}  // namespace

std::unique_ptr<Output> openDeviceOutput(const OutputFormat& fmt, const char* device, int bufferMs,
                                         uint32_t start, bool acceptTimerDrivers)
{
    auto out = std::make_unique<DeviceOutput>(fmt.rate, start);
    if (!out->open(fmt, device, bufferMs, acceptTimerDrivers))
        return nullptr;
    return out;
}

}  // namespace msnd
