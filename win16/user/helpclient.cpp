/*
 * Shows help files in a separate viewer process, steered by text commands over a socket. show
 * filters the WinHelp command, maps the DOS path to a host path and keeps one ViewerProcess
 * between calls. showTopic reuses a running viewer or starts one. A thread reaps the child and
 * sets a shared flag, by which running notices the end and drops the old state.
 */
#include "user/helpclient.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <win16ext.h>

#include "backend/backend.h"
#include "core/clock.h"

extern char** environ;

namespace win16::help {

ViewerProcess::~ViewerProcess()
{
    // The viewer outlives the program unless it was told to quit, as a
    // help window does; only the connection goes.
    if (fd_ >= 0)
        ::close(fd_);
    // Destroying a joinable std::thread terminates the program, and joining would block until the
    // viewer ends.
    if (reaper_.joinable())
        reaper_.detach();
}

bool ViewerProcess::running()
{
    if (pid_ <= 0)
        return false;
    if (exited_ && *exited_) {
        forget();
        return false;
    }
    return true;
}

void ViewerProcess::forget()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    pid_ = -1;
    file_.clear();
    if (reaper_.joinable()) {
        // Once the flag is set the thread is done waiting, so the join cannot hang on a live
        // viewer. The flag is read here, so it is reset only afterwards.
        if (*exited_)
            reaper_.join();
        else
            reaper_.detach();  // it still reaps the viewer when that ends
    }
    exited_.reset();
}

void ViewerProcess::watch(pid_t pid)
{
    // The viewer ends when its user closes it, at any time: a thread waits
    // for it, so that it never stays behind as a defunct process.
    exited_ = std::make_shared<std::atomic<bool>>(false);
    // The thread holds its own reference to the flag and can still set it after forget or the
    // destructor.
    reaper_ = std::thread([pid, done = exited_] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        *done = true;
    });
}

bool ViewerProcess::send(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        // A stream socket may take only part of the text, hence the loop. MSG_NOSIGNAL turns a
        // closed viewer into an error instead of a fatal SIGPIPE.
        ssize_t n = ::send(fd_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

bool ViewerProcess::start(const std::string& hostFile, long context)
{
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        error_ = std::string("no connection for the help viewer: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Both socket ends close on exec, but the duplicate on stdin does not, so stdin is the
    // viewer's only hold on the connection.
    posix_spawn_file_actions_adddup2(&fa, sv[1], STDIN_FILENO);
    std::string ctx = std::to_string(context);
    std::vector<char*> argv{const_cast<char*>(program_.c_str()), const_cast<char*>("--commands"),
                            const_cast<char*>(hostFile.c_str())};
    if (context >= 0)
        argv.push_back(ctx.data());
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, program_.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(sv[1]);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (rc != 0) {
        ::close(sv[0]);
        error_ = "The help viewer " + program_ + " cannot be started: " + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    fd_ = sv[0];
    file_ = hostFile;
    watch(pid);
    return true;
}

bool ViewerProcess::showTopic(const std::string& hostFile, long context)
{
    error_.clear();
    if (running()) {
        // For context 12 in the file already open this sends "show 12"; another file puts a "file"
        // line before it, and a negative context sends "contents".
        std::string cmd;
        if (hostFile != file_)
            cmd += "file " + hostFile + "\n";
        cmd += context >= 0 ? "show " + std::to_string(context) + "\n" : std::string("contents\n");
        if (send(cmd)) {
            file_ = hostFile;
            return true;
        }
        forget();  // it went away meanwhile: start a new one
    }
    return start(hostFile, context);
}

void ViewerProcess::quit()
{
    if (!running())
        return;
    send("quit\n");
    ::close(fd_);
    // Marked closed so that forget does not close it again. The wait is at most 100 times 10 ms,
    // about a second; a slower viewer is left to its thread.
    fd_ = -1;
    for (int i = 0; i < 100 && !*exited_; i++)
        usleep(10000);
    forget();
}

std::string viewerProgram()
{
    if (const char* v = std::getenv("WIN16_HELP_VIEWER"); v && *v)
        return v;
    // Looks beside the binary that holds this function: /opt/lib/x.so gives /opt/lib/w16help.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&viewerProgram), &info) && info.dli_fname) {
        std::string lib = info.dli_fname;
        size_t slash = lib.rfind('/');
        if (slash != std::string::npos)
            return lib.substr(0, slash + 1) + "w16help";
    }
    return "w16help";
}

BOOL show(HWND, LPCSTR file, UINT cmd, DWORD data)
{
    static std::unique_ptr<ViewerProcess> viewer;
    if (cmd == HELP_QUIT) {
        if (viewer)
            viewer->quit();
        return TRUE;
    }
    // Scripted and headless runs record the call in the trace and show nothing.
    if (Clock::instance().isVirtual() || !backend::current().onDesktop())
        return TRUE;
    if (!file)
        return FALSE;
    char host[1024];
    if (!W16HostPath(file, host, sizeof host)) {
        std::fprintf(stderr, "help: the help file %s is not on a known drive\n", file);
        return FALSE;
    }
    long context;
    // A context of -1 stands for the contents page; HELP_KEY also lands there, its keyword unused.
    switch (cmd) {
    case HELP_CONTEXT: context = long(data); break;
    case HELP_INDEX:
    case HELP_HELPONHELP:
    case HELP_KEY: context = -1; break;
    case HELP_SETINDEX: return TRUE;
    default: return FALSE;
    }
    if (!viewer)
        viewer = std::make_unique<ViewerProcess>(viewerProgram());
    if (!viewer->showTopic(host, context)) {
        std::fprintf(stderr, "%s\n", viewer->error().c_str());
        return FALSE;
    }
    return TRUE;
}

}  // namespace win16::help
