#include "backend/qt/waketimer.h"

#include <QTimerEvent>
#include <algorithm>
#include <chrono>

namespace win16::qt {

void WakeTimer::arm(int ms)
{
    disarm();
    // A coarse timer may fire up to 5 % early, before the layer's timer is
    // due, and the layer would wake a second time for the rest.
    id_ = startTimer(std::chrono::milliseconds(std::max(ms, 1)), Qt::PreciseTimer);
}

void WakeTimer::disarm()
{
    if (id_)
        killTimer(id_);
    id_ = 0;
}

void WakeTimer::timerEvent(QTimerEvent* e)
{
    if (e->timerId() == id_)
        fired_ = true;
}

}  // namespace win16::qt
