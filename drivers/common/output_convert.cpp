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
    ConvertOutput(const OutputFormat& fmt, std::unique_ptr<WavWriter> writer, uint32_t start,
                  uint32_t lengthMs)
        : writer_(std::move(writer)), rate_(fmt.rate), start_(start), lengthMs_(lengthMs)
    {
    }

    long room() override { return finished_ || writer_->failed() ? 0 : kTurnFrames; }

    void write(const void* data, long frames) override
    {
        writer_->write(data, frames);
        if (!writer_->failed())
            written_ += frames;
    }

    void finish() override
    {
        if (finished_)
            return;
        writer_->close();
        finished_ = true;
        doneAt_ = timeGetTime();
    }

    const std::string& fault() const override
    {
        return writer_->failed() ? writer_->problem() : Output::fault();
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
    std::unique_ptr<WavWriter> writer_;
    long rate_;
    uint32_t start_;
    uint32_t lengthMs_;
    int64_t written_ = 0;
    bool finished_ = false;
    uint32_t doneAt_ = 0;
};

class EndedOutput : public Output {
public:
    EndedOutput(uint32_t start, uint32_t lengthMs) : end_(start + lengthMs + 1), at_(timeGetTime())
    {
    }
    long room() override { return 0; }
    void write(const void*, long) override {}
    void finish() override {}
    uint32_t clock() override { return end_ + (timeGetTime() - at_); }

private:
    uint32_t end_;
    uint32_t at_;
};

}  // namespace

std::unique_ptr<Output> openConverter(const OutputFormat& fmt, std::unique_ptr<WavWriter> writer,
                                      uint32_t start, uint32_t lengthMs)
{
    return std::make_unique<ConvertOutput>(fmt, std::move(writer), start, lengthMs);
}

std::unique_ptr<Output> openEndedOutput(uint32_t start, uint32_t lengthMs)
{
    return std::make_unique<EndedOutput>(start, lengthMs);
}

}  // namespace msnd
