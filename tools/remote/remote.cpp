// maudio-remote open FILE | play | stop | status | play-file [FILE]
//
// Sends the running player the commands another program may send it, as the
// player declares them in its resources (compiled in here too): open the
// file (its host path turned into its DOS form here by the layer's own
// rules), play and stop; status asks for the title, the time read-out and,
// with the busy question, whether it plays.
// play-file is the file manager's "open with": it starts a player when none
// runs, then opens the file and plays it.
// Exit status: 0 done, 1 the player did not answer, 2 no player runs,
// 3 the path was refused, 4 no player could be started, 5 the player did not
// take the command in time, 6 the file cannot be read, 64 wrong use.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "ipc/marshal.h"
#include "ipc/registry.h"
#include "kernel/context.h"
#include "kernel/instance.h"
#include "kernel/process.h"
#include "launch.h"
#include "core/resources.h"

namespace {

using namespace win16;

// The player's own declaration: its title, commands, read-out and the
// messages that carry its texts.
const res::ProgramInfo& declared()
{
    static const res::ProgramInfo* info = res::programInfoIn(Win16ModuleResources());
    return *info;
}

const ipc::Crossings& crossings()
{
    static const ipc::Crossings table(declared());
    return table;
}
// How long a started player may take to list its window; a started copy
// that ends (refused: another started at the same moment) leaves the other
// this long to appear.
constexpr int kStartMs = 15000;
constexpr int kAfterEndMs = 3000;

// The version of the player it comes with, in the player's own words.
constexpr const char kVersion[] = "VornSound Player 1.0";

constexpr const char kUsage[] =
    "usage: maudio-remote open FILE | play | stop | status | play-file [FILE]\n"
    "Sends a command to the VornSound Player that runs for this user.\n"
    "\n"
    "  open FILE       open FILE in the player\n"
    "  play, stop      play or stop the open file\n"
    "  status          print the title, the read-out and whether it plays\n"
    "  play-file FILE  open FILE and play it, starting a player when none runs\n"
    "  --help          show this text and end\n"
    "  --version       show the version and end\n"
    "\n"
    "Exit status: 0 done; 1 the player did not answer; 2 no player runs;\n"
    "3 the path was refused; 4 no player could be started; 5 the player did\n"
    "not take the command within 2 s; 6 the file cannot be read; 64 wrong use.\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 64;
}

std::optional<ipc::PeerWindow> findPlayer(const std::string& dir)
{
    for (auto& w : ipc::peerWindows(dir, ::getpid()))
        if (w.title.rfind(declared().identity, 0) == 0)
            return w;
    return std::nullopt;
}

int noPlayer()
{
    std::fprintf(stderr, "maudio-remote: no %s is running\n", declared().identity);
    return 2;
}

// The exit status of a call that did not get through, said on standard
// error. A player busy for a moment is waited for, up to the limit.
int failed(ipc::Outcome out, const ipc::PeerWindow& player)
{
    switch (out) {
    case ipc::Outcome::Gone:
        return noPlayer();
    case ipc::Outcome::NotTaken:
        std::fprintf(stderr,
                     "maudio-remote: the player (process %d) runs but did not take the command within %d s\n",
                     player.pid, ipc::kSendTimeoutMs / 1000);
        return 5;
    default:
        std::fprintf(stderr, "maudio-remote: the player (process %d) did not answer\n", player.pid);
        return 1;
    }
}

int post(const std::string& dir, const ipc::PeerWindow& player, uint64_t id, const char* path)
{
    ipc::Request req;
    if (!crossings().prepare(ipc::kMsgCommand, id, reinterpret_cast<intptr_t>(path), true, req))
        return 3;
    req.kind = ipc::RequestKind::Post;
    req.hwnd = player.hwnd;
    ipc::Reply none;
    ipc::Outcome out = ipc::call(dir, player.pid, req, none, ipc::kSendTimeoutMs, nullptr);
    return out == ipc::Outcome::Done ? 0 : failed(out, player);
}

// 0 when the window answered, else the exit status, said.
int ask(const std::string& dir, const ipc::PeerWindow& player, ipc::Request req, ipc::Reply& reply)
{
    req.hwnd = player.hwnd;
    ipc::Outcome out = ipc::call(dir, player.pid, req, reply, ipc::kSendTimeoutMs, nullptr);
    if (out == ipc::Outcome::Done && !reply.delivered)
        out = ipc::Outcome::NoAnswer;
    return out == ipc::Outcome::Done ? 0 : failed(out, player);
}

int status(const std::string& dir, const ipc::PeerWindow& player)
{
    ipc::Request text;
    text.kind = ipc::RequestKind::ControlText;
    text.wParam = declared().readout;
    ipc::Reply time;
    uintptr_t slot = 0;
    ipc::Request busy;
    crossings().prepare(declared().busyQuery, 0, reinterpret_cast<intptr_t>(&slot), false, busy);
    busy.kind = ipc::RequestKind::Send;
    ipc::Reply answer;
    if (int code = ask(dir, player, text, time))
        return code;
    if (int code = ask(dir, player, busy, answer))
        return code;
    ipc::AnswerBuffer name;
    crossings().conclude(busy, answer, reinterpret_cast<intptr_t>(&slot), name);
    std::printf("title: %s\ntime: %s\n", player.title.c_str(), time.text.c_str());
    if (slot)
        std::printf("state: playing %s\n", reinterpret_cast<const char*>(slot));
    else
        std::printf("state: stopped\n");
    return 0;
}

// A path already in DOS form ("C:\\..."): the player's to read.
bool dosForm(const std::string& arg)
{
    return arg.size() >= 2 && arg[1] == ':' && std::isalpha(static_cast<unsigned char>(arg[0]));
}

// The DOS form of a host path, by the layer's own rules (as for a command
// line); a DOS path stays as it is.
std::optional<std::string> dosPath(const char* file)
{
    std::string arg = file;
    if (dosForm(arg))
        return arg;
    std::error_code ec;
    std::string host = std::filesystem::absolute(arg, ec).lexically_normal().string();
    if (ec)
        return std::nullopt;
    return kernel().dos.toDos(host);
}

// Why the player could not read the host file, or empty when it can.
std::string unreadable(const char* file)
{
    int fd = ::open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    struct stat st;
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? "" : S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a file";
}

// Waits for a player's window to be listed after `child` was started.
std::optional<ipc::PeerWindow> awaitPlayer(const std::string& dir, pid_t child)
{
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(kStartMs);
    int ended = -1;
    for (;;) {
        if (auto player = findPlayer(dir))
            return player;
        int status = 0;
        if (ended < 0 && ::waitpid(child, &status, WNOHANG) == child) {
            ended = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            deadline = std::min(deadline, clock::now() + std::chrono::milliseconds(kAfterEndMs));
        }
        if (clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (ended >= 0)
        std::fprintf(stderr, "maudio-remote: the started player ended with status %d before its window showed\n",
                     ended);
    else
        std::fprintf(stderr, "maudio-remote: the started player (process %d) showed no window within %d s\n",
                     child, kStartMs / 1000);
    return std::nullopt;
}

// The running player, or one started for the caller; one start at a time.
int playFile(const std::string& dir, const std::string& path)
{
    StartLock lock(dir, kStartMs + 5000);
    auto player = findPlayer(dir);
    if (!player) {
        std::string why;
        pid_t child = startPlayer(why);
        if (child < 0) {
            std::fprintf(stderr, "maudio-remote: %s\n", why.c_str());
            return 4;
        }
        player = awaitPlayer(dir, child);
        if (!player)
            return 4;
    }
    if (path.empty())
        return 0;
    if (int code = post(dir, *player, declared().openPath, path.c_str()))
        return code;
    return post(dir, *player, declared().play, nullptr);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    std::string verb = argv[1];
    if (argc == 2 && (verb == "--help" || verb == "--version")) {
        std::printf("%s%s", verb == "--help" ? kUsage : kVersion, verb == "--help" ? "" : "\n");
        return 0;
    }
    bool playfile = verb == "play-file";
    bool takesFile = verb == "open" || playfile;
    bool known = takesFile || verb == "play" || verb == "stop" || verb == "status";
    int files = argc - 2;
    if (!known || files > (takesFile ? 1 : 0) || (verb == "open" && files != 1) || (files == 1 && !*argv[2]))
        return usage();
    bool open = files == 1;

    std::string why;
    std::string dir = chooseRuntimeDir(why);
    if (dir.empty()) {
        std::fprintf(stderr, "maudio-remote: %s\n", why.c_str());
        return 2;
    }

    std::string path;
    if (open) {
        initProcess(argv[0], nullptr);  // the drive map: C: is this program's folder
        auto dos = dosPath(argv[2]);
        // A host file the player could not read is refused here, with its
        // reason, rather than named to the player.
        if (std::string why; dos && !dosForm(argv[2]) && !(why = unreadable(argv[2])).empty()) {
            std::fprintf(stderr, "maudio-remote: cannot read %s: %s\n", argv[2], why.c_str());
            return 6;
        }
        if (!dos) {
            std::fprintf(stderr, "maudio-remote: %s lies outside every drive of the player\n", argv[2]);
            return 3;
        }
        if (dos->size() > ipc::kMaxText) {
            std::fprintf(stderr,
                         "maudio-remote: the path is %zu characters long as %s, longer than the player "
                         "takes (%zu)\n",
                         dos->size(), dos->c_str(), ipc::kMaxText);
            return 3;
        }
        path = *dos;
    }

    if (playfile)
        return playFile(dir, path);
    auto player = findPlayer(dir);
    if (!player)
        return noPlayer();
    if (open)
        return post(dir, *player, declared().openPath, path.c_str());
    if (verb == "play")
        return post(dir, *player, declared().play, nullptr);
    if (verb == "stop")
        return post(dir, *player, declared().stop, nullptr);
    return status(dir, *player);
}
