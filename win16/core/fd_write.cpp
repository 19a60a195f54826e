/*
 * Repeats write(2) until the whole buffer is out, resuming behind the bytes already taken and
 * stopping at a real failure.
 */
#include "core/fd_write.h"

#include <cerrno>
#include <unistd.h>

namespace win16 {

size_t writeAll(int fd, const void* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, static_cast<const char*>(data) + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    return done;
}

}  // namespace win16
