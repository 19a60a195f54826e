// The outputs and the play clock: silence paced by timeGetTime, the WAV
// file at every quality level and sample size, the converter, STOPPLAY's
// release, the driver's settings and a machine without an audio device.
#include <signal.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <mmsystem.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "core/clock.h"
#include "fixtures.h"
#include "output.h"
#include "play_clock.h"
#include "settings.h"
#include "sound_presence.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps its own count; malloc's statistics are empty then.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

using namespace drvtest;

namespace {

#define NEED_TOOLS(...)                                                              \
    if (!haveTools({__VA_ARGS__}))                                                   \
        GTEST_SKIP() << "needs " #__VA_ARGS__ " (scripts/setup-deps.sh --test installs them)"

std::string makeMp2(const TempDir& dir, const std::string& name, const std::string& format,
                    const std::string& synth)
{
    std::string wav = dir.file(name + ".wav"), mp2 = dir.file(name);
    if (!run("sox -n " + format + " '" + wav + "' synth " + synth) ||
        !run("twolame --quiet -b 192 '" + wav + "' '" + mp2 + "'"))
        return "";
    return mp2;
}

size_t allocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

class OutputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveTools({"sox", "twolame"}))
            GTEST_SKIP() << "needs sox and twolame (scripts/setup-deps.sh --test installs them)";
        mp2_ = makeMp2(dir_, "TUNE.MP2", "-r 44100 -c 2", "2.5 sine 200-4000");
        ASSERT_FALSE(mp2_.empty());
        win16::Clock::instance().setVirtual(true);
    }
    void TearDown() override { msnd::setSettingsFile(""); }

    TempDir dir_;
    std::string mp2_;
};

}  // namespace

TEST_F(OutputTest, SilentClockIsTimeGetTimeAndRunsOnPastTheEnd)
{
    writeSettings(dir_, "Output=silent\n");
    auto& clock = win16::Clock::instance();
    clock.advanceTo(1000);
    DWORD *start = nullptr, *mills = nullptr;
    msnd::loadSyncSound(kMp2, dosName(mp2_).c_str(), 0, 0, &start, &mills, 2, 2);
    ASSERT_GT(*mills, 2400u);
    msnd::playSyncSound();
    EXPECT_EQ(*start, 1000u);
    uint64_t endAt = 0;
    for (uint64_t t = 1000; t < 1000 + *mills + 300; t += 30) {
        clock.advanceTo(t);
        msnd::doSoundStuff();
        EXPECT_EQ(msnd::soundPosition(), timeGetTime());
        if (!endAt && msnd::soundPosition() > *start + *mills)
            endAt = t;
    }
    // The end is seen on the first tick after the length has passed.
    EXPECT_GT(endAt, 1000 + *mills);
    EXPECT_LE(endAt, 1000 + *mills + 30);
    msnd::stopPlay();
}

// The outputs' shared clock through a loss and a return, on the virtual
// clock: it never goes back, runs on in silence from its last reading,
// takes only the frames due while silent, drops on return what was decoded
// for the silent time (the sound goes on where the read-out is), and runs
// on past the length once all was heard.
TEST(PlayClock, FollowsABackendThroughALossAndItsReturnToTheEnd)
{
    auto& clock = win16::Clock::instance();
    clock.setVirtual(true);
    const uint64_t base = clock.now64() + 1000;
    clock.advanceTo(base);
    const uint32_t start = timeGetTime();
    msnd::PlayClock c(1000, start);  // 1000 frames a second: a frame a ms
    EXPECT_EQ(c.wrote(500), 0);
    EXPECT_EQ(c.playing(0, false), start);
    EXPECT_EQ(c.playing(200, false), start + 200);
    EXPECT_EQ(c.playing(150, false), start + 200) << "went back";

    clock.advanceTo(base + 210);
    c.lose(timeGetTime());
    EXPECT_TRUE(c.silent());
    clock.advanceTo(base + 310);
    EXPECT_EQ(c.runOn(), start + 300);
    EXPECT_EQ(c.playing(999, false), start + 300) << "a silent clock takes no reading";
    EXPECT_EQ(c.silentRoom(0), 0) << "500 written, 300 due";
    clock.advanceTo(base + 610);
    EXPECT_EQ(c.silentRoom(0), 100);
    EXPECT_EQ(c.silentRoom(50), 150);
    EXPECT_EQ(c.wrote(100), 0);  // 600 written, as due

    // Back 50 ms later: the stretch starts at the reading, 650; the next 50
    // frames given are for the silent time and are dropped.
    clock.advanceTo(base + 660);
    ASSERT_TRUE(c.mayResume());
    c.resume();
    EXPECT_FALSE(c.silent());
    EXPECT_EQ(c.toDrop(), 50);
    EXPECT_EQ(c.playing(0, false), start + 650);
    EXPECT_EQ(c.wrote(80), 50);
    EXPECT_EQ(c.writtenInStretch(), 30);
    EXPECT_EQ(c.wrote(970), 0);  // 1650 in all, 1000 in the stretch
    EXPECT_EQ(c.playing(400, false), start + 1050);

    // The end: all heard, then past the length, running on.
    c.finish();
    EXPECT_FALSE(c.mayResume()) << "nothing is left to come back for";
    clock.advanceTo(base + 1700);
    EXPECT_EQ(c.playing(1000, false), start + 1651);
    clock.advanceTo(base + 1800);
    EXPECT_EQ(c.playing(1000, false), start + 1751);
    c.lose(timeGetTime());
    EXPECT_EQ(c.runOn(), start + 1751) << "a loss after the end changes nothing";
}

// A turn decodes only once half of the output's buffer has played: a few
// frames at a time, not one frame on every tick.
TEST_F(OutputTest, TheOutputIsToppedUpOnceHalfOfItsBufferHasPlayed)
{
    const std::string out = dir_.file("TOPUP.WAV");
    writeSettings(dir_, "Output=wav:" + dosName(out) + "\nBufferMs=200\n");
    auto& clock = win16::Clock::instance();
    // The milliseconds of sound written when a play is stopped after a turn
    // at `turnAt` ms into it.
    auto writtenAfterTurnAt = [&](uint64_t turnAt) {
        const uint64_t base = clock.now64() + 1000;
        clock.advanceTo(base);
        DWORD *start = nullptr, *mills = nullptr;
        msnd::loadSyncSound(kMp2, dosName(mp2_).c_str(), 0, 0, &start, &mills, 2, 2);
        msnd::playSyncSound();
        clock.advanceTo(base + turnAt);
        msnd::doSoundStuff();
        msnd::stopPlay();
        Wav wav;
        EXPECT_TRUE(readWav(out, &wav));
        return long(wav.data.size() / 4 * 1000 / 44100);
    };
    EXPECT_EQ(writtenAfterTurnAt(0), 200);
    EXPECT_EQ(writtenAfterTurnAt(90), 200);   // less than half has played
    EXPECT_EQ(writtenAfterTurnAt(120), 320);  // more than half: filled again
}

TEST_F(OutputTest, QualityAndSampleSizeSelectTheRateAndBitsOfWhatIsPlayed)
{
    NEED_TOOLS("mpg123");
    std::vector<int16_t> full = decodeAll(kMp2, dosName(mp2_));
    struct Case {
        short quality, size;
        long rate;
        int bits;
        const char* mpg123;  // the mpg123 program's option for the same output
    };
    const Case cases[] = {
        {2, 2, 44100, 16, ""}, {1, 2, 22050, 16, "-2"}, {0, 2, 11025, 16, "-4"},
        {2, 1, 44100, 8, ""},  {7, 1, 44100, 8, ""},    {0, 1, 11025, 8, "-4"},
        {-1, 3, 44100, 16, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " size " << c.size);
        std::string out = dir_.file("OUT.WAV");
        writeSettings(dir_, "Output=wav:" + dosName(out) + "\n");
        PlayResult r = playThrough(kMp2, dosName(mp2_), 0, 0, c.quality, c.size);
        ASSERT_TRUE(r.ended);
        Wav w;
        ASSERT_TRUE(readWav(out, &w));
        EXPECT_EQ(w.rate, c.rate);
        EXPECT_EQ(w.bits, c.bits);
        EXPECT_EQ(w.channels, 2);
        std::string ref = dir_.file("ref.raw");
        ASSERT_TRUE(run(std::string("mpg123 -q ") + c.mpg123 + " -O '" + ref + "' '" + mp2_ + "'"));
        std::vector<int16_t> want = readPcm16(ref);
        std::vector<int16_t> got;
        if (c.bits == 16) {
            got.resize(w.data.size() / 2);
            memcpy(got.data(), w.data.data(), got.size() * 2);
            EXPECT_GE(psnr(want, got), 96.0);
        } else {
            // 8-bit is the 16-bit sound's high byte, made unsigned.
            for (size_t i = 0; i < w.data.size() && i < want.size(); i++)
                ASSERT_EQ(w.data[i], uint8_t((want[i] >> 8) + 128)) << "sample " << i;
        }
        EXPECT_EQ(w.data.size() / (c.bits / 8), want.size());
    }
}

TEST_F(OutputTest, ConverterWritesTheReferenceDecodeAsFastAsItDecodes)
{
    NEED_TOOLS("mpg123");
    writeSettings(dir_, "Folder=" + dosName(dir_.path()) + "\n");
    PlayResult r = playThrough(kMpw, dosName(mp2_), 0, 0, 2, 2);
    ASSERT_GT(r.length, 2400u);
    EXPECT_TRUE(r.ended);
    // Its clock is the amount converted, not the time: a 2.5 s sound takes
    // a few processing turns, not 2.5 s of them.
    EXPECT_LT(r.ticks * 30u, r.length / 2);
    Wav w;
    ASSERT_TRUE(readWav(dir_.file("TUNE.WAV"), &w));
    std::string ref = dir_.file("ref.raw");
    ASSERT_TRUE(run("mpg123 -q -O '" + ref + "' '" + mp2_ + "'"));
    std::vector<int16_t> want = readPcm16(ref), got(w.data.size() / 2);
    memcpy(got.data(), w.data.data(), got.size() * 2);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_GE(psnr(want, got), 96.0);

    // A preloaded copy keeps the name of the file it was opened as.
    std::filesystem::remove(dir_.file("TUNE.WAV"));
    std::vector<uint8_t> bytes = readBytes(mp2_);
    HGLOBAL h = GlobalAlloc(GHND, DWORD(bytes.size() + 4));
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    uint32_t n = uint32_t(bytes.size());
    memcpy(p, &n, 4);
    memcpy(p + 4, bytes.data(), n);
    DWORD *start = nullptr, *mills = nullptr;
    msnd::loadSyncSound(kMpw, dosName(mp2_).c_str(), 0, 0, &start, &mills, 2, 2);
    msnd::stopPlay();
    r = playThrough(kMpw, "!" + std::to_string(h), 0, 10000, 2, 2);
    EXPECT_TRUE(r.ended);
    Wav again;
    ASSERT_TRUE(readWav(dir_.file("TUNE.WAV"), &again));
    EXPECT_EQ(again.data, w.data);
    GlobalUnlock(h);
    GlobalFree(h);

    // A sound that cannot be written where the settings say is reported.
    static std::string reported;
    msnd::setErrorReporter([](const char* text) { reported = text; });
    writeSettings(dir_, "Folder=" + dosName(dir_.file("NOSUCHDIR")) + "\n");
    r = playThrough(kMpw, dosName(mp2_), 0, 0, 2, 2);
    EXPECT_NE(reported.find("Cannot create the WAV file"), std::string::npos) << reported;
    EXPECT_NE(reported.find("TUNE.WAV"), std::string::npos) << reported;
    EXPECT_TRUE(r.ended);

    // The player's window keeps running while the message is shown; a stop
    // made then leaves nothing behind to be played.
    msnd::setErrorReporter([](const char*) { msnd::stopPlay(); });
    msnd::loadSyncSound(kMpw, dosName(mp2_).c_str(), 0, 10000, &start, &mills, 2, 2);
    msnd::playSyncSound();
    msnd::doSoundStuff();
    EXPECT_EQ(msnd::soundPosition(), timeGetTime());
    msnd::setErrorReporter(nullptr);
}

TEST_F(OutputTest, StopPlayReleasesAllThatLoadPreparedEvenAThousandTimes)
{
    writeSettings(dir_, "Output=silent\n");
    DWORD *start = nullptr, *mills = nullptr;
    // Stopping with nothing prepared, or without PLAYSYNCSOUND, is harmless.
    msnd::stopPlay();
    msnd::loadSyncSound(kMp2, dosName(mp2_).c_str(), 0, 0, &start, &mills, 2, 2);
    msnd::stopPlay();
    msnd::stopPlay();
    auto cycle = [&] {
        msnd::loadSyncSound(kMp2, dosName(mp2_).c_str(), 5000, 10000, &start, &mills, 2, 2);
        msnd::playSyncSound();
        win16::Clock::instance().advanceTo(win16::Clock::instance().now64() + 30);
        msnd::doSoundStuff();
        msnd::stopPlay();
    };
    cycle();
    size_t after1 = allocatedBytes();
    for (int i = 0; i < 1000; i++)
        cycle();
    size_t after1000 = allocatedBytes();
    EXPECT_LT(after1000, after1 + 64 * 1024) << "memory grows with every play";
}

// Runs `body` in a child process, where SDL starts afresh: a process asks
// SDL for its driver once. The child's failures are printed there and fail
// the test here.
void inChild(const std::function<void()>& body)
{
    fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed (above)";
}

TEST_F(OutputTest, WithoutAUsableDeviceTheDriverPlaysSilentlyInRealTime)
{
    win16::Clock::instance().setVirtual(false);
    const msnd::OutputFormat fmt = {44100, 2, 16};
    msnd::Settings s = {"default", 200, "C:\\"};
    for (const char* driver : {"nosuchdriver", "dummy", "disk"}) {
        SCOPED_TRACE(driver);
        inChild([&] {
            setenv("SDL_AUDIODRIVER", driver, 1);
            setenv("SDL_DISKAUDIOFILE", dir_.file("sdl.raw").c_str(), 1);
            EXPECT_EQ(msnd::openDeviceOutput(fmt, nullptr, 200, timeGetTime()), nullptr);
            std::unique_ptr<msnd::Output> out = msnd::openOutput(fmt, s, timeGetTime());
            ASSERT_NE(out, nullptr);
            DWORD now = timeGetTime();
            EXPECT_LE(out->clock() - now, 1u);
            EXPECT_GT(out->room(), 0);
        });
    }
    win16::Clock::instance().setVirtual(true);
}

// SDL is asked once per process: a driver it could not start is not tried
// again at the next open, and the one it chose stays chosen, whatever the
// environment says by then.
TEST(DeviceOutput, SDLChoosesItsDriverOncePerProcess)
{
    win16::Clock::instance().setVirtual(false);
    const msnd::OutputFormat fmt = {44100, 2, 16};
    inChild([&] {
        setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
        EXPECT_EQ(msnd::openDeviceOutput(fmt, nullptr, 100, timeGetTime(), true), nullptr);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        EXPECT_EQ(msnd::openDeviceOutput(fmt, nullptr, 100, timeGetTime(), true), nullptr)
            << "SDL was started again";
    });
    inChild([&] {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        EXPECT_NE(msnd::openDeviceOutput(fmt, nullptr, 100, timeGetTime(), true), nullptr);
        setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
        // Two more devices in turn, on the driver chosen first: closing a
        // device leaves SDL started.
        for (int i = 0; i < 2; i++)
            EXPECT_NE(msnd::openDeviceOutput(fmt, nullptr, 100, timeGetTime(), true), nullptr) << i;
    });
    win16::Clock::instance().setVirtual(true);
}

// On a machine without a card or an ALSA set-up, and no server, SDL is
// asked and finds nothing, leaving no thread behind: its ALSA driver, not
// tried there, would look for new cards ten times a second from then on.
TEST(DeviceOutput, SDLWithoutACardLeavesNoThreadBehind)
{
    if (msnd::alsaMayReachACard())
        GTEST_SKIP() << "this machine has a sound card or an ALSA set-up";
    win16::Clock::instance().setVirtual(false);
    const msnd::OutputFormat fmt = {44100, 2, 16};
    auto threads = [] {
        size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
            n += e.is_directory() ? 1 : 0;
        return n;
    };
    inChild([&] {
        unsetenv("SDL_AUDIODRIVER");
        setenv("PULSE_SERVER", "unix:/nonexistent/native", 1);
        setenv("PIPEWIRE_REMOTE", "/nonexistent/pipewire-0", 1);
        const size_t before = threads();
        EXPECT_EQ(msnd::openDeviceOutput(fmt, nullptr, 100, timeGetTime(), true), nullptr);
        EXPECT_EQ(threads(), before);
    });
    win16::Clock::instance().setVirtual(true);
}

// SDL stays started for the rest of the process: it must leave SIGINT and
// SIGTERM as they were, or the player would no longer end on them.
TEST(DeviceOutput, StartedSDLLeavesTheEndingSignalsAlone)
{
    win16::Clock::instance().setVirtual(false);
    const msnd::OutputFormat fmt = {44100, 2, 16};
    inChild([&] {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_NE(msnd::openDeviceOutput(fmt, nullptr, 100, timeGetTime(), true), nullptr);
        for (int sig : {SIGINT, SIGTERM}) {
            struct sigaction now{};
            sigaction(sig, nullptr, &now);
            EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << sig;
        }
    });
    win16::Clock::instance().setVirtual(true);
}

// The device path on SDL's dummy driver, which takes queued sound at about
// real speed: the clock counts what has left the queue and the device
// buffer, never more than the time passed, and runs on after the end.
TEST(DeviceOutput, ClockFollowsWhatTheDeviceHasPlayedAndRunsOnAfterTheEnd)
{
    win16::Clock::instance().setVirtual(false);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const msnd::OutputFormat fmt = {44100, 2, 16};
    const uint32_t start = timeGetTime();
    std::unique_ptr<msnd::Output> out = msnd::openDeviceOutput(fmt, nullptr, 100, start, true);
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(out, nullptr);
    std::vector<int16_t> silence(44100 * 2);
    long left = 22050;  // half a second
    uint32_t last = out->clock();
    EXPECT_EQ(last, start);
    while (timeGetTime() - start < 2000) {
        long room = out->room();
        EXPECT_LE(room, 4410) << "more queued than the 100 ms buffer";
        long n = room < left ? room : left;
        if (n > 0) {
            out->write(silence.data(), n);
            left -= n;
            if (!left)
                out->finish();
        }
        uint32_t now = out->clock();
        EXPECT_GE(now, last);
        // The dummy driver itself runs up to 1 % fast: 10 ms over a second.
        EXPECT_LE(now - start, timeGetTime() - start + 10) << "ahead of the time passed";
        last = now;
        if (!left && now - start > 700)
            break;
        usleep(10000);
    }
    // All half second was played, then the clock ran on past it.
    EXPECT_EQ(left, 0);
    EXPECT_GT(last - start, 700u);
    win16::Clock::instance().setVirtual(true);
}

// A machine with no card, no sound server and no set-up of its own has
// nowhere to play: the drivers then never load SDL. Any one sign of sound
// means SDL is asked.
// SDL is asked where any sign of a card, a server or a set-up is; its ALSA
// driver only where a card or an ALSA set-up is.
TEST(SoundPresence, AnySignOfACardOrServerOrSetUpMeansSDLIsAsked)
{
    const char* const vars[] = {"SDL_AUDIODRIVER", "AUDIODEV",         "PULSE_SERVER", "PULSE_RUNTIME_PATH",
                                "PIPEWIRE_REMOTE", "ALSA_CONFIG_PATH", "AUDIODEVICE",  "XDG_RUNTIME_DIR",
                                "HOME"};
    std::vector<std::pair<std::string, bool>> saved;
    for (const char* v : vars) {
        const char* old = getenv(v);
        saved.emplace_back(old ? old : "", old != nullptr);
        unsetenv(v);
    }
    struct Case {
        const char* var;   // set to "x", or null
        const char* path;  // made under the root, or null; a trailing "/" makes a folder
        bool alsa;         // ALSA may have a device of its own
    };
    const Case cases[] = {
        {"PULSE_SERVER", nullptr, false},
        {"SDL_AUDIODRIVER", nullptr, false},
        {"PIPEWIRE_REMOTE", nullptr, false},
        {"ALSA_CONFIG_PATH", nullptr, true},
        {"AUDIODEV", nullptr, true},
        {nullptr, "/run/user/1000/pulse/native", false},
        {nullptr, "/run/user/1000/pipewire-0", false},
        {nullptr, "/var/run/pulse/native", false},
        {nullptr, "/dev/snd/", true},
        {nullptr, "/dev/dsp", false},
        {nullptr, "/etc/asound.conf", true},
        {nullptr, "/home/u/.asoundrc", true},
    };
    for (const Case& c : cases) {
        TempDir root;
        setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
        setenv("HOME", "/home/u", 1);
        EXPECT_FALSE(msnd::soundMayBeHere(root.path())) << "with nothing there";
        EXPECT_FALSE(msnd::alsaMayReachACard(root.path())) << "with nothing there";
        SCOPED_TRACE(c.var ? c.var : c.path);
        if (c.var)
            setenv(c.var, "x", 1);
        if (c.path) {
            std::filesystem::path p = root.path() + c.path;
            if (p.filename().empty()) {
                std::filesystem::create_directories(p);
            } else {
                std::filesystem::create_directories(p.parent_path());
                FILE* f = fopen(p.c_str(), "w");
                ASSERT_NE(f, nullptr);
                fclose(f);
            }
        }
        EXPECT_TRUE(msnd::soundMayBeHere(root.path()));
        EXPECT_EQ(msnd::alsaMayReachACard(root.path()), c.alsa);
        if (c.var)
            unsetenv(c.var);
    }
    for (size_t i = 0; i < saved.size(); i++) {
        if (saved[i].second)
            setenv(vars[i], saved[i].first.c_str(), 1);
        else
            unsetenv(vars[i]);
    }
}

TEST(DriverSettings, ComeFromTheDriversIniWithinLimits)
{
    TempDir dir;
    struct Case {
        const char* ini;
        const char* output;
        int bufferMs;
        const char* folder;
    };
    const Case cases[] = {
        {nullptr, "default", 200, "C:\\"},
        {"Output=silent\nBufferMs=500\nFolder=D:\\OUT\n", "silent", 500, "D:\\OUT"},
        {"Output=wav:C:\\X.WAV\n", "wav:C:\\X.WAV", 200, "C:\\"},
        {"BufferMs=5\n", "default", msnd::kMinBufferMs, "C:\\"},
        {"BufferMs=30000\n", "default", msnd::kMaxBufferMs, "C:\\"},
        {"Output=\n", "default", 200, "C:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "(no file)");
        if (c.ini)
            writeSettings(dir, c.ini);
        else
            msnd::setSettingsFile(dosName(dir.file("NONE.INI")).c_str());
        msnd::Settings s = msnd::loadSettings();
        EXPECT_STREQ(s.output, c.output);
        EXPECT_EQ(s.bufferMs, c.bufferMs);
        EXPECT_STREQ(s.folder, c.folder);
    }
    // What the dialog saves reads back the same.
    msnd::Settings s = {"wav:Z:\\TMP\\A.WAV", 750, "Z:\\TMP"};
    EXPECT_TRUE(msnd::saveSettings(s));
    msnd::Settings back = msnd::loadSettings();
    EXPECT_STREQ(back.output, s.output);
    EXPECT_EQ(back.bufferMs, 750);
    EXPECT_STREQ(back.folder, s.folder);
    // A folder that is not there: the dialog is told, to say so.
    msnd::setSettingsFile(dosName(dir.file("NODIR/X.INI")).c_str());
    EXPECT_FALSE(msnd::saveSettings(s));
    msnd::setSettingsFile("");
}

TEST(ConverterTarget, IsTheSoundsBaseNameInTheFolder)
{
    const struct {
        const char *folder, *sound, *want;
    } cases[] = {
        {"C:\\OUT", "C:\\MUSIC\\SONG.MP2", "C:\\OUT\\SONG.WAV"},
        {"C:\\OUT\\", "SONG.MP2", "C:\\OUT\\SONG.WAV"},
        {"D:", "D:TRACK.MPA", "D:TRACK.WAV"},
        {"C:\\", "Z:\\tmp\\a.b.mp3", "C:\\a.b.WAV"},
        {"C:\\", "", "C:\\SOUND.WAV"},
    };
    for (const auto& c : cases) {
        char out[80];
        msnd::converterTarget(c.folder, c.sound, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.folder << " + " << c.sound;
    }
    char small[8];
    msnd::converterTarget("C:\\LONGFOLDER", "SONG.MP2", small, sizeof small);
    EXPECT_STREQ(small, "C:\\LONG");
}
