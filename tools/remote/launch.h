// Starting a player for the remote control when none runs, as a file
// manager's "open with" needs: one start at a time, detached from the caller.
#pragma once

#include <sys/types.h>

#include <string>

// Holds the start lock in the runtime folder for its lifetime, so that two
// remote calls at once (several files opened together) start one player
// between them: the second waits and then finds the first one's window.
class StartLock {
public:
    // Waits at most `timeoutMs` for the lock; without it the caller goes on.
    StartLock(const std::string& runtimeDir, int timeoutMs);
    ~StartLock();
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Starts `maudio` from this program's own folder with no file, in a session
// of its own with its standard streams on /dev/null, so that whoever ran the
// remote waits for nothing. The child's id, or -1 with `why` saying why.
pid_t startPlayer(std::string& why);
