// The whole player on a private sound server: maudio on the headless
// backend and the real clock, in a program folder of its own, driven by a
// script and watched through its trace and the sink's monitor.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "fixtures.h"
#include "sound_server.h"

using namespace drvtest;
using namespace soundtest;

namespace {

namespace fs = std::filesystem;

class PlayerOnServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp and the test body does not run, so the bodies may use
        // server_ and SONG.MP2 without checking them.
        if (!haveTools({"sox", "twolame"}))
            GTEST_SKIP() << "needs sox and twolame (scripts/setup-deps.sh --test installs them)";
        if (!fs::exists(std::string(VORN_BIN_DIR) + "/maudio"))
            GTEST_SKIP() << "the player is not built";
        server_ = std::make_unique<SoundServer>(ServerKind::kPulseAudio, dir_.file(""));
        std::string why;
        if (!server_->start(&why))
            GTEST_SKIP() << why;
        makeProgramFolders(VORN_BIN_DIR, dir_);
        std::string wav = sounds() + "/tune.wav";
        // 1.2 s of stereo at 44100 Hz matches the format of the sinks, so a recording can be
        // compared sample by sample with the decoded file.
        ASSERT_TRUE(run("sox -n -r 44100 -c 2 '" + wav + "' synth 1.2 sine 300-900 gain -3"));
        ASSERT_TRUE(run("twolame --quiet -b 192 '" + wav + "' '" + sounds() + "/SONG.MP2'"));
    }

    std::string prog() const { return dir_.file("prog"); }
    std::string sounds() const { return dir_.file("sounds"); }

    void output(const std::string& value)
    {
        // The temporary stream closes at the end of the statement, so the whole file is on disk
        // before a player starts. Each call replaces the previous contents.
        std::ofstream(prog() + "/MSND_MP2.INI") << "[Driver]\nOutput=" << value << "\n";
    }
    std::string ini() const
    {
        std::ifstream in(prog() + "/MSND_MP2.INI");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // Runs the player on the real clock; its trace.
    std::string player(const std::string& args, const std::string& script, int* status,
                       const std::string& stderrFile = "/dev/null")
    {
        std::string scriptFile = dir_.file("script.txt"), trace = dir_.file("trace.txt");
        std::ofstream(scriptFile) << script;
        std::string cmd = server_->env() + " env -u DISPLAY -u WAYLAND_DISPLAY WIN16_BACKEND=headless";
        cmd += " WIN16_CLOCK=real WIN16_SCRIPT='" + scriptFile + "' WIN16_TRACE='" + trace + "'";
        cmd += " WIN16_DRIVES='C=" + prog() + ";D=" + sounds() + "'";
        cmd += " timeout 60 '" + prog() + "/maudio' " + args + " >/dev/null 2>'" + stderrFile + "'";
        int rc = system(cmd.c_str());
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        std::ifstream in(trace);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    TempDir dir_;
    std::unique_ptr<SoundServer> server_;
};

// Heard once, whole, and nothing after it; also with Repeat switched on
// during the play (the terminal view's r), where the window closes after
// the first pass all the same: the next round has begun when it closes.
TEST_F(PlayerOnServer, APlayOfOneFileIsHeardWholeOnTheDefaultSink)
{
    output("default");
    std::vector<int16_t> ref = decodeAll(kMp2, sounds() + "/SONG.MP2");
    for (const char* script : {"", "wait 300\ncommand 1020\n"}) {
        SCOPED_TRACE(*script ? "Repeat switched on" : "as it is");
        Capture cap(*server_, SoundServer::kSink);
        ASSERT_TRUE(cap.waitUntilFlowing());
        int status = -1;
        std::string trace = player("-m D:\\SONG.MP2", script, &status);
        EXPECT_EQ(status, 0);
        size_t opens = 0;
        for (size_t at = 0; (at = trace.find(" output pulse\n", at)) != std::string::npos; at++)
            opens++;
        EXPECT_EQ(opens, *script ? 2u : 1u) << "plays begun\n" << trace;
        usleep(300000);
        cap.stop();
        std::vector<int16_t> got = cap.samples();
        int64_t r = firstLoud(ref, 2, 2000), c = firstLoud(got, 2, 2000);
        ASSERT_GE(c, r) << "nothing heard";
        std::vector<int16_t> heard(got.begin() + long(c - r) * 2, got.end());
        ASSERT_GE(heard.size(), ref.size()) << "the sound was cut short";
        std::vector<int16_t> after(heard.begin() + long(ref.size()), heard.end());
        heard.resize(ref.size());
        EXPECT_GE(psnr(ref, heard), 90.0);
        EXPECT_EQ(firstLoud(after, 2, 0), -1) << "more was heard after the sound";
    }
}

// Output=pulse, sdl or silent forces that backend; the trace names the one
// that opened, and the sink hears the two that play.
TEST_F(PlayerOnServer, TheOutputSettingForcesABackendAndTheTraceNamesIt)
{
    struct Case {
        const char* output;
        const char* opened;
        bool heard;
    };
    const Case cases[] = {
        {"default", "output pulse", true},
        {"pulse", "output pulse", true},
        {"sdl", "output sdl", true},
        {"silent", "output silent", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        output(c.output);
        Capture cap(*server_, SoundServer::kSink);
        ASSERT_TRUE(cap.waitUntilFlowing());
        int status = -1;
        std::string trace = player("-m D:\\SONG.MP2", "", &status);
        EXPECT_EQ(status, 0);
        usleep(150000);
        cap.stop();
        EXPECT_NE(trace.find(std::string(" ") + c.opened + "\n"), std::string::npos) << trace;
        EXPECT_EQ(firstLoud(cap.samples(), 2, 2000) >= 0, c.heard);
    }
    // Configure keeps a forced backend as it is.
    output("sdl");
    int status = -1;
    std::string trace = player("", "menu 4500\nclick 1\nmenu 1010\n", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(trace.find("is missing"), std::string::npos) << trace;
    EXPECT_NE(ini().find("Output=sdl\n"), std::string::npos) << ini();
}

// The server restarts in the middle of a play, as a desktop's does on an
// update: the player says once that it was lost, goes on, is heard again
// after the restart, and ends with the sound.
TEST_F(PlayerOnServer, ARestartedServerIsHeardAgainAndTheLossToldOnce)
{
    const std::string wav = dir_.file("long.wav");
    ASSERT_TRUE(run("sox -n -r 44100 -c 2 '" + wav + "' synth 4 sine 300-900 gain -3"));
    ASSERT_TRUE(run("twolame --quiet -b 192 '" + wav + "' '" + sounds() + "/LONG.MP2'"));
    output("default");
    int status = -1;
    std::string trace;
    const std::string said = dir_.file("stderr.txt");
    const auto began = Clock::now();
    std::thread play([&] { trace = player("-m D:\\LONG.MP2", "", &status, said); });
    usleep(1000000);
    server_->kill();
    usleep(1000000);
    std::string why;
    const bool restarted = server_->start(&why);
    std::unique_ptr<Capture> cap;
    if (restarted) {
        cap = std::make_unique<Capture>(*server_, SoundServer::kSink);
        cap->waitUntilFlowing();
    }
    play.join();
    const double lasted = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    ASSERT_TRUE(restarted) << why;
    cap->stop();
    EXPECT_EQ(status, 0);
    EXPECT_GT(lasted, 3900.0) << "the play did not run its length";
    EXPECT_GE(firstLoud(cap->samples(), 2, 2000), 0) << "nothing heard after the restart";
    std::ifstream in(said);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string lost = "VornSound Player: the sound server was lost";
    const size_t at = text.find(lost);
    EXPECT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.find(lost, at + 1), std::string::npos) << text;
}

TEST_F(PlayerOnServer, ConfigureListsTheSinksByTheirDescriptions)
{
    // A set is used because the order of the sinks in the list is not fixed here; equality still
    // needs both entries to be different.
    std::set<std::string> chosen;
    for (int entry : {1, 2}) {
        output("default");
        int status = -1;
        player("", "menu 4500\npick 101 " + std::to_string(entry) + "\nclick 1\nmenu 1010\n", &status);
        EXPECT_EQ(status, 0);
        std::string text = ini();
        size_t at = text.find("Output=");
        ASSERT_NE(at, std::string::npos) << text;
        // 7 is the length of "Output=". In "[Driver]\nOutput=Foo\n" the key is at 9 and the
        // newline at 19, so 19 - 9 - 7 = 3 characters are taken.
        chosen.insert(text.substr(at + 7, text.find('\n', at) - at - 7));
    }
    EXPECT_EQ(chosen, (std::set<std::string>{SoundServer::kSinkDescription,
                                              SoundServer::kOtherDescription}));
}

TEST_F(PlayerOnServer, ADeviceTheServerLacksIsNamedMissingAndKept)
{
    output("Vorn Unplugged Device");
    int status = -1;
    std::string trace = player("", "menu 4500\nclick 1\nmenu 1010\n", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(trace.find("text 105 \"The device \\\"Vorn Unplugged Device\\\" is missing: the "
                         "sound plays silently.\""),
              std::string::npos)
        << trace;
    // OK keeps the device the user chose, for when it is back.
    EXPECT_NE(ini().find("Output=Vorn Unplugged Device\n"), std::string::npos) << ini();

    // And a play through it is silent, and ends.
    Capture cap(*server_, SoundServer::kSink);
    // Proves that the recorder works, so the silence found below is not just an empty recording.
    ASSERT_TRUE(cap.waitUntilFlowing());
    trace = player("-m D:\\SONG.MP2", "", &status);
    EXPECT_EQ(status, 0);
    cap.stop();
    // Level 0 makes a single nonzero sample count as sound; -1 means that every recorded sample
    // was exactly zero.
    EXPECT_EQ(firstLoud(cap.samples(), 2, 0), -1);
}

// A server with a microphone and no sink (SDL's client of it crashes): the
// play is silent and runs its length, and Configure says why.
TEST_F(PlayerOnServer, WithoutSinksAPlayIsSilentAndConfigureSaysTheDeviceIsMissing)
{
    server_.reset();
    server_ = std::make_unique<SoundServer>(ServerKind::kPulseAudio, dir_.file(""), false);
    std::string why;
    ASSERT_TRUE(server_->start(&why)) << why;
    output("default");
    int status = -1;
    std::string trace = player("-m D:\\SONG.MP2", "", &status);
    EXPECT_EQ(status, 0) << trace;
    // The sound lasts 1.2 s: the window closes at its end, not at once.
    const size_t exit = trace.rfind(" exit 0");
    ASSERT_NE(exit, std::string::npos) << trace;
    const long endedAt = atol(trace.c_str() + trace.rfind('\n', exit) + 1);
    EXPECT_GE(endedAt, 1150) << trace;

    trace = player("", "menu 4500\nclick 1\nmenu 1010\n", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(trace.find("text 105 \"The device \\\"Default output\\\" is missing: the sound plays "
                         "silently.\""),
              std::string::npos)
        << trace;
}

}  // namespace
