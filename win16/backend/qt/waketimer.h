// The end of a wait for input: a precise Qt timer whose tick only marks
// that the time is up. It is armed with QObject's own timer (no QTimer
// signal) and kept running while the layer asks for the same wake-up.
#pragma once

#include <QObject>
#include <chrono>

namespace win16::qt {

class WakeTimer : public QObject {
public:
    // Wake after `ms` milliseconds (at least 1).
    void arm(int ms);
    void disarm();
    bool fired() const { return fired_; }
    void clearFired() { fired_ = false; }

protected:
    void timerEvent(QTimerEvent*) override;

private:
    using Clock = std::chrono::steady_clock;
    int id_ = 0;
    int interval_ = 0;
    Clock::time_point next_{};  // when the running timer ticks next, never later than Qt's own
    bool fired_ = false;
};

}  // namespace win16::qt
