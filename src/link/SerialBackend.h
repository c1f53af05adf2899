#pragma once
// The seam between the serial request engine and the ports. Production uses libserialport;
// pseudo-terminals (simulated trackers) go through the POSIX termios back end. Objects of this
// interface are used on one thread only: the thread that opened the port.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace morvel {

// An error of the port library: its message and code (the system's error number where there is
// one).
struct SerialPortError {
    QString message{};
    int code = 0;
    // The port is there but held by another handle (its exclusive lock or exclusive mode): a
    // contention that may pass in a moment, unlike a port that is missing or cannot be used.
    bool busy = false;
    // An open refused for lack of permission: the group whose members may open the port's device
    // file ("" when it is not known).
    QString group{};
};

// Why a port could not be opened, where the user can do something about it: the user may not open
// it (on Linux a serial port belongs to a group, usually "dialout", of which the user must be a
// member), or another program holds it.
enum class PortRefusal { none, permissionDenied, inUse };

// The refusal an error of an open tells: EACCES and EPERM, the user may not; EBUSY and
// EWOULDBLOCK, another program holds the port.
PortRefusal portRefusalOf(const SerialPortError& error);

// A port that a scan could not open, and why; `group` is the group whose members may open it
// ("" when it is not known).
struct RefusedPort {
    QString portName;
    PortRefusal refusal = PortRefusal::none;
    QString group;
    friend bool operator==(const RefusedPort&, const RefusedPort&) = default;
};

// The group that owns the device file at `path` when that group may read and write it (a member
// may open it); "" otherwise, or when the file cannot be read.
QString portGroupOf(const QString& path);

class SerialPort {
public:
    virtual ~SerialPort() = default;

    virtual QString name() const = 0;
    virtual bool isOpen() const = 0;

    // Writes the bytes in one blocking write that gives up after timeoutMs.
    // Returns the number of bytes written, or -1 with *error set.
    virtual int write(const QByteArray& bytes, int timeoutMs, SerialPortError* error) = 0;
    // Discards what was received and not read yet. What was written is never discarded: a drain
    // has sent it on a real port, but on a pseudo-terminal the drain does not wait for the other
    // end, and discarding the output there would drop the last line unread.
    virtual bool flush(SerialPortError* error) = 0;
    // Waits until the output has been sent.
    virtual bool drain(SerialPortError* error) = 0;

    // Delivers received bytes as they arrive (no polling), on the calling thread's event loop,
    // until stopReading() or close(). onError is called once on a receive error.
    virtual void startReading(std::function<void(const QByteArray&)> onData,
                              std::function<void(const SerialPortError&)> onError) = 0;
    virtual void stopReading() = 0;

    // Closes and releases the port; calling it twice is harmless.
    virtual void close() = 0;
};

class SerialBackend {
public:
    virtual ~SerialBackend() = default;

    // The available ports, in the order in which the back end lists them.
    virtual QStringList listPorts() = 0;
    // Opens the port for reading and writing, exclusively, and configures it for the tracker's
    // line: 115200 baud, 8 data bits, no parity, 1 stop bit, RTS and DTR on, no flow control.
    // Returns nullptr with *error set when the port cannot be opened or configured; error->busy
    // when another handle holds it.
    virtual std::unique_ptr<SerialPort> open(const QString& portName, SerialPortError* error) = 0;
};

// libserialport: the real ports of the machine.
std::unique_ptr<SerialBackend> makeLibSerialPortBackend();

// POSIX termios over device paths (pseudo-terminals). `ports` maps port names (as shown to the
// user and used by the engine, e.g. "COM3") to device paths (e.g. "/dev/pts/4"); listPorts gives
// the names in insertion order.
std::unique_ptr<SerialBackend> makePosixBackend(QList<QPair<QString, QString>> ports);

// The application's back end: the named simulated ports (when given) first, then, unless
// `realPorts` is false, the machine's real ports through libserialport.
std::unique_ptr<SerialBackend> makeCompositeBackend(QList<QPair<QString, QString>> namedPorts, bool realPorts);

}  // namespace morvel
