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

#include <memory>
#include <optional>
#include <variant>

namespace morvel {

enum class _WorkerAction { scanPorts, request, requestSet };
QString workerActionText(_WorkerAction a);  // "_WorkerAction.scanPorts"

// What a scan needs: the port names it never probes.
struct WorkerScan {
    QStringList excluded;
};

// One exchange: the command, its port and its data lines.
struct WorkerCommand {
    Command command = Command::INFO;
    QString portName;
    QStringList data;
};

// The payload of a request: a scan for scanPorts, a command for request and requestSet.
using WorkerPayload = std::variant<std::monostate, WorkerScan, WorkerCommand>;
// The result of a request: the probed ports of a scan, the outcome of an exchange.
using WorkerResult = std::variant<std::monostate, QList<ComDev>, ExchangeReply>;

struct _WorkerRequest {
    int id = 0;
    _WorkerAction action = _WorkerAction::request;
    WorkerPayload payload;
};

struct _WorkerResponse {
    int id = 0;
    WorkerResult result;           // none on failure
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
    // Sends one command (after its data lines) to a port: the whole outcome of the exchange
    // (SerialDriver::send).
    QCoro::Task<ExchangeReply> send(Command command, QString portName, QStringList data);
    // The reply lines alone.
    QCoro::Task<QStringList> request(Command command, QString portName);
    QCoro::Task<QStringList> requestSet(Command command, QString portName, QStringList data);

    QCoro::Task<WorkerResult> _sendRequest(_WorkerAction action, WorkerPayload payload);
    QCoro::Task<> _ensureInitialized();

    // At quitting: no waiting caller is answered any more (none is resumed), and the worker thread
    // stops at its next return to its event loop: between two written lines, never inside one.
    // The ports it holds are released with the process. A later request starts a new worker.
    void stopBetweenExchanges();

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
    // Where the awaiting coroutines are resumed. Stopping the worker deletes it, and with it every
    // resumption already posted: a flow whose objects were torn down at quitting is never resumed.
    QObject* resumeContext();

    friend class SerialWorkerSide;

    SerialWorkerSide* sendPort = nullptr;
    QThread* thread = nullptr;
    QObject* _resumeContext = nullptr;
    std::optional<Completer<bool>> initCompleter;
    int _nextRequestId = 0;
    QHash<int, Completer<WorkerResult>> pendingRequests;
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
    void _respond(int id, WorkerResult result, std::optional<QString> error);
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
