#include "SerialWorker.h"

#include "model/Log.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

namespace morvel {

QString workerActionText(_WorkerAction a) {
    switch (a) {
    case _WorkerAction::scanPorts:
        return QStringLiteral("_WorkerAction.scanPorts");
    case _WorkerAction::request:
        return QStringLiteral("_WorkerAction.request");
    case _WorkerAction::requestSet:
        return QStringLiteral("_WorkerAction.requestSet");
    }
    return {};
}

bool isSkippedPortName(const QString& name) {
    static const char* kSkipped[] = {"debug-console", "wlan-debug", "Bluetooth", "SOC"};
    for (const char* s : kSkipped)
        if (name.contains(QLatin1String(s), Qt::CaseSensitive)) return true;
    // Linux's on-board serial ports (/dev/ttyS0, ...) play the part of COM1 and COM2: trackers
    // attach over USB (/dev/ttyUSB*, /dev/ttyACM*), and probing an on-board port costs its full
    // time-out.
    static const QRegularExpression onBoard(QStringLiteral("^/dev/ttyS\\d+$"));
    return onBoard.match(name).hasMatch();
}

SerialWorker& SerialWorker::instance() {
    // Lives for the whole run; the worker thread ends with the process.
    static SerialWorker* worker = new SerialWorker();
    return *worker;
}

SerialWorker::SerialWorker() {
    qRegisterMetaType<morvel::ComDev>();
    qRegisterMetaType<morvel::StreamComDev>();
    qRegisterMetaType<QList<morvel::ComDev>>();
}

SerialWorker::~SerialWorker() = default;

void SerialWorker::setBackend(std::shared_ptr<SerialBackend> b) {
    backend = b;
    if (sendPort) {
        auto* side = sendPort;
        QMetaObject::invokeMethod(
            side, [side, b] { side->setBackend(b); }, Qt::QueuedConnection);
    }
}

void SerialWorker::setTiming(EngineTiming t) {
    timing = t;
    if (sendPort) {
        auto* side = sendPort;
        QMetaObject::invokeMethod(
            side, [side, t] { side->setTiming(t); }, Qt::QueuedConnection);
    }
}

QCoro::Task<> SerialWorker::_ensureInitialized() {
    if (sendPort) co_return;
    if (!initCompleter) {
        initCompleter.emplace(resumeContext());
        ++_startCount;
        if (!backend) backend = makeLibSerialPortBackend();
        thread = new QThread();
        thread->setObjectName(QStringLiteral("serial-worker"));
        thread->start();
        if (!simulateStartFailure) {
            // The worker's first message: its own channel.
            QPointer<SerialWorker> self(this);
            auto b = backend;
            auto t = timing;
            auto* threadPtr = thread;
            // Posted on the resume context: a stop before it runs deletes it with the thread.
            QTimer::singleShot(0, resumeContext(), [self, b, t, threadPtr] {
                if (!self || self->thread != threadPtr) return;
                auto* side = new SerialWorkerSide(self, b, t);
                side->moveToThread(threadPtr);
                QMetaObject::invokeMethod(
                    side,
                    [side, self] {
                        if (self)
                            QMetaObject::invokeMethod(
                                self,
                                [self, side] {
                                    if (self) self->onWorkerMessageChannel(side);
                                },
                                Qt::QueuedConnection);
                    },
                    Qt::QueuedConnection);
            });
        }
        // No request waits for ever on a worker that never answers with its channel. The wait
        // belongs to this start: a stop deletes it with the context, so that it never ends a
        // later start.
        QPointer<SerialWorker> self(this);
        QTimer::singleShot(startTimeoutMs, resumeContext(), [self] {
            if (!self || self->sendPort || !self->initCompleter) return;
            auto c = *self->initCompleter;
            self->initCompleter.reset();
            if (self->thread) {
                self->thread->quit();
                self->thread->wait(1000);
                delete self->thread;
                self->thread = nullptr;
            }
            comLog(QStringLiteral("[SerialWorker] ERROR: the serial worker did not start"));
            c.fail(QStringLiteral("the serial worker did not start"));
        });
    }
    auto c = *initCompleter;
    co_await c;
}

QObject* SerialWorker::resumeContext() {
    if (!_resumeContext) _resumeContext = new QObject(this);
    return _resumeContext;
}

void SerialWorker::stopBetweenExchanges() {
    pendingRequests.clear();
    initCompleter.reset();
    delete _resumeContext;
    _resumeContext = nullptr;
    if (!thread) return;
    comLog(QStringLiteral("[SerialWorker] stopped at quitting"));
    thread->quit();
    // The loop returns within one written line (each write has its own short time-out).
    if (!thread->wait(5000)) {
        comLog(QStringLiteral("[SerialWorker] ERROR: the worker did not stop"));
        return;
    }
    // The worker's side stays where it is: an exchange suspended in it is never resumed, and
    // nothing of it is deleted under that exchange.
    sendPort = nullptr;
    delete thread;
    thread = nullptr;
}

void SerialWorker::onWorkerMessageChannel(SerialWorkerSide* side) {
    // A channel of a worker stopped meanwhile is not taken.
    if (sendPort || !initCompleter || side->thread() != thread) return;
    sendPort = side;
    // A backend or timing set while the worker started reaches it now.
    auto b = backend;
    auto t = timing;
    QMetaObject::invokeMethod(
        side,
        [side, b, t] {
            side->setBackend(b);
            side->setTiming(t);
        },
        Qt::QueuedConnection);
    if (initCompleter) {
        auto c = *initCompleter;
        c.complete(true);
    }
}

QCoro::Task<WorkerResult> SerialWorker::_sendRequest(_WorkerAction action, WorkerPayload payload) {
    co_await _ensureInitialized();
    const int id = ++_nextRequestId;
    Completer<WorkerResult> completion(resumeContext());
    pendingRequests.insert(id, completion);
    _WorkerRequest req{id, action, std::move(payload)};
    auto* side = sendPort;
    QMetaObject::invokeMethod(
        side, [side, req] { side->onWorkerRequest(req); }, Qt::QueuedConnection);
    co_return co_await completion;
}

void SerialWorker::onWorkerResponse(const _WorkerResponse& response) {
    auto it = pendingRequests.find(response.id);
    if (it == pendingRequests.end()) return;  // nobody waits for this number
    auto completion = it.value();
    pendingRequests.erase(it);
    if (response.error)
        completion.fail(*response.error);
    else
        completion.complete(response.result);
}

QCoro::Task<QList<ComDev>> SerialWorker::scanPorts(QStringList excluded) {
    // The payload is built before the await (see the threading notes on temporaries in co_await).
    WorkerPayload payload = WorkerScan{std::move(excluded)};
    const WorkerResult r = co_await _sendRequest(_WorkerAction::scanPorts, std::move(payload));
    const auto* devs = std::get_if<QList<ComDev>>(&r);
    co_return devs ? *devs : QList<ComDev>{};
}

QCoro::Task<ExchangeReply> SerialWorker::send(Command command, QString portName, QStringList data) {
    const _WorkerAction action = data.isEmpty() ? _WorkerAction::request : _WorkerAction::requestSet;
    WorkerPayload payload = WorkerCommand{command, std::move(portName), std::move(data)};
    const WorkerResult r = co_await _sendRequest(action, std::move(payload));
    const auto* reply = std::get_if<ExchangeReply>(&r);
    co_return reply ? *reply : ExchangeReply{};
}

QCoro::Task<QStringList> SerialWorker::request(Command command, QString portName) {
    QStringList none;
    co_return (co_await send(command, std::move(portName), std::move(none))).lines;
}

QCoro::Task<QStringList> SerialWorker::requestSet(Command command, QString portName, QStringList data) {
    co_return (co_await send(command, std::move(portName), std::move(data))).lines;
}

// ---- worker thread ----

SerialWorkerSide::SerialWorkerSide(QPointer<SerialWorker> u, std::shared_ptr<SerialBackend> b, EngineTiming t)
    : ui(std::move(u)), backend(std::move(b)), timing(std::move(t)) {}

void SerialWorkerSide::_makeDriver() {
    QPointer<SerialWorker> u = ui;
    driver = std::make_shared<SerialDriver>(
        backend,
        [u](const QString& text) {
            if (!u) return;
            QMetaObject::invokeMethod(
                u,
                [u, text] {
                    if (!u) return;
                    emit u->logLine(text);
                    comLog(text);
                },
                Qt::QueuedConnection);
        },
        [u](const StreamComDev& notice) {
            if (!u) return;
            QMetaObject::invokeMethod(
                u,
                [u, notice] {
                    if (u) emit u->passError(notice);
                },
                Qt::QueuedConnection);
        },
        timing);
}

void SerialWorkerSide::setBackend(std::shared_ptr<SerialBackend> b) {
    backend = std::move(b);
    driver.reset();
}

void SerialWorkerSide::setTiming(EngineTiming t) {
    timing = std::move(t);
    driver.reset();
}

void SerialWorkerSide::_respond(int id, WorkerResult result, std::optional<QString> error) {
    QPointer<SerialWorker> u = ui;
    _WorkerResponse response{id, std::move(result), std::move(error)};
    QMetaObject::invokeMethod(
        u,
        [u, response] {
            if (u) u->onWorkerResponse(response);
        },
        Qt::QueuedConnection);
}

void SerialWorkerSide::onWorkerRequest(_WorkerRequest request) {
    // Handled as soon as it arrives; handlers interleave at their waits.
    _handle(std::move(request));
}

QCoro::Task<> SerialWorkerSide::_handle(_WorkerRequest request) {
    if (!driver) _makeDriver();
    // The driver may be replaced by a new backend while this request runs; keep it alive.
    std::shared_ptr<SerialDriver> d = driver;
    try {
        switch (request.action) {
        case _WorkerAction::scanPorts: {
            const auto* scan = std::get_if<WorkerScan>(&request.payload);
            if (!scan) throw std::runtime_error("payload without excluded ports");
            QList<ComDev> devs = co_await _scan(scan->excluded);
            _respond(request.id, devs, std::nullopt);
            co_return;
        }
        case _WorkerAction::request:
        case _WorkerAction::requestSet: {
            const auto* c = std::get_if<WorkerCommand>(&request.payload);
            if (!c || int(c->command) < 0 || std::size_t(c->command) >= commandTable().size())
                throw std::runtime_error("payload of the wrong shape for " +
                                         workerActionText(request.action).toStdString());
            const WorkerCommand command = *c;
            ExchangeReply reply = co_await d->send(command.command, command.portName, command.data);
            _respond(request.id, std::move(reply), std::nullopt);
            co_return;
        }
        }
        throw std::runtime_error("unknown action");
    } catch (const std::exception& e) {
        _respond(request.id, std::monostate{}, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QList<ComDev>> SerialWorkerSide::_scan(QStringList excluded) {
    if (!driver) _makeDriver();
    std::shared_ptr<SerialDriver> d = driver;
    QList<ComDev> result;
    const QStringList ports = d->backend().listPorts();
    for (const QString& name : ports) {
        if (excluded.contains(name) || isSkippedPortName(name)) continue;
        result << co_await d->reqestComDev(name, {});
    }
    co_return result;
}

}  // namespace morvel
