// The converter's output: a WAV file written as fast as the decoder gives
// sound. Its clock is the amount written, so the player's position bar
// shows the conversion's progress and its end test stops it.
#include <mmsystem.h>

#include "output.h"
#include "wav_writer.h"

namespace msnd {

namespace {

// Frames taken in one processing turn: the turn's time budget, not this,
// is what normally ends it.
constexpr long kTurnFrames = 1 << 20;

class ConvertOutput : public Output {
public:
    ConvertOutput(const OutputFormat& fmt, uint32_t start, uint32_t lengthMs)
        : rate_(fmt.rate), start_(start), lengthMs_(lengthMs)
    {
    }
    WavWriter writer;

    long room() override { return finished_ ? 0 : kTurnFrames; }

    void write(const void* data, long frames) override
    {
        writer.write(data, frames);
        written_ += frames;
    }

    void finish() override
    {
        if (finished_)
            return;
        writer.close();
        finished_ = true;
        doneAt_ = timeGetTime();
    }

    uint32_t clock() override
    {
        if (finished_)
            return start_ + lengthMs_ + 1 + (timeGetTime() - doneAt_);
        uint32_t ms = uint32_t(written_ * 1000 / rate_);
        // The end belongs to finish(): never show it before.
        return start_ + (ms < lengthMs_ ? ms : lengthMs_);
    }

private:
    long rate_;
    uint32_t start_;
    uint32_t lengthMs_;
    int64_t written_ = 0;
    bool finished_ = false;
    uint32_t doneAt_ = 0;
};

}  // namespace

std::unique_ptr<Output> openConverter(const OutputFormat& fmt, const char* path, uint32_t start,
                                      uint32_t lengthMs)
{
    auto out = std::make_unique<ConvertOutput>(fmt, start, lengthMs);
    if (!out->writer.open(path, fmt))
        return nullptr;
    return out;
}

}  // namespace msnd
