// Silence paced by the layer's timeGetTime: on the virtual clock a whole
// file "plays" as fast as it decodes, and a machine without sound plays in
// real time all the same. The WAV-file output is silence that keeps what it
// is given.
#include <mmsystem.h>

#include "output.h"
#include "play_clock.h"
#include "wav_writer.h"

namespace msnd {

namespace {

// The play clock with no backend at all: it runs on from the start.
class SilentOutput : public Output {
public:
    SilentOutput(const OutputFormat& fmt, int bufferMs, uint32_t start)
        : clock_(fmt.rate, start), bufferMs_(bufferMs)
    {
        clock_.lose(start);
    }

    long room() override { return clock_.silentRoom(bufferMs_); }

    void write(const void* data, long frames) override
    {
        clock_.wrote(frames);
        keep(data, frames);
    }

    void finish() override { clock_.finish(); }
    uint32_t clock() override { return clock_.runOn(); }

protected:
    virtual void keep(const void*, long) {}

private:
    PlayClock clock_;
    int bufferMs_;
};

class WavFileOutput : public SilentOutput {
public:
    WavFileOutput(const OutputFormat& fmt, std::unique_ptr<WavWriter> writer, int bufferMs,
                  uint32_t start)
        : SilentOutput(fmt, bufferMs, start), writer_(std::move(writer))
    {
    }

    // The file is whole at the end of the sound (or a stop), not only when
    // the output is released, so that a failed last write is still seen.
    void finish() override
    {
        SilentOutput::finish();
        writer_->close();
    }
    const std::string& fault() const override
    {
        return writer_->failed() ? writer_->problem() : Output::fault();
    }

protected:
    void keep(const void* data, long frames) override { writer_->write(data, frames); }

private:
    std::unique_ptr<WavWriter> writer_;
};

}  // namespace

std::unique_ptr<Output> openSilentOutput(const OutputFormat& fmt, int bufferMs, uint32_t start)
{
    return std::make_unique<SilentOutput>(fmt, bufferMs, start);
}

std::unique_ptr<Output> openWavFileOutput(const OutputFormat& fmt, std::unique_ptr<WavWriter> writer,
                                          int bufferMs, uint32_t start)
{
    return std::make_unique<WavFileOutput>(fmt, std::move(writer), bufferMs, start);
}

}  // namespace msnd
