// Shared helpers of the driver tests: a fresh temporary folder, the outside
// tools that make and decode test audio, PCM comparison, and a small
// harness that drives the contract the way the player does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player.h"

namespace drvtest {

// A fresh folder made with mkdtemp, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// True when every named program is on PATH.
bool haveTools(std::initializer_list<const char*> tools);
// Runs a shell command; true on exit status 0. Output goes to a log.
bool run(const std::string& cmd);

// True when `dir` holds MPEG streams: the shared corpus, which lives beside
// the repository and not in it.
bool corpusPresent(const std::string& dir);
// True when VORN_REQUIRE_CORPUS is set, as CI sets it: a missing corpus is
// then a failure and not a skip.
bool corpusRequired();

// First line of a test that reads the corpus at VORN_CORPUS.
#define NEED_CORPUS()                                                                          \
    if (drvtest::corpusPresent(VORN_CORPUS)) {                                                 \
    } else if (drvtest::corpusRequired())                                                      \
        FAIL() << "no corpus at " VORN_CORPUS ", and VORN_REQUIRE_CORPUS is set";              \
    else                                                                                       \
        GTEST_SKIP() << "needs the shared corpus at " VORN_CORPUS                              \
                        " (cmake -DVORN_CORPUS_DIR=... names another place)"

// The DOS name of a host path on drive Z:, as the player would pass it.
std::string dosName(const std::string& host);

std::vector<uint8_t> readBytes(const std::string& path);
std::vector<int16_t> readPcm16(const std::string& path);  // raw s16le
// Decodes with ffmpeg into raw s16le (the independent decoder).
std::vector<int16_t> ffmpegPcm(const std::string& path);

// Peak signal to noise ratio of `got` against `ref` over their common
// length, in dB (infinity when equal).
double psnr(const std::vector<int16_t>& ref, const std::vector<int16_t>& got);

struct Wav {
    long rate = 0;
    int channels = 0;
    int bits = 0;                // of the data as stored
    std::vector<uint8_t> data;   // the data chunk's bytes
};
bool readWav(const std::string& path, Wav* out);

// Decodes a whole sound through a driver's decoder adapter at full rate.
std::vector<int16_t> decodeAll(const msnd::DriverKind& kind, const std::string& name,
                               int rateShift = 0, int64_t* frames = nullptr, long* rate = nullptr,
                               int* channels = nullptr);

// The driver as the player calls it, on the virtual clock: LOADSYNCSOUND,
// PLAYSYNCSOUND, then a processing turn every 30 ms until the clock passes
// start + length. Returns the length value (0: not playable).
struct PlayResult {
    DWORD length = 0;
    DWORD start = 0;
    uint32_t ticks = 0;
    bool ended = false;
};
PlayResult playThrough(const msnd::DriverKind& kind, const std::string& name, long step, long count,
                       short quality, short sampleSize, uint32_t limitMs = 3600000);

// The driver kinds, as the three libraries declare them.
extern const msnd::DriverKind kMp2;
extern const msnd::DriverKind kWav;
extern const msnd::DriverKind kMpw;

// The folders of a whole-player test in `dir`: prog, a copy of the regular
// files of `binDir` (the built player and drivers), so that no run touches
// the build's settings; sounds, empty; and run, a runtime folder of its own,
// so that a player in a parallel test is not a second copy of this one.
void makeProgramFolders(const std::string& binDir, const TempDir& dir);

// Points the driver's settings at an INI file in `dir` holding `lines`.
void writeSettings(const TempDir& dir, const std::string& lines);

}  // namespace drvtest
