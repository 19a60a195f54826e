// libpulse-simple: pa_simple_write blocks until the server takes the sound,
// so a writer thread of its own does it, fed from a ring that the tick
// fills (and woken by it). The server keeps BufferMs queued (tlength), as
// for the drivers' stream, and the ring holds as much again. The clock is
// what the writer has handed over less the server's latency.
#include <mmsystem.h>
#include <pulse/simple.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "outputs.h"
#include "ring.h"

namespace {

class SimpleOutput : public msnd::Output {
public:
    SimpleOutput(size_t bytes) : ring_(bytes) {}

    ~SimpleOutput() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        // The server drops what it has queued, so the Stop is heard at once,
        // and again after the writer's last piece.
        if (pa_)
            pa_simple_flush(pa_, nullptr);
        if (writer_.joinable())
            writer_.join();
        if (pa_) {
            pa_simple_flush(pa_, nullptr);
            pa_simple_free(pa_);
        }
    }

    bool open(const msnd::OutputFormat& fmt, int bufferMs, uint32_t start)
    {
        const pa_sample_spec sampleFormat = {PA_SAMPLE_S16NE, uint32_t(fmt.rate), uint8_t(fmt.channels)};
        pa_buffer_attr attr;
        attr.maxlength = uint32_t(-1);
        attr.tlength = uint32_t(int64_t(bufferMs) * fmt.rate / 1000 * fmt.frameBytes());
        attr.prebuf = uint32_t(-1);
        attr.minreq = uint32_t(-1);
        attr.fragsize = uint32_t(-1);
        pa_ = pa_simple_new(nullptr, "bench_output", PA_STREAM_PLAYBACK, nullptr, "Playback", &sampleFormat,
                            nullptr, &attr, nullptr);
        if (!pa_)
            return false;
        frameBytes_ = fmt.frameBytes();
        rate_ = fmt.rate;
        start_ = start;
        writer_ = std::thread([this] { writeLoop(); });
        return true;
    }

    long room() override { return long(ring_.room() / size_t(frameBytes_)); }

    void write(const void* data, long frames) override
    {
        ring_.put(data, size_t(frames * frameBytes_));
        written_ += frames;
        // Under the lock, so the wake cannot fall between the writer's
        // look at the ring and its wait.
        std::lock_guard<std::mutex> lock(mutex_);
        wake_.notify_one();
    }

    void finish() override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        wake_.notify_one();
    }

    uint32_t clock() override
    {
        const uint32_t now = timeGetTime();
        if (drained_.load()) {
            if (!drainedAt_)
                drainedAt_ = now;
            return start_ + uint32_t(written_ * 1000 / rate_) + (now - drainedAt_);
        }
        const int64_t handed = int64_t(handed_.load()) / frameBytes_;
        const pa_usec_t usec = pa_simple_get_latency(pa_, nullptr);
        int64_t played = handed - int64_t(usec) * rate_ / 1000000;
        return start_ + uint32_t((played > 0 ? played : 0) * 1000 / rate_);
    }

private:
    void writeLoop()
    {
        uint8_t chunk[8192];  // 46 ms: a Stop waits for one piece at most
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || finished_ || ring_.filled() > 0; });
                if (quit_)
                    return;
            }
            size_t n = ring_.get(chunk, sizeof chunk);
            if (n) {
                if (pa_simple_write(pa_, chunk, n, nullptr) < 0)
                    return;
                handed_ += n;
                continue;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            if (finished_ && !quit_) {
                lock.unlock();
                pa_simple_drain(pa_, nullptr);
                drained_ = true;
                lock.lock();
                wake_.wait(lock, [&] { return quit_; });
                return;
            }
        }
    }

    Ring ring_;
    pa_simple* pa_ = nullptr;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false;
    bool finished_ = false;
    std::atomic<bool> drained_{false};
    std::atomic<uint64_t> handed_{0};
    int frameBytes_ = 4;
    long rate_ = 1;
    int64_t written_ = 0;
    uint32_t start_ = 0;
    uint32_t drainedAt_ = 0;
};

}  // namespace

std::unique_ptr<msnd::Output> openSimpleOutput(const msnd::OutputFormat& fmt, int bufferMs,
                                               uint32_t start)
{
    auto out = std::make_unique<SimpleOutput>(size_t(int64_t(bufferMs) * fmt.rate / 1000) *
                                              size_t(fmt.frameBytes()));
    if (!out->open(fmt, bufferMs, start))
        return nullptr;
    return out;
}
