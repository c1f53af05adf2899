#pragma once
// A minimum wait for coroutines: a precise timer, since a coarse one may fire early.

#include <QCoro/QCoroTimer>
#include <QCoro/QCoroTask>
#include <QTimer>

namespace morvel {

inline QCoro::Task<> pause(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(ms);
    co_await timer;
}

}  // namespace morvel
