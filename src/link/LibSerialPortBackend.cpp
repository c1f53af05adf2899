// libserialport back end: the real serial ports of the machine.

#include "link/PortReader.h"

#include <libserialport.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace morvel {
namespace {

using backend::PortReader;
using backend::releaseExclusive;
using backend::setError;
using backend::takeExclusive;

// The library's error of a failed call: the system's message and code where the library has one.
SerialPortError libraryError(sp_return result, const QString& what) {
    // Only SP_ERR_FAIL carries the system's own message and errno-style code. The other results
    // use the sp_return value itself as the code. The library's message is freed once it has been
    // copied into the QString.
    switch (result) {
    case SP_ERR_FAIL: {
        char* message = sp_last_error_message();
        const int code = sp_last_error_code();
        SerialPortError error{QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(message)), code};
        sp_free_error_message(message);
        return error;
    }
    case SP_ERR_ARG:
        return {QStringLiteral("%1: invalid argument").arg(what), int(result)};
    case SP_ERR_MEM:
        return {QStringLiteral("%1: out of memory").arg(what), int(result)};
    case SP_ERR_SUPP:
        return {QStringLiteral("%1: not supported").arg(what), int(result)};
    default:
        return {QStringLiteral("%1: error %2").arg(what).arg(int(result)), int(result)};
    }
}

// EBADF marks any call made after close, or before a successful open.
SerialPortError notOpen(const QString& what) { return {QStringLiteral("%1: the port is not open").arg(what), EBADF}; }

// True when the descriptor reports a hang-up or an error (a readable port that gives no bytes).
bool hungUp(int fd) {
    // A zero timeout makes this an immediate check that never blocks the reader.
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Reads everything waiting; an error of the library or a hang-up is one receive error.
bool readWaiting(sp_port* port, int fd, QByteArray& chunk, SerialPortError& error) {
    // Drains in 4096-byte pieces until a read returns 0, so one call can gather more than one
    // buffer.
    char buffer[4096];
    for (;;) {
        const sp_return n = sp_nonblocking_read(port, buffer, sizeof buffer);
        if (n > 0) {
            chunk.append(buffer, n);
            continue;
        }
        if (n < 0) {
            error = libraryError(n, QStringLiteral("sp_nonblocking_read"));
            return false;
        }
        // The hang-up is checked only when this call read nothing. Bytes read before a hang-up are
        // delivered first, and the error surfaces on the next call.
        if (chunk.isEmpty() && hungUp(fd)) {
            // The library reports an end of file as "nothing to read".
            error = {QStringLiteral("sp_nonblocking_read: the port was hung up"), EIO};
            return false;
        }
        return true;
    }
}

// Owns the sp_port and its descriptor from a successful open until close. The destructor closes
// it, so dropping the unique_ptr releases the port.
class LibSerialPort final : public SerialPort {
public:
    LibSerialPort(QString name, sp_port* port, int fd) : portName(std::move(name)), port(port), fd(fd) {}
    ~LibSerialPort() override { close(); }

    QString name() const override { return portName; }
    bool isOpen() const override { return port != nullptr; }

    // A negative timeout is clamped to 0 before the unsigned cast, so it never wraps to a huge
    // value. The return is the count sp_blocking_write reports, which can be below bytes.size().
    int write(const QByteArray& bytes, int timeoutMs, SerialPortError* error) override {
        if (!port) {
            setError(error, notOpen(QStringLiteral("sp_blocking_write")));
            return -1;
        }
        const sp_return n =
            sp_blocking_write(port, bytes.constData(), size_t(bytes.size()), unsigned(std::max(timeoutMs, 0)));
        if (n < 0) {
            setError(error, libraryError(n, QStringLiteral("sp_blocking_write")));
            return -1;
        }
        return int(n);
    }

    bool flush(SerialPortError* error) override {
        if (!port) {
            setError(error, notOpen(QStringLiteral("sp_flush")));
            return false;
        }
        // Discards only the input buffer. Pending output is left alone; drain handles that.
        if (const sp_return r = sp_flush(port, SP_BUF_INPUT); r != SP_OK) {
            setError(error, libraryError(r, QStringLiteral("sp_flush")));
            return false;
        }
        return true;
    }

    bool drain(SerialPortError* error) override {
        if (!port) {
            setError(error, notOpen(QStringLiteral("sp_drain")));
            return false;
        }
        // Blocks until the output already written has been sent.
        if (const sp_return r = sp_drain(port); r != SP_OK) {
            setError(error, libraryError(r, QStringLiteral("sp_drain")));
            return false;
        }
        return true;
    }

    // The lambda captures port and fd by value, and close stops the reader before freeing that
    // port.
    void startReading(std::function<void(const QByteArray&)> onData,
                      std::function<void(const SerialPortError&)> onError) override {
        stopReading();
        if (!port) return;
        reader.start(
            fd,
            [port = port, fd = fd](QByteArray& chunk, SerialPortError& error) {
                return readWaiting(port, fd, chunk, error);
            },
            std::move(onData), std::move(onError));
    }

    void stopReading() override { reader.stop(); }

    // Stops reading, drops the exclusive claim, then closes and frees the port. After that port is
    // null, so a second close, such as the destructor's, does nothing.
    void close() override {
        stopReading();
        if (!port) return;
        releaseExclusive(fd);
        sp_close(port);
        sp_free_port(port);
        port = nullptr;
        fd = -1;
    }

private:
    QString portName;
    sp_port* port = nullptr;
    int fd = -1;
    PortReader reader;
};

// Applies the tracker's line settings: 115200 8N1, RTS and DTR on, CTS and DSR ignored, no
// XON/XOFF, no flow control.
bool configure(sp_port* port, SerialPortError* error) {
    sp_port_config* config = nullptr;
    if (const sp_return r = sp_new_config(&config); r != SP_OK) {
        setError(error, libraryError(r, QStringLiteral("sp_new_config")));
        return false;
    }
    sp_return r = SP_OK;
    QString step;
    // Keeps only the first failing result and its step name, so the error names where
    // configuration first went wrong.
    auto apply = [&](sp_return result, const char* name) {
        if (r == SP_OK && result != SP_OK) {
            r = result;
            step = QString::fromLatin1(name);
        }
    };
    // sp_new_config leaves every field "unchanged"; reading the port's configuration first gives
    // a complete one, which the setters below then adjust.
    apply(sp_get_config(port, config), "sp_get_config");
    apply(sp_set_config_flowcontrol(config, SP_FLOWCONTROL_NONE), "sp_set_config_flowcontrol");
    apply(sp_set_config_baudrate(config, 115200), "sp_set_config_baudrate");
    apply(sp_set_config_bits(config, 8), "sp_set_config_bits");
    apply(sp_set_config_parity(config, SP_PARITY_NONE), "sp_set_config_parity");
    apply(sp_set_config_stopbits(config, 1), "sp_set_config_stopbits");
    apply(sp_set_config_cts(config, SP_CTS_IGNORE), "sp_set_config_cts");
    apply(sp_set_config_dsr(config, SP_DSR_IGNORE), "sp_set_config_dsr");
    apply(sp_set_config_xon_xoff(config, SP_XONXOFF_DISABLED), "sp_set_config_xon_xoff");
    apply(sp_set_config_rts(config, SP_RTS_ON), "sp_set_config_rts");
    apply(sp_set_config_dtr(config, SP_DTR_ON), "sp_set_config_dtr");
    apply(sp_set_config(port, config), "sp_set_config");
    if (r != SP_OK) setError(error, libraryError(r, step));
    sp_free_config(config);
    return r == SP_OK;
}

class LibSerialPortBackend final : public SerialBackend {
public:
    // A failed listing gives an empty list instead of an error.
    QStringList listPorts() override {
        QStringList names;
        sp_port** list = nullptr;
        if (sp_list_ports(&list) != SP_OK) return names;
        for (sp_port** p = list; *p; ++p) names << QString::fromLocal8Bit(sp_get_port_name(*p));
        sp_free_port_list(list);
        return names;
    }

    std::unique_ptr<SerialPort> open(const QString& portName, SerialPortError* error) override {
        sp_port* port = nullptr;
        const QByteArray encoded = portName.toLocal8Bit();
        // encoded stays alive for the call because constData points into it.
        if (const sp_return r = sp_get_port_by_name(encoded.constData(), &port); r != SP_OK) {
            // The library answers a name it does not know as a serial port with an argument error.
            setError(error, r == SP_ERR_ARG
                                ? SerialPortError{QStringLiteral("%1: no such serial port").arg(portName), ENOENT}
                                : libraryError(r, QStringLiteral("sp_get_port_by_name %1").arg(portName)));
            return nullptr;
        }
        if (const sp_return r = sp_open(port, SP_MODE_READ_WRITE); r != SP_OK) {
            SerialPortError failure = libraryError(r, QStringLiteral("sp_open %1").arg(portName));
            // A port in another program's exclusive mode refuses the open itself.
            failure.busy = r == SP_ERR_FAIL && failure.code == EBUSY;
            if (r == SP_ERR_FAIL && portRefusalOf(failure) == PortRefusal::permissionDenied)
                failure.group = portGroupOf(portName);
            setError(error, std::move(failure));
            sp_free_port(port);
            return nullptr;
        }
        int fd = -1;
        // A success that still yields a negative descriptor is treated as a port that is not open.
        if (const sp_return r = sp_get_port_handle(port, &fd); r != SP_OK || fd < 0) {
            setError(error, r != SP_OK ? libraryError(r, QStringLiteral("sp_get_port_handle"))
                                       : notOpen(QStringLiteral("sp_get_port_handle")));
            sp_close(port);
            sp_free_port(port);
            return nullptr;
        }
        // takeExclusive reports its own error, so only the cleanup happens here.
        if (!takeExclusive(fd, portName, error)) {
            sp_close(port);
            sp_free_port(port);
            return nullptr;
        }
        // The port is handed to its owner before configure, so any failure from here on is cleaned
        // up by the destructor.
        auto result = std::make_unique<LibSerialPort>(portName, port, fd);
        if (!configure(port, error)) return nullptr;  // the port's destructor closes and frees it
        // Checks with F_GETFD that the descriptor is still valid after configuration before the
        // port is returned.
        if (::fcntl(fd, F_GETFD) == -1) {
            setError(error, notOpen(QStringLiteral("configure %1").arg(portName)));
            return nullptr;
        }
        return result;
    }
};

}  // namespace

// Each call builds a new back end, owned by the caller.
std::unique_ptr<SerialBackend> makeLibSerialPortBackend() { return std::make_unique<LibSerialPortBackend>(); }

}  // namespace morvel
