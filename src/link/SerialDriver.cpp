#include "SerialDriver.h"

#include "BuildSettings.h"
#include "Pause.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <optional>
#include <vector>

namespace morvel {

namespace {

const QString kUartClose = QStringLiteral("UART:CLOSE");
const QString kUartOpenError = QStringLiteral("UART:OPEN:ERROR");
const QString kErrorWord = QStringLiteral("ERROR");

QString withoutCrLf(QString s) {
    s.remove(u'\r');
    s.remove(u'\n');
    return s;
}

QString visibleControls(QString s) {
    s.replace(u'\r', QStringLiteral("\\r"));
    s.replace(u'\n', QStringLiteral("\\n"));
    return s;
}

}  // namespace

QString listText(const QStringList& items) { return u'[' + items.join(QStringLiteral(", ")) + u']'; }

QString ComDev::toString() const {
    return QStringLiteral("ComDev(portName: %1, messages: %2)").arg(portName, listText(messages));
}

QString StreamComDev::toString() const {
    return QStringLiteral("StreamComDev(portName: %1, messages: %2, command: %3)")
        .arg(portName, listText(messages), commandTextForm(command));
}

// The state of one exchange; it lives for one call.
struct SerialDriver::Exchange {
    Exchange(Command c, QString port, QStringList lines, bool unlock)
        : command(c), portName(std::move(port)), data(std::move(lines)), allowUnlock(unlock),
          endRe(QString::fromLatin1(commandInfo(c).endRegex)), lineRe(QString::fromLatin1(commandInfo(c).lineRegex)) {}

    Command command;
    QString portName;
    QStringList data;
    bool allowUnlock;  // one automatic unlock per top-level call; nested exchanges have none
    line::LineAssembler assembler;
    QStringList collected;
    std::optional<QStringList> result;  // the one-shot completion
    std::coroutine_handle<> waiter;
    QRegularExpression endRe;
    QRegularExpression lineRe;
    std::unique_ptr<SerialPort> port;
    std::unique_ptr<QTimer> timer;
    bool portClosed = false;
    bool ended = false;                             // the reply came to its end line (not a time-out, error or lock)
    bool errorReported = false;                     // a reply line other than a lock notice held "ERROR"
    bool sent = false;                              // every line went out in full
    bool portLost = false;                          // the port reported an error: nothing more is written
    bool repeated = false;                          // unlocked and sent again: the repeat's outcome counts
    SerialPortError openError;                      // why the port could not be opened
    std::vector<std::weak_ptr<Exchange>> children;  // nested unlock and repeat exchanges

    void closePort() {
        if (portClosed) return;
        portClosed = true;
        if (port) {
            port->stopReading();
            port->close();
        }
    }
};

namespace {

struct ResultAwaiter {
    SerialDriver::Exchange* ex;
    bool await_ready() const noexcept { return ex->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { ex->waiter = h; }
    QStringList await_resume() const { return *ex->result; }
};

}  // namespace

SerialDriver::SerialDriver(std::shared_ptr<SerialBackend> backend, LogCallback log, PassErrorCallback passError,
                           EngineTiming t, QObject* parent)
    : QObject(parent), _backend(std::move(backend)), logCallback(std::move(log)),
      passErrorCallback(std::move(passError)), timing(std::move(t)) {}

SerialDriver::~SerialDriver() = default;

void SerialDriver::_log(const QString& text) {
    if (logCallback) logCallback(text);
}

int SerialDriver::_timeoutMs(Command c) const {
    if (timing.timeoutMs) return timing.timeoutMs(c);
    return commandTimeoutSeconds(c) * 1000;
}

QCoro::Task<QStringList> SerialDriver::reqestSet(Command command, QString portName, QStringList data) {
    co_return (co_await send(command, std::move(portName), std::move(data))).lines;
}

QCoro::Task<ExchangeReply> SerialDriver::send(Command command, QString portName, QStringList data) {
    // A line with CR or LF inside would carry further commands to the device: refuse the whole
    // exchange before anything is written.
    for (const QString& l : std::as_const(data)) {
        if (!line::frame(l)) {
            _log(QStringLiteral("[reqestSet] PORT: %1 | COMMAND: %2 | refused a line holding CR or LF: %3")
                     .arg(portName, commandName(command), visibleControls(line::masked(l))));
            co_return ExchangeReply{};
        }
    }
    if (command != Command::PASS) _lastCommand.insert(portName, command);
    auto ex = std::make_shared<Exchange>(command, portName, std::move(data), true);
    QStringList lines = co_await _run(ex);
    ExchangeReply reply{std::move(lines), ex->ended, ex->errorReported, ex->sent};
    reply.refusal = portRefusalOf(ex->openError);
    if (reply.refusal == PortRefusal::permissionDenied) reply.group = ex->openError.group;
    co_return reply;
}

QCoro::Task<QStringList> SerialDriver::reqest(Command command, QString portName) {
    try {
        co_return co_await reqestSet(command, portName, {});
    } catch (const std::exception& e) {
        _log(QStringLiteral("[reqest] PORT: %1; COMMAND: %2; ERROR: %3; stackTrace: ")
                 .arg(portName, commandTextForm(command), QString::fromUtf8(e.what())));
        co_return QStringList{};
    }
}

QCoro::Task<ComDev> SerialDriver::reqestComDev(QString portName, QStringList data) {
    QStringList shown;
    for (const QString& l : std::as_const(data)) shown << line::masked(l);
    _log(QStringLiteral("[reqestComDev] %1 %2").arg(portName, listText(shown)));
    try {
        const ExchangeReply reply = co_await send(Command::INFO, portName, data);
        co_return ComDev{portName, reply.lines, reply.refusal, reply.group};
    } catch (const std::exception& e) {
        _log(QStringLiteral("[reqestComDev] [ERROR] PORT: %1 | ERROR: %2 | ")
                 .arg(portName, QString::fromUtf8(e.what())));
        co_return ComDev{portName, {}};
    }
}

std::unique_ptr<SerialPort> SerialDriver::_initPort(const QString& portName, QString* error, SerialPortError* cause) {
    SerialPortError& err = *cause;
    err = SerialPortError{};
    auto port = _backend->open(portName, &err);
    if (!port || !port->isOpen()) {
        if (port) port->close();
        *error = portName + QStringLiteral(" open Error!");
        if (!err.message.isEmpty()) *error += QStringLiteral(" (") + err.message + u')';
        err.busy = !port && err.busy;
        return nullptr;
    }
    err.busy = false;
    return port;
}

QCoro::Task<> SerialDriver::_openPort(std::shared_ptr<Exchange> ex) {
    // A port held by another handle for a moment (the system probing a port that just appeared,
    // another program, the last exchange's handle not yet let go) is tried again for a short while.
    // Nothing has been written yet, so trying again repeats no line.
    QElapsedTimer clock;
    clock.start();
    QString error;
    for (int attempt = 1;; ++attempt) {
        ex->port = _initPort(ex->portName, &error, &ex->openError);
        if (ex->port) co_return;
        const bool busy = ex->openError.busy;
        const qint64 waited = clock.elapsed();
        if (!busy || waited + timing.busyRetryMs > timing.busyWaitMs) break;
        _log(QStringLiteral("[_initPort] PORT: %1 | BUSY: %2 | open again in %3 ms (retry %4, %5 ms waited)")
                 .arg(ex->portName, error, QString::number(timing.busyRetryMs), QString::number(attempt),
                      QString::number(waited)));
        co_await pause(timing.busyRetryMs);
        if (ex->result) co_return;  // ended by its parent while it waited
    }
    if (ex->openError.busy) error += QStringLiteral(" | still in use after %1 ms").arg(clock.elapsed());
    _log(QStringLiteral("[_initPort] PORT: %1 | ERROR: %2").arg(ex->portName, error));
}

QCoro::Task<QStringList> SerialDriver::_run(std::shared_ptr<Exchange> ex) {
    using namespace std::chrono;
    co_await pause(timing.openDelayMs);
    if (ex->result) {  // ended by its parent while it waited
        ex->closePort();
        co_return QStringList{};
    }

    co_await _openPort(ex);
    if (!ex->port) {
        _finish(ex, {});
        ex->portClosed = true;
        co_return QStringList{};
    }

    ex->timer = std::make_unique<QTimer>();
    ex->timer->setSingleShot(true);
    ex->timer->setTimerType(Qt::PreciseTimer);
    std::weak_ptr<Exchange> weak = ex;
    connect(ex->timer.get(), &QTimer::timeout, this, [this, weak] {
        if (auto e = weak.lock()) _onTimeout(e);
    });
    ex->timer->start(_timeoutMs(ex->command));

    ex->port->startReading(
        [this, weak](const QByteArray& bytes) {
            if (auto e = weak.lock()) _onData(e, bytes);
        },
        [this, weak](const SerialPortError& err) {
            if (auto e = weak.lock()) _onError(e, err);
        });

    QStringList lines = ex->data;
    if (commandInfo(ex->command).text[0] != '\0') lines << commandText(ex->command);

    bool failed = false;
    bool partial = false;  // a write that timed out sent only part of its line
    qsizetype linesOut = 0;
    for (const QString& l : std::as_const(lines)) {
        // The receive step may have closed the port on a lock notice, or a parent exchange
        // may have ended this one: nothing more is written then. A port that reported an error
        // (the device hung up) takes no further line either.
        if (ex->portClosed) break;
        if (ex->portLost) {
            failed = true;
            break;
        }
        const QByteArray bytes = line::encode(*line::frame(l));
        SerialPortError err;
        if (!ex->port->flush(&err)) {
            failed = true;
            break;
        }
        const int written = ex->port->write(bytes, timing.writeTimeoutMs, &err);
        if (written < 0) {
            failed = true;
            break;
        }
        // A device that hangs up as the line reaches it makes the drain fail: the line was
        // written whole all the same, and may have been taken.
        const bool drained = ex->port->drain(&err);
        // The count of bytes of a line with a secret would give away the secret's length: such a
        // line shows the mask in its place.
        const QString sentText = withoutCrLf(l);
        const QString count = line::holdsSecret(sentText) ? QStringLiteral("****") : QString::number(written);
        _log(QStringLiteral("# PORT: %1 | resultByte: %2 # SEND: %3").arg(ex->portName, count, line::masked(sentText)));
        ++linesOut;
        if (written < bytes.size()) partial = true;
        if (!drained) {
            failed = true;
            break;
        }
        co_await pause(timing.lineDelayMs);
    }
    // A port lost after the last line still took every line.
    if (!ex->repeated) ex->sent = !partial && linesOut == lines.size();

    if (failed) {
        _finish(ex, {});
        ex->closePort();
        co_return QStringList{};
    }

    QStringList result = co_await ResultAwaiter{ex.get()};
    ex->closePort();
    if (ex->timer) ex->timer->stop();
    co_return result;
}

void SerialDriver::_onData(const std::shared_ptr<Exchange>& ex, const QByteArray& bytes) {
    if (ex->portClosed) return;
    const QStringList lines = ex->assembler.feed(bytes);
    const QString name = commandName(ex->command);
    for (const QString& l : lines) {
        _log(QStringLiteral("[reader.stream] PORT: %1 | [%2] RECIEVE LINE: %3")
                 .arg(ex->portName, name, line::masked(l)));
        if (!ex->result && l.contains(kErrorWord) && !l.contains(kUartOpenError)) ex->errorReported = true;
        if (ex->endRe.match(l).hasMatch()) {
            if (!ex->result) ex->ended = true;
            if (ex->command == Command::PASS) {
                ex->collected << l;
                if (l.contains(kUartOpenError) || l.contains(kUartClose)) _raiseNotice(ex->portName);
            }
            _finish(ex, ex->collected);
            continue;
        }
        if (ex->lineRe.match(l).hasMatch()) {
            ex->collected << l;
            continue;
        }
        if (l.contains(kUartClose)) {
            ex->closePort();
            if (ex->command == Command::REBOOT) {
                _finish(ex, {});
            } else if (ex->allowUnlock && !ex->result) {
                ex->allowUnlock = false;
                _unlock(ex);
            } else {
                _finish(ex, {});
                _raiseNotice(ex->portName);
            }
            return;  // the rest of the chunk is dropped: one lock line starts one unlock
        }
        if (l.contains(kUartOpenError)) {
            ex->closePort();
            _finish(ex, {});
            if (ex->command != Command::REBOOT) _raiseNotice(ex->portName);
            return;
        }
    }
}

void SerialDriver::_onError(const std::shared_ptr<Exchange>& ex, const SerialPortError& error) {
    _log(QStringLiteral("[SerialPortError] PORT: %1 | [reqestSet] error: %2, code: %3")
             .arg(ex->portName, error.message, QString::number(error.code)));
    ex->portLost = true;
    _finish(ex, {});
}

void SerialDriver::_onTimeout(const std::shared_ptr<Exchange>& ex) {
    if (ex->result) return;
    const int ms = _timeoutMs(ex->command);
    const QString seconds = (ms % 1000 == 0) ? QString::number(ms / 1000) : QString::number(ms / 1000.0);
    _log(QStringLiteral("c.future [onTimeout] PORT: %1 | command: %2 | timeout: %3")
             .arg(ex->portName, withoutCrLf(commandText(ex->command)), seconds));
    _finish(ex, {});
}

QCoro::Task<> SerialDriver::_unlock(std::shared_ptr<Exchange> ex) {
    auto pass = std::make_shared<Exchange>(
        Command::PASS, ex->portName,
        QStringList{line::uartUnlockLine(QString::fromLatin1(build::kDefaultUnlockPassword))}, false);
    ex->children.push_back(pass);
    const QStringList answer = co_await _run(pass);
    if (ex->result) co_return;  // the exchange ended (time-out) while the unlock ran

    bool open = !answer.isEmpty();
    for (const QString& l : answer)
        if (l.contains(kUartOpenError) || l.contains(kUartClose)) open = false;
    if (!open) {
        _finish(ex, {});
        _raiseNotice(ex->portName);
        co_return;
    }
    // The device is open again: repeat the command with its data lines, which the locked device
    // refused. The repeat gets no unlock of its own.
    auto repeat = std::make_shared<Exchange>(ex->command, ex->portName, ex->data, false);
    ex->repeated = true;
    ex->children.push_back(repeat);
    const QStringList lines = co_await _run(repeat);
    if (!ex->result) {
        ex->ended = repeat->ended;
        ex->errorReported = ex->errorReported || repeat->errorReported;
        // The locked device refused the first lines; what counts is whether the repeat's went out.
        ex->sent = repeat->sent;
    }
    _finish(ex, lines);
}

void SerialDriver::_raiseNotice(const QString& portName) {
    StreamComDev notice{portName, {kUartClose}, _lastCommand.value(portName, Command::INFO)};
    if (passErrorCallback) passErrorCallback(notice);
}

void SerialDriver::_finish(const std::shared_ptr<Exchange>& ex, QStringList result) {
    if (ex->result) return;
    ex->result = std::move(result);
    if (ex->timer) ex->timer->stop();
    // Nested exchanges end with their parent.
    for (auto& w : ex->children) {
        if (auto child = w.lock()) {
            _finish(child, {});
            child->closePort();
        }
    }
    if (ex->waiter) {
        auto h = ex->waiter;
        ex->waiter = {};
        // Resumed from the event loop, never from inside a port callback.
        QTimer::singleShot(0, this, [h] { h.resume(); });
    }
}

}  // namespace morvel
