// Both decoding drivers over their kept inputs, preloaded ("!" names): each
// input is played or refused by each driver as it is kept for, and nothing
// crashes or hangs (the test's time limit; under the sanitizer build a bad
// access fails too).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_drivers.h"

namespace {

struct Kept {
    const char* file;
    bool mpeg, wav;  // played by the MPEG and by the WAV driver
    bool whole;      // an undamaged sound: a later start plays that much less
};

// Every input in corpus/drivers/. A new one (the fuzzer adds what it finds)
// needs its line here, with what the drivers are to do with it.
const Kept kKept[] = {
    {"mp2_tone", true, true, true},
    {"mp3_tone", true, true, true},
    {"wav_pcm16", false, true, true},
    {"wav_u8_stereo", false, true, true},
    {"wav_float", false, true, true},
    {"wav_ima_adpcm", false, true, true},
    // A data chunk claiming 4 GB of a 108-byte file: what is there plays.
    {"wav_claims_4gb", false, true, false},
    {"sync_word_alone", false, false, false},
    // A header claiming some 2^61 frames: the start frame must not overflow.
    {"signed-overflow-start-frame", true, false, false},
    // An Info tag claiming 1.9 billion frames over a few damaged frames of
    // mixed rates: opened at once at every rate level.
    {"info_frame_claims_billions", true, false, false},
};

const Kept* keptAs(const std::string& name)
{
    for (const Kept& k : kKept)
        if (name == k.file)
            return &k;
    return nullptr;
}

TEST(FuzzCorpus, DriversPlayOrRefuseEachKeptInputAsExpected)
{
    const std::filesystem::path dir = std::filesystem::path(FUZZ_CORPUS_DIR) / "drivers";
    if (!std::filesystem::is_directory(dir))
        GTEST_SKIP() << "no corpus folder " << dir;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        std::ifstream in(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        DriverOutcome o;
        fuzzDrivers(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &o);
        files++;
        const Kept* kept = keptAs(name);
        if (!kept) {
            ADD_FAILURE() << "no expected outcome for " << name
                          << ": add its line to kKept in " << __FILE__;
            continue;
        }
        const bool plays[2] = {kept->mpeg, kept->wav};
        for (int k = 0; k < 2; k++) {
            SCOPED_TRACE(k == 0 ? "MPEG driver" : "WAV driver");
            const DWORD* ms = o.mills[k];
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(ms[i] != 0, plays[k]) << "from step " << kFuzzSteps[i] << ": " << ms[i];
            if (kept->whole && plays[k]) {
                // Two thirds in, a third is left; the last step leaves a
                // moment. The starts are played at different rates.
                const DWORD slack = 2 + ms[0] / 50;
                EXPECT_NEAR(double(ms[1]), ms[0] * 6667.0 / 10000, slack);
                EXPECT_LE(ms[2], 1 + ms[0] / 1000);
            }
        }
    }
    EXPECT_EQ(files, int(std::size(kKept))) << "a kept input is missing from " << dir;
}

}  // namespace
