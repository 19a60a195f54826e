// The MPEG decoder path: accuracy on the compliance streams, survival of
// damaged ones, exact lengths, sample-accurate starts and preloaded copies.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures.h"

using namespace drvtest;

namespace {

std::vector<std::string> corpusStreams(const std::vector<std::string>& prefixes)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(VORN_CORPUS)) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            bool stream = n.size() > 4 && (n.ends_with(".bit") || n.ends_with(".mp3"));
            for (const std::string& p : prefixes)
                if (stream && n.starts_with(p))
                    names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string corpus(const std::string& name) { return std::string(VORN_CORPUS) + "/" + name; }

// Sound made by sox: `format` (rate, channels) and the synth effect.
bool makeWav(const std::string& wav, const std::string& format, const std::string& synth)
{
    return run("sox -n " + format + " '" + wav + "' synth " + synth);
}

// A sound made with sox and encoded to MPEG layer II with twolame.
std::string makeMp2(const TempDir& dir, const std::string& name, const std::string& format,
                    const std::string& synth, int kbps = 192)
{
    std::string wav = dir.file(name + ".wav"), mp2 = dir.file(name);
    if (!makeWav(wav, format, synth) ||
        !run("twolame --quiet -b " + std::to_string(kbps) + " '" + wav + "' '" + mp2 + "'"))
        return "";
    return mp2;
}

#define NEED_TOOLS(...)                                                              \
    if (!haveTools({__VA_ARGS__}))                                                   \
        GTEST_SKIP() << "needs " #__VA_ARGS__ " (scripts/setup-deps.sh --test installs them)"

}  // namespace

// The reference files run on with the reference decoder's last filter
// output and zeros up to a power of two; what counts is up to their last
// sound.
size_t soundLength(const std::vector<int16_t>& pcm)
{
    size_t n = pcm.size();
    while (n && pcm[n - 1] == 0)
        n--;
    return n;
}

// The "nonstandard" streams (free format whose header bits change from
// frame to frame, a stream that changes layer and rate, one-frame streams)
// are beyond libmpg123 1.31, whose own mpg123 program decodes them the same
// way: they are checked with the damaged ones, for survival.
bool decodedOtherwise(const std::string& name)
{
    return name.find("-nonstandard-") != std::string::npos;
}

TEST(MpegAccuracy, ComplianceStreamsMatchTheirReferenceAbove96dB)
{
    NEED_CORPUS();
    std::vector<std::string> streams = corpusStreams({"l1-", "l2-", "l3-", "M2L3_"});
    ASSERT_GE(streams.size(), 20u) << "corpus missing at " VORN_CORPUS;
    for (const std::string& s : streams) {
        if (decodedOtherwise(s))
            continue;
        SCOPED_TRACE(s);
        std::vector<int16_t> want = readPcm16(corpus(s.substr(0, s.size() - 4) + ".pcm"));
        int64_t frames = 0;
        int channels = 0;
        std::vector<int16_t> got = decodeAll(kMp2, corpus(s), 0, &frames, nullptr, &channels);
        ASSERT_FALSE(got.empty());
        // All of the reference's sound is there, short of one frame's tail.
        EXPECT_GE(got.size() + size_t(1152 * channels), soundLength(want));
        EXPECT_GE(psnr(want, got), 96.0);
        EXPECT_EQ(int64_t(got.size()), frames * channels) << "length does not match the decode";
    }
}

TEST(MpegRobustness, DamagedAndCutStreamsDecodeWithoutCrashOrHang)
{
    NEED_CORPUS();
    std::vector<std::string> streams =
        corpusStreams({"ILL", "fuzz-", "l2-nonstandard-", "l3-nonstandard-"});
    ASSERT_GE(streams.size(), 10u);
    for (const std::string& s : streams) {
        SCOPED_TRACE(s);
        int64_t frames = -1;
        int channels = 0;
        std::vector<int16_t> got = decodeAll(kMp2, corpus(s), 0, &frames, nullptr, &channels);
        if (frames >= 0) {  // opened: no sound beyond the length it gave
            EXPECT_LE(int64_t(got.size()), frames * channels);
        }
        // Through the contract too: whatever the length, play ends.
        PlayResult r = playThrough(kMp2, corpus(s), 0, 0, 2, 2, 600000);
        if (r.length) {
            EXPECT_TRUE(r.ended);
        }
    }
}

TEST(MpegLength, IsExactAgainstAnIndependentDecode)
{
    NEED_TOOLS("sox", "twolame", "ffmpeg");
    TempDir dir;
    struct Case {
        const char* name;
        std::string format, synth;
        std::string encode;  // empty: twolame at 192 kbit/s
    };
    const Case cases[] = {
        {"STEREO.MP2", "-r 44100 -c 2", "3.3 sine 440", ""},
        {"MONO48.MP2", "-r 48000 -c 1", "2.05 sine 1000", ""},
        {"LSF22.MP2", "-r 22050 -c 1", "1.7 sine 300", ""},  // MPEG-2 layer II
        {"L3.MP3", "-r 44100 -c 2", "2.5 sine 500", "-c:a libmp3lame -b:a 128k"},
        {"L3_25.MP3", "-r 11025 -c 1", "2.2 sine 500", "-c:a libmp3lame -b:a 32k"},  // MPEG 2.5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file;
        if (c.encode.empty()) {
            file = makeMp2(dir, c.name, c.format, c.synth, 64);
        } else {
            std::string wav = dir.file(std::string(c.name) + ".wav");
            file = dir.file(c.name);
            ASSERT_TRUE(makeWav(wav, c.format, c.synth));
            ASSERT_TRUE(run("ffmpeg -y -v error -i '" + wav + "' " + c.encode + " '" + file + "'"));
        }
        ASSERT_FALSE(file.empty());
        int64_t frames = 0;
        long rate = 0;
        int channels = 0;
        std::vector<int16_t> ours = decodeAll(kMp2, dosName(file), 0, &frames, &rate, &channels);
        std::vector<int16_t> theirs = ffmpegPcm(file);
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(int64_t(ours.size()), frames * channels);
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_GE(psnr(theirs, ours), 60.0);

        DWORD *start = nullptr, *mills = nullptr;
        msnd::loadSyncSound(kMp2, dosName(file).c_str(), 0, 0, &start, &mills, 2, 2);
        EXPECT_EQ(*mills, DWORD(frames * 1000 / rate));
        msnd::stopPlay();
    }
}

TEST(MpegLength, FreeFormatDecodesLikeTheSameSoundAtAListedBitRate)
{
    NEED_TOOLS("sox", "twolame");
    TempDir dir;
    std::string wav = dir.file("tone.wav"), free = dir.file("FREE.MP2");
    std::string fixed = dir.file("FIXED.MP2");
    // At 48 kHz every frame has the same size (no padding), which twolame's
    // free format needs. 448 kbit/s is above layer II's table: only a
    // free-format stream has it.
    ASSERT_TRUE(makeWav(wav, "-r 48000 -c 2", "2 sine 440 gain -3"));
    ASSERT_TRUE(run("twolame --quiet --freeformat -b 448 '" + wav + "' '" + free + "'"));
    ASSERT_TRUE(run("twolame --quiet -b 384 '" + wav + "' '" + fixed + "'"));
    ASSERT_EQ(readBytes(free)[2] >> 4, 0) << "not a free-format stream";
    int64_t freeFrames = 0, fixedFrames = 0;
    std::vector<int16_t> a = decodeAll(kMp2, dosName(free), 0, &freeFrames);
    std::vector<int16_t> b = decodeAll(kMp2, dosName(fixed), 0, &fixedFrames);
    EXPECT_EQ(freeFrames, fixedFrames);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_GE(psnr(b, a), 50.0);
}

TEST(MpegStart, AStepStartsWhereAFullDecodeIsAtThatSample)
{
    NEED_TOOLS("sox", "twolame", "ffmpeg");
    TempDir dir;
    // Layer II, and layer III, whose frames lean on those before them.
    std::string mp2 = makeMp2(dir, "SWEEP.MP2", "-r 44100 -c 2", "4 sine 100-8000");
    std::string mp3 = dir.file("SWEEP.MP3");
    ASSERT_FALSE(mp2.empty());
    ASSERT_TRUE(
        run("ffmpeg -y -v error -i '" + mp2 + ".wav' -c:a libmp3lame -b:a 160k '" + mp3 + "'"));
    for (const std::string& file : {mp2, mp3}) {
        SCOPED_TRACE(file);
        int64_t frames = 0;
        std::vector<int16_t> full = decodeAll(kMp2, dosName(file), 0, &frames);
        ASSERT_EQ(int64_t(full.size()), frames * 2);
        for (long step : {1L, 17L, 2500L, 5000L, 9999L}) {
            SCOPED_TRACE(step);
            int64_t first = int64_t(step) * frames / 10000;
            auto src = msnd::SoundSource::open(dosName(file).c_str());
            msnd::Measured known;
            known.frames = frames;
            auto dec = kMp2.open(*src, 0, &known);
            ASSERT_TRUE(dec->seek(first));
            std::vector<int16_t> part(size_t(frames - first) * 2 + 4096);
            long got = dec->read(part.data(), long(frames - first) + 2048);
            ASSERT_EQ(got, frames - first);
            part.resize(size_t(got) * 2);
            std::vector<int16_t> tail(full.begin() + first * 2, full.end());
            EXPECT_GE(psnr(tail, part), 96.0);

            DWORD *start = nullptr, *mills = nullptr;
            msnd::loadSyncSound(kMp2, dosName(file).c_str(), step, 10000, &start, &mills, 2, 2);
            // Less than a millisecond left still plays: the length is never 0 then.
            EXPECT_EQ(*mills, std::max(DWORD(1), DWORD((frames - first) * 1000 / 44100)));
            msnd::stopPlay();
        }
    }
}

TEST(MpegPreload, ABlockNamedByItsHandleDecodesLikeTheFile)
{
    NEED_TOOLS("sox", "twolame");
    TempDir dir;
    std::string file = makeMp2(dir, "TONE.MP2", "-r 32000 -c 2", "1.5 sine 700");
    ASSERT_FALSE(file.empty());
    std::vector<uint8_t> bytes = readBytes(file);
    auto preload = [&](uint32_t lengthWord, size_t extra) {
        HGLOBAL h = GlobalAlloc(GHND, DWORD(bytes.size() + 4 + extra));
        auto* p = static_cast<uint8_t*>(GlobalLock(h));
        p[0] = uint8_t(lengthWord), p[1] = uint8_t(lengthWord >> 8);
        p[2] = uint8_t(lengthWord >> 16), p[3] = uint8_t(lengthWord >> 24);
        memcpy(p + 4, bytes.data(), bytes.size());
        return h;
    };
    std::vector<int16_t> fromFile = decodeAll(kMp2, dosName(file));
    ASSERT_FALSE(fromFile.empty());

    HGLOBAL h = preload(uint32_t(bytes.size()), 0);
    EXPECT_EQ(decodeAll(kMp2, "!" + std::to_string(h)), fromFile);
    DWORD *start = nullptr, *mills = nullptr, fileMills = 0;
    msnd::loadSyncSound(kMp2, dosName(file).c_str(), 0, 0, &start, &mills, 2, 2);
    fileMills = *mills;
    msnd::loadSyncSound(kMp2, ("!" + std::to_string(h)).c_str(), 0, 0, &start, &mills, 2, 2);
    EXPECT_EQ(*mills, fileMills);
    msnd::stopPlay();
    EXPECT_EQ(GlobalFlags(h) & 0xFF, 1u) << "the driver must give back its own lock";
    GlobalUnlock(h);
    GlobalFree(h);

    // A length word beyond the block is never read past the block's end.
    HGLOBAL lying = preload(0x7FFFFFFF, 0);
    EXPECT_EQ(decodeAll(kMp2, "!" + std::to_string(lying)), fromFile);
    GlobalUnlock(lying);
    GlobalFree(lying);

    // Names that are no block at all: nothing to play.
    for (const char* bad : {"!", "!0", "!abc", "!65536", "!4242"}) {
        msnd::loadSyncSound(kMp2, bad, 0, 0, &start, &mills, 2, 2);
        EXPECT_EQ(*mills, 0u) << bad;
    }
}

// Quarter rate of a 22050 Hz stream (5512 Hz) is below the library's table:
// it is averaged from the half rate. Every level keeps the length of the
// full rate, the sound and a sample-accurate start; an Info tag that claims
// 1.9 billion frames is not believed, and its file plays its frames.
TEST(MpegRate, LevelsBelowTheLibrarysRatesKeepLengthSoundAndStart)
{
    NEED_TOOLS("sox", "ffmpeg");
    TempDir dir;
    const std::string wav = dir.file("LSF.WAV"), mp3 = dir.file("LSF.MP3");
    const std::string forged = dir.file("FORGED.MP3");
    ASSERT_TRUE(makeWav(wav, "-r 22050 -c 1", "2.3 sine 300"));
    ASSERT_TRUE(run("ffmpeg -y -v error -i '" + wav + "' -c:a libmp3lame -b:a 48k '" + mp3 + "'"));
    std::vector<uint8_t> bytes = readBytes(mp3);
    auto tag = std::search(bytes.begin(), bytes.end(), std::begin("Info"), std::end("Info") - 1);
    ASSERT_NE(tag, bytes.end()) << "the encoder wrote no Info tag";
    ASSERT_TRUE(tag[7] & 1) << "the Info tag has no frame count";
    tag[8] = 0x72, tag[9] = tag[10] = 0, tag[11] = 8;
    std::ofstream(forged, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

    int64_t fullFrames = 0;
    ASSERT_FALSE(decodeAll(kMp2, dosName(mp3), 0, &fullFrames).empty());
    for (int shift : {0, 1, 2}) {
        SCOPED_TRACE(shift);
        int64_t frames = 0;
        long rate = 0;
        std::vector<int16_t> pcm = decodeAll(kMp2, dosName(mp3), shift, &frames, &rate);
        EXPECT_EQ(rate, 22050 >> shift);
        EXPECT_NEAR(double(frames), double(fullFrames >> shift), 1.0);
        EXPECT_EQ(int64_t(pcm.size()), frames);
        // The resamplers of the low rates sit up to a sample apart: a wrong
        // rate or garbage would be far below this.
        const std::string ref = dir.file("ref" + std::to_string(shift) + ".raw");
        ASSERT_TRUE(run("ffmpeg -y -v error -i '" + mp3 + "' -ar " + std::to_string(rate) +
                        " -f s16le '" + ref + "'"));
        EXPECT_GE(psnr(readPcm16(ref), pcm), 15.0);

        // Untrimmed, the forged file has the encoder's delay and the tag's
        // own frame in front.
        int64_t forgedFrames = 0;
        std::vector<int16_t> forgedPcm = decodeAll(kMp2, dosName(forged), shift, &forgedFrames);
        EXPECT_EQ(int64_t(forgedPcm.size()), forgedFrames);
        EXPECT_NEAR(double(forgedFrames), double(frames), double(2304 >> shift));

        auto src = msnd::SoundSource::open(dosName(mp3).c_str());
        msnd::Measured known;
        known.frames = frames;
        auto dec = kMp2.open(*src, shift, &known);
        ASSERT_TRUE(dec->seek(frames / 2));
        std::vector<int16_t> part(size_t(frames) + 4096);
        part.resize(size_t(dec->read(part.data(), long(frames))));
        ASSERT_EQ(int64_t(part.size()), frames - frames / 2);
        EXPECT_GE(psnr(std::vector<int16_t>(pcm.begin() + frames / 2, pcm.end()), part), 96.0);
    }
}
