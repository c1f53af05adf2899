// POSIX termios back end: opens device paths (pseudo-terminals of simulated trackers) by name.

#include "link/PortReader.h"

#include <QElapsedTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace morvel {
namespace {

using backend::PortReader;
using backend::releaseExclusive;
using backend::setError;
using backend::takeExclusive;

// errno is read first, before building the message, so later calls cannot overwrite it. busy and
// group keep their defaults; callers that need them set them afterwards.
SerialPortError osError(const QString& what) {
    const int code = errno;
    return {QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code))), code};
}

// Reads everything waiting; an end of file or EIO (the other side hung up) is one receive error.
bool readWaiting(int fd, QByteArray& chunk, SerialPortError& error) {
    char buffer[4096];
    // The descriptor is non-blocking, so the loop reads until the queue is empty. For example,
    // 5000 waiting bytes give a read of 4096, then 904, then EAGAIN, which returns true. Bytes
    // appended before an error stay in chunk and are still delivered.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            chunk.append(buffer, n);
            continue;
        }
        // A signal interrupted the read before any byte arrived, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        // With VMIN 1, as configure sets it, a read of 0 means the other side is gone, not an
        // empty queue.
        if (n == 0) {
            error = {QStringLiteral("read: the other side hung up"), EIO};
        } else {
            error = osError(QStringLiteral("read"));
        }
        return false;
    }
}

// Owns the descriptor from a successful open until close(). close() sets fd to -1, so isOpen()
// turns false and a second close does nothing; the destructor relies on this.
class PosixPort final : public SerialPort {
public:
    PosixPort(QString name, int fd) : portName(std::move(name)), fd(fd) {}
    ~PosixPort() override { close(); }

    QString name() const override { return portName; }
    bool isOpen() const override { return fd >= 0; }

    int write(const QByteArray& bytes, int timeoutMs, SerialPortError* error) override {
        if (fd < 0) {
            setError(error, {QStringLiteral("write: the port is not open"), EBADF});
            return -1;
        }
        // A non-blocking write may take only part of the bytes. The clock bounds the total wait
        // across all polls, not each poll separately.
        QElapsedTimer clock;
        clock.start();
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n > 0) {
                written += n;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                setError(error, osError(QStringLiteral("write")));
                return -1;
            }
            // The time left is the budget minus the time already spent. For example, with
            // timeoutMs 500 and 320 ms elapsed, poll waits at most 180 ms; once nothing is left,
            // the loop stops and returns a count that may be less than bytes.size().
            const int left = timeoutMs - int(clock.elapsed());
            if (left <= 0) break;  // timed out: report what went out, as a blocking write does
            pollfd p{fd, POLLOUT, 0};
            const int r = ::poll(&p, 1, left);
            // When poll is interrupted by EINTR, or times out with r == 0, the loop goes back to
            // write; the next pass recomputes left and breaks once the budget is spent.
            if (r < 0 && errno != EINTR) {
                setError(error, osError(QStringLiteral("poll")));
                return -1;
            }
            // A hang-up while waiting to write is reported with EIO, the same code readWaiting
            // uses.
            if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                setError(error, {QStringLiteral("write: the other side hung up"), EIO});
                return -1;
            }
        }
        return int(written);
    }

    bool flush(SerialPortError* error) override {
        // TCIFLUSH discards only unread input; pending output is left alone, as the SerialPort
        // contract requires.
        if (fd < 0 || ::tcflush(fd, TCIFLUSH) != 0) {
            setError(error, fd < 0 ? SerialPortError{QStringLiteral("flush: the port is not open"), EBADF}
                                   : osError(QStringLiteral("tcflush")));
            return false;
        }
        return true;
    }

    bool drain(SerialPortError* error) override {
        if (fd < 0) {
            setError(error, {QStringLiteral("drain: the port is not open"), EBADF});
            return false;
        }
        // tcdrain blocks until the output is sent; a signal that interrupts it restarts the wait.
        while (::tcdrain(fd) != 0) {
            if (errno == EINTR) continue;
            setError(error, osError(QStringLiteral("tcdrain")));
            return false;
        }
        return true;
    }

    void startReading(std::function<void(const QByteArray&)> onData,
                      std::function<void(const SerialPortError&)> onError) override {
        // Any earlier reading is stopped first, so one port never has two readers. A closed port
        // starts no reading at all, so neither callback is ever called.
        stopReading();
        if (fd < 0) return;
        reader.start(
            fd, [fd = fd](QByteArray& chunk, SerialPortError& error) { return readWaiting(fd, chunk, error); },
            std::move(onData), std::move(onError));
    }

    void stopReading() override { reader.stop(); }

    void close() override {
        // Reading stops before the descriptor is closed, so the notifier never watches a closed
        // descriptor. Exclusive use is released while the descriptor is still valid.
        stopReading();
        if (fd < 0) return;
        releaseExclusive(fd);
        ::close(fd);
        fd = -1;
    }

private:
    QString portName;
    int fd = -1;
    PortReader reader;
};

// Applies the tracker's line settings: raw, 115200 8N1, receiver on, modem lines ignored, no flow
// control of any kind.
bool configure(int fd, SerialPortError* error) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        setError(error, osError(QStringLiteral("tcgetattr")));
        return false;
    }
    ::cfmakeraw(&tio);
    // After cfmakeraw, this clears the size bits, parity, the second stop bit and hardware flow
    // control, then sets 8 data bits. CLOCAL ignores the modem lines and CREAD turns the receiver
    // on.
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    // Software flow control is cleared so that XON/XOFF bytes in the data reach the reader
    // unchanged.
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    // With VMIN 0 a read of an empty queue returns 0, which could not be told from a hang-up;
    // with VMIN 1 the non-blocking read reports EAGAIN instead.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // Both speeds are set before TCSANOW applies the whole structure at once. A failure of any of
    // the three steps is reported under "tcsetattr".
    if (::cfsetispeed(&tio, B115200) != 0 || ::cfsetospeed(&tio, B115200) != 0 || ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        setError(error, osError(QStringLiteral("tcsetattr")));
        return false;
    }
    // A pseudo-terminal has no modem lines; a refusal there is expected and harmless.
    int lines = TIOCM_RTS | TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &lines);
    return true;
}

// Holds the name and path pairs given at creation; listPorts keeps their order.
class PosixBackend final : public SerialBackend {
public:
    explicit PosixBackend(QList<QPair<QString, QString>> ports) : ports(std::move(ports)) {}

    QStringList listPorts() override {
        QStringList names;
        for (const auto& [name, path] : ports) names << name;
        return names;
    }

    std::unique_ptr<SerialPort> open(const QString& portName, SerialPortError* error) override {
        QString path;
        // With duplicate names, the first pair wins. A pair with an empty path counts as no such
        // port.
        for (const auto& [name, devicePath] : ports) {
            if (name == portName) {
                path = devicePath;
                break;
            }
        }
        if (path.isEmpty()) {
            setError(error, {QStringLiteral("%1: no such port").arg(portName), ENOENT});
            return nullptr;
        }
        const QByteArray encoded = path.toLocal8Bit();
        // O_NOCTTY keeps the device from becoming the process's controlling terminal. O_NONBLOCK
        // is what the read and write loops rely on, and O_CLOEXEC keeps child processes from
        // inheriting the descriptor.
        const int fd = ::open(encoded.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            SerialPortError failure = osError(QStringLiteral("open %1").arg(path));
            // A terminal in another program's exclusive mode refuses the open itself.
            failure.busy = failure.code == EBUSY;
            // Only a permission refusal looks up the owning group, so the user can be told which
            // group to join.
            if (portRefusalOf(failure) == PortRefusal::permissionDenied) failure.group = portGroupOf(path);
            setError(error, std::move(failure));
            return nullptr;
        }
        // takeExclusive has already filled in *error, including busy. No PosixPort owns the
        // descriptor yet, so it is closed here.
        if (!takeExclusive(fd, path, error)) {
            ::close(fd);
            return nullptr;
        }
        // The port is created before configure so that, if configure fails, returning nullptr
        // destroys it, and its close() releases exclusive use and closes the descriptor.
        auto port = std::make_unique<PosixPort>(portName, fd);
        if (!configure(fd, error)) return nullptr;  // the port's destructor closes it
        return port;
    }

private:
    QList<QPair<QString, QString>> ports;
};

}  // namespace

// Each call gives an independent back end over its own copy of the pairs.
std::unique_ptr<SerialBackend> makePosixBackend(QList<QPair<QString, QString>> ports) {
    return std::make_unique<PosixBackend>(std::move(ports));
}

}  // namespace morvel
