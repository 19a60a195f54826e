// The end of a wait for input: a precise timer of QObject's own (no QTimer
// and its signal) whose tick only marks that the time is up.
#pragma once

#include <QObject>

namespace win16::qt {

class WakeTimer : public QObject {
public:
    ~WakeTimer() override { disarm(); }
    // Wake after `ms` milliseconds (at least 1); replaces an armed wake-up.
    void arm(int ms);
    void disarm();
    bool fired() const { return fired_; }
    void clearFired() { fired_ = false; }

protected:
    void timerEvent(QTimerEvent*) override;

private:
    int id_ = 0;
    bool fired_ = false;
};

}  // namespace win16::qt
