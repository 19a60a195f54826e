/*
 * Judges a library file in two separate ways before the program loads it itself. The static way
 * maps the file read-only and hands its bytes to the table check, which runs none of the library's
 * code. The other way forks a child that really loads and unloads the library, so that a crash or
 * a hang costs only the child. The child's exit status carries the verdict, and a pipe carries the
 * loader's own message. Both ways return false with a reason in `why` and leave `why` alone on
 * success.
 */
#include "kernel/elfcheck.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "kernel/elftables.h"

namespace win16 {

namespace {

// The file, mapped read-only; a FIFO or device is refused before any read.
class MappedFile {
public:
    explicit MappedFile(const std::string& host)
    {
        // O_NONBLOCK keeps the open of a FIFO without a writer from waiting. What was opened is
        // then asked of the descriptor, not of the path, so both answers concern the same file.
        int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        struct stat st;
        if (fd < 0) {
            why_ = "not a readable file";
            return;
        }
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            why_ = "not a regular file";
        } else if (st.st_size > 0) {
            size_ = uint64_t(st.st_size);
            void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
            if (p == MAP_FAILED)
                why_ = "not a readable file";
            else
                data_ = static_cast<const uint8_t*>(p);
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (data_)
            ::munmap(const_cast<uint8_t*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const char* why() const { return why_; }
    const uint8_t* data() const { return data_; }
    // An empty file gives null and 0 with no reason set; the table check then refuses it.
    uint64_t size() const { return data_ ? size_ : 0; }

private:
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    const char* why_ = nullptr;
};

// Waits up to `ms` for the child to end and reaps it. Asleep on the child's
// pidfd, which becomes readable when it ends: one wake-up, however long the
// load takes. Without pidfds (an old kernel) it looks every millisecond.
bool waitForChild(pid_t pid, int ms, int& status, int& error)
{
    // waitpid gives 0 while the child still runs. A failure, such as ECHILD when something else
    // has reaped the child, goes into `error` and counts as not reaped.
    auto reaped = [&] {
        pid_t r;
        do
            r = ::waitpid(pid, &status, WNOHANG);
        while (r < 0 && errno == EINTR);
        if (r < 0)
            error = errno;
        return r == pid;
    };
    if (int fd = int(::syscall(SYS_pidfd_open, pid, 0)); fd >= 0) {
        using namespace std::chrono;
        const auto until = steady_clock::now() + milliseconds(ms);
        bool done = false, pollFailed = false;
        for (;;) {
            // Counted anew from the fixed deadline: a signal that interrupts poll 1200 ms into a
            // wait of 5000 leaves 3800, not another 5000.
            long long left = duration_cast<milliseconds>(until - steady_clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            int n = ::poll(&p, 1, int(std::max(left, 0LL)));
            pollFailed = n < 0 && errno != EINTR;
            // Asked after every wake-up, a timeout included, so a child that ends right at the
            // deadline still counts.
            done = reaped();
            if (done || error || pollFailed || (n == 0 && left <= 0))
                break;
        }
        ::close(fd);
        if (!pollFailed)
            return done;
    }
    for (int waited = 0; waited < ms; ++waited) {
        if (reaped())
            return true;
        if (error)
            return false;
        timespec one{0, 1000000};
        ::nanosleep(&one, nullptr);
    }
    return reaped();
}

}  // namespace

bool checkSharedLibraryImage(const uint8_t* data, size_t size, std::string& why)
{
    static const uint8_t none = 0;
    // An empty file comes with a null pointer; the check gets the address of a real byte and size
    // 0 instead.
    const char* wrong = checkLibraryTables(size ? data : &none, size);
    if (wrong)
        why = wrong;
    return !wrong;
}

bool checkSharedLibrary(const std::string& host, std::string& why)
{
    MappedFile file(host);
    if (file.why()) {
        why = file.why();
        return false;
    }
    return checkSharedLibraryImage(file.data(), file.size(), why);
}

bool trialLoad(const std::string& host, int dlopenFlags, std::string& why)
{
    // Non-blocking: a process the library's code started may hold the
    // pipe open after the child has gone.
    int report[2];
    if (::pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) {
        why = std::string("no trial load possible: ") + std::strerror(errno);
        return false;
    }
    pid_t pid = ::fork();
    if (pid < 0) {
        why = std::string("no trial load possible: ") + std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (pid == 0) {
        // The child: no core file, no output, and the loader's own message
        // back through the pipe when it refuses the library.
        struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3 && null >= 0; ++fd)
            ::dup2(null, fd);
        ::close(report[0]);
        ::setenv("WIN16_TRIAL_LOAD", "1", 1);
        // A crash in the initialisers ends only this copy of the program. The child leaves through
        // _exit, which skips the exit handlers and the buffered output it inherited from the
        // parent.
        void* dl = ::dlopen(host.c_str(), dlopenFlags);
        if (!dl) {
            const char* e = ::dlerror();
            ssize_t ignored = ::write(report[1], e ? e : "refused", e ? std::strlen(e) : 7);
            (void)ignored;
            ::_exit(1);
        }
        ::_exit(::dlclose(dl) == 0 ? 0 : 1);
    }
    ::close(report[1]);

    // A few seconds at most: a damaged library must not hang the program.
    int status = 0, waitError = 0;
    bool finished = waitForChild(pid, 5000, status, waitError);
    // After a failed waitpid the pid can no longer be taken for this child, so it gets neither the
    // kill nor the blocking wait.
    bool lost = waitError != 0;
    if (!finished && !lost) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    char text[512];
    // The child writes before it ends, so its message is already in the pipe; with none there the
    // read returns at once with 0 or -1. A message over 511 bytes is cut.
    ssize_t n = ::read(report[0], text, sizeof text - 1);
    ::close(report[0]);
    if (finished && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    // The order matters: a lost child has no status, and an unfinished one would show the SIGKILL
    // sent above as if the library had crashed.
    if (lost)
        why = std::string("its trial load could not be watched: ") + std::strerror(waitError);
    else if (!finished)
        why = "loading it did not finish";
    else if (n > 0)
        why = std::string(text, size_t(n));
    else if (WIFSIGNALED(status))
        why = "loading it crashed (signal " + std::to_string(WTERMSIG(status)) +
              ") in the dynamic linker, its initialisers or its finalisers";
    else
        why = "loading it failed in the dynamic linker, its initialisers or its finalisers";
    return false;
}

}  // namespace win16
