// The WAV driver's decoding: the encodings libsndfile reads, the MPEG audio
// inside RIFF (format tags 0x0050 and 0x0055), and RIFF files with no sound.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"

using namespace drvtest;

namespace {

// Makes small sound files in a temporary folder, some with sox or ffmpeg and some byte by byte,
// runs them through the WAV driver and compares the result with a second decoder's reading or a
// known length. decodeAll gives the samples, frame count, rate and channels, while lengthOf gives
// the play length in milliseconds. Tests that need outside tools start with NEED_TOOLS, which must
// stand in the test body itself because GTEST_SKIP returns from the function it is in.
#define NEED_TOOLS(...)                                                              \
    if (!haveTools({__VA_ARGS__}))                                                   \
        GTEST_SKIP() << "needs " #__VA_ARGS__ " (scripts/setup-deps.sh --test installs them)"

DWORD lengthOf(const msnd::DriverKind& kind, const std::string& name)
{
    DWORD *start = nullptr, *mills = nullptr;
    msnd::loadSyncSound(kind, name.c_str(), 0, 0, &start, &mills, 2, 2);
    // Read through the driver's pointer before stopPlay, so nothing here depends on that pointer
    // once the sound has stopped.
    DWORD ms = *mills;
    msnd::stopPlay();
    return ms;
}

// Low byte first whatever the host's byte order: 44100 is 0xAC44 and goes out as 44 AC, or as 44
// AC 00 00 through put32.
void put16(std::string& s, unsigned v) { s += char(v & 0xFF), s += char(v >> 8); }
void put32(std::string& s, uint32_t v) { put16(s, v & 0xFFFF), put16(s, v >> 16); }

// A RIFF file of `form` with the given chunks (id + body), sizes filled in.
std::string riff(const char* form, const std::vector<std::pair<std::string, std::string>>& chunks)
{
    std::string body = form;
    for (auto& [id, data] : chunks) {
        body += id;
        put32(body, uint32_t(data.size()));
        body += data;
        // Chunks start at even offsets, so an odd body gets a pad byte that its own size field
        // does not count but the outer RIFF size does.
        if (data.size() & 1)
            body += '\0';
    }
    std::string out = "RIFF";
    // The size leaves out the "RIFF" id and itself: a 16-byte fmt chunk and an empty data chunk
    // give 4 + 24 + 8 = 36 in a file of 44 bytes.
    put32(out, uint32_t(body.size()));
    return out + body;
}

std::string fmtChunk(unsigned tag, unsigned channels, uint32_t rate, unsigned bits)
{
    std::string f;
    put16(f, tag), put16(f, channels), put32(f, rate);
    // Bytes per second, then bytes per frame: 44100 Hz, 2 channels and 16 bits give 176400 and 4.
    // The MPEG cases pass 0 bits, which makes both fields 0.
    put32(f, rate * channels * bits / 8), put16(f, channels * bits / 8), put16(f, bits);
    return f;
}

}  // namespace

TEST(WavDecode, EveryEncodingDecodesToTheLengthAndSoundSoxReads)
{
    NEED_TOOLS("sox");
    TempDir dir;
    std::string src = dir.file("src.wav");
    ASSERT_TRUE(
        run("sox -n -r 22050 -c 2 -b 16 '" + src + "' synth 1.3 sine 440 sine 660 gain -3"));
    struct Case {
        const char* name;
        const char* soxOut;   // sox options of the variant
        double minPsnr;       // against sox's own 16-bit reading of it
    };
    // The 16-bit PCM rows ask for 200 because their samples need no conversion; the other PCM and
    // float rows leave room for rounding, and the ADPCM rows, whose samples each decoder has to
    // rebuild, allow the most.
    const Case cases[] = {
        {"U8.WAV", "-e unsigned -b 8", 90},
        {"S16.WAV", "-b 16", 200},
        {"S24.WAV", "-b 24", 90},
        {"S32.WAV", "-b 32", 90},
        {"F32.WAV", "-e floating-point -b 32", 90},
        {"IMA.WAV", "-e ima-adpcm", 60},
        {"MSADPCM.WAV", "-e ms-adpcm", 60},
        {"ALAW.WAV", "-e a-law", 90},
        {"ULAW.WAV", "-e u-law", 90},
        {"RIFX.WAV", "-B -b 16", 200},
        {"SIX.WAV", "-c 6 -b 16", 200},  // WAVEX: more than two channels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir.file(c.name), raw = file + ".raw";
        ASSERT_TRUE(run(std::string("sox '") + src + "' " + c.soxOut + " '" + file + "'"));
        // The reference is read from the variant, not from src.wav, so the encoding's own loss is
        // on both sides. Without -D sox could add dither noise when it reduces to 16 bits.
        ASSERT_TRUE(run("sox -D '" + file + "' -t raw -e signed -b 16 -L '" + raw + "'"));
        std::vector<int16_t> want = readPcm16(raw);
        int64_t frames = 0;
        long rate = 0;
        int channels = 0;
        std::vector<int16_t> got = decodeAll(kWav, dosName(file), 0, &frames, &rate, &channels);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.size(), want.size());
        // A frame holds one sample per channel: 1.3 s at 22050 Hz is 28665 frames, so 57330 stereo
        // samples and a length of 1300 ms.
        EXPECT_EQ(int64_t(got.size()), frames * channels);
        EXPECT_GE(psnr(want, got), c.minPsnr);
        EXPECT_EQ(lengthOf(kWav, dosName(file)), DWORD(frames * 1000 / rate));
    }
    // The variants are what they claim to be.
    EXPECT_EQ(readBytes(dir.file("RIFX.WAV"))[3], 'X');
    // The 12-byte RIFF header and the 8-byte chunk header put the format tag at offset 20; the
    // extensible tag 0xFFFE is stored low byte first.
    EXPECT_EQ(readBytes(dir.file("SIX.WAV"))[20], 0xFE) << "not WAVE_FORMAT_EXTENSIBLE";
}

TEST(WavDecode, HalfAndQuarterRateKeepTheSoundAtTheLowerRate)
{
    NEED_TOOLS("sox");
    TempDir dir;
    std::string file = dir.file("TONE.WAV");
    ASSERT_TRUE(run("sox -n -r 44100 -c 2 -b 16 '" + file + "' synth 1.2 sine 300 gain -6"));
    int64_t fullFrames = 0;
    decodeAll(kWav, dosName(file), 0, &fullFrames);
    for (int shift : {1, 2}) {
        SCOPED_TRACE(shift);
        long rate = 0;
        int64_t frames = 0;
        std::vector<int16_t> got = decodeAll(kWav, dosName(file), shift, &frames, &rate);
        EXPECT_EQ(rate, 44100 >> shift);
        // 1.2 s is 52920 frames at full rate, so 26460 at shift 1 and 13230 at shift 2.
        EXPECT_EQ(frames, fullFrames >> shift);
        EXPECT_EQ(int64_t(got.size()), frames * 2);
        // The same tone as sox's own rate change makes, give or take the
        // averaging filter's small loss at 300 Hz and its half-sample delay.
        std::string raw = dir.file("low.raw");
        ASSERT_TRUE(run("sox '" + file + "' -t raw -e signed -b 16 -L '" + raw + "' rate " +
                        std::to_string(44100 >> shift)));
        EXPECT_GE(psnr(readPcm16(raw), got), 30.0);
    }
}

TEST(WavDecode, MpegAudioInsideRiffIsDecodedForBothFormatTags)
{
    NEED_TOOLS("sox", "ffmpeg");
    TempDir dir;
    std::string src = dir.file("src.wav");
    ASSERT_TRUE(run("sox -n -r 44100 -c 2 '" + src + "' synth 2 sine 500"));
    struct Case {
        const char* name;
        const char* codec;
        unsigned tag;
    };
    const Case cases[] = {
        {"LAYER2.WAV", "-c:a mp2 -b:a 192k", 0x0050},
        {"LAYER3.WAV", "-c:a libmp3lame -b:a 128k", 0x0055},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir.file(c.name);
        ASSERT_TRUE(
            run("ffmpeg -y -v error -i '" + src + "' " + c.codec + " -f wav '" + file + "'"));
        std::vector<uint8_t> b = readBytes(file);
        // Guards the reads of bytes 20 and 21 below, which confirm that ffmpeg wrote the tag this
        // case is meant to cover.
        ASSERT_GT(b.size(), 22u);
        ASSERT_EQ(unsigned(b[20] | b[21] << 8), c.tag);
        int64_t frames = 0;
        int channels = 0;
        std::vector<int16_t> got = decodeAll(kWav, dosName(file), 0, &frames, nullptr, &channels);
        std::vector<int16_t> want = ffmpegPcm(file);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(int64_t(got.size()), frames * channels);
        // Two decoders, one stream: the length may differ by the encoder's
        // delay that ffmpeg trims, never by more than a frame.
        EXPECT_NEAR(double(got.size()), double(want.size()), 1152.0 * channels);
        // The tone lasts 2 s, so the bound leaves 100 ms for a stream that comes out a little
        // short.
        EXPECT_GT(lengthOf(kWav, dosName(file)), 1900u);
    }
}

TEST(WavDecode, RiffWithoutSoundHasLengthZero)
{
    TempDir dir;
    const std::string pcm = fmtChunk(1, 2, 44100, 16);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each file lacks one thing a sound needs. The 0x55 filler of MPEGJUNK.WAV holds no 0xFF byte,
    // so no MPEG frame sync can be found in it; CUT.WAV ends 10 bytes into its 16-byte fmt body.
    const Case cases[] = {
        {"EMPTYDAT.WAV", riff("WAVE", {{"fmt ", pcm}, {"data", ""}})},
        {"NODATA.WAV", riff("WAVE", {{"fmt ", pcm}, {"LIST", "INFOjunk"}})},
        {"NOFMT.WAV", riff("WAVE", {{"data", std::string(400, '\x10')}})},
        {"AVI.WAV", riff("AVI ", {{"hdrl", std::string(64, '\0')}})},
        {"MPEGNONE.WAV", riff("WAVE", {{"fmt ", fmtChunk(0x50, 2, 44100, 0)}, {"data", ""}})},
        {"MPEGJUNK.WAV", riff("WAVE", {{"fmt ", fmtChunk(0x55, 2, 44100, 0)},
                                       {"data", std::string(3000, '\x55')}})},
        {"CUT.WAV", riff("WAVE", {{"fmt ", pcm}}).substr(0, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir.file(c.name);
        // The unnamed stream is destroyed at the end of this statement, so the bytes are written
        // out before the driver opens the file.
        std::ofstream(file, std::ios::binary) << c.bytes;
        EXPECT_EQ(lengthOf(kWav, dosName(file)), 0u);
    }
}
