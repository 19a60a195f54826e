// maudio-remote open FILE | play | stop | status | play-file [FILE]
//
// Sends the running player the commands another program may send it: 1005
// (open the file, its host path turned into its DOS form here by the
// layer's own rules), 501 (play) and 506 (stop); status asks for the
// title, the time read-out and, with message 2024, whether it plays.
// play-file is the file manager's "open with": it starts a player when none
// runs, then opens the file and plays it.
// Exit status: 0 done, 1 the player did not answer, 2 no player runs,
// 3 the path was refused, 4 no player could be started, 5 the player did not
// take the command in time, 6 the file cannot be read, 7 the player did not
// open the file (play-file: nothing was played), 64 wrong use.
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

#include "launch.h"
#include "resource.h"
#include "w16client.h"

namespace {

using namespace win16::client;

constexpr const char kPlayerTitle[] = "VornSound Player";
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
    "not take the command within 2 s; 6 the file cannot be read; 7 the player\n"
    "did not open the file, so play-file played nothing; 64 wrong use.\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 64;
}

std::optional<Window> findPlayer(const Programs& programs)
{
    for (auto& w : programs.windows())
        if (w.title.compare(0, sizeof kPlayerTitle - 1, kPlayerTitle) == 0)
            return w;
    return std::nullopt;
}

int noPlayer()
{
    std::fprintf(stderr, "maudio-remote: no %s is running\n", kPlayerTitle);
    return 2;
}

// The exit status of a call that did not get through, said on standard
// error. A player busy for a moment is waited for, up to the limit.
int failed(Outcome out, const Window& player)
{
    switch (out) {
    case Outcome::Gone:
        return noPlayer();
    case Outcome::NotTaken:
        std::fprintf(stderr,
                     "maudio-remote: the player (process %d) runs but did not take the command within %d s\n",
                     player.pid, kWaitMs / 1000);
        return 5;
    case Outcome::Refused:
        return 3;
    default:
        std::fprintf(stderr, "maudio-remote: the player (process %d) did not answer\n", player.pid);
        return 1;
    }
}

// 0 when the call got through, else the exit status, said.
int result(Outcome out, const Window& player)
{
    return out == Outcome::Done ? 0 : failed(out, player);
}

int post(const Programs& programs, const Window& player, uint16_t id, const char* path)
{
    return result(programs.postCommand(player, id, path), player);
}

int status(const Programs& programs, const Window& player)
{
    std::string time, name;
    bool busy = false;
    if (int code = result(programs.controlText(player, IDC_TIME, time), player))
        return code;
    if (int code = result(programs.askBusy(player, busy, name), player))
        return code;
    std::printf("title: %s\ntime: %s\n", player.title.c_str(), time.c_str());
    if (busy)
        std::printf("state: playing %s\n", name.c_str());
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
    return win16::client::dosPath(host);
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
std::optional<Window> awaitPlayer(const Programs& programs, pid_t child)
{
    using clock = std::chrono::steady_clock;
    auto deadline = clock::now() + std::chrono::milliseconds(kStartMs);
    int ended = -1;
    for (;;) {
        if (auto player = findPlayer(programs))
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

// The title the player gives itself once it has opened the DOS path: its
// own title, a colon, a blank and the path's name part (after the last "\"
// or ":", a colon in the first place being no separator), composed in its
// 80-byte title buffer.
std::string openedTitle(const std::string& dos)
{
    size_t i = dos.size() - 1;
    while (i > 0 && dos[i] != '\\' && dos[i] != ':')
        --i;
    size_t name = i == 0 && dos[0] != '\\' ? 0 : i + 1;
    std::string title = std::string(kPlayerTitle) + ": " + dos.substr(name);
    return title.substr(0, 79);
}

// Waits, within the time a command is given, until the player's title names
// the file just sent: the sign that it opened it. A file it cannot open
// leaves the title as it was (the player says why in a box of its own), and
// a Play then would play the file before. A file of the same name already
// open leaves nothing to wait for.
int awaitOpened(const Programs& programs, const Window& player, const std::string& path, const char* file)
{
    std::string want = openedTitle(path);
    if (player.title == want)
        return 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    bool listed = true;
    while (listed) {
        listed = false;
        for (const auto& w : programs.windows()) {
            if (w.pid != player.pid || w.hwnd != player.hwnd)
                continue;
            if (w.title == want)
                return 0;
            listed = true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (listed)
        std::fprintf(stderr,
                     "maudio-remote: the player (process %d) did not open %s within %d s (it says why in its "
                     "window); nothing was played\n",
                     player.pid, file, kWaitMs / 1000);
    else
        std::fprintf(stderr, "maudio-remote: the player (process %d) closed without opening %s\n", player.pid,
                     file);
    return 7;
}

// The running player, or one started for the caller; one start at a time.
int playFile(const Programs& programs, const std::string& path, const char* file)
{
    StartLock lock(programs.folder(), kStartMs + 5000);
    auto player = findPlayer(programs);
    if (!player) {
        std::string why;
        pid_t child = startPlayer(why);
        if (child < 0) {
            std::fprintf(stderr, "maudio-remote: %s\n", why.c_str());
            return 4;
        }
        player = awaitPlayer(programs, child);
        if (!player)
            return 4;
    }
    if (path.empty())
        return 0;
    if (int code = post(programs, *player, IDM_OPENPATH, path.c_str()))
        return code;
    if (int code = awaitOpened(programs, *player, path, file))
        return code;
    return post(programs, *player, IDC_PLAY, nullptr);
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

    Programs programs;
    if (!programs.ready()) {
        std::fprintf(stderr, "maudio-remote: %s\n", programs.why().c_str());
        return 2;
    }

    std::string path;
    if (open) {
        useDrivesOf(argv[0]);  // C: is this program's folder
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
        if (dos->size() > kMaxPath) {
            std::fprintf(stderr,
                         "maudio-remote: the path is %zu characters long as %s, longer than the player "
                         "takes (%zu)\n",
                         dos->size(), dos->c_str(), kMaxPath);
            return 3;
        }
        path = *dos;
    }

    if (playfile)
        return playFile(programs, path, open ? argv[2] : "");
    auto player = findPlayer(programs);
    if (!player)
        return noPlayer();
    if (open)
        return post(programs, *player, IDM_OPENPATH, path.c_str());
    if (verb == "play")
        return post(programs, *player, IDC_PLAY, nullptr);
    if (verb == "stop")
        return post(programs, *player, IDC_STOP, nullptr);
    return status(programs, *player);
}
