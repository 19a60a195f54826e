#include "console/console_input.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace win16::backend {

std::vector<TermKeyPress> KeyDecoder::feed(const char* data, size_t n)
{
    pending_.append(data, n);
    std::vector<TermKeyPress> keys;
    size_t i = 0;
    auto plain = [&](TermKey k) { keys.push_back({k, 0}); };
    while (i < pending_.size()) {
        unsigned char c = static_cast<unsigned char>(pending_[i]);
        if (c != 0x1B) {
            if (c == '\r' || c == '\n')
                plain(TermKey::Enter);
            else if (c == 0x03)
                plain(TermKey::Interrupt);
            else if (c == 0x1A)
                plain(TermKey::Suspend);
            else if (c == ' ')
                plain(TermKey::Space);
            else if (c >= 0x20 && c < 0x7F)
                keys.push_back({TermKey::Char, static_cast<char>(c)});
            ++i;
            continue;
        }
        if (i + 1 >= pending_.size()) {  // Escape alone at the end of what came
            plain(TermKey::Escape);
            ++i;
            continue;
        }
        char intro = pending_[i + 1];
        if (intro != '[' && intro != 'O') {  // Escape, then an ordinary key
            plain(TermKey::Escape);
            ++i;
            continue;
        }
        // CSI or SS3: parameters, then one final byte from '@' to '~'.
        size_t end = i + 2;
        while (end < pending_.size() && (pending_[end] < 0x40 || pending_[end] > 0x7E))
            ++end;
        if (end >= pending_.size())
            break;  // the rest of the sequence is still on its way
        std::string params = pending_.substr(i + 2, end - i - 2);
        switch (pending_[end]) {
        case 'A': plain(TermKey::Up); break;
        case 'B': plain(TermKey::Down); break;
        case 'C': plain(TermKey::Right); break;
        case 'D': plain(TermKey::Left); break;
        case '~':
            if (params == "5")
                plain(TermKey::PageUp);
            else if (params == "6")
                plain(TermKey::PageDown);
            break;
        }
        i = end + 1;
    }
    pending_.erase(0, i);
    return keys;
}

namespace {

// What a signal handler needs: the terminal's settings from before, and a
// pipe that turns SIGINT into a key. Process-wide, as the terminal is.
struct termios g_saved;
volatile sig_atomic_t g_savedValid = 0;
volatile sig_atomic_t g_interrupts = 0;
int g_wake[2] = {-1, -1};

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// A crash: the terminal is put back, then the handler from before (a
// sanitizer's, or the default) meets the fault again and reports it.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction g_before[NSIG];

void restoreTerminal()
{
    if (g_savedValid)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

// The same from a signal handler: the status line is ended too, so that the
// shell's prompt starts on a line of its own.
void restoreAfterSignal()
{
    if (!g_savedValid)
        return;
    restoreTerminal();
    (void)!write(STDERR_FILENO, "\n", 1);
}

void onSignal(int sig)
{
    // The first SIGINT closes the window like Ctrl-C; a second one, and any
    // other of these signals, ends the process as the signal does.
    int before = g_interrupts;
    g_interrupts = before + 1;
    if (sig == SIGINT && before == 0 && g_wake[1] >= 0) {
        char k = 0x03;
        int saved = errno;
        (void)!write(g_wake[1], &k, 1);
        errno = saved;
        return;
    }
    restoreAfterSignal();
    signal(sig, SIG_DFL);
    raise(sig);
}

void onFault(int sig, siginfo_t* info, void*)
{
    restoreAfterSignal();
    sigaction(sig, &g_before[sig], nullptr);
    // A fault happens again on return; a signal that was sent is sent again
    // (it waits until this handler returns).
    if (info && info->si_code <= 0)
        raise(sig);
}

}  // namespace

RawInput::~RawInput() { stop(); }

bool RawInput::start()
{
    if (active_)
        return true;
    if (!isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp())
        return false;
    struct termios t;
    if (tcgetattr(STDIN_FILENO, &t) != 0)
        return false;
    if (g_wake[0] < 0 && pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_saved = t;
    g_savedValid = 1;
    static bool handlers = false;
    if (!handlers) {
        handlers = true;
        std::atexit(restoreTerminal);
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        for (int s : kEndingSignals)
            sigaction(s, &sa, nullptr);
        struct sigaction fault {};
        fault.sa_sigaction = onFault;
        fault.sa_flags = SA_SIGINFO;
        sigemptyset(&fault.sa_mask);
        for (int s : kFaultSignals)
            sigaction(s, &fault, &g_before[s]);
    }
    t.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
    t.c_iflag &= ~tcflag_t(IXON | ICRNL);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    active_ = true;
    return true;
}

void RawInput::stop()
{
    if (!active_)
        return;
    restoreTerminal();
    g_savedValid = 0;
    active_ = false;
}

void RawInput::suspend()
{
    struct termios raw;
    if (tcgetattr(STDIN_FILENO, &raw) != 0)
        return;
    restoreTerminal();
    raise(SIGTSTP);  // stops here until the shell continues the job
    if (tcgetpgrp(STDIN_FILENO) == getpgrp())
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    else
        stop();  // continued in the background: no keyboard any more
}

void RawInput::wait(int timeoutMs, std::vector<TermKeyPress>& out, int wakeFd)
{
    pollfd fds[3] = {{active_ ? STDIN_FILENO : -1, POLLIN, 0}, {g_wake[0], POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int n = poll(fds, 3, timeoutMs < 0 ? -1 : timeoutMs);
    if (n <= 0)
        return;
    char buf[64];
    if (fds[1].revents & POLLIN) {
        ssize_t got = read(g_wake[0], buf, sizeof buf);
        if (got > 0)
            out.push_back({TermKey::Interrupt, 0});
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
        if (got > 0) {
            for (const TermKeyPress& k : decoder_.feed(buf, size_t(got))) {
                if (k.key == TermKey::Suspend)
                    suspend();
                else
                    out.push_back(k);
            }
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            // The terminal went away: nobody can answer any more.
            stop();
            out.push_back({TermKey::Interrupt, 0});
        }
    }
}

}  // namespace win16::backend
