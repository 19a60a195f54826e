// MPEG audio (1, 2, 2.5; layers I, II, III; free format) through libmpg123,
// reading from a SoundSource through replaced reader callbacks. Half and
// quarter rate come from the library's own down-sampling; a rate below its
// table (quarter rate of 22050 Hz: 5512 Hz) is made by averaging
// neighbouring frames of the lowest rate it gives, as the WAV decoder does.
// Its resampler is not used: it counts its way frame by frame to every
// position, including the frame count a damaged Info tag claims, which can
// be billions.
#include <mpg123.h>

#include <cstdio>
#include <vector>

#include "decoder.h"
#include "mpeg_scan.h"

namespace msnd {

namespace {

bool libraryReady()
{
    static const bool ok = mpg123_init() == MPG123_OK;  // a no-op from 1.27 on
    return ok;
}

bool listedRate(long rate)
{
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; i++)
        if (rates[i] == rate)
            return true;
    return false;
}

ssize_t readCb(void* handle, void* buf, size_t n)
{
    return static_cast<SoundSource*>(handle)->read(buf, long(n));
}

off_t seekCb(void* handle, off_t offset, int whence)
{
    return off_t(static_cast<SoundSource*>(handle)->seek(offset, whence));
}

class MpegDecoder : public Decoder {
public:
    ~MpegDecoder() override
    {
        if (mh_) {
            mpg123_close(mh_);
            mpg123_delete(mh_);
        }
    }

    bool open(SoundSource& src, int rateShift, Measured* known)
    {
        if (!libraryReady())
            return false;
        // The library is given only the stretch from the first frame to
        // the end of the last: a stream without frames is refused here, and
        // the library never searches padding or junk after the sound.
        MpegExtent extent;
        const bool stretchKnown = known && known->frames >= 0 && known->first >= 0 &&
                                  known->end > known->first && known->end <= src.size() &&
                                  known->count > 0;
        if (stretchKnown) {
            extent.first = known->first;
            extent.end = known->end;
            extent.frames = known->count;
        } else if (!scanMpegFrames(src, &extent)) {
            return false;
        }
        src.window(extent.first, extent.end - extent.first);
        // The library takes a frame as valid only once it has seen the next
        // header; a stream of one frame has none and is read without that.
        oneFrame_ = extent.frames == 1;
        // The library's rates stop at 8000 Hz: it down-samples as far as
        // its table allows, and the rest is averaged here.
        if (!attempt(src, 0))
            return false;
        int libShift = rateShift;
        while (libShift > 0 && !listedRate(libRate_ >> libShift))
            libShift--;
        if (libShift > 0 && !attempt(src, libShift)) {
            libShift = 0;
            if (!attempt(src, 0))
                return false;
        }
        average_ = rateShift - libShift;
        rate_ = libRate_ >> average_;
        if (rate_ <= 0)
            return false;
        // Keep this one format for the whole stream: a stream that changes
        // its channels later is mixed or doubled by the library.
        mpg123_format_none(mh_);
        mpg123_format(mh_, libRate_, channels_, MPG123_ENC_SIGNED_16);
        frames_ = known && known->frames >= 0 ? known->frames : measure(extent, libShift);
        if (known)
            *known = {frames_, extent.first, extent.end, extent.frames};
        return true;
    }

    long rate() const override { return rate_; }
    int channels() const override { return channels_; }
    int64_t frames() override { return frames_; }

    bool seek(int64_t frame) override
    {
        if (frame == 0 && !started_)
            return true;
        ended_ = false;
        return mpg123_seek(mh_, off_t(frame << average_), SEEK_SET) >= 0;
    }

    long read(int16_t* pcm, long frames) override
    {
        started_ = true;
        if (average_ == 0)
            return readLib(pcm, frames);
        const int n = 1 << average_;
        wide_.resize(size_t(frames) * size_t(n) * size_t(channels_));
        const long got = readLib(wide_.data(), frames * n) / n;
        averageFrames(wide_.data(), pcm, got, channels_, n);
        return got;
    }

private:
    // The exact length at the player's rate. Plain frames each decode to
    // their samples, and a VBR tag whose frame count is the one the hop
    // found gives the library its exact length: only other streams need
    // the library's scan, which reads every frame's body.
    int64_t measure(const MpegExtent& extent, int libShift)
    {
        int64_t n = extent.plainSamples() >= 0 ? extent.plainSamples() >> libShift : -1;
        if (n < 0 && extent.tagFrame && mpg123_framelength(mh_) == off_t(extent.frames - 1))
            n = int64_t(mpg123_length(mh_));
        if (n < 0) {
            mpg123_scan(mh_);
            n = int64_t(mpg123_length(mh_));
        }
        return n > 0 ? n >> average_ : 0;
    }

    // Up to `frames` frames at the library's rate.
    long readLib(int16_t* pcm, long frames)
    {
        size_t want = size_t(frames) * size_t(channels_) * sizeof(int16_t);
        size_t have = 0;
        int idle = 0;
        while (have < want && !ended_) {
            size_t done = 0;
            auto* out = reinterpret_cast<unsigned char*>(pcm) + have;
            int rc = mpg123_read(mh_, out, want - have, &done);
            have += done;
            if (rc == MPG123_DONE || rc == MPG123_ERR || rc == MPG123_NEED_MORE)
                ended_ = true;
            // A damaged stream that yields nothing again and again ends here
            // rather than spinning.
            idle = done ? 0 : idle + 1;
            if (idle > 64)
                ended_ = true;
        }
        return long(have / (size_t(channels_) * sizeof(int16_t)));
    }

    bool attempt(SoundSource& src, int downShift)
    {
        if (mh_) {
            mpg123_close(mh_);
            mpg123_delete(mh_);
            mh_ = nullptr;
        }
        src.seek(0, SEEK_SET);
        int err = 0;
        mh_ = mpg123_new(nullptr, &err);
        if (!mh_)
            return false;
        mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        if (oneFrame_)
            mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_NO_READAHEAD, 0);
        mpg123_param(mh_, MPG123_RESYNC_LIMIT, -1, 0);  // search the whole stream after damage
        mpg123_param(mh_, MPG123_DOWN_SAMPLE, downShift, 0);
        mpg123_format_none(mh_);
        const long* rates = nullptr;
        size_t count = 0;
        mpg123_rates(&rates, &count);
        for (size_t i = 0; i < count; i++)
            mpg123_format(mh_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
        if (mpg123_replace_reader_handle(mh_, readCb, seekCb, nullptr) != MPG123_OK ||
            mpg123_open_handle(mh_, &src) != MPG123_OK)
            return false;
        int enc = 0;
        return mpg123_getformat(mh_, &libRate_, &channels_, &enc) == MPG123_OK &&
               channels_ > 0;
    }

    mpg123_handle* mh_ = nullptr;
    long libRate_ = 0;  // what the library gives
    int average_ = 0;   // frames averaged into one: 2^average_
    long rate_ = 0;     // what the player is given
    int channels_ = 0;
    int64_t frames_ = 0;
    bool oneFrame_ = false;
    bool started_ = false;
    bool ended_ = false;
    std::vector<int16_t> wide_;
};

}  // namespace

std::unique_ptr<Decoder> openMpegDecoder(SoundSource& src, int rateShift, Measured* measured)
{
    auto dec = std::make_unique<MpegDecoder>();
    if (!dec->open(src, rateShift, measured))
        return nullptr;
    return dec;
}

}  // namespace msnd
