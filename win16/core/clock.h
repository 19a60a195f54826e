// The layer's one clock: real milliseconds since start, or the script's
// virtual milliseconds, which only the message loop advances.
#pragma once

#include <cstdint>

namespace win16 {

class Clock {
public:
    static Clock& instance();

    bool isVirtual() const { return virtual_; }
    void setVirtual(bool v);

    // Milliseconds since the program started (wraps at 2^32 as on the platform).
    uint32_t now() const;

    // Virtual clock only: move time forward to `ms` (never backwards).
    void advanceTo(uint64_t ms);
    uint64_t now64() const;

private:
    Clock();
    bool virtual_ = false;
    uint64_t virtualMs_ = 0;
    uint64_t startNs_ = 0;
};

}  // namespace win16
