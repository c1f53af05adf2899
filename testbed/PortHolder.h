#pragma once
// Another program holding a port, as the system's modem probe holds a serial port that just
// appeared: opens the device path and takes its lock as the serial back ends do, so that their
// opens find the port in use until it is released. Usable from any thread.

#include <QFile>
#include <QString>

#include <atomic>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace morvel::testbed {

class PortHolder {
public:
    PortHolder() = default;
    ~PortHolder() { release(); }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;

    // Opens the path and locks it; false when it could not (the port missing, or held already).
    bool hold(const QString& path) {
        release();
        const int opened = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (opened < 0) return false;
        if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
            ::close(opened);
            return false;
        }
        fd = opened;
        return true;
    }
    // Lets the port go; harmless when it is not held.
    void release() {
        const int held = fd.exchange(-1);
        if (held >= 0) ::close(held);
    }
    bool holds() const { return fd >= 0; }

private:
    std::atomic<int> fd{-1};
};

}  // namespace morvel::testbed
