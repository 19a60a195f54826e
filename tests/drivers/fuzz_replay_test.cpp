// The fuzz target's body over seeds that reach deep into the decoders: the
// compliance streams and WAV headers of every kind, each cut short and
// with bytes changed by a fixed pseudo-random sequence. Each seed plays in
// the drivers it is made for; a crash, a hang or (under the sanitizers) a
// bad access fails the run. Without the corpus
// the MPEG seeds are made here, layers II and III only (no tool of the
// tests encodes layer I).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fixtures.h"

#include "fuzz_drivers.h"

using namespace drvtest;

namespace {

std::vector<uint8_t> cut(std::vector<uint8_t> b, size_t keep)
{
    if (b.size() > keep)
        b.resize(keep);
    return b;
}

std::vector<uint8_t> seed(const std::string& corpusName, size_t keep)
{
    return cut(readBytes(std::string(VORN_CORPUS) + "/" + corpusName), keep);
}

// A second of stereo tone made by sox and encoded by `encode` IN OUT.
std::vector<uint8_t> madeSeed(const TempDir& dir, const std::string& name, const std::string& encode,
                              size_t keep)
{
    std::string wav = dir.file("tone.wav"), out = dir.file(name);
    if (!run("sox -n -r 44100 -c 2 '" + wav + "' synth 1 sine 440 sine 660") ||
        !run(encode + " '" + wav + "' '" + out + "'"))
        return {};
    return cut(readBytes(out), keep);
}

// A RIFF WAVE header of format `tag` followed by `body` as its data.
std::vector<uint8_t> wave(unsigned tag, unsigned bits, const std::vector<uint8_t>& body)
{
    auto put = [](std::vector<uint8_t>& v, uint32_t x, int n) {
        for (int i = 0; i < n; i++)
            v.push_back(uint8_t(x >> (8 * i)));
    };
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
    put(v, uint32_t(36 + body.size()), 4);
    for (char c : std::string("WAVEfmt "))
        v.push_back(uint8_t(c));
    put(v, 16, 4), put(v, tag, 2), put(v, 2, 2), put(v, 22050, 4);
    put(v, 22050 * 4, 4), put(v, 4, 2), put(v, bits, 2);
    for (char c : std::string("data"))
        v.push_back(uint8_t(c));
    put(v, uint32_t(body.size()), 4);
    v.insert(v.end(), body.begin(), body.end());
    return v;
}

}  // namespace

TEST(DriverFuzzReplay, MutatedStreamsAndHeadersNeverCrashTheDrivers)
{
    std::vector<uint8_t> mp2, mp3, mp1;
    TempDir made;
    if (corpusPresent(VORN_CORPUS)) {
        mp2 = seed("l2-fl10.bit", 6000), mp3 = seed("l3-compl.bit", 6000), mp1 = seed("l1-fl1.bit", 3000);
    } else if (corpusRequired()) {
        FAIL() << "no corpus at " VORN_CORPUS ", and VORN_REQUIRE_CORPUS is set";
    } else {
        if (!haveTools({"sox", "twolame", "ffmpeg"}))
            GTEST_SKIP() << "needs the shared corpus at " VORN_CORPUS " or sox, twolame and ffmpeg";
        mp2 = madeSeed(made, "tone.mp2", "twolame --quiet -b 192", 6000);
        mp3 = madeSeed(made, "tone.mp3", "ffmpeg -loglevel error -y -i", 6000);
        ASSERT_FALSE(mp3.empty());
    }
    ASSERT_FALSE(mp2.empty());
    std::vector<uint8_t> pcm(2000, 0x40);
    // Each seed, and which drivers play it as it is (the ADPCM headers lack
    // their format extension, and are kept for what mutation makes of them).
    struct Seed {
        std::vector<uint8_t> bytes;
        bool mpeg, wav;
    };
    const Seed seeds[] = {
        {mp1, true, true},
        {mp2, true, true},
        {mp3, true, true},
        {wave(1, 16, pcm), false, true},
        {wave(1, 8, pcm), false, true},
        {wave(3, 32, pcm), false, true},
        {wave(2, 4, pcm), false, false},
        {wave(0x11, 4, pcm), false, false},
        {wave(6, 8, pcm), false, true},
        {wave(7, 8, pcm), false, true},
        {wave(0xFFFE, 16, pcm), false, false},
        {wave(0x50, 0, mp2), true, true},
        {wave(0x55, 0, mp3), true, true},
        {{}, false, false},
        {{0xFF, 0xFD}, false, false},
        {{'R', 'I', 'F', 'F'}, false, false},
    };
    std::mt19937 rng(20261218);
    int runs = 0, index = 0;
    for (const Seed& s : seeds) {
        SCOPED_TRACE("seed " + std::to_string(index++));
        if (s.bytes.empty() && s.mpeg)
            continue;  // no layer I seed without the corpus
        DriverOutcome o;
        fuzzDrivers(s.bytes.data(), s.bytes.size(), &o);
        EXPECT_EQ(o.mills[0][0] != 0, s.mpeg);
        EXPECT_EQ(o.mills[1][0] != 0, s.wav);
        for (int m = 0; m < 12 && !s.bytes.empty(); m++) {
            std::vector<uint8_t> v = s.bytes;
            v.resize(rng() % (v.size() + 1));  // cut short
            for (int k = 0, flips = 1 + int(rng() % 16); k < flips && !v.empty(); k++)
                v[rng() % v.size()] = uint8_t(rng());
            fuzzDrivers(v.data(), v.size());
            runs++;
        }
    }
    EXPECT_GT(runs, 100);
}
