#pragma once
// The UI thread's side of the serial worker. One per process: it starts the worker thread on
// first use, numbers every request, waits for the numbered response, writes the worker's log texts
// to the COM log and passes its device-locked notices on through passError(). The worker thread
// alone opens, uses and closes ports; the two sides exchange copied messages only.

#include "Command.h"
#include "Completer.h"
#include "SerialBackend.h"
#include "SerialDriver.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QVariant>

#include <memory>
#include <optional>

namespace morvel {

enum class _WorkerAction { scanPorts, request, requestSet };
QString workerActionText(_WorkerAction a);  // "_WorkerAction.scanPorts"

struct _WorkerRequest {
    int id = 0;
    _WorkerAction action = _WorkerAction::request;
    QVariantMap payload;  // {"command", "portName", "data", "whole"} or {"excluded"}
};

struct _WorkerResponse {
    int id = 0;
    QVariant result;               // QStringList or QList<ComDev>; invalid on failure
    std::optional<QString> error;  // the failure's text
};

class SerialWorkerSide;

class SerialWorker : public QObject {
    Q_OBJECT
public:
    static SerialWorker& instance();

    // The ports the worker opens. Takes effect for requests sent after the call. By default the
    // machine's real ports through libserialport.
    void setBackend(std::shared_ptr<SerialBackend> backend);
    // The protocol waits of the engine (tests shorten the long time-outs).
    void setTiming(EngineTiming timing);
    // How long a start may take before waiting requests fail.
    void setStartTimeoutMs(int ms) { startTimeoutMs = ms; }

    QCoro::Task<QList<ComDev>> scanPorts(QStringList excluded);
    QCoro::Task<QStringList> request(Command command, QString portName);
    QCoro::Task<QStringList> requestSet(Command command, QString portName, QStringList data);
    // A request whose reply must come to its end line; nothing when it did not.
    QCoro::Task<std::optional<QStringList>> read(Command command, QString portName);
    // A write: the whole outcome of the exchange (SerialDriver::send).
    QCoro::Task<ExchangeReply> write(Command command, QString portName, QStringList data);

    QCoro::Task<QVariant> _sendRequest(_WorkerAction action, QVariantMap payload);
    QCoro::Task<> _ensureInitialized();

    int nextRequestId() const { return _nextRequestId; }
    bool isRunning() const { return sendPort != nullptr; }
    int startCount() const { return _startCount; }

    // Test hook: a start that never answers, to prove that waiting requests fail.
    void _simulateStartFailure(bool fail) { simulateStartFailure = fail; }

    // A response from the worker: completes the caller waiting for its number; a number that
    // nobody waits for (answered already, never sent) is ignored.
    void onWorkerResponse(const _WorkerResponse& response);

signals:
    // The broadcast stream of device-locked notices (passErrorStream).
    void passError(const morvel::StreamComDev& notice);
    // The worker's log texts (logStream); they are also written to the COM log.
    void logLine(const QString& text);

private:
    SerialWorker();
    ~SerialWorker() override;
    void onWorkerMessageChannel(SerialWorkerSide* side);

    friend class SerialWorkerSide;

    SerialWorkerSide* sendPort = nullptr;
    QThread* thread = nullptr;
    std::optional<Completer<bool>> initCompleter;
    int _nextRequestId = 0;
    QHash<int, Completer<QVariant>> pendingRequests;
    std::shared_ptr<SerialBackend> backend;
    EngineTiming timing;
    int startTimeoutMs = 10000;
    int _startCount = 0;
    bool simulateStartFailure = false;
};

// The worker thread's side: owns the one SerialDriver.
class SerialWorkerSide : public QObject {
    Q_OBJECT
public:
    SerialWorkerSide(QPointer<SerialWorker> ui, std::shared_ptr<SerialBackend> backend, EngineTiming timing);

    void onWorkerRequest(_WorkerRequest request);
    void setBackend(std::shared_ptr<SerialBackend> backend);
    void setTiming(EngineTiming timing);

private:
    void _respond(int id, QVariant result, std::optional<QString> error);
    QCoro::Task<> _handle(_WorkerRequest request);
    QCoro::Task<QList<ComDev>> _scan(QStringList excluded);
    void _makeDriver();

    QPointer<SerialWorker> ui;
    std::shared_ptr<SerialBackend> backend;
    EngineTiming timing;
    std::shared_ptr<SerialDriver> driver;
};

// The names the port scan never probes, besides the excluded ones.
bool isSkippedPortName(const QString& name);

}  // namespace morvel

Q_DECLARE_METATYPE(QList<morvel::ComDev>)
