// A private sound server for one test: PulseAudio (or PipeWire with its
// PulseAudio service) with two null sinks, in a runtime folder and a home
// of its own, so that tests running in parallel never meet. What a sink
// plays is read back from its monitor with parec.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace soundtest {

using Clock = std::chrono::steady_clock;

enum class ServerKind { kPulseAudio, kPipeWire };
const char* serverName(ServerKind kind);

class SoundServer {
public:
    // The default sink and a second one that only a named device reaches.
    static constexpr const char* kSink = "vorn_a";
    static constexpr const char* kSinkDescription = "Vorn Test Speakers";
    static constexpr const char* kOtherSink = "vorn_b";
    static constexpr const char* kOtherDescription = "Vorn Test Headphones";

    // `sinks` false: a PulseAudio server with a microphone (a null
    // source) and no sink at all.
    SoundServer(ServerKind kind, const std::string& folder, bool sinks = true);
    ~SoundServer();  // stops the server and everything it started
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Why the server cannot run here (a program missing), or "".
    static std::string unavailable(ServerKind kind);

    // Starts it and waits until `pactl info` answers; false with the reason.
    bool start(std::string* why);
    // Ends it at once (SIGKILL), as a crash would, or politely (SIGTERM).
    void kill();
    void stop();
    bool running() const { return !pids_.empty(); }

    // "XDG_RUNTIME_DIR=... HOME=..." for a shell command line.
    std::string env() const;
    // Points this process's own clients (SDL inside the driver) at it.
    void enter() const;
    // Runs `pactl ARGS` against it; its standard output.
    std::string pactl(const std::string& args) const;

    const std::string& runtimeDir() const { return runtime_; }
    const std::string& home() const { return home_; }

private:
    pid_t spawn(const std::vector<std::string>& argv, const std::string& log) const;

    ServerKind kind_;
    bool sinks_;
    std::string folder_, runtime_, home_;
    void endKeepers();

    std::vector<pid_t> pids_;
    std::vector<pid_t> keepers_;
};

// What a sink plays, read from its monitor as 44.1 kHz stereo 16-bit, each
// piece stamped with the time it arrived.
class Capture {
public:
    Capture(const SoundServer& server, const std::string& sink, long rate = 44100);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Waits until the monitor delivers (the recording stream is up).
    bool waitUntilFlowing(int timeoutMs = 5000);
    void stop();

    std::vector<int16_t> samples() const;  // interleaved
    int64_t frames() const;
    // Frames received by `t`.
    int64_t framesBy(Clock::time_point t) const;
    // When frame `f` was played: its piece's arrival less the frames that
    // followed it in that piece.
    Clock::time_point playedAt(int64_t f) const;
    long rate() const { return rate_; }

private:
    void read();

    long rate_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::vector<int16_t> samples_;
    struct Piece {
        int64_t endFrame;
        Clock::time_point at;
    };
    std::vector<Piece> pieces_;
};

// Index of the first frame with a sample louder than `level` at or after
// `from`, or -1.
int64_t firstLoud(const std::vector<int16_t>& pcm, int channels, int level, int64_t from = 0);
int64_t lastLoud(const std::vector<int16_t>& pcm, int channels, int level);

}  // namespace soundtest
