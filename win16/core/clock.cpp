/*
 * Serves milliseconds from either the steady clock or a stored virtual count; setVirtual restarts
 * both from zero, and advanceTo moves the virtual one forward.
 */
#include "clock.h"

#include <chrono>

namespace win16 {

static uint64_t monotonicNs()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

Clock& Clock::instance()
{
    static Clock clock;
    return clock;
}

Clock::Clock() : startNs_(monotonicNs()) {}

void Clock::setVirtual(bool v)
{
    virtual_ = v;
    virtualMs_ = 0;
    startNs_ = monotonicNs();
}

uint64_t Clock::now64() const
{
    if (virtual_)
        return virtualMs_;
    return (monotonicNs() - startNs_) / 1000000u;
}

uint32_t Clock::now() const { return static_cast<uint32_t>(now64()); }

void Clock::advanceTo(uint64_t ms)
{
    // An earlier target is ignored: at 500, advanceTo(300) leaves 500.
    if (virtual_ && ms > virtualMs_)
        virtualMs_ = ms;
}

}  // namespace win16
