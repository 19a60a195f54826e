// The drivers' device output on a real sound server of the test's own: what
// the server's sink plays (read back from its monitor) against the
// decoder's output, the play clock against what the server has played,
// Stop, a server that dies in the middle of a play, and a device that the
// server does not have. The driver's contract is driven as the player
// drives it, a processing turn every 30 ms, on the real clock.
#include <gtest/gtest.h>
#include <mmsystem.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "core/clock.h"
#include "fixtures.h"
#include "output.h"
#include "sound_server.h"

using namespace drvtest;
using namespace soundtest;

namespace {

constexpr int kTickMs = 30;
constexpr int kLoud = 2000;

std::string soundFile(const TempDir& dir, const char* name, const char* seconds = "1.5")
{
    // A sweep loud from its first sample to its last: every frame can be
    // told from its neighbours, so the capture aligns on it exactly.
    const std::string wav = dir.file("sweep.wav"), out = dir.file(name);
    const std::string synth = "sox -n -r 44100 -c 2 -b 16 ",
                      sweep = std::string("' synth ") + seconds + " sine 300-3000 gain -3";
    std::string ext = out.substr(out.size() - 3);
    if (ext == "WAV")
        return run(synth + "'" + out + sweep) ? out : "";
    if (!run(synth + "'" + wav + sweep))
        return "";
    if (ext == "MP2")
        return run("twolame --quiet -b 192 '" + wav + "' '" + out + "'") ? out : "";
    return run("ffmpeg -y -v error -i '" + wav + "' -id3v2_version 0 -b:a 192k '" + out + "'")
               ? out
               : "";
}

// One play as the player runs it: LOADSYNCSOUND, PLAYSYNCSOUND, then a
// turn every tick; each tick's (time, clock - start) is kept.
struct Play {
    struct Reading {
        Clock::time_point at;
        uint32_t elapsed;
    };
    DWORD* start = nullptr;
    DWORD* mills = nullptr;
    std::vector<Reading> readings;
    Clock::time_point playedAt, endedAt;
    std::string inputs;  // the server's streams, as pactl lists them while it plays

    bool load(const msnd::DriverKind& kind, const std::string& file, long step, long count,
              short quality = 2, short size = 2)
    {
        msnd::loadSyncSound(kind, file.c_str(), step, count, &start, &mills, quality, size);
        return *mills != 0;
    }
    void play()
    {
        playedAt = Clock::now();
        msnd::playSyncSound();
    }
    // Runs ticks for `ms` or until the end; true at the end.
    bool run(int ms)
    {
        auto until = Clock::now() + std::chrono::milliseconds(ms);
        auto next = Clock::now();
        while (Clock::now() < until) {
            next += std::chrono::milliseconds(kTickMs);
            std::this_thread::sleep_until(next);
            msnd::doSoundStuff();
            DWORD pos = msnd::soundPosition();
            readings.push_back({Clock::now(), pos - *start});
            if (pos > *start + *mills) {
                endedAt = readings.back().at;
                return true;
            }
        }
        return false;
    }
    uint32_t lastElapsed() const { return readings.empty() ? 0 : readings.back().elapsed; }
};

// What the decoder gives from frame `first` on, as after LOADSYNCSOUND's seek.
std::vector<int16_t> decodeFrom(const msnd::DriverKind& kind, const std::string& file, int64_t first)
{
    std::vector<int16_t> pcm;
    auto src = msnd::SoundSource::open(file.c_str());
    auto dec = src ? kind.open(*src, 0, nullptr) : nullptr;
    if (!dec || !dec->seek(first))
        return pcm;
    std::vector<int16_t> buf(4096 * 2);
    for (long got; (got = dec->read(buf.data(), 4096)) > 0;)
        pcm.insert(pcm.end(), buf.begin(), buf.begin() + got * 2);
    return pcm;
}

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

std::vector<int16_t> slice(const std::vector<int16_t>& pcm, int64_t fromFrame, int64_t frames = -1)
{
    size_t a = std::min(pcm.size(), size_t(fromFrame) * 2);
    size_t b = frames < 0 ? pcm.size() : std::min(pcm.size(), a + size_t(frames) * 2);
    return std::vector<int16_t>(pcm.begin() + long(a), pcm.begin() + long(b));
}

class OnServer : public ::testing::TestWithParam<ServerKind> {
protected:
    void SetUp() override
    {
        if (!haveTools({"sox", "twolame", "ffmpeg"}))
            GTEST_SKIP() << "needs sox, twolame and ffmpeg (scripts/setup-deps.sh --test)";
        server_ = std::make_unique<SoundServer>(GetParam(), dir_.path());
        std::string why;
        if (!server_->start(&why))
            GTEST_SKIP() << serverName(GetParam()) << ": " << why;
        server_->enter();
        win16::Clock::instance().setVirtual(false);
        output("default");
    }
    void TearDown() override
    {
        msnd::stopPlay();
        server_.reset();
    }

    void output(const std::string& value)
    {
        writeSettings(dir_, "Output=" + value + "\nBufferMs=200\n");
    }

    // Plays `file` to its end into `sink`, then stops as the player does;
    // the capture of it.
    std::vector<int16_t> playAndCapture(const msnd::DriverKind& kind, const std::string& file,
                                        const char* sink, short quality, short size, Play* p,
                                        long rate = 44100)
    {
        Capture cap(*server_, sink, rate);
        EXPECT_TRUE(cap.waitUntilFlowing());
        if (!p->load(kind, file, 0, 0, quality, size))
            return {};
        p->play();
        p->run(300);
        p->inputs = server_->pactl("list sink-inputs");
        EXPECT_TRUE(p->run(int(*p->mills) + 2000));
        msnd::stopPlay();
        usleep(150000);
        cap.stop();
        return cap.samples();
    }

    // Where frame 0 of `ref` is in the capture: the place where a window
    // of loud frames from early in `ref` matches best.
    static int64_t align(const std::vector<int16_t>& ref, const std::vector<int16_t>& cap)
    {
        const int64_t w = firstLoud(ref, 2, kLoud) + 2205, len = 64;
        if (w < 0 || size_t(w + len) * 2 > ref.size())
            return -1;
        int64_t best = -1;
        double bestErr = 0;
        for (int64_t c = 0; size_t(c + len) * 2 <= cap.size(); c++) {
            double err = 0;
            for (size_t i = 0; i < size_t(len) * 2 && (best < 0 || err < bestErr); i++) {
                double d = double(cap[size_t(c) * 2 + i]) - double(ref[size_t(w) * 2 + i]);
                err += d * d;
            }
            if (best < 0 || err < bestErr)
                best = c, bestErr = err;
        }
        return best < 0 || best < w ? -1 : best - w;
    }

    // The squared error of `got` against `want` over the 256 frames from `from`.
    static double misfit(const std::vector<int16_t>& got, const std::vector<int16_t>& want, size_t from)
    {
        double err = 0;
        for (size_t i = from * 2; i < (from + 256) * 2 && i < got.size() && i < want.size(); i++)
            err += (double(got[i]) - double(want[i])) * (double(got[i]) - double(want[i]));
        return err;
    }

    // The PSNR of the capture from `at` on against all of `ref`. A server
    // whose cycle the machine missed (its threads are real-time, the
    // machine under them may not be) gives that cycle silence: a run of at
    // most 1024 zero frames, in place of the sound or pushed in before it.
    // Up to one such run a quarter second of sound (three at least) is told
    // and left out: a driver that fed the server late would leave more, or
    // longer ones. Anything else counts, and so does a gap that is not all
    // zero.
    static double heard(const std::vector<int16_t>& ref, const std::vector<int16_t>& cap, int64_t at)
    {
        constexpr size_t kCycle = 1024;
        if (at < 0)
            return 0;
        const size_t frames = ref.size() / 2;
        const size_t serverGaps = std::max<size_t>(3, frames / 11025);
        std::vector<int16_t> got = slice(cap, at, int64_t(frames));
        EXPECT_EQ(got.size(), ref.size()) << "the sound was cut short";
        const double whole = psnr(ref, got);
        if (whole >= 90.0 || got.size() != ref.size())
            return whole;
        std::vector<int16_t> want = ref;
        int64_t pushed = 0;  // capture frames left out so far
        size_t f = 0;
        auto same = [&](size_t i) { return got[i * 2] == want[i * 2] && got[i * 2 + 1] == want[i * 2 + 1]; };
        for (size_t gaps = 0; gaps < serverGaps; gaps++) {
            while (f < frames && same(f))
                f++;
            size_t z = f;
            while (z < frames && got[z * 2] == 0 && got[z * 2 + 1] == 0)
                z++;
            const size_t gap = z - f, where = f;
            if (f == frames || gap == 0 || gap > kCycle)
                break;
            // Pushed in: the sound goes on after the gap; or in place: those
            // frames of the sound are silence. Whichever the next frames fit.
            std::vector<int16_t> later(got.begin(), got.begin() + long(f * 2));
            std::vector<int16_t> rest = slice(cap, at + pushed + int64_t(z), int64_t(frames - f));
            later.insert(later.end(), rest.begin(), rest.end());
            if (later.size() == ref.size() && misfit(later, want, f) <= misfit(got, want, z)) {
                got = std::move(later);
                pushed += int64_t(gap);
            } else {
                std::fill(want.begin() + long(f * 2), want.begin() + long(z * 2), int16_t(0));
                f = z;
            }
            fprintf(stderr, "note: a server cycle of silence at frame %zu (%zu frames) left out\n", where, gap);
        }
        const double best = psnr(want, got);
        return best >= 90.0 ? best : whole;
    }

    // Each reading of `p` names the frame it says is playing; the server
    // played that frame within a tick of the reading. Its sound of `frames`
    // is at `at` in the capture. The end is seen no sooner than a tick
    // before the last frame is heard and no later than a tick after it;
    // the capture's times are good to some 10 ms on a loaded machine. An
    // end seen early would cut the sound's tail, which `heard` finds.
    static void expectClockFollows(const Play& p, const Capture& cap, int64_t at, int64_t frames)
    {
        double worst = 0;
        for (const Play::Reading& r : p.readings) {
            if (r.elapsed == 0 || r.elapsed >= *p.mills)
                continue;
            int64_t f = at + int64_t(r.elapsed) * 44100 / 1000;
            double off = msBetween(cap.playedAt(f), r.at);
            if (std::fabs(off) > std::fabs(worst))
                worst = off;
        }
        EXPECT_LE(std::fabs(worst), kTickMs) << "worst reading off by " << worst << " ms";
        double end = msBetween(cap.playedAt(at + frames - 1), p.endedAt);
        EXPECT_LE(std::fabs(end), kTickMs + 10) << "the end seen " << end << " ms after the last frame";
    }

    // A sweep played to its end and, as Repeat does, at once again, heard
    // at the sink: `second` has begun when playTwice returns. `stream` is
    // the server's list of playback streams while `first` plays.
    struct Rounds {
        std::vector<int16_t> ref;
        int64_t total = 0;
        std::unique_ptr<Capture> cap;
        Play first, second;
        std::string stream;
    };
    void playTwice(Rounds& r)
    {
        std::string file = soundFile(dir_, "SWEEP.MP2");
        ASSERT_NE(file, "");
        r.ref = decodeAll(kMp2, file);
        r.total = int64_t(r.ref.size() / 2);
        r.cap = std::make_unique<Capture>(*server_, SoundServer::kSink);
        ASSERT_TRUE(r.cap->waitUntilFlowing());
        ASSERT_TRUE(r.first.load(kMp2, file, 0, 10000));
        r.first.play();
        r.first.run(300);
        r.stream = server_->pactl("list short sink-inputs");
        ASSERT_TRUE(r.first.run(int(*r.first.mills) + 2000));
        msnd::stopPlay();
        ASSERT_TRUE(r.second.load(kMp2, file, 0, 10000));
        r.second.play();
    }

    TempDir dir_;
    std::unique_ptr<SoundServer> server_;
};

// The comparison itself, on made-up captures: server cycles of silence are
// left out, up to three in a sound this short; a longer gap, a fourth, or a
// gap of noise counts.
class HeardWithServerGaps : public OnServer {
protected:
    void SetUp() override {}
    void TearDown() override {}
};

TEST_F(HeardWithServerGaps, OnlyAFewShortRunsOfSilenceAreLeftOut)
{
    std::vector<int16_t> ref;
    for (int i = 0; i < 20000; i++)
        ref.push_back(int16_t(1000 + i % 7000)), ref.push_back(int16_t(-1000 - i % 5000));
    auto pushIn = [](std::vector<int16_t> v, size_t frame, size_t frames, int16_t with = 0) {
        v.insert(v.begin() + long(frame * 2), frames * 2, with);
        return v;
    };
    auto inPlace = [](std::vector<int16_t> v, size_t frame, size_t frames) {
        std::fill(v.begin() + long(frame * 2), v.begin() + long((frame + frames) * 2), int16_t(0));
        return v;
    };
    auto padded = [](std::vector<int16_t> v) {  // the capture goes on after the sound
        v.insert(v.end(), 8192, int16_t(0));
        return v;
    };
    struct Case {
        const char* what;
        std::vector<int16_t> cap;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"as played", padded(ref), true},
        {"one cycle pushed in", padded(pushIn(ref, 3000, 256)), true},
        {"one cycle in place", padded(inPlace(ref, 3000, 256)), true},
        {"three cycles, both kinds", padded(pushIn(inPlace(pushIn(ref, 2000, 256), 9000, 512), 15000, 1024)), true},
        {"four cycles", padded(pushIn(pushIn(pushIn(pushIn(ref, 2000, 256), 6000, 256), 10000, 256), 14000, 256)),
         false},
        {"a gap longer than a cycle", padded(pushIn(ref, 3000, 1500)), false},
        {"a cycle of noise", padded(pushIn(ref, 3000, 256, 5)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(heard(ref, c.cap, 0) >= 90.0, c.passes) << c.what;
}

std::string paramName(const ::testing::TestParamInfo<ServerKind>& info)
{
    return serverName(info.param);
}

INSTANTIATE_TEST_SUITE_P(Servers, OnServer,
                         ::testing::Values(ServerKind::kPulseAudio, ServerKind::kPipeWire), paramName);

// MP2, MP3 and 16-bit WAV at full quality through the default output and a
// device named by its description: the sink plays the decoder's samples.
TEST_P(OnServer, TheSinkPlaysTheDecodersSamples)
{
    struct Case {
        const char* file;
        const msnd::DriverKind* kind;
    };
    const Case cases[] = {{"SWEEP.MP2", &kMp2}, {"SWEEP.MP3", &kMp2}, {"SWEEP.WAV", &kWav}};
    struct Route {
        const char* output;
        const char* sink;
        const char* silentSink;
    };
    const Route routes[] = {{"default", SoundServer::kSink, SoundServer::kOtherSink},
                            {SoundServer::kOtherDescription, SoundServer::kOtherSink,
                             SoundServer::kSink}};
    for (const Route& route : routes) {
        output(route.output);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " through " + route.output);
            std::string file = soundFile(dir_, c.file);
            ASSERT_NE(file, "");
            std::vector<int16_t> ref = decodeAll(*c.kind, file);
            ASSERT_GT(ref.size(), 44100u * 2);
            Capture other(*server_, route.silentSink);
            Play p;
            std::vector<int16_t> cap = playAndCapture(*c.kind, file, route.sink, 2, 2, &p);
            other.stop();
            // The whole sound, its last frame included, before the stop.
            EXPECT_GE(heard(ref, cap, align(ref, cap)), 90.0);
            EXPECT_EQ(firstLoud(other.samples(), 2, 0), -1) << "the other sink heard it";
        }
    }
}

// 8-bit output is the decoder's samples cut to their top 8 bits; the half
// and quarter rates reach the server as such and last the sound's length.
TEST_P(OnServer, TheQualityLevelsReachTheServerAsTheySay)
{
    std::string file = soundFile(dir_, "SWEEP.MP2");
    ASSERT_NE(file, "");
    std::vector<int16_t> ref = decodeAll(kMp2, file);
    {
        SCOPED_TRACE("8-bit");
        Play p;
        std::vector<int16_t> cap = playAndCapture(kMp2, file, SoundServer::kSink, 2, 1, &p);
        std::vector<int16_t> want(ref.size());
        for (size_t i = 0; i < ref.size(); i++)
            want[i] = int16_t((ref[i] >> 8) * 256);
        EXPECT_GE(heard(want, cap, align(want, cap)), 90.0);
        EXPECT_NE(p.inputs.find("u8 2ch 44100Hz"), std::string::npos) << p.inputs;
    }
    for (short quality : {1, 0}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        const long rate = 44100 >> msnd::rateShiftOf(quality);
        std::vector<int16_t> low = decodeAll(kMp2, file, msnd::rateShiftOf(quality));
        Play p;
        std::vector<int16_t> got = playAndCapture(kMp2, file, SoundServer::kSink, quality, 2, &p, rate);
        EXPECT_NE(p.inputs.find("s16le 2ch " + std::to_string(rate) + "Hz"), std::string::npos)
            << p.inputs;
        // The server resamples on the way to the 44.1 kHz sink and back: the
        // sound is there for as long as it lasts at that rate.
        int64_t from = firstLoud(got, 2, kLoud), to = lastLoud(got, 2, kLoud);
        int64_t want = lastLoud(low, 2, kLoud) - firstLoud(low, 2, kLoud);
        ASSERT_GE(from, 0);
        EXPECT_NEAR(double(to - from), double(want), rate / 50.0);
    }
}

// The clock against what the server has played: at the start, after a
// seek and near the end; the end is seen within a tick of the last frame.
TEST_P(OnServer, TheClockFollowsWhatTheServerHasPlayed)
{
    std::string file = soundFile(dir_, "SWEEP.MP2");
    ASSERT_NE(file, "");
    std::vector<int16_t> ref = decodeAll(kMp2, file);
    const int64_t total = int64_t(ref.size() / 2);
    for (long step : {0L, 5000L}) {
        SCOPED_TRACE("from step " + std::to_string(step));
        const int64_t first = step * total / 10000;
        Capture cap(*server_, SoundServer::kSink);
        ASSERT_TRUE(cap.waitUntilFlowing());
        Play p;
        ASSERT_TRUE(p.load(kMp2, file, step, 10000));
        p.play();
        ASSERT_TRUE(p.run(int(*p.mills) + 2000));
        msnd::stopPlay();
        usleep(150000);
        cap.stop();
        std::vector<int16_t> got = cap.samples(), part = decodeFrom(kMp2, file, first);
        int64_t at = align(part, got);
        ASSERT_GE(at, 0);
        expectClockFollows(p, cap, at, int64_t(part.size() / 2));
        EXPECT_GE(heard(part, got, at), 90.0) << "the whole sound was played";
    }
}

// Stop is heard at once; Play from where the read-out stood brings no
// stale frames of the last play before the sound goes on.
TEST_P(OnServer, StopIsHeardAtOnceAndPlayResumesCleanly)
{
    std::string file = soundFile(dir_, "SWEEP.MP2");
    ASSERT_NE(file, "");
    std::vector<int16_t> ref = decodeAll(kMp2, file);
    const int64_t total = int64_t(ref.size() / 2);
    Capture cap(*server_, SoundServer::kSink);
    ASSERT_TRUE(cap.waitUntilFlowing());
    Play p;
    ASSERT_TRUE(p.load(kMp2, file, 0, 10000));
    p.play();
    ASSERT_FALSE(p.run(600));
    const long step = long(int64_t(p.lastElapsed()) * 10000 / *p.mills);
    const auto stoppedAt = Clock::now();
    msnd::stopPlay();
    usleep(300000);
    const int64_t quietFrom = cap.frames();
    Play again;
    ASSERT_TRUE(again.load(kMp2, file, step, 10000));
    again.play();
    ASSERT_TRUE(again.run(int(*again.mills) + 2000));
    msnd::stopPlay();
    usleep(150000);
    cap.stop();
    std::vector<int16_t> got = cap.samples();
    std::vector<int16_t> firstPart = slice(got, 0, quietFrom);
    int64_t last = lastLoud(firstPart, 2, 0);
    ASSERT_GE(last, 0);
    EXPECT_LE(msBetween(stoppedAt, cap.playedAt(last)), 50.0) << "Stop heard late";

    const int64_t first = step * total / 10000;
    std::vector<int16_t> part = decodeFrom(kMp2, file, first), after = slice(got, quietFrom);
    int64_t at = align(part, after);
    ASSERT_GE(at, 0);
    // Nothing at all before the sound goes on from `first`, and then all of it.
    EXPECT_EQ(firstLoud(slice(after, 0, at), 2, 0), -1) << "stale frames before the resumed sound";
    EXPECT_GE(heard(part, after, at), 90.0);
}

// Repeat: the player stops at the end and plays the file again in the same
// tick. The new play writes on in the stream of the play before, so the
// rounds are heard one after the other without a pause, and the clock of
// the second follows what the server plays of it.
TEST_P(OnServer, ARepeatPlaysOnInTheSameStreamWithoutAPause)
{
    Rounds r;
    ASSERT_NO_FATAL_FAILURE(playTwice(r));
    const std::vector<int16_t>& ref = r.ref;
    const int64_t total = r.total;
    Capture& cap = *r.cap;
    r.second.run(300);
    EXPECT_EQ(server_->pactl("list short sink-inputs"), r.stream) << "the second round has a stream of its own";
    ASSERT_TRUE(r.second.run(int(*r.second.mills) + 2000));
    msnd::stopPlay();
    usleep(150000);
    cap.stop();
    std::vector<int16_t> got = cap.samples();
    const int64_t at = align(ref, got);
    ASSERT_GE(at, 0);
    EXPECT_GE(heard(ref, got, at), 90.0) << "the first round";
    const int64_t pause = align(ref, slice(got, at + total)), again = at + total + pause;
    ASSERT_GE(pause, 0);
    fprintf(stderr, "pause between the rounds: %.1f ms\n", pause * 1000.0 / 44100);
    EXPECT_LE(pause * 1000.0 / 44100, kTickMs);
    EXPECT_GE(heard(ref, got, again), 90.0) << "the second round";
    {
        SCOPED_TRACE("the first round");
        expectClockFollows(r.first, cap, at, total);
    }
    SCOPED_TRACE("the second round");
    expectClockFollows(r.second, cap, again, total);
}

// A Stop as the next round begins (the play-one-file window closes after the
// first pass though Repeat is on): the round before is still heard to its
// last frame, and nothing of the new one after it.
TEST_P(OnServer, AStopAsARepeatBeginsLeavesTheRoundBeforeWhole)
{
    Rounds r;
    ASSERT_NO_FATAL_FAILURE(playTwice(r));
    const std::vector<int16_t>& ref = r.ref;
    const int64_t total = r.total;
    Capture& cap = *r.cap;
    msnd::stopPlay();
    usleep(300000);
    cap.stop();
    std::vector<int16_t> got = cap.samples();
    const int64_t at = align(ref, got);
    ASSERT_GE(at, 0);
    EXPECT_GE(heard(ref, got, at), 90.0);
    // A cut end would pass for a server cycle missed: its last frame counts.
    EXPECT_EQ(lastLoud(got, 2, 0), at + lastLoud(ref, 2, 0)) << "the round before was cut short";
    EXPECT_EQ(firstLoud(slice(got, at + total), 2, 0), -1) << "the new round was heard after Stop";
}

// Play hands the server its first buffer before it returns, all of it,
// though libpulse's ring to the server holds less (some 32 KB): a program
// kept from its next turns (its windowing starting, say) is heard at once,
// and for the whole buffer.
TEST_P(OnServer, TheFirstBufferIsHeardWhileTheProgramIsBusy)
{
    writeSettings(dir_, "Output=default\nBufferMs=500\n");
    std::string file = soundFile(dir_, "SWEEP.MP2");
    ASSERT_NE(file, "");
    Capture cap(*server_, SoundServer::kSink);
    ASSERT_TRUE(cap.waitUntilFlowing());
    Play p;
    for (int round = 0; round < 3; round++) {
        ASSERT_TRUE(p.load(kMp2, file, 0, 10000));
        const int64_t from = cap.frames();
        p.play();
        usleep(800000);  // no turn at all
        msnd::stopPlay();
        usleep(100000);
        std::vector<int16_t> got = slice(cap.samples(), from);
        int64_t first = firstLoud(got, 2, kLoud), last = lastLoud(got, 2, kLoud);
        ASSERT_GE(first, 0) << "round " << round << ": nothing heard";
        EXPECT_LE(msBetween(p.playedAt, cap.playedAt(from + first)), 100.0) << "round " << round;
        EXPECT_GE((last - first) * 1000 / 44100, 450) << "round " << round << ": the buffer was not all heard";
    }
}

// The server dies in the middle of a play: the play goes on in silence,
// its clock moving with real time to the end; after the server is back,
// the next Play reaches it.
TEST_P(OnServer, AServerThatDiesLeavesASilentPlayPacedByTheClock)
{
    std::string file = soundFile(dir_, "SWEEP.MP2");
    ASSERT_NE(file, "");
    Play p;
    ASSERT_TRUE(p.load(kMp2, file, 0, 10000));
    p.play();
    ASSERT_FALSE(p.run(400));
    server_->kill();
    const auto killedAt = Clock::now();
    ASSERT_TRUE(p.run(int(*p.mills) + 2000)) << "the play never ended";
    // It ends when the sound would have ended, and the read-out never stalls
    // for long or runs ahead of real time.
    EXPECT_NEAR(msBetween(p.playedAt, p.endedAt), double(*p.mills), 120.0);
    for (size_t i = 1; i < p.readings.size(); i++) {
        const Play::Reading &a = p.readings[i - 1], &b = p.readings[i];
        if (a.at < killedAt + std::chrono::milliseconds(50))
            continue;
        EXPECT_GE(b.elapsed, a.elapsed);
        EXPECT_LE(double(b.elapsed - a.elapsed), msBetween(a.at, b.at) + 5);
        EXPECT_GE(double(b.elapsed - a.elapsed), msBetween(a.at, b.at) - 25);
    }
    msnd::stopPlay();

    std::string why;
    ASSERT_TRUE(server_->start(&why)) << why;
    Play back;
    std::vector<int16_t> got = playAndCapture(kMp2, file, SoundServer::kSink, 2, 2, &back);
    EXPECT_GE(firstLoud(got, 2, kLoud), 0) << "the next Play did not reach the server";
}

// Where the 64 frames from `at` in the capture are in `ref`, or -1.
int64_t whereInRef(const std::vector<int16_t>& ref, const std::vector<int16_t>& cap, int64_t at)
{
    const size_t len = 64;
    if (at < 0 || size_t(at) * 2 + len * 2 > cap.size())
        return -1;
    int64_t best = -1;
    double bestErr = 0;
    for (size_t r = 0; r * 2 + len * 2 <= ref.size(); r++) {
        double err = 0;
        for (size_t i = 0; i < len * 2 && (best < 0 || err < bestErr); i++) {
            double d = double(cap[size_t(at) * 2 + i]) - double(ref[r * 2 + i]);
            err += d * d;
        }
        if (best < 0 || err < bestErr)
            best = int64_t(r), bestErr = err;
    }
    return best;
}

// The server is killed 1 s into a 5-s play and started again 1 s later (a
// desktop restarting its sound server): the play goes on in silence, the
// loss is told once, and within a second of the restart the sound is heard
// again where the read-out stands, to the end.
TEST_P(OnServer, ThePlayFollowsAServerThatComesBack)
{
    std::string file = soundFile(dir_, "LONG.MP2", "5");
    ASSERT_NE(file, "");
    std::vector<int16_t> ref = decodeAll(kMp2, file);
    Play p;
    ASSERT_TRUE(p.load(kMp2, file, 0, 10000));
    ::testing::internal::CaptureStderr();
    p.play();
    const bool endedEarly = p.run(1000);
    server_->kill();
    endedEarly || p.run(1000);
    // The play ticks on while the server starts and its sink is recorded
    // (here: a server ends with the thread that started it).
    bool ended = false;
    std::thread ticks([&] { ended = p.run(int(*p.mills) + 2000); });
    std::string why;
    const bool restarted = server_->start(&why);
    const Clock::time_point restartedAt = Clock::now();
    std::unique_ptr<Capture> cap;
    if (restarted) {
        cap = std::make_unique<Capture>(*server_, SoundServer::kSink);
        cap->waitUntilFlowing();
    }
    ticks.join();
    msnd::stopPlay();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(restarted) << why;
    ASSERT_TRUE(ended) << "the play never ended";
    EXPECT_FALSE(endedEarly);
    usleep(150000);
    cap->stop();

    const std::string lost = "the sound server was lost";
    const size_t first = said.find(lost);
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(lost, first + 1), std::string::npos) << "told more than once: " << said;

    std::vector<int16_t> got = cap->samples();
    const int64_t back = firstLoud(got, 2, kLoud);
    ASSERT_GE(back, 0) << "no sound after the restart";
    EXPECT_LE(msBetween(restartedAt, cap->playedAt(back)), 1000.0) << "the sound came back late";
    // From a little after it is back: the sound is where the read-out is,
    // within a tick, and none of it is missing up to the end.
    const int64_t at = back + 4410, r = whereInRef(ref, got, at);
    ASSERT_GE(r, 0);
    double worst = 0;
    int checked = 0;
    for (const Play::Reading& reading : p.readings) {
        const int64_t f = int64_t(reading.elapsed) * 44100 / 1000;
        if (reading.at < cap->playedAt(at) || reading.elapsed >= *p.mills)
            continue;
        const double off = msBetween(cap->playedAt(at + f - r), reading.at);
        if (std::fabs(off) > std::fabs(worst))
            worst = off;
        checked++;
    }
    EXPECT_GT(checked, 10);
    EXPECT_LE(std::fabs(worst), kTickMs + 10) << "worst reading off by " << worst << " ms";
    EXPECT_GE(heard(slice(ref, r), got, at), 90.0) << "the rest of the sound was not all heard";
}

// The same through SDL's device, which plays where no server stream does:
// once the server is gone the output keeps taking frames and its clock
// moves with real time from where it was.
TEST_P(OnServer, SdlsDeviceGoesOnInSilenceWhenTheServerDies)
{
    const msnd::OutputFormat fmt = {44100, 2, 16};
    const uint32_t start = timeGetTime();
    std::unique_ptr<msnd::Output> out = msnd::openDeviceOutput(fmt, nullptr, 200, start);
    ASSERT_NE(out, nullptr) << "SDL did not reach the server";
    std::vector<int16_t> tone(4410 * 2, 3000);
    auto feed = [&](int ms) {
        const uint32_t until = timeGetTime() + uint32_t(ms);
        while (int32_t(timeGetTime() - until) < 0) {
            while (out->room() >= 4410)
                out->write(tone.data(), 4410);
            usleep(kTickMs * 1000);
        }
    };
    feed(400);
    server_->kill();
    feed(200);
    const uint32_t a = out->clock(), at = timeGetTime();
    feed(500);
    const uint32_t b = out->clock(), bt = timeGetTime();
    EXPECT_GT(a - start, 300u);
    EXPECT_NEAR(double(b - a), double(bt - at), 15.0) << "the clock does not follow real time";
    EXPECT_GT(out->room(), 0);
}

// A device the server does not have: the play is silent everywhere and
// still runs its length on the clock.
TEST_P(OnServer, AMissingDevicePlaysSilentlyForTheSoundsLength)
{
    std::string file = soundFile(dir_, "SWEEP.MP2");
    ASSERT_NE(file, "");
    output("Vorn Unplugged Device");
    Capture a(*server_, SoundServer::kSink), b(*server_, SoundServer::kOtherSink);
    ASSERT_TRUE(a.waitUntilFlowing());
    ASSERT_TRUE(b.waitUntilFlowing());
    Play p;
    ASSERT_TRUE(p.load(kMp2, file, 0, 0));
    p.play();
    ASSERT_TRUE(p.run(int(*p.mills) + 2000));
    EXPECT_NEAR(msBetween(p.playedAt, p.endedAt), double(*p.mills), 60.0);
    msnd::stopPlay();
    a.stop();
    b.stop();
    EXPECT_EQ(firstLoud(a.samples(), 2, 0), -1);
    EXPECT_EQ(firstLoud(b.samples(), 2, 0), -1);
}

}  // namespace
