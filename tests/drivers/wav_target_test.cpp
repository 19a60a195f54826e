// What a WAV target may be, and what a failed write leaves: the sound being
// played, files that are not WAVs, folders, FIFOs, sockets and devices as
// the target of "wav:" output and of the converter; a full disk (a file
// size limit) and a full device; the converter's question before it
// replaces a WAV. Every device used here is a stand-in made in a scratch
// folder.
#include <gtest/gtest.h>
#include <mmsystem.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/clock.h"
#include "fixtures.h"
#include "settings.h"

using namespace drvtest;
namespace fs = std::filesystem;

namespace {

std::string gReported;
int gAsked = 0;
bool gAnswer = false;
std::string gQuestion;

bool answer(const char* text)
{
    gQuestion = text;
    ++gAsked;
    return gAnswer;
}

class WavTarget : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!haveTools({"sox", "twolame"}))
            GTEST_SKIP() << "needs sox and twolame (scripts/setup-deps.sh --test installs them)";
        std::string wav = dir_.file("tune.wav");
        mp2_ = dir_.file("TUNE.MP2");
        ASSERT_TRUE(run("sox -n -r 44100 -c 2 '" + wav + "' synth 1.5 sine 300-900"));
        ASSERT_TRUE(run("twolame --quiet -b 192 '" + wav + "' '" + mp2_ + "'"));
        fs::remove(wav);
        win16::Clock::instance().setVirtual(true);
        msnd::setErrorReporter([](const char* text) { gReported += text, gReported += "\n"; });
        msnd::setQuestioner(answer);
        gReported.clear();
        gAsked = 0;
    }
    void TearDown() override
    {
        msnd::setErrorReporter(nullptr);
        msnd::setQuestioner(nullptr);
        msnd::setSettingsFile("");
    }

    // Plays the tune into "wav:" + `target` on the virtual clock.
    PlayResult playInto(const std::string& target, const msnd::DriverKind& kind = kMp2)
    {
        writeSettings(dir_, "Output=wav:" + dosName(target) + "\n");
        gReported.clear();
        return playThrough(kind, dosName(mp2_), 0, 0, 2, 2);
    }

    // Converts the tune into TUNE.WAV in the scratch folder.
    PlayResult convert()
    {
        writeSettings(dir_, "Folder=" + dosName(dir_.path()) + "\n");
        gReported.clear();
        gAsked = 0;
        return playThrough(kMpw, dosName(mp2_), 0, 0, 2, 2);
    }

    // A character device like the one at `like` (/dev/null, /dev/full).
    bool makeDevice(const std::string& path, const char* like)
    {
        struct stat st;
        return stat(like, &st) == 0 && S_ISCHR(st.st_mode) &&
               mknod(path.c_str(), S_IFCHR | 0666, st.st_rdev) == 0;
    }

    TempDir dir_;
    std::string mp2_;
};

bool isCharDevice(const std::string& path, const char* like)
{
    struct stat st, want;
    return lstat(path.c_str(), &st) == 0 && stat(like, &want) == 0 && S_ISCHR(st.st_mode) &&
           st.st_rdev == want.st_rdev;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace

// Nothing that is not a WAV of ours is written over: each target is refused
// with a message naming it, stays as it was, and the play goes on silently.
TEST_F(WavTarget, EverythingButAWavOrNothingIsRefusedAndKept)
{
    const std::vector<uint8_t> tune = readBytes(mp2_);
    std::ofstream(dir_.file("notes.txt")) << "keep me\n";
    // A RIFF of another kind, and a RIFF WAVE of MPEG sound (tag 0x0055).
    std::ofstream(dir_.file("movie.avi")) << std::string("RIFF\x10\0\0\0AVI LIST\0\0\0\0", 20);
    std::ofstream(dir_.file("mpeg.wav"))
        << std::string("RIFF\x30\0\0\0WAVEfmt \x1e\0\0\0\x55\0\x02\0", 24) << std::string(30, 'x');
    ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);
    fs::create_directory(dir_.file("folder"));
    fs::create_symlink(dir_.file("fifo"), dir_.file("tofifo"));
    fs::create_symlink(dir_.file("missing/x.wav"), dir_.file("dangling"));
    fs::create_symlink(mp2_, dir_.file("totune"));
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = dir_.file("sock");
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    struct Case {
        std::string name;
        const char* says;
    };
    const Case cases[] = {
        {"TUNE.MP2", "is the sound being played"},
        {"totune", "is the sound being played"},
        {"notes.txt", "is not a WAV file"},
        {"movie.avi", "is not a WAV file"},
        {"mpeg.wav", "is not a WAV file"},
        {"fifo", "is a FIFO"},
        {"tofifo", "is a FIFO"},
        {"folder", "is a folder"},
        {"sock", "is a socket"},
        {"dangling", "Cannot create the WAV file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = dir_.file(c.name);
        struct stat before;
        ASSERT_EQ(lstat(target.c_str(), &before), 0);
        const std::vector<uint8_t> bytes =
            S_ISREG(before.st_mode) ? readBytes(target) : std::vector<uint8_t>();
        PlayResult r = playInto(target);
        EXPECT_TRUE(r.ended) << "the play goes on silently";
        EXPECT_GT(r.ticks * 30u, r.length) << "paced by the clock";
        EXPECT_TRUE(contains(gReported, dosName(target))) << gReported;
        EXPECT_TRUE(contains(gReported, c.says)) << gReported;
        struct stat after;
        ASSERT_EQ(lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (S_ISREG(before.st_mode)) {
            EXPECT_EQ(readBytes(target), bytes);
        }
    }
    EXPECT_EQ(readBytes(mp2_), tune);
    EXPECT_FALSE(fs::exists(dir_.file("missing")));
    close(sock);

    // A preloaded copy of the sound is still that file.
    std::vector<uint8_t> b = readBytes(mp2_);
    HGLOBAL h = GlobalAlloc(GHND, DWORD(b.size() + 4));
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    uint32_t n = uint32_t(b.size());
    memcpy(p, &n, 4);
    memcpy(p + 4, b.data(), n);
    writeSettings(dir_, "Output=wav:" + dosName(mp2_) + "\n");
    DWORD *start = nullptr, *mills = nullptr;
    msnd::loadSyncSound(kMp2, dosName(mp2_).c_str(), 0, 0, &start, &mills, 2, 2);
    msnd::stopPlay();
    gReported.clear();
    EXPECT_TRUE(playThrough(kMp2, "!" + std::to_string(h), 0, 10000, 2, 2).ended);
    EXPECT_TRUE(contains(gReported, "is the sound being played")) << gReported;
    EXPECT_EQ(readBytes(mp2_), tune);
    GlobalUnlock(h);
    GlobalFree(h);
}

// A WAV file, an empty file and a new name are written; so is a character
// device, in place: it is still the device afterwards.
TEST_F(WavTarget, AWavAnEmptyFileOrADeviceIsWrittenInPlace)
{
    ASSERT_TRUE(run("sox -n -r 8000 -c 1 -b 8 '" + dir_.file("old.wav") + "' synth 0.1 sine 500"));
    std::ofstream(dir_.file("empty.wav")).close();
    int64_t frames = 0;
    decodeAll(kMp2, dosName(mp2_), 0, &frames);
    ASSERT_GT(frames, 44100);
    const bool devices = makeDevice(dir_.file("null"), "/dev/null");
    if (devices)
        fs::create_symlink(dir_.file("null"), dir_.file("tonull"));
    for (const char* name : {"old.wav", "empty.wav", "new.wav", "null", "tonull"}) {
        const std::string target = dir_.file(name);
        if (!devices && (!strcmp(name, "null") || !strcmp(name, "tonull")))
            continue;
        SCOPED_TRACE(name);
        PlayResult r = playInto(target);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(gReported, "");
        if (strstr(name, ".wav")) {
            Wav w;
            ASSERT_TRUE(readWav(target, &w));
            EXPECT_EQ(w.rate, 44100);
            EXPECT_EQ(w.data.size(), size_t(frames) * 4);
        } else {
            EXPECT_TRUE(isCharDevice(dir_.file("null"), "/dev/null"));
        }
    }
    if (!devices)
        GTEST_SKIP() << "the device cases need mknod (root): the WAV cases passed";
    EXPECT_TRUE(fs::is_symlink(dir_.file("tonull")));
}

// A write that fails (a file size limit stands in for a full disk, a copy of
// /dev/full for a full device) is told with the file and the reason; the
// unfinished file is removed, a device is left as it is, and the play goes
// on silently to its end.
TEST_F(WavTarget, AFailedWriteRemovesTheFileAndIsTold)
{
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    auto limited = [&](auto what) {
        struct rlimit small = old;
        small.rlim_cur = 26000;  // a tenth of the tune's WAV
        setrlimit(RLIMIT_FSIZE, &small);
        auto result = what();
        setrlimit(RLIMIT_FSIZE, &old);
        return result;
    };
    PlayResult r = limited([&] { return playInto(dir_.file("out.wav")); });
    EXPECT_TRUE(r.ended);
    EXPECT_GT(r.ticks * 30u, r.length);
    EXPECT_TRUE(contains(gReported, "Cannot write the WAV file " + dosName(dir_.file("out.wav")) +
                                        ": File too large"))
        << gReported;
    EXPECT_FALSE(fs::exists(dir_.file("out.wav")));

    r = limited([&] { return convert(); });
    EXPECT_TRUE(r.ended);
    // The conversion stopped a tenth of the way: the rest plays silently.
    EXPECT_GT(r.ticks * 30u, r.length * 8 / 10);
    EXPECT_TRUE(contains(gReported, "Cannot write the WAV file " + dosName(dir_.file("TUNE.WAV"))))
        << gReported;
    EXPECT_FALSE(fs::exists(dir_.file("TUNE.WAV")));
    signal(SIGXFSZ, oldSignal);

    // A full device: the device, and a link to it, stay as they are.
    const std::string full = dir_.file("full");
    if (!makeDevice(full, "/dev/full"))
        GTEST_SKIP() << "a copy of /dev/full needs mknod (root): the file size cases passed";
    fs::create_symlink(full, dir_.file("TUNE.WAV"));
    for (const std::string& target : {full, dir_.file("TUNE.WAV")}) {
        SCOPED_TRACE(target);
        r = target == full ? playInto(target) : convert();
        EXPECT_TRUE(r.ended);
        EXPECT_TRUE(contains(gReported, "Cannot write the WAV file " + dosName(target) +
                                            ": No space left on device"))
            << gReported;
        EXPECT_FALSE(contains(gReported, "removed")) << gReported;
        EXPECT_TRUE(isCharDevice(full, "/dev/full"));
    }
    EXPECT_TRUE(fs::is_symlink(dir_.file("TUNE.WAV")));
    EXPECT_EQ(gAsked, 0) << "a device is no WAV to ask about";
}

// The converter asks before it replaces a WAV that is there: No keeps it
// and ends the play at once, Yes replaces it; the WAV it made itself is
// made again without asking, and without anyone to ask nothing is replaced.
TEST_F(WavTarget, TheConverterAsksBeforeItReplacesAWav)
{
    const std::string wav = dir_.file("TUNE.WAV");
    ASSERT_TRUE(run("sox -n -r 8000 -c 1 -b 16 '" + wav + "' synth 0.2 sine 500"));
    const std::vector<uint8_t> old = readBytes(wav);

    gAnswer = false;
    PlayResult r = convert();
    EXPECT_EQ(gAsked, 1);
    EXPECT_TRUE(contains(gQuestion, dosName(wav))) << gQuestion;
    EXPECT_EQ(readBytes(wav), old);
    EXPECT_TRUE(r.ended);
    EXPECT_LE(r.ticks, 1u) << "No ends the play at once";
    EXPECT_EQ(gReported, "");

    msnd::setQuestioner(nullptr);
    convert();
    EXPECT_EQ(readBytes(wav), old);

    msnd::setQuestioner(answer);
    gAnswer = true;
    r = convert();
    EXPECT_EQ(gAsked, 1);
    Wav w;
    ASSERT_TRUE(readWav(wav, &w));
    EXPECT_EQ(w.rate, 44100);
    const std::vector<uint8_t> made = readBytes(wav);

    gAnswer = false;
    convert();
    EXPECT_EQ(gAsked, 0) << "its own WAV is made again without asking";
    EXPECT_EQ(readBytes(wav), made);
}
