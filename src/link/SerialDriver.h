#pragma once
// One exchange of the tracker's line protocol per call: open the port (again for a short while
// when another handle holds it), write the data lines and
// the command line, collect the reply lines the command's patterns select, lift a device lock
// with the default password, close and release the port. Never fails: on any problem the
// result is an empty list. Runs on the thread that owns it (the serial worker thread).

#include "Command.h"
#include "SerialBackend.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace morvel {

// The reply lines of one probed port.
struct ComDev {
    QString portName{};
    QStringList messages{};
    // Why the port could not be opened (none when it was, or for another reason), and the group
    // that owns it when the user may not open it.
    PortRefusal refusal = PortRefusal::none;
    QString group{};
    QString toString() const;
};

// A device that stays locked.
struct StreamComDev {
    QString portName;
    QStringList messages;  // always ["UART:CLOSE"]
    Command command = Command::INFO;
    QString toString() const;
};

// How one exchange ended, for the callers that must tell a confirmed reply from a missing one.
struct ExchangeReply {
    QStringList lines{};         // the collected lines (empty unless the reply came to its end line)
    bool ended = false;          // the reply came to its end line (not a time-out, port error or lock)
    bool errorReported = false;  // a reply line before the end held "ERROR"
    bool sent = false;           // every data line and the command line went out on the port in full
    // The port could not be opened: why, where the user can do something about it, and the group
    // that owns it when the user may not open it.
    PortRefusal refusal = PortRefusal::none;
    QString group{};
    // A write counts when its reply came to its end and reported no error.
    bool confirmed() const { return ended && !errorReported; }
};

// Dart-like text form of a list: "[a, b]".
QString listText(const QStringList& items);

// The waits of the protocol; tests may shorten the long time-outs.
struct EngineTiming {
    int openDelayMs = 300;  // before the port is opened
    int lineDelayMs = 100;  // after each written line
    int writeTimeoutMs = 100;
    // A port held by another handle is opened again every busyRetryMs until busyWaitMs have passed
    // since the first try; only then does the exchange fail.
    int busyWaitMs = 2000;
    int busyRetryMs = 100;
    // The time-out of an exchange in milliseconds; by default the command's own seconds.
    std::function<int(Command)> timeoutMs;
};

class SerialDriver : public QObject {
    Q_OBJECT
public:
    using LogCallback = std::function<void(const QString&)>;
    using PassErrorCallback = std::function<void(const StreamComDev&)>;

    SerialDriver(std::shared_ptr<SerialBackend> backend, LogCallback logCallback, PassErrorCallback passErrorCallback,
                 EngineTiming timing = {}, QObject* parent = nullptr);
    ~SerialDriver() override;

    // Sends one command to a port: the data lines, then the command line, and collects the reply.
    // Never fails; the reply tells a confirmed exchange from one that did not come to its end.
    QCoro::Task<ExchangeReply> send(Command command, QString portName, QStringList data);
    // The reply lines of send alone.
    QCoro::Task<QStringList> reqestSet(Command command, QString portName, QStringList data);
    QCoro::Task<QStringList> reqest(Command command, QString portName);
    QCoro::Task<ComDev> reqestComDev(QString portName, QStringList data);

    // The last command other than PASS with which an exchange was started, per port.
    const QHash<QString, Command>& lastCommand() const { return _lastCommand; }

    SerialBackend& backend() { return *_backend; }
    void _log(const QString& text);

    struct Exchange;

private:
    QCoro::Task<QStringList> _run(std::shared_ptr<Exchange> ex);
    std::unique_ptr<SerialPort> _initPort(const QString& portName, QString* error, SerialPortError* cause);
    QCoro::Task<> _openPort(std::shared_ptr<Exchange> ex);
    void _onData(const std::shared_ptr<Exchange>& ex, const QByteArray& bytes);
    void _onError(const std::shared_ptr<Exchange>& ex, const SerialPortError& error);
    void _onTimeout(const std::shared_ptr<Exchange>& ex);
    QCoro::Task<> _unlock(std::shared_ptr<Exchange> ex);
    void _raiseNotice(const QString& portName);
    void _finish(const std::shared_ptr<Exchange>& ex, QStringList result);
    int _timeoutMs(Command c) const;

    std::shared_ptr<SerialBackend> _backend;
    LogCallback logCallback;
    PassErrorCallback passErrorCallback;
    EngineTiming timing;
    QHash<QString, Command> _lastCommand;
};

}  // namespace morvel

Q_DECLARE_METATYPE(morvel::ComDev)
Q_DECLARE_METATYPE(morvel::StreamComDev)
Q_DECLARE_METATYPE(morvel::ExchangeReply)
