// While one of these lives, standard error goes to /dev/null. libasound
// prints a page of errors to it when a machine has no sound card, which
// would bury the status line of a headless run; SDL itself reports its
// errors through SDL_GetError, so nothing is lost.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace msnd {

class QuietStderr {
public:
    QuietStderr()
    {
        fflush(stderr);
        saved_ = dup(2);
        int nul = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nul >= 0) {
            dup2(nul, 2);
            close(nul);
        }
    }
    ~QuietStderr()
    {
        if (saved_ >= 0) {
            fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace msnd
