#pragma once
// What the serial back ends share: the reading of an open port, which delivers received bytes as
// they arrive through a socket notifier on the thread that started it, and the small helpers
// around a port's descriptor. Each back end supplies only its own read of the waiting bytes.
// Used by the back ends alone.

#include "link/SerialBackend.h"

#include <functional>
#include <memory>

namespace morvel::backend {

// Sets *error when the caller asked for it.
inline void setError(SerialPortError* error, SerialPortError value) {
    if (error) *error = std::move(value);
}

// Takes the exclusive use of a port just opened: its lock (flock, which refuses a second open even
// for root and within this process) and the terminal's exclusive mode (TIOCEXCL, which refuses
// other programs that do not take the lock, except root). False, with *error set, when another
// handle holds either: then error->busy is set, as it is for any other refusal of a port in use.
bool takeExclusive(int fd, const QString& portName, SerialPortError* error);

// Whether an error code of opening or locking a port says that another handle holds it.
bool isBusyCode(int code);

// Gives up the exclusive use taken when the port was opened. The exclusive mode belongs to the
// terminal, not to this descriptor: clear it, or the next open of a terminal that someone else
// keeps open would be refused.
void releaseExclusive(int fd);

class PortReader {
public:
    // Reads everything waiting on the port into chunk. Returns false, with error set, on a receive
    // error (a hang-up included); the bytes read before it are delivered all the same.
    using ReadWaiting = std::function<bool(QByteArray& chunk, SerialPortError& error)>;

    PortReader() = default;
    ~PortReader() { stop(); }
    PortReader(const PortReader&) = delete;
    PortReader& operator=(const PortReader&) = delete;

    // Stops an earlier reading, then delivers what arrives on fd to onData, on the calling
    // thread's event loop, until stop(). A receive error stops the reading and is given to
    // onError once.
    void start(int fd, ReadWaiting readWaiting, std::function<void(const QByteArray&)> onData,
               std::function<void(const SerialPortError&)> onError);
    void stop();

private:
    struct State;
    std::shared_ptr<State> state;
};

}  // namespace morvel::backend
