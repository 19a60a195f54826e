// Real processes on the headless backend and the real clock that find and
// ask each other through a private runtime folder: test peers, the player
// and its remote control.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/handle_table.h"
#include "ipc/node.h"
#include "ipc/registry.h"

namespace fs = std::filesystem;

namespace {

// A file that does not exist reads as an empty string, so callers can poll for one that a program
// has yet to create.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Puts a backslash before each character special to a regex, so plain text can go to
// statusMatches: 0:00.00 becomes 0:00\.00 and its dot no longer matches any character.
std::string escapeRe(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c))
            out += '\\';
        out += c;
    }
    return out;
}

// Wall clock and not the steady one, because the peers compare the moment given to them with the
// same clock in their own process.
int64_t epochMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class Process {
public:
    Process() = default;
    Process(pid_t pid, std::string out, std::string err) : pid_(pid), out_(std::move(out)), err_(std::move(err)) {}
    Process(Process&& o) noexcept { *this = std::move(o); }
    Process& operator=(Process&& o) noexcept
    {
        std::swap(pid_, o.pid_);
        out_ = o.out_;
        err_ = o.err_;
        return *this;
    }
    ~Process()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            ::kill(pid_, SIGKILL);
            wait(5000);
        }
    }
    pid_t pid() const { return pid_; }
    void signal(int sig) const { ::kill(pid_, sig); }
    // The exit status, 128 + signal when killed, -2 when still running.
    int wait(int timeoutMs)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            int status = 0;
            if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return code_;
            }
            if (pid_ <= 0)
                return code_;
            if (std::chrono::steady_clock::now() > deadline)
                return -2;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::string out() const { return readFile(out_); }
    std::string err() const { return readFile(err_); }
    const std::string& err_path() const { return err_; }

private:
    pid_t pid_ = -1;
    int code_ = -1;
    std::string out_, err_;
};

// Gives each test a folder of its own in /tmp: rt_ is the runtime folder through which the
// programs find each other, and prog_ holds the player with its library and driver. start runs a
// program there; listed, holds and statusShows poll until it has got as far as a test needs, since
// nothing else keeps the processes in step.
class Processes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a literal, because mkdtemp writes the final name over the X characters.
        char tmpl[] = "/tmp/vipcXXXXXX";
        root_ = mkdtemp(tmpl);
        rt_ = root_ + "/rt";
        prog_ = root_ + "/prog";
        fs::create_directories(rt_);
        // Exactly 0700 whatever the umask: with another mode the programs refuse to start.
        fs::permissions(rt_, fs::perms::owner_all, fs::perm_options::replace);
        fs::create_directories(prog_);
        fs::copy_file(MAUDIO_EXE, prog_ + "/maudio");
        fs::copy_file(WIN16_LIB, prog_ + "/" + fs::path(WIN16_LIB).filename().string());
        fs::copy_file(WAV_DRIVER, prog_ + "/MSND_WAV.DLL");
        // A script that only waits a moment and has no command to close the window, so a program
        // using it goes on until it ends by itself or is killed.
        std::ofstream(root_ + "/idle.txt") << "wait 1\n";
    }
    void TearDown() override
    {
        // Players the remote started live in sessions of their own.
        for (const auto& w : win16::ipc::peerWindows(rt_, ::getpid()))
            ::kill(w.pid, SIGKILL);
        // With an error code the removal does not throw, so a leftover file cannot turn a passed
        // test into a failed one.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // Starts a program on the headless backend and the real clock, with the
    // test's runtime folder; `env` entries are NAME=VALUE.
    Process start(const std::string& exe, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {}, const std::vector<std::string>& prefix = {})
    {
        // Counts over all calls, so each program has output files of its own, also when a test
        // starts the same one again.
        static int runs;
        std::string tag = std::to_string(++runs);
        std::string out = root_ + "/out" + tag, err = root_ + "/err" + tag;
        pid_t pid = fork();
        if (pid == 0) {
            ::setpgid(0, 0);
            // Without a display named in its environment, no program can open a window on the
            // desktop of whoever runs the tests.
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            setenv("WIN16_BACKEND", "headless", 1);
            setenv("WIN16_CLOCK", "real", 1);
            setenv("WIN16_SCRIPT", (root_ + "/idle.txt").c_str(), 1);
            setenv("WIN16_RUNTIME_DIR", rt_.c_str(), 1);
            // SDL's dummy driver takes the sound without a device, so playing works on a machine
            // that has none.
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // Set last, so an entry replaces a default above, such as WIN16_CLOCK=virtual. putenv
            // keeps the pointer and makes no copy; the strings live until execv.
            for (const auto& e : env)
                putenv(const_cast<char*>(e.c_str()));
            // Input from /dev/null, so a program that reads it gets the end of file at once and
            // does not take the test's own input.
            int in = ::open("/dev/null", O_RDONLY);
            int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
                ::chdir(root_.c_str()) != 0)
                _exit(126);
            // The prefix comes first, so with setpriv in it that is the program executed, and the
            // wanted one becomes its argument.
            std::vector<char*> argv;
            for (const auto& p : prefix)
                argv.push_back(const_cast<char*>(p.c_str()));
            argv.push_back(const_cast<char*>(exe.c_str()));
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            // execv finds the end of the list by this null pointer.
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            // _exit and not exit: the child is a copy of the test program and must not flush its
            // buffers or run its exit handlers. 127 means that the program could not be executed,
            // 126 that its surroundings could not be set up.
            _exit(127);
        }
        return Process(pid, out, err);
    }

    Process peer(const std::string& name, const std::string& mode, const std::string& other = "",
                 int64_t at = 0, std::vector<std::string> env = {})
    {
        // The log is named after the peer, so a test can read what each side saw by name.
        env.push_back("IPCPEER_LOG=" + log(name));
        std::vector<std::string> args{name, mode};
        // Only a peer that asks gets the last two arguments; serve is given the name and the mode
        // alone.
        if (!other.empty())
            args.insert(args.end(), {other, std::to_string(at)});
        return start(IPCPEER_EXE, args, env);
    }
    std::string log(const std::string& name) const { return root_ + "/" + name + ".log"; }

    // Waits until a window whose title starts with `title` is listed.
    bool listed(const std::string& title, int timeoutMs = 10000) const
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // A match at the start is enough: VornSound Player also finds a player whose title
            // goes on with a file name.
            for (const auto& w : win16::ipc::peerWindows(rt_, ::getpid()))
                if (w.title.rfind(title, 0) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Waits until the file holds `part`.
    bool holds(const std::string& path, const std::string& part, int timeoutMs = 10000) const
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (contains(readFile(path), part))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    struct Remote {
        int code;
        std::string out, err;
    };
    Remote remote(const std::vector<std::string>& args)
    {
        // Waits for the end before reading, so the output is complete. A remote still running
        // after 10 s gives the code -2 and is killed on return.
        Process p = start(REMOTE_EXE, args);
        int code = p.wait(10000);
        return Remote{code, p.out(), p.err()};
    }
    // Asks for the status until its output holds `part` (or matches `re`).
    bool statusShows(const std::string& part) { return statusMatches(escapeRe(part)); }
    // Each look is a whole run of the remote, so a state is seen just as a user would see it. The
    // limit is checked between runs, and the last one may go past it.
    bool statusMatches(const std::string& re, int timeoutMs = 10000)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::regex_search(remote({"status"}).out, std::regex(re)))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // A 3 s WAV of silence, 8 kHz mono 8-bit, at a path of the host.
    static void writeSilence(const std::string& path)
    {
        // Lets a caller name a folder that does not exist yet, such as music below root_.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream f(path, std::ios::binary);
        // Writes the number as it lies in memory, which is the little-endian order of a WAV file
        // on a little-endian machine.
        auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        // 3 s at 8000 samples a second and 1 byte a sample.
        const uint32_t n = 24000;
        f << "RIFF";
        // What follows this field: 4 bytes for WAVE, 8 + 16 for the format chunk and 8 for the
        // data header make 36, so 24036 in all.
        u32(36 + n);
        f << "WAVEfmt ";
        // In order: chunk size, PCM, one channel, samples a second, bytes a second, bytes a frame,
        // bits a sample.
        u32(16), u16(1), u16(1), u32(8000), u32(8000), u16(1), u16(8);
        f << "data";
        u32(n);
        // 8-bit samples are unsigned with their middle at 0x80; zeros would be the lowest level
        // and not silence.
        f << std::string(n, '\x80');
    }

    // The listed windows of players, by process.
    std::vector<win16::ipc::PeerWindow> players() const
    {
        std::vector<win16::ipc::PeerWindow> out;
        for (const auto& w : win16::ipc::peerWindows(rt_, ::getpid()))
            if (w.title.rfind("VornSound Player", 0) == 0)
                out.push_back(w);
        return out;
    }

    // Milliseconds the peer logged for its question ("answer X ms N").
    static int askedFor(const std::string& logText)
    {
        std::smatch m;
        // The name is any run of non-blanks, so this also fits the 0 logged when no answer came,
        // as in "answer 0 ms 2010". Without such a line the result is -1.
        std::regex re("answer \\S+ ms (\\d+)");
        return std::regex_search(logText, m, re) ? std::stoi(m[1]) : -1;
    }

    std::string root_, rt_, prog_;
};

TEST_F(Processes, TwoProgramsAskingEachOtherAtOnceBothGetAnswers)
{
    // Each holds its answer back, so both questions are under way at once.
    int64_t at = epochMs() + 1500;
    Process a = peer("ALPHA", "ask", "BRAVO", at, {"IPCPEER_DELAY=400", "IPCPEER_LIFE=5000"});
    Process b = peer("BRAVO", "ask", "ALPHA", at, {"IPCPEER_DELAY=400", "IPCPEER_LIFE=5000"});
    EXPECT_EQ(a.wait(15000), 0);
    EXPECT_EQ(b.wait(15000), 0);
    std::string la = readFile(log("ALPHA")), lb = readFile(log("BRAVO"));
    EXPECT_TRUE(contains(la, "answer C:\\BRAVO.WAV ms ")) << la;
    EXPECT_TRUE(contains(lb, "answer C:\\ALPHA.WAV ms ")) << lb;
    // Each saw the other's window among its own, and as a live window.
    // Its own window first, then the other's under a handle of the range
    // for other programs' windows.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(la, m, std::regex("enum (\\d+) ALPHA\nenum (\\d+) BRAVO\n"))) << la;
    const int own = std::stoi(m[1]), other = std::stoi(m[2]);
    EXPECT_TRUE(own >= win16::handle_range::kWindow.first && own <= win16::handle_range::kWindow.last) << own;
    EXPECT_TRUE(other >= win16::handle_range::kPeerWindow.first && other <= win16::handle_range::kPeerWindow.last)
        << other;
    EXPECT_TRUE(contains(la, "iswindow 1")) << la;
    EXPECT_TRUE(contains(lb, "command 1005 C:\\POSTED.MP2\n")) << "the posted path arrived: " << lb;
}

TEST_F(Processes, StoppedPeerMakesSendReturnZeroAfterTheLimit)
{
    Process b = peer("BRAVO", "serve");
    // The window has to be listed before the stop; a peer stopped during its start might never be
    // found.
    ASSERT_TRUE(listed("BRAVO"));
    b.signal(SIGSTOP);
    // The moment given is now, so the question goes out with the first timer tick.
    Process a = peer("ALPHA", "ask", "BRAVO", epochMs(), {"IPCPEER_LIFE=3000"});
    EXPECT_EQ(a.wait(15000), 0);
    std::string la = readFile(log("ALPHA"));
    EXPECT_TRUE(contains(la, "answer 0 ms ")) << la;
    int ms = askedFor(la);
    // A lower time would mean that the send gave up without using its limit, a much higher one
    // that the limit does not hold.
    EXPECT_GE(ms, 1900) << la;
    EXPECT_LT(ms, 5000) << la;
    EXPECT_TRUE(contains(la, "iswindow 1")) << "a stopped program still has its window";
    // A post does not wait for it; it is handled once the program goes on.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(la, m, std::regex("posted 1 ms (\\d+)"))) << la;
    // Well below the time the unanswered send took, so the post cannot have waited in the same
    // way.
    EXPECT_LT(std::stoi(m[1]), 1000) << la;
    b.signal(SIGCONT);
    // BRAVO logs the command only after the SIGCONT, so the post was kept for it while it was
    // stopped.
    EXPECT_TRUE(holds(log("BRAVO"), "command 1005 C:\\POSTED.MP2\n"));
}

TEST_F(Processes, PeerThatDiesWhileAskedMakesSendReturnZero)
{
    Process b = peer("BRAVO", "serve", "", 0, {"IPCPEER_DIE=1"});
    ASSERT_TRUE(listed("BRAVO"));
    // Kept for the names of its two files in the runtime folder. The dead peer is not reaped
    // before the end of the test, so it stays a zombie while the list is read.
    pid_t dead = b.pid();
    Process a = peer("ALPHA", "ask", "BRAVO", epochMs(), {"IPCPEER_LIFE=3000"});
    EXPECT_EQ(a.wait(15000), 0);
    std::string la = readFile(log("ALPHA"));
    EXPECT_TRUE(contains(la, "answer 0 ms ")) << la;
    // 1900 is the least that a question to a stopped peer takes, so anything below it means that
    // the limit was not waited for.
    EXPECT_LT(askedFor(la), 1900) << "the death is noticed, not waited out: " << la;
    // The next look no longer lists it, and cleans its entries away.
    EXPECT_TRUE(win16::ipc::peerWindows(rt_, ::getpid()).empty());
    // Both files carry the process number: the socket, and the entry that lists its windows.
    EXPECT_FALSE(fs::exists(rt_ + "/" + std::to_string(dead) + ".sock"));
    EXPECT_FALSE(fs::exists(rt_ + "/" + std::to_string(dead) + ".win"));
}

TEST_F(Processes, ConnectionFromAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running a peer as another user needs root";
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "setpriv (util-linux) is missing";
    Process b = peer("BRAVO", "serve");
    ASSERT_TRUE(listed("BRAVO"));
    std::string sock = rt_ + "/" + std::to_string(b.pid()) + ".sock";
    // Runs the probe on BRAVO's socket, behind the prefix if one is given, and returns its exit
    // status: 0 answered, 1 closed or unanswered, 2 not connected.
    auto probe = [&](std::vector<std::string> prefix) {
        // The peer's first window has the first handle of the window range.
        Process p = start(IPCPROBE_EXE, {sock, std::to_string(win16::handle_range::kWindow.first)},
                          {}, prefix);
        return p.wait(10000);
    };
    // The same user gets through; so the refusal below is the peer check.
    ASSERT_EQ(probe({}), 0);
    // User nobody, allowed past the folder's mode, so that only the
    // peer's user stands in the way.
    int other = probe({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                       "--inh-caps=+dac_override", "--ambient-caps=+dac_override"});
    // A status of 2 would mean that the probe never reached the socket, and then the check of the
    // user would not have been tried.
    EXPECT_EQ(other, 1) << "the probe connected, and got no answer";
    EXPECT_TRUE(contains(b.err(), "refused a connection from user 65534")) << b.err();
    std::string lb = readFile(log("BRAVO"));
    // The first and the last place are the same when the word is there once. The first probe was
    // answered, so that one is its question.
    EXPECT_EQ(lb.find("asked"), lb.rfind("asked")) << "only the same user's question reached the window: " << lb;
}

// The open descriptors of a process.
int descriptors(pid_t pid)
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        ++n;
    return n;
}

// How often the peer's log says it was asked.
int timesAsked(const std::string& log)
{
    std::string text = readFile(log);
    int n = 0;
    for (size_t at = 0; (at = text.find("asked\n", at)) != std::string::npos; at += 6)
        ++n;
    return n;
}

// A peer posing as the recorder that, asked 2024 by the player's Play,
// first plays the player again and then answers: every Play asks anew.
TEST_F(Processes, PeerThatPlaysThePlayerWhenAskedCannotCrashOrBloatIt)
{
    Process player = start(prog_ + "/maudio", {});
    ASSERT_TRUE(listed("VornSound Player"));
    struct Case {
        const char* how;  // the fake's Play: posted or sent
        bool idle;        // its answer; busy, the player shows a box
        int atLeast;      // times it is asked: endless ones until then
        int atMost;       // 0: it goes on without end
    } cases[] = {
        // Sent, the Plays nest inside the waits, a few deep, and end.
        {"send", true, 2, 2 * (4 + 1)},
        // Posted, each Play runs after the one before: far past the depth
        // at which nested Plays overflowed the stack, it goes on.
        {"post", true, 5000, 0},
        // Answered busy, the first Play shows its box, and the Plays that
        // come while it is shown wait for it.
        {"post", false, 1, 1},
    };
    for (const auto& c : cases) {
        std::string name = std::string("R") + c.how + (c.idle ? "idle" : "busy");
        SCOPED_TRACE(name);
        std::vector<std::string> env{"IPCPEER_TITLE=VornSound Recorder", std::string("IPCPEER_BOUNCE=") + c.how,
                                     "IPCPEER_BOUNCE_TO=VornSound Player", "IPCPEER_LIFE=60000"};
        if (c.idle)
            env.push_back("IPCPEER_IDLE=1");
        Process fake = peer(name, "serve", "", 0, env);
        ASSERT_TRUE(listed("VornSound Recorder"));
        int before = descriptors(player.pid());
        ASSERT_EQ(remote({"play"}).code, 0);
        ASSERT_TRUE(holds(log(name), "asked\n"));
        // Asked often enough, or no longer asked.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (int last = -1, now = 0; std::chrono::steady_clock::now() < deadline && player.wait(0) == -2;
             last = now) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.atMost ? 500 : 50));
            now = timesAsked(log(name));
            if (c.atMost ? now == last : now >= c.atLeast)
                break;
        }
        int asked = timesAsked(log(name));
        EXPECT_GE(asked, c.atLeast);
        if (c.atMost) {
            EXPECT_LE(asked, c.atMost);
        }
        ASSERT_EQ(player.wait(0), -2) << "the player runs: " << player.err();
        // A few connections of the exchange under way; nested, it grew by
        // one or two a Play.
        EXPECT_LE(descriptors(player.pid()), before + 8);
        Remote status = remote({"status"});
        EXPECT_EQ(status.code, 0) << status.err;
        EXPECT_TRUE(contains(status.out, "state: stopped")) << status.out;
        fake.signal(SIGKILL);
        fake.wait(5000);
    }
}

// Seconds of CPU the process has used.
double cpuSeconds(pid_t pid)
{
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && in >> field; ++i)
        if (i >= 14)
            ticks += std::stol(field);
    return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

// Connections to a socket that never say a word.
class SilentPeers {
public:
    // Gives up after timeoutMs when the listener does not take them.
    SilentPeers(const std::string& path, int count, int timeoutMs = 20000)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (static_cast<int>(fds_.size()) < count && std::chrono::steady_clock::now() < deadline) {
            int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
                fds_.push_back(fd);
                continue;
            }
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // its queue is full
        }
    }
    ~SilentPeers()
    {
        for (int fd : fds_)
            ::close(fd);
    }
    int made() const { return static_cast<int>(fds_.size()); }

private:
    std::vector<int> fds_;
};

TEST_F(Processes, SilentConnectionsNeitherFillThePlayerNorSpinIt)
{
    struct Case {
        const char* what;
        int connections;
        std::vector<std::string> prefix;
    } cases[] = {
        {"many", 1100, {}},
        // Its descriptor table full before its bound of waiting connections.
        {"few descriptors", 200, {"/usr/bin/prlimit", "--nofile=24", "--"}},
    };
    std::string tone = root_ + "/music/tone.wav";
    writeSilence(tone);
    rlimit lim{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lim), 0);
    if (lim.rlim_max < 1200)
        GTEST_SKIP() << "the test needs 1200 descriptors, its limit is " << lim.rlim_max;
    if (::access("/usr/bin/prlimit", X_OK) != 0)
        GTEST_SKIP() << "prlimit (util-linux) is missing";
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Process player = start(prog_ + "/maudio", {}, {}, c.prefix);
        ASSERT_TRUE(listed("VornSound Player")) << player.err();
        int idle = descriptors(player.pid());
        SilentPeers silent(rt_ + "/" + std::to_string(player.pid()) + ".sock", c.connections);
        EXPECT_EQ(silent.made(), c.connections) << "the player takes connections as they come";
        double before = cpuSeconds(player.pid());
        std::this_thread::sleep_for(std::chrono::seconds(1));
        EXPECT_LT(cpuSeconds(player.pid()) - before, 0.3) << "the player idles";
        EXPECT_LE(descriptors(player.pid()), idle + static_cast<int>(win16::ipc::kMaxPending));
        // It has the descriptors left to open a file and load its driver.
        Remote open = remote({"open", tone});
        EXPECT_EQ(open.code, 0) << open.err;
        EXPECT_TRUE(statusShows("title: VornSound Player: TONE.WAV\n")) << remote({"status"}).out;
        ASSERT_EQ(player.wait(0), -2) << player.err();
        player.signal(SIGKILL);
        player.wait(5000);
    }
}

// The player held up (stopped) with its queue of connections full: the
// remote waits for it, and a player that stays away is not called absent.
TEST_F(Processes, RemoteWaitsForABusyPlayerAndNeverCallsItAbsent)
{
    std::string tone = root_ + "/music/tone.wav";
    writeSilence(tone);
    struct Case {
        const char* what;
        int heldMs;  // how long the player stays stopped
        int code;
        const char* says;
    } cases[] = {
        {"busy for a moment", 500, 0, ""},
        {"busy past the limit", 4000, 5, "runs but did not take the command within 2 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Process player = start(prog_ + "/maudio", {});
        ASSERT_TRUE(listed("VornSound Player"));
        player.signal(SIGSTOP);
        SilentPeers queue(rt_ + "/" + std::to_string(player.pid()) + ".sock", 200, 300);
        ASSERT_GE(queue.made(), win16::ipc::kListenBacklog) << "the queue is full";
        std::vector<Process> calls;
        for (int i = 0; i < 10; ++i)
            calls.push_back(start(REMOTE_EXE, i % 2 ? std::vector<std::string>{"play"}
                                                    : std::vector<std::string>{"open", tone}));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.heldMs));
        player.signal(SIGCONT);
        for (auto& call : calls) {
            EXPECT_EQ(call.wait(10000), c.code) << call.err();
            EXPECT_TRUE(contains(call.err(), c.says)) << call.err();
            EXPECT_FALSE(contains(call.err(), "no VornSound Player")) << call.err();
        }
        player.signal(SIGKILL);
        player.wait(5000);
    }
}

TEST_F(Processes, RemoteRefusesAFileThePlayerCannotRead)
{
    Process player = start(prog_ + "/maudio", {});
    ASSERT_TRUE(listed("VornSound Player"));
    fs::create_directories(root_ + "/music/folder.wav");
    std::ofstream(root_ + "/music/locked.wav") << "RIFF";
    fs::permissions(root_ + "/music/locked.wav", fs::perms::none);
    struct Case {
        std::string file;
        const char* says;
    } cases[] = {
        {root_ + "/music/missing.wav", "No such file or directory"},
        {root_ + "/music/folder.wav", "it is a folder"},
        {root_ + "/music/locked.wav", "Permission denied"},
    };
    for (const auto& c : cases) {
        if (::geteuid() == 0 && contains(c.file, "locked"))
            continue;  // the superuser reads it all the same
        for (const char* verb : {"open", "play-file"}) {
            SCOPED_TRACE(std::string(verb) + " " + c.file);
            Remote r = remote({verb, c.file});
            EXPECT_EQ(r.code, 6);
            EXPECT_TRUE(contains(r.err, "cannot read " + c.file + ": " + c.says)) << r.err;
        }
    }
    EXPECT_TRUE(statusShows("title: VornSound Player\n")) << "nothing was opened";
}

TEST_F(Processes, RemoteAnswersHelpAndVersionOnStandardOutput)
{
    struct Case {
        const char* option;
        const char* says;
    } cases[] = {
        {"--help", "usage: maudio-remote open FILE | play | stop | status | play-file [FILE]\n"},
        {"--version", "VornSound Player 1.0\n"},
    };
    for (const auto& c : cases) {
        Remote r = remote({c.option});
        EXPECT_EQ(r.code, 0) << c.option;
        EXPECT_EQ(r.out.rfind(c.says, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "") << c.option;
    }
    // Without a player it says no more than that.
    EXPECT_EQ(remote({"--version"}).out, "VornSound Player 1.0\n");
}

// The idle player's loop takes connections only when one is there.
TEST_F(Processes, IdlePlayerMakesNoAcceptThatFails)
{
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is missing";
    Process player = start(prog_ + "/maudio", {});
    ASSERT_TRUE(listed("VornSound Player"));
    std::string calls = root_ + "/calls.txt";
    // Failed calls only (-Z), of accept4 and accept.
    Process trace = start("/usr/bin/strace",
                          {"-Z", "-e", "trace=accept4,accept", "-o", calls, "-p", std::to_string(player.pid())});
    if (!holds(trace.err_path(), "attached", 5000))
        GTEST_SKIP() << "strace cannot follow the player here: " << trace.err();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(remote({"status"}).code, 0) << "one connection comes, and is taken";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    trace.signal(SIGINT);
    trace.wait(5000);
    EXPECT_EQ(readFile(calls), "") << "over some 40 timer ticks";
}

TEST_F(Processes, SecondPlayerIsRefusedAndACrashedOneBlocksNothing)
{
    const std::string ini = "[MPEG Audio Playback]\r\nQuality=50\r\n";
    std::ofstream(prog_ + "/VSND.ini", std::ios::binary) << ini;
    Process first = start(prog_ + "/maudio", {});
    // The second copy is started only when the first has its window, so it is certain which of
    // them is refused.
    ASSERT_TRUE(listed("VornSound Player"));

    Process second = start(prog_ + "/maudio", {}, {"WIN16_TRACE=" + root_ + "/second.txt"});
    EXPECT_EQ(second.wait(10000), 1) << "FatalAppExit ends the program";
    EXPECT_TRUE(contains(readFile(root_ + "/second.txt"),
                         "fatal \"Only one instance of this application may run at a time!\""));
    // Compared byte for byte with the text written above, line ends included.
    EXPECT_EQ(readFile(prog_ + "/VSND.ini"), ini) << "the refused copy wrote no setting";

    first.signal(SIGKILL);
    // SIGKILL leaves the player no chance to clean up, so whatever marks it as running is still as
    // it was when the third one starts.
    ASSERT_EQ(first.wait(5000), 128 + SIGKILL);
    Process third = start(prog_ + "/maudio", {}, {"WIN16_TRACE=" + root_ + "/third.txt"});
    // The trace has to have its window line before the look for a refusal; an empty trace would
    // pass that check without meaning anything.
    ASSERT_TRUE(holds(root_ + "/third.txt", "window"));
    EXPECT_FALSE(contains(readFile(root_ + "/third.txt"), "fatal"));
    EXPECT_TRUE(statusShows("title: VornSound Player"));
}

// A lock in the runtime folder that is not a plain file of the user's
// own would let a second copy run beside the first.
TEST_F(Processes, PlayerRefusesALockThatIsNotAPlainFileOfItsOwn)
{
    std::string lock = rt_ + "/MAUDIO.lock", elsewhere = root_ + "/elsewhere.lock";
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* says;
    } cases[] = {
        {"a link to a file", [&] { std::ofstream(elsewhere) << "1\n"; fs::create_symlink(elsewhere, lock); },
         "it is a symbolic link"},
        {"a link to nothing", [&] { fs::create_symlink(root_ + "/none.lock", lock); }, "it is a symbolic link"},
        {"a hard link", [&] { std::ofstream(elsewhere) << "1\n"; fs::create_hard_link(elsewhere, lock); },
         "it has 2 names (a hard link)"},
        {"a folder", [&] { fs::create_directory(lock); }, "Is a directory"},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }, "it is not a plain file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        Process player = start(prog_ + "/maudio", {});
        EXPECT_EQ(player.wait(10000), 2);
        EXPECT_TRUE(contains(player.err(), "cannot take the instance lock " + lock + ": " + c.says)) << player.err();
        EXPECT_TRUE(players().empty());
        fs::remove(lock);
        fs::remove(elsewhere);
    }
    Process player = start(prog_ + "/maudio", {});
    EXPECT_TRUE(listed("VornSound Player")) << "with the lock gone it starts: " << player.err();
}

TEST_F(Processes, RemoteOpensPlaysAndStopsAFile)
{
    std::string music = root_ + "/music";
    // The name is in small letters here, while the title and the status show it as the DOS name
    // TONE.WAV.
    writeSilence(music + "/tone.wav");
    Process player = start(prog_ + "/maudio", {});
    ASSERT_TRUE(listed("VornSound Player"));
    // The remote gets an answer from this point on, so a failure further down is one of opening or
    // playing.
    ASSERT_TRUE(statusShows("state: stopped"));

    Remote open = remote({"open", music + "/tone.wav"});
    EXPECT_EQ(open.code, 0) << open.err;
    EXPECT_TRUE(statusShows("title: VornSound Player: TONE.WAV")) << remote({"status"}).out;
    // The time pattern that follows takes 0:00.10 to 0:09.99, so a read-out that stands at 0:00.00
    // does not pass.
    EXPECT_EQ(remote({"play"}).code, 0);
    // The read-out moves while it plays.
    EXPECT_TRUE(statusMatches("time: 0:0(0\\.[1-9]\\d|[1-9]\\.\\d\\d)\nstate: playing Z:\\\\.*\\\\TONE\\.WAV\n"))
        << remote({"status"}).out;
    EXPECT_EQ(remote({"stop"}).code, 0);
    EXPECT_TRUE(statusShows("state: stopped"));
}

// A program waits for its next timer, seconds away, and still answers at
// once: the wait also ends when another program connects, on either backend.
TEST_F(Processes, ProgramAnswersAtOnceBetweenDistantTimers)
{
    for (const char* backend : {"qt", "headless"}) {
        // Names the backend in the message of any check that fails in this round.
        SCOPED_TRACE(backend);
        std::string name = std::string("B") + backend;
        // The later entries replace the headless default of start, and Qt's offscreen platform
        // needs no display. With a tick of 4 s the question falls between two timers.
        Process b = peer(name, "serve", "", 0,
                         {std::string("WIN16_BACKEND=") + backend, "QT_QPA_PLATFORM=offscreen",
                          "IPCPEER_TICK=4000", "IPCPEER_LIFE=6000"});
        ASSERT_TRUE(listed(name)) << b.err();
        std::string asker = std::string("A") + backend;
        // The asker keeps the default backend and tick, so the time it logs depends on the backend
        // of the peer that answers.
        Process a = peer(asker, "ask", name, epochMs(), {"IPCPEER_LIFE=500"});
        EXPECT_EQ(a.wait(15000), 0);
        std::string la = readFile(log(asker));
        EXPECT_TRUE(contains(la, "answer C:\\" + name + ".WAV ms ")) << la;
        // Far before the next timer, and before the 1 s that bounds each
        // wait of the headless backend.
        EXPECT_LT(askedFor(la), 250) << la;
    }
}

TEST_F(Processes, RemoteRefusesAPathWithoutAFittingDosName)
{
    Process player = start(prog_ + "/maudio", {});
    ASSERT_TRUE(listed("VornSound Player"));
    std::string deep = root_;
    // Adds 9 characters at a time until the folder alone has 140 or more, so the path is over 127
    // however long root_ is.
    while (deep.size() < 140)
        deep += "/abcdefgh";
    fs::create_directories(deep);
    std::ofstream(deep + "/x.wav") << "RIFF";
    struct Case {
        std::string path;
        // The second case maps C: to the program's folder alone, so a file one level above it has
        // no drive to be named by.
        std::vector<std::string> env;
        const char* says;
    } cases[] = {
        {deep + "/x.wav", {}, "longer than the player takes (127)"},
        {root_ + "/x.wav", {"WIN16_DRIVES=C=" + prog_}, "lies outside every drive"},
    };
    for (const auto& c : cases) {
        Process p = start(REMOTE_EXE, {"open", c.path}, c.env);
        // The same status for both causes; the message tells them apart.
        EXPECT_EQ(p.wait(10000), 3) << c.path;
        EXPECT_TRUE(contains(p.err(), c.says)) << p.err();
    }
    // The line end right after the name matters: with a file open the title would go on with a
    // colon.
    EXPECT_TRUE(statusShows("title: VornSound Player\n")) << "nothing was opened";
}

TEST_F(Processes, RemoteWithoutAPlayerSaysSo)
{
    struct Case {
        const char* what;
        bool scriptedPlayer;  // runs, but on the virtual clock: reachable by nobody
    } cases[] = {{"nothing runs", false}, {"a scripted player runs", true}};
    for (const auto& c : cases) {
        // Holds no child until one is assigned. It is declared inside the loop, so the player of
        // one case is gone before the next.
        Process player;
        if (c.scriptedPlayer) {
            std::ofstream(root_ + "/long.txt") << "wait 100000\n";
            player = start(prog_ + "/maudio", {},
                           {"WIN16_CLOCK=virtual", "WIN16_SCRIPT=" + root_ + "/long.txt",
                            "WIN16_TRACE=" + root_ + "/virtual.txt"});
            // The player has to be up before the remote looks, or this case would be no different
            // from the one in which nothing runs.
            ASSERT_TRUE(holds(root_ + "/virtual.txt", "window")) << c.what;
            for (const auto& e : fs::directory_iterator(rt_))
                EXPECT_NE(e.path().extension(), ".sock") << "a scripted run opens no socket";
        }
        for (const char* verb : {"status", "play"}) {
            Remote r = remote({verb});
            // A player that cannot be reached gives the same status and message as none at all.
            EXPECT_EQ(r.code, 2) << c.what << ": " << verb;
            EXPECT_TRUE(contains(r.err, "no VornSound Player is running")) << c.what << ": " << r.err;
        }
    }
}

TEST_F(Processes, RuntimeFolderWithTheWrongModeIsRefused)
{
    // Read and search for the group make 0750. That the owner has all rights is not enough; the
    // mode has to be 0700 exactly.
    fs::permissions(rt_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
    Process player = start(prog_ + "/maudio", {});
    EXPECT_EQ(player.wait(10000), 2);
    EXPECT_TRUE(contains(player.err(), "its mode is 0750, not 0700")) << player.err();
    // The remote checks the folder as the player does, and names the mode instead of saying that
    // no player runs.
    Remote r = remote({"status"});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(contains(r.err, "its mode is 0750, not 0700")) << r.err;
    EXPECT_TRUE(fs::is_empty(rt_)) << "nothing was put in a folder that is not private";
}

}  // namespace

namespace {

// "Open with" from a file manager: maudio-remote play-file FILE.

TEST_F(Processes, OpenWithGivesTheFileToTheRunningPlayer)
{
    std::string tone = root_ + "/music/tone.wav", other = root_ + "/music/other.wav";
    writeSilence(tone);
    writeSilence(other);
    Process player = start(prog_ + "/maudio", {});
    ASSERT_TRUE(listed("VornSound Player"));
    ASSERT_EQ(remote({"open", tone}).code, 0);
    ASSERT_EQ(remote({"play"}).code, 0);
    // The line end makes sure that TONE.WAV closes a line, so the file is open before the other
    // one is handed over.
    ASSERT_TRUE(statusShows("TONE.WAV\n"));

    // While it plays: the open stops it, and the new file plays.
    // The remote sits beside the player, as when installed.
    fs::copy_file(REMOTE_EXE, prog_ + "/maudio-remote");
    // A player started by the remote would inherit this variable and create the trace, so the
    // missing file further down shows that none was.
    Process p = start(prog_ + "/maudio-remote", {"play-file", other},
                      {"WIN16_TRACE=" + root_ + "/started.txt"});
    EXPECT_EQ(p.wait(10000), 0) << p.err();
    // In this regex a dot does not match a line end, so the middle part stands for the time line
    // alone and the title and state belong to one status.
    EXPECT_TRUE(statusMatches("title: VornSound Player: OTHER\\.WAV\n.*\nstate: playing Z:\\\\.*\\\\OTHER\\.WAV\n"))
        << remote({"status"}).out;

    // Again while the player is held up, so that the commands reach it at
    // once; the new file still plays.
    player.signal(SIGSTOP);
    Process late = start(prog_ + "/maudio-remote", {"play-file", tone});
    // Time for the remote to send its commands while the player is stopped; they wait there until
    // the SIGCONT.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    player.signal(SIGCONT);
    EXPECT_EQ(late.wait(10000), 0) << late.err();
    EXPECT_TRUE(statusMatches("title: VornSound Player: TONE\\.WAV\n.*\nstate: playing Z:\\\\.*\\\\TONE\\.WAV\n"))
        << remote({"status"}).out;

    auto list = players();
    ASSERT_EQ(list.size(), 1u) << "no second window";
    // The window left is that of the player started first, so it was used again and not replaced.
    EXPECT_EQ(list[0].pid, player.pid());
    EXPECT_FALSE(fs::exists(root_ + "/started.txt")) << "no second player was started";

    // The player itself, named with a file, still refuses to run twice.
    Process second = start(prog_ + "/maudio", {tone}, {"WIN16_TRACE=" + root_ + "/second.txt"});
    // Unlike the remote, the player does not hand its file over: it ends with status 1.
    EXPECT_EQ(second.wait(10000), 1);
    EXPECT_TRUE(contains(readFile(root_ + "/second.txt"), "fatal \"Only one instance"));
}

TEST_F(Processes, OpenWithStartsADetachedPlayerWhenNoneRuns)
{
    std::string tone = root_ + "/music/tone.wav";
    writeSilence(tone);
    fs::copy_file(REMOTE_EXE, prog_ + "/maudio-remote");
    // Standard streams on pipes, as a file manager that reads them would
    // have: the remote must end, and the pipes close, while the player runs.
    int out[2];
    // A plain fork instead of start, which sends the output to files; here the end of the stream
    // is what is tested.
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("WIN16_BACKEND", "headless", 1);
        setenv("WIN16_CLOCK", "real", 1);
        setenv("WIN16_SCRIPT", (root_ + "/idle.txt").c_str(), 1);
        setenv("WIN16_RUNTIME_DIR", rt_.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        unsetenv("DISPLAY");
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(out[0]);
        ::close(out[1]);
        std::string exe = prog_ + "/maudio-remote";
        ::execl(exe.c_str(), exe.c_str(), "play-file", tone.c_str(), nullptr);
        _exit(127);
    }
    ::close(out[1]);
    // Takes over the child, so it is killed if it hangs. Without file names, out and err would
    // read as empty.
    Process caller(pid, "", "");
    EXPECT_EQ(caller.wait(20000), 0);
    // Read to the end, which a player holding the pipes would put off.
    std::string said;
    bool ended = false;
    pollfd in{out[0], POLLIN, 0};
    // The test has closed its own writing end, so the end of file comes when no other process
    // holds one. If the player kept the pipe, poll would run into its 10 s and the loop would stop
    // with ended still false.
    while (!ended && ::poll(&in, 1, 10000) == 1) {
        char buf[256];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        ended = n <= 0;
        if (n > 0)
            said.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    EXPECT_TRUE(ended) << "the pipes stayed open after the remote ended";
    EXPECT_EQ(said, "") << "nothing was said";

    auto list = players();
    ASSERT_EQ(list.size(), 1u);
    pid_t started = list[0].pid;
    // A process whose session number is its own leads that session, so it is not tied to that of
    // the caller.
    EXPECT_EQ(::getsid(started), started) << "the player has a session of its own";
    for (int fd : {0, 1, 2}) {
        std::error_code ec;
        // Under Linux each entry here is a link to what the descriptor has open. On an error the
        // target stays empty and the check fails.
        auto target = fs::read_symlink("/proc/" + std::to_string(started) + "/fd/" + std::to_string(fd), ec);
        EXPECT_EQ(target, "/dev/null") << "fd " << fd;
    }
    EXPECT_TRUE(statusMatches("title: VornSound Player: TONE\\.WAV\n.*\nstate: playing ")) << remote({"status"}).out;
}

TEST_F(Processes, OpenWithOfAFileThePlayerCannotOpenPlaysNothing)
{
    // A file that exists but is no sound: the player refuses it in a box,
    // which its script ends a while later. The file open before must not
    // play then.
    std::string tone = root_ + "/music/tone.wav", notes = root_ + "/music/notes.txt";
    writeSilence(tone);
    std::ofstream(notes) << "not a sound at all\n";
    std::ofstream(root_ + "/refuse.txt") << "wait 5000\nbox 1\nwait 60000\n";
    std::string trace = root_ + "/refuse-trace.txt";
    Process player = start(prog_ + "/maudio", {}, {"WIN16_SCRIPT=" + root_ + "/refuse.txt", "WIN16_TRACE=" + trace});
    ASSERT_TRUE(listed("VornSound Player"));
    ASSERT_EQ(remote({"open", tone}).code, 0);
    ASSERT_TRUE(statusShows("title: VornSound Player: TONE.WAV\n"));

    Remote r = remote({"play-file", notes});
    EXPECT_EQ(r.code, 7) << r.err;
    EXPECT_TRUE(contains(r.err, "did not open " + notes + " within 2 s")) << r.err;
    ASSERT_TRUE(holds(trace, "\"Unknown Audio File Type!\"")) << "the player said why";
    ASSERT_TRUE(holds(trace, "box-end 1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Remote after = remote({"status"});
    EXPECT_TRUE(contains(after.out, "title: VornSound Player: TONE.WAV\n")) << after.out;
    EXPECT_TRUE(contains(after.out, "state: stopped\n")) << "the file before did not play: " << after.out;
}

TEST_F(Processes, OpenWithoutAFileStartsAPlayerOnlyWhenNoneRuns)
{
    fs::copy_file(REMOTE_EXE, prog_ + "/maudio-remote");
    // The first round starts the player, which outlives the remote; the second has to find it and
    // add none.
    for (int run = 0; run < 2; ++run) {
        Process p = start(prog_ + "/maudio-remote", {"play-file"},
                          {"WIN16_TRACE=" + root_ + "/run" + std::to_string(run) + ".txt"});
        EXPECT_EQ(p.wait(20000), 0) << run << ": " << p.err();
        EXPECT_EQ(players().size(), 1u) << run;
    }
    EXPECT_FALSE(fs::exists(root_ + "/run1.txt")) << "the second call started nothing";
    // The plain title, the time at zero and the stopped state show that nothing was opened or
    // played.
    EXPECT_TRUE(statusShows("title: VornSound Player\ntime: 0:00.00\nstate: stopped\n")) << remote({"status"}).out;
}

TEST_F(Processes, TwoOpenWithsAtOnceShareOnePlayer)
{
    // Two files opened together: the file manager runs the entry twice.
    fs::copy_file(REMOTE_EXE, prog_ + "/maudio-remote");
    // The vector may move its elements as it grows; the moved-from ones hold no pid, so no child
    // is killed by that.
    std::vector<Process> calls;
    // The two names differ in one letter, which the last pattern captures in the title and asks
    // for again in the state, so both lines must name the same file.
    for (const char* name : {"a", "b"}) {
        writeSilence(root_ + "/music/" + name + ".wav");
        calls.push_back(start(prog_ + "/maudio-remote", {"play-file", root_ + "/music/" + name + ".wav"},
                              {std::string("WIN16_TRACE=") + root_ + "/" + name + ".txt"}));
    }
    // Waited for only after both have been started, or the two calls would not overlap.
    for (auto& c : calls)
        EXPECT_EQ(c.wait(30000), 0) << c.err();
    EXPECT_EQ(players().size(), 1u) << "one player";
    // A call that started no player has no trace; that reads as empty and passes.
    for (const char* name : {"a", "b"})
        EXPECT_FALSE(contains(readFile(root_ + "/" + name + ".txt"), "fatal")) << "no copy was refused: " << name;
    // The file that arrived last plays, whichever it was.
    EXPECT_TRUE(statusMatches("title: VornSound Player: ([AB])\\.WAV\n.*\nstate: playing Z:\\\\.*\\\\\\1\\.WAV\n"))
        << remote({"status"}).out;
}

TEST_F(Processes, OpenWithSaysWhenNoPlayerCanBeStarted)
{
    struct Case {
        const char* what;
        const char* player;  // the program beside the remote, if any
        const char* says;
    } cases[] = {
        {"no player beside the remote", nullptr, "cannot start "},
        {"a player that ends at once", "#!/bin/sh\nexit 3\n", "the started player ended with status 3"},
    };
    for (const auto& c : cases) {
        std::string dir = root_ + "/lone";
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::copy_file(REMOTE_EXE, dir + "/maudio-remote");
        writeSilence(dir + "/x.wav");
        if (c.player) {
            std::ofstream(dir + "/maudio") << c.player;
            fs::permissions(dir + "/maudio", fs::perms::owner_all);
        }
        Process p = start(dir + "/maudio-remote", {"play-file", dir + "/x.wav"});
        EXPECT_EQ(p.wait(20000), 4) << c.what;
        EXPECT_TRUE(contains(p.err(), c.says)) << c.what << ": " << p.err();
    }
}

}  // namespace
