// RIFF WAV (and whatever else libsndfile reads) through libsndfile's virtual
// I/O over a SoundSource. Half and quarter rate are made by averaging
// neighbouring frames, which also filters what would otherwise alias.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "decoder.h"

namespace msnd {

namespace {

sf_count_t vioLength(void* user) { return static_cast<SoundSource*>(user)->size(); }

sf_count_t vioSeek(sf_count_t offset, int whence, void* user)
{
    return static_cast<SoundSource*>(user)->seek(offset, whence);
}

sf_count_t vioRead(void* ptr, sf_count_t count, void* user)
{
    return static_cast<SoundSource*>(user)->read(ptr, long(count));
}

sf_count_t vioWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t vioTell(void* user) { return static_cast<SoundSource*>(user)->tell(); }

// Decodes straight from the SoundSource handed to open, which libsndfile keeps as its user
// pointer: the source must outlive this object, and nothing else may move its position during a
// read. Call seek and read only after open has returned true.
class SndfileDecoder : public Decoder {
public:
    ~SndfileDecoder() override
    {
        if (sf_)
            sf_close(sf_);
    }

    bool open(SoundSource& src, int rateShift)
    {
        static SF_VIRTUAL_IO vio = {vioLength, vioSeek, vioRead, vioWrite, vioTell};
        SF_INFO info;
        memset(&info, 0, sizeof info);
        src.seek(0, SEEK_SET);
        sf_ = sf_open_virtual(&vio, SFM_READ, &info, &src);
        // After a failure here or below, the destructor still closes whatever was opened.
        if (!sf_ || info.channels <= 0 || info.samplerate <= 0)
            return false;
        // Float data read as 16-bit is either clipped to +-1 or scaled by
        // the file's peak: it is read as float and converted here instead.
        const int sub = info.format & SF_FORMAT_SUBMASK;
        float_ = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
        shift_ = rateShift;
        channels_ = info.channels;
        rate_ = info.samplerate >> shift_;
        // A rate of 3 Hz at quarter speed shifts down to 0, and callers divide by the rate.
        if (rate_ <= 0)
            return false;
        // Counted in output frames, rounded down: 1002 source frames at shift 2 give 250, and the
        // last two are dropped.
        frames_ = info.frames >> shift_;
        return true;
    }

    long rate() const override { return rate_; }
    int channels() const override { return channels_; }
    int64_t frames() override { return frames_; }

    bool seek(int64_t frame) override
    {
        // Callers count output frames: frame 100 at shift 2 is source frame 400.
        return sf_seek(sf_, sf_count_t(frame) << shift_, SEEK_SET) >= 0;
    }

    long read(int16_t* pcm, long frames) override
    {
        if (shift_ == 0)
            return readShort(pcm, frames);
        const int n = 1 << shift_;
        wide_.resize(size_t(frames) * size_t(n) * size_t(channels_));
        // Each output frame needs n source frames. The division drops an incomplete last group, in
        // step with frames_; a result below the request tells the player that the sound has ended.
        long got = readShort(wide_.data(), frames * n) / n;
        averageFrames(wide_.data(), pcm, got, channels_, n);
        return got;
    }

private:
    long readShort(int16_t* pcm, long frames)
    {
        if (!float_)
            return long(sf_readf_short(sf_, pcm, frames));
        floats_.resize(size_t(frames) * size_t(channels_));
        long got = long(sf_readf_float(sf_, floats_.data(), frames));
        for (size_t i = 0; i < size_t(got) * size_t(channels_); i++) {
            float v = floats_[i] * 32768.0f;
            // Limited before the narrowing, which would otherwise wrap: 0.5 gives 16384, while 1.0
            // scales to 32768 and is held at 32767.
            pcm[i] = int16_t(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : lrintf(v));
        }
        return got;
    }

    SNDFILE* sf_ = nullptr;
    bool float_ = false;
    std::vector<float> floats_;
    int shift_ = 0;
    int channels_ = 0;
    long rate_ = 0;
    int64_t frames_ = 0;
    std::vector<int16_t> wide_;
};

// The top byte is widened to unsigned first, since a value of 0x80 or more shifted by 24 would not
// fit a signed int.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Finds the format tag and the data chunk of a little-endian RIFF WAVE file.
bool findMpegData(SoundSource& src, int64_t* dataAt, int64_t* dataLen)
{
    uint8_t head[12];
    src.seek(0, SEEK_SET);
    if (src.read(head, 12) != 12 || memcmp(head, "RIFF", 4) || memcmp(head + 8, "WAVE", 4))
        return false;
    unsigned tag = 0;
    int64_t at = 12;
    // Walks the chunks from offset 12, just past the RIFF header. Each turn seeks to its chunk
    // afresh, so bytes read inside the previous one don't matter. The offset grows by at least 8 a
    // turn, so the walk ends at the data chunk or at the end of the source.
    for (;;) {
        uint8_t ch[8];
        if (src.seek(at, SEEK_SET) < 0 || src.read(ch, 8) != 8)
            return false;
        int64_t len = le32(ch + 4);
        if (!memcmp(ch, "fmt ", 4)) {
            uint8_t fmt[2];
            if (src.read(fmt, 2) != 2)
                return false;
            tag = fmt[0] | fmt[1] << 8;
            // Only these two tags lead to the MPEG decoder; a file with another one is left to
            // libsndfile.
            if (tag != 0x0050 && tag != 0x0055)
                return false;
        } else if (!memcmp(ch, "data", 4)) {
            // The tag decides who decodes the data, so a data chunk ahead of the format chunk is
            // not accepted.
            if (!tag)
                return false;
            *dataAt = at + 8;
            *dataLen = len;
            return true;
        }
        // Chunks start at even offsets: one of 5 bytes takes 8 + 5 + 1 = 14.
        at += 8 + len + (len & 1);
    }
}

}  // namespace

std::unique_ptr<Decoder> openSndfileDecoder(SoundSource& src, int rateShift)
{
    auto dec = std::make_unique<SndfileDecoder>();
    if (!dec->open(src, rateShift))
        return nullptr;
    return dec;
}

std::unique_ptr<Decoder> openWaveDecoder(SoundSource& src, int rateShift, Measured* measured)
{
    int64_t at = 0, len = 0;
    if (findMpegData(src, &at, &len)) {
        // Must come before the decoder is opened, so that its offset 0 is the first data byte. The
        // window also cuts a length from the header that runs past the file.
        src.window(at, len);
        return openMpegDecoder(src, rateShift, measured);
    }
    // The search may have left the source anywhere; open rewinds it. `measured` is not used on
    // this path, as libsndfile supplies the frame count.
    return openSndfileDecoder(src, rateShift);
}

}  // namespace msnd
