#include "backend/qt/waketimer.h"

#include <QTimerEvent>

namespace win16::qt {

void WakeTimer::arm(int ms)
{
    ms = std::max(ms, 1);
    const auto now = Clock::now();
    disarm();
    id_ = startTimer(std::chrono::milliseconds(ms), Qt::PreciseTimer);
    interval_ = ms;
    next_ = now + std::chrono::milliseconds(ms);
}

void WakeTimer::disarm()
{
    if (id_)
        killTimer(id_);
    id_ = 0;
}

void WakeTimer::timerEvent(QTimerEvent* e)
{
    if (e->timerId() != id_)
        return;
    fired_ = true;
    // Qt moves a precise timer on by its interval, or from now when it
    // has fallen behind.
    const auto now = Clock::now();
    next_ += std::chrono::milliseconds(interval_);
    if (next_ < now)
        next_ = now + std::chrono::milliseconds(interval_);
}

}  // namespace win16::qt
