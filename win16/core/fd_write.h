// Writing a whole buffer to a descriptor, however the system cuts it up.
#pragma once

#include <cstddef>

namespace win16 {

// Writes `size` bytes of `data` to `fd`, again after a signal or a short
// write. Returns how many were written: fewer than `size` when a write
// failed (errno tells why) or wrote nothing.
size_t writeAll(int fd, const void* data, size_t size);

}  // namespace win16
