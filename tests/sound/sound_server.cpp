/*
 * Runs a PulseAudio or PipeWire server as child processes with a runtime folder and home of its
 * own, and records what its sinks play. The constructor only prepares the folders; start()
 * launches the server, polls it with pactl until it answers, then attaches a parec keeper to each
 * sink. The lists of process ids are the shared state: they say what is running and what stop()
 * and kill() must end and reap. Capture runs another parec, whose output a reader thread turns
 * into samples and arrival times under a mutex, so a test can query them while recording goes on.
 * Capture needs a started server, since its parec connects once.
 */
#include "sound_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace soundtest {

namespace {

bool onPath(const char* tool)
{
    // `command -v` is built into the shell, so the lookup needs no helper program, and its exit
    // status is 0 only when the tool is found.
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return system(cmd.c_str()) == 0;
}

// For a shell command line; the text must not hold a single quote itself, as nothing is escaped.
std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Reaps a process that was already asked to end. It polls 300 times at 10 ms, about 3 s, then
// kills the whole process group and blocks until the leader is reaped.
void waitGone(pid_t pid)
{
    for (int i = 0; i < 300; i++) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    ::kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

const char* serverName(ServerKind kind)
{
    return kind == ServerKind::kPulseAudio ? "PulseAudio" : "PipeWire";
}

SoundServer::SoundServer(ServerKind kind, const std::string& folder, bool sinks)
    : kind_(kind), sinks_(sinks), folder_(folder), runtime_(folder + "/run"), home_(folder + "/home")
{
    // mkdir makes one level only, so `folder` must already exist, and below it each parent is made
    // before its child. An existing folder is no error here, and the chmod gives it mode 0700
    // whatever it had before.
    mkdir(runtime_.c_str(), 0700);
    chmod(runtime_.c_str(), 0700);
    mkdir(home_.c_str(), 0700);
    // No client may start a server of its own behind the test's back.
    mkdir((home_ + "/.config").c_str(), 0700);
    mkdir((home_ + "/.config/pulse").c_str(), 0700);
    std::ofstream(home_ + "/.config/pulse/client.conf") << "autospawn = no\n";
    // PipeWire's graph runs at the sinks' rate, so that nothing is resampled.
    mkdir((home_ + "/.config/pipewire").c_str(), 0700);
    mkdir((home_ + "/.config/pipewire/pipewire.conf.d").c_str(), 0700);
    std::ofstream(home_ + "/.config/pipewire/pipewire.conf.d/rate.conf")
        << "context.properties = { default.clock.rate = 44100 default.clock.allowed-rates = [ 44100 ] }\n";
}

SoundServer::~SoundServer() { stop(); }

// Names only the first missing tool; the two clients that both kinds need are looked up first.
std::string SoundServer::unavailable(ServerKind kind)
{
    std::vector<const char*> tools = {"pactl", "parec"};
    if (kind == ServerKind::kPulseAudio)
        tools.push_back("pulseaudio");
    else
        tools.insert(tools.end(), {"pipewire", "pipewire-pulse", "wireplumber", "dbus-run-session"});
    for (const char* t : tools)
        if (!onPath(t))
            return std::string("needs ") + t + " (scripts/setup-deps.sh --test installs it)";
    return "";
}

pid_t SoundServer::spawn(const std::vector<std::string>& argv, const std::string& log) const
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    // A process group of its own, ended with the test even when it crashes.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
    unsetenv("PULSE_SERVER");
    // Without this the server's processes could find the session bus of the user who runs the
    // tests.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Appending lets several processes, or a second start, share one log without wiping what is
    // there.
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    if (in >= 0)
        dup2(in, 0);
    // The pointers refer to the strings in `argv`, which live until execvp replaces the process;
    // execvp needs the closing null pointer.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stream buffers copied from
    // the test process; 127 is the shell's status for a command not found.
    _exit(127);
}

bool SoundServer::start(std::string* why)
{
    std::string missing = unavailable(kind_);
    if (!missing.empty()) {
        *why = missing;
        return false;
    }
    const std::string log = folder_ + "/server.log";
    auto sink = [](const char* name, const char* description) {
        // The sink takes the tests' format as it is: no resampling, no mixing.
        return std::string("module-null-sink norewinds=1 rate=44100 channels=2 format=s16le ") +
               "sink_name=" + name + " sink_properties='device.description=\"" + description +
               "\"'";
    };
    if (kind_ == ServerKind::kPulseAudio) {
        // memfd blocks from clients that come and go quickly can trip an
        // assertion of PulseAudio 16 and end the server: plain shared memory.
        std::vector<std::string> argv = {"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                                         "--enable-memfd=no"};
        if (sinks_) {
            argv.push_back("--load=" + sink(kSink, kSinkDescription));
            argv.push_back("--load=" + sink(kOtherSink, kOtherDescription));
        } else {
            argv.push_back("--load=module-null-source source_name=vorn_mic");
        }
        // Loaded after the sinks or the source, so that they exist by the time a client can
        // connect and `pactl info` can succeed.
        argv.push_back("--load=module-native-protocol-unix");
        pids_.push_back(spawn(argv, log));
    } else {
        // The server processes share a private session bus. The sleep gives pipewire time to come
        // up before the other two connect to it, and `wait` keeps the shell, and with it the
        // watched process, alive while they run.
        pids_.push_back(spawn({"dbus-run-session", "--", "sh", "-c",
                               "pipewire & sleep 0.3; wireplumber & pipewire-pulse & wait"},
                              log));
    }
    // 250 rounds with 20 ms pauses make the 5 s of the message below, plus the time pactl itself
    // takes.
    for (int i = 0; i < 250; i++) {
        if (system((env() + " pactl info >/dev/null 2>&1").c_str()) == 0)
            break;
        if (waitpid(pids_[0], nullptr, WNOHANG) == pids_[0]) {
            // waitpid has just reaped this process, so its id must be forgotten: running() turns
            // false and a later stop() cannot signal a stranger that got the same number.
            pids_.clear();
            *why = std::string(serverName(kind_)) + " ended at once: see " + log;
            return false;
        }
        usleep(20000);
    }
    // The loop ends both on an answer and on running out of rounds; asking once more tells the two
    // apart.
    if (system((env() + " pactl info >/dev/null 2>&1").c_str()) != 0) {
        stop();
        *why = std::string(serverName(kind_)) + " did not answer within 5 s: see " + log;
        return false;
    }
    if (kind_ == ServerKind::kPipeWire) {
        // Its own sinks; the first is made the default, as with -n above.
        // Through the shell: the properties are one word there.
        auto shellWord = [](std::string arg) {
            // Everything from `sink_properties=` on is wrapped in double quotes with its inner
            // ones escaped, giving "sink_properties='device.description=\"Vorn Test Speakers\"'".
            // The shell strips that layer and pactl gets the single quotes and the spaces intact.
            // The argument must contain `sink_properties=`, or substr throws.
            size_t at = arg.find("sink_properties=");
            std::string head = arg.substr(0, at), word = arg.substr(at), quoted = "\"";
            for (char c : word)
                quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
            return head + quoted + "\"";
        };
        pactl("load-module " + shellWord(sink(kSink, kSinkDescription)));
        pactl("load-module " + shellWord(sink(kOtherSink, kOtherDescription)));
        pactl(std::string("set-default-sink ") + kSink);
        for (int i = 0; i < 100 && pactl("list short sinks").find(kOtherSink) == std::string::npos; i++)
            usleep(20000);
    }
    // A null sink on its own renders in blocks of 2 s, and a stream that
    // starts then waits for the next block; a recording of its monitor at
    // 10 ms keeps it rendering in small blocks, as a sound card does.
    for (const char* s : {kSink, kOtherSink})
        if (sinks_)
            keepers_.push_back(spawn({"parec", std::string("--device=") + s + ".monitor", "--raw",
                                  "--latency-msec=10", "--file-format=raw", "/dev/null"},
                                 folder_ + "/keeper.log"));
    return true;
}

void SoundServer::endKeepers()
{
    for (pid_t pid : keepers_) {
        ::kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // An emptied list makes a second call harmless, as when the destructor runs after stop() or
    // kill().
    keepers_.clear();
}

void SoundServer::kill()
{
    endKeepers();
    for (pid_t pid : pids_) {
        ::kill(-pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    pids_.clear();
}

void SoundServer::stop()
{
    endKeepers();
    for (pid_t pid : pids_) {
        ::kill(-pid, SIGTERM);
        waitGone(pid);
    }
    pids_.clear();
}

std::string SoundServer::env() const
{
    return "env -u PULSE_SERVER XDG_RUNTIME_DIR=" + quoted(runtime_) + " HOME=" + quoted(home_);
}

void SoundServer::enter() const
{
    // Changes the whole process's environment, so it must come before a client connects. Capture
    // calls it in its forked child, where the test's own environment stays as it was.
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    setenv("HOME", home_.c_str(), 1);
    unsetenv("PULSE_SERVER");
}

std::string SoundServer::pactl(const std::string& args) const
{
    std::string out;
    FILE* p = popen((env() + " pactl " + args + " 2>/dev/null").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    // Reads to the end of the output. The exit status is not looked at, so a failed command just
    // yields whatever it printed, often "".
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

Capture::Capture(const SoundServer& server, const std::string& sink, long rate) : rate_(rate)
{
    int fds[2];
    // Close-on-exec keeps other programs the test starts from holding the write end open; the copy
    // dup2 makes on descriptor 1 loses the flag and survives into parec. If the pipe fails, the
    // object stays empty and stop() has nothing to do.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(fds[1], 1);
        int nul = open("/dev/null", O_WRONLY);
        dup2(nul, 2);
        server.enter();
        // Small pieces: each arrives about 10 ms after it was played.
        std::string dev = "--device=" + sink + ".monitor", r = "--rate=" + std::to_string(rate);
        execlp("parec", "parec", dev.c_str(), "--format=s16le", r.c_str(), "--channels=2",
               "--raw", "--latency-msec=10", (char*)nullptr);
        _exit(127);
    }
    // The parent must drop its write end, or the reader would never see end of file and stop()
    // would hang in join.
    close(fds[1]);
    fd_ = fds[0];
    reader_ = std::thread([this] { read(); });
}

Capture::~Capture() { stop(); }

void Capture::stop()
{
    // The order matters: ending parec closes the pipe, the reader drains what is left and
    // finishes, and only then is its descriptor closed. The samples stay readable afterwards.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    if (reader_.joinable())
        reader_.join();
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
}

void Capture::read()
{
    std::vector<uint8_t> buf(65536);
    std::vector<uint8_t> partial;
    for (;;) {
        ssize_t n = ::read(fd_, buf.data(), buf.size());
        if (n <= 0)
            break;
        // Stamped before taking the lock, so that waiting for it does not make the piece look
        // later than it was.
        const auto at = Clock::now();
        partial.insert(partial.end(), buf.begin(), buf.begin() + n);
        // A frame is 4 bytes, two 16-bit samples, and a read may end inside one. Of 10 bytes, 8
        // become 4 samples, and the other 2 wait in `partial` for the next read.
        size_t whole = partial.size() / 4 * 4;
        std::lock_guard<std::mutex> lock(mutex_);
        size_t old = samples_.size();
        samples_.resize(old + whole / 2);
        memcpy(samples_.data() + old, partial.data(), whole);
        partial.erase(partial.begin(), partial.begin() + long(whole));
        pieces_.push_back({int64_t(samples_.size() / 2), at});
    }
}

bool Capture::waitUntilFlowing(int timeoutMs)
{
    for (int i = 0; i < timeoutMs / 10; i++) {
        // More than a twentieth of a second must have arrived: over 2205 frames at 44100.
        if (frames() > rate_ / 20)
            return true;
        usleep(10000);
    }
    return false;
}

std::vector<int16_t> Capture::samples() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
}

int64_t Capture::frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int64_t(samples_.size() / 2);
}

int64_t Capture::framesBy(Clock::time_point t) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t f = 0;
    // Pieces are in order of arrival on a steady clock, so the first one later than `t` ends the
    // search; 0 if none came by then.
    for (const Piece& p : pieces_) {
        if (p.at > t)
            break;
        f = p.endFrame;
    }
    return f;
}

Clock::time_point Capture::playedAt(int64_t f) const
{
    // At 44100, frame 441 in a piece that ends at frame 882 has 441 frames after it, so it was
    // played 10000 µs before the piece arrived. A frame not yet received gives time_point::max().
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Piece& p : pieces_)
        if (p.endFrame > f)
            return p.at - std::chrono::microseconds((p.endFrame - f) * 1000000 / rate_);
    return Clock::time_point::max();
}

int64_t firstLoud(const std::vector<int16_t>& pcm, int channels, int level, int64_t from)
{
    // Walks samples, not frames, so a single loud channel is enough; with 2 channels sample 7
    // belongs to frame 3. `from` must not be negative, and one past the end gives -1.
    for (size_t i = size_t(from) * size_t(channels); i < pcm.size(); i++)
        if (abs(pcm[i]) > level)
            return int64_t(i) / channels;
    return -1;
}

int64_t lastLoud(const std::vector<int16_t>& pcm, int channels, int level)
{
    // Testing before the decrement lets the unsigned index run down to 0 and stop there; an empty
    // recording gives -1.
    for (size_t i = pcm.size(); i-- > 0;)
        if (abs(pcm[i]) > level)
            return int64_t(i) / channels;
    return -1;
}

}  // namespace soundtest
