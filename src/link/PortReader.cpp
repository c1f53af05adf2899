#include "link/PortReader.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace morvel::backend {

bool isBusyCode(int code) { return code == EWOULDBLOCK || code == EAGAIN || code == EBUSY; }

bool takeExclusive(int fd, const QString& portName, SerialPortError* error) {
    const char* step = nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        step = "lock";
    else if (::isatty(fd) && ::ioctl(fd, TIOCEXCL) != 0)
        step = "exclusive mode";
    if (!step) return true;
    const int code = errno;
    setError(error, {QStringLiteral("%1 is in use (%2): %3")
                         .arg(portName, QLatin1String(step), QString::fromLocal8Bit(std::strerror(code))),
                     code, isBusyCode(code)});
    return false;
}

void releaseExclusive(int fd) {
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
}

// What a port needs while it delivers received bytes. Shared with the notifier's slot, so that a
// callback that closes or destroys the port while it is being called does not pull the state
// from under the slot.
struct PortReader::State {
    bool active = false;
    ReadWaiting readWaiting;
    std::function<void(const QByteArray&)> onData;
    std::function<void(const SerialPortError&)> onError;
    QSocketNotifier* notifier = nullptr;

    void stop() {
        active = false;
        onData = nullptr;
        onError = nullptr;
        if (notifier) {
            notifier->setEnabled(false);
            // The notifier may be the sender of the slot now running.
            notifier->deleteLater();
            notifier = nullptr;
        }
    }

    // Reads what is waiting and delivers it: first the bytes, then a receive error, each only
    // while the reading is still on (a callback may have stopped it). The caller holds the state.
    void deliverWaiting() {
        QByteArray chunk;
        SerialPortError error;
        const bool failed = !readWaiting(chunk, error);
        if (!chunk.isEmpty() && active) {
            auto callback = onData;
            callback(chunk);
        }
        if (failed && active) {
            auto callback = onError;
            stop();
            if (callback) callback(error);
        }
    }
};

void PortReader::start(int fd, ReadWaiting readWaiting, std::function<void(const QByteArray&)> onData,
                       std::function<void(const SerialPortError&)> onError) {
    stop();
    state = std::make_shared<State>();
    state->active = true;
    state->readWaiting = std::move(readWaiting);
    state->onData = std::move(onData);
    state->onError = std::move(onError);
    state->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    std::weak_ptr<State> weak = state;
    QObject::connect(state->notifier, &QSocketNotifier::activated, state->notifier, [weak] {
        if (auto s = weak.lock(); s && s->active) s->deliverWaiting();
    });
}

void PortReader::stop() {
    if (state) state->stop();
    state.reset();
}

}  // namespace morvel::backend
