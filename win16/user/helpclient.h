// WinHelp's side of the help viewer: starts w16help on a help file at a
// topic, brings the same viewer to another topic on a later call, and
// closes it on HELP_QUIT. The viewer reads its commands from a socket on
// its standard input.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <sys/types.h>

namespace win16::help {

class ViewerProcess {
public:
    explicit ViewerProcess(std::string program) : program_(std::move(program)) {}
    ~ViewerProcess();

    // Shows topic `context` of the host file (the contents page when
    // context is negative), starting the viewer when none runs.
    bool showTopic(const std::string& hostFile, long context);
    // Asks the viewer to close and waits a moment for it.
    void quit();
    bool running();
    pid_t pid() const { return pid_; }
    const std::string& error() const { return error_; }

private:
    bool start(const std::string& hostFile, long context);
    void watch(pid_t pid);
    bool send(const std::string& text);
    void forget();

    std::string program_;
    std::string file_;
    std::string error_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::thread reaper_;                          // waits for the viewer to end
    std::shared_ptr<std::atomic<bool>> exited_;   // set by reaper_
};

// The viewer program: WIN16_HELP_VIEWER, else w16help beside libwin16.so.
std::string viewerProgram();

// WinHelp's hook: `file` as the program gives it (DOS view). The viewer is
// started only when the layer shows real windows; on the virtual clock or
// headless the call only succeeds.
BOOL show(HWND owner, LPCSTR file, UINT cmd, DWORD data);

}  // namespace win16::help
