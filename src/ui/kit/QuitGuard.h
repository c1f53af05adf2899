#pragma once
// Keeps the application from quitting in the middle of a device write without asking first.
// Closing the window (or the desktop session ending) while a write runs (DeviceWrites) asks,
// above the loading overlay: the write's name and device, "Wait" (the default, also Escape) and
// "Quit anyway". Waiting closes the window as soon as the last write has ended and its outcome
// has been told; a close while nothing writes goes through at once.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace morvel {

class QuitGuard : public QObject {
    Q_OBJECT
public:
    // Guards the closing of `window`, which it belongs to.
    explicit QuitGuard(QWidget* window);

    // Whether the window may close now. When a write runs, the question is asked (once, however
    // often the user closes) and the window closes later, when the answer or the write allows it.
    bool allowClose();
    bool isAsking() const { return asking; }
    bool isWaiting() const { return waiting; }

private:
    QCoro::Task<> ask();
    void closeWhenWritesEnd();

    QPointer<QWidget> window;
    bool asking = false;
    bool waiting = false;
    bool quitAnyway = false;
    QMetaObject::Connection endWatch;
};

}  // namespace morvel
