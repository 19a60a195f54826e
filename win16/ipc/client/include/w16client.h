// The client side of the layer across processes, for a plain command-line
// tool that stands beside the programs: no window, no backend, no instance
// lock. It finds this user's programs' top-level windows in their runtime
// folder and sends them the messages that cross to another process, and it
// gives a host path its DOS form as the programs' command lines do. A tool
// that links it carries the resources of the program it talks to (built
// with win16_resources): which messages carry a text is read from that
// program's declaration, as the program itself reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win16::client {

// How long a call waits for a program to take it, or to answer it.
constexpr int kWaitMs = 2000;
// The longest path a command carries: the platform's path buffer less its NUL.
constexpr size_t kMaxPath = 127;

struct Window {
    int pid = 0;
    uint16_t hwnd = 0;  // the handle in its own process
    std::string title;  // as its process last listed it
};

// What became of a call.
enum class Outcome {
    Done,      // posted, or answered
    Gone,      // the program no longer runs
    NotTaken,  // it runs, but did not take the call in time
    NoAnswer,  // it took the call but did not answer in time, or has no such window
    Refused,   // the message cannot cross (a path longer than kMaxPath)
};

// This user's running programs, through their runtime folder.
class Programs {
public:
    // Chooses the runtime folder; when it is not private to the user,
    // ready() is false and why() says what is wrong with it.
    Programs();
    bool ready() const { return !dir_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& folder() const { return dir_; }

    // The top-level windows of every other running program, by process id,
    // then in each program's own order.
    std::vector<Window> windows() const;
    // WM_COMMAND `id` posted to the window; with `path`, the window's lParam
    // is the address of a copy of it.
    Outcome postCommand(const Window& w, uint16_t id, const char* path = nullptr) const;
    // The text of the window's control `id`.
    Outcome controlText(const Window& w, int id, std::string& text) const;
    // The busy question the talked-to program declares: whether the window's
    // program is busy, and with which file.
    Outcome askBusy(const Window& w, bool& busy, std::string& name) const;

private:
    std::string dir_, why_;
};

// Sets the tool's drives as a program's start does: C: is the tool's own
// folder, Z: is "/", unless WIN16_DRIVES says otherwise.
void useDrivesOf(const char* argv0);
// The DOS form of an absolute host path under those drives; none when it
// lies outside every drive.
std::optional<std::string> dosPath(const std::string& hostPath);

}  // namespace win16::client
