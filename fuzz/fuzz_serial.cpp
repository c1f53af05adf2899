// The serial exchange: the request engine against a port that answers with arbitrary bytes in
// arbitrary chunks, lock lines included, so that the automatic unlock and its repeat run too.
//
// Input: a command byte, a chunk byte, then the sessions of the port separated by 0xFF. Each
// opening of the port takes the next session; its bytes arrive in chunks of (chunk byte % 32) + 1
// once the engine reads, and a receive error ends the session. The engine must end every
// exchange, write only whole framed lines, and hand back lines cut at CR LF.
#include "link/Command.h"
#include "FuzzCommon.h"
#include "link/SerialBackend.h"
#include "link/SerialDriver.h"

#include <QCoroTask>
#include <QTimer>

#include <cstdlib>
#include <memory>

using namespace morvel;

namespace {

struct Script {
    QList<QByteArray> sessions;
    qsizetype nextSession = 0;
    qsizetype chunk = 1;
};

// Every write is one framed line: CR LF at its end and nowhere else.
void checkWritten(const QByteArray& bytes) {
    if (!bytes.endsWith("\r\n")) std::abort();
    const QByteArray inner = bytes.left(bytes.size() - 2);
    if (inner.contains('\r') || inner.contains('\n')) std::abort();
}

class ScriptedPort final : public SerialPort {
public:
    ScriptedPort(QString name, QByteArray session, qsizetype chunk)
        : portName(std::move(name)), session(std::move(session)), chunk(chunk) {}

    QString name() const override { return portName; }
    bool isOpen() const override { return open; }
    int write(const QByteArray& bytes, int, SerialPortError*) override {
        checkWritten(bytes);
        return static_cast<int>(bytes.size());
    }
    bool flush(SerialPortError*) override { return true; }
    bool drain(SerialPortError*) override { return true; }
    void startReading(std::function<void(const QByteArray&)> data,
                      std::function<void(const SerialPortError&)> error) override {
        onData = std::move(data);
        onError = std::move(error);
        if (!delivering) {
            delivering = true;
            QTimer::singleShot(0, &context, [this] { deliver(0); });
        }
    }
    void stopReading() override {
        onData = {};
        onError = {};
    }
    void close() override {
        open = false;
        stopReading();
    }

private:
    void deliver(qsizetype at) {
        if (!open) return;
        if (at >= session.size()) {
            if (onError) onError(SerialPortError{QStringLiteral("the session is over"), 5});
            return;
        }
        if (onData) onData(session.mid(at, chunk));
        QTimer::singleShot(0, &context, [this, at] { deliver(at + chunk); });
    }

    QString portName;
    QByteArray session;
    qsizetype chunk;
    bool open = true;
    bool delivering = false;
    std::function<void(const QByteArray&)> onData;
    std::function<void(const SerialPortError&)> onError;
    QObject context;  // the deliveries still queued go with the port
};

class ScriptedBackend final : public SerialBackend {
public:
    explicit ScriptedBackend(Script& script) : script(script) {}
    QStringList listPorts() override { return {QStringLiteral("COM7")}; }
    std::unique_ptr<SerialPort> open(const QString& name, SerialPortError*) override {
        const QByteArray session = script.sessions.value(script.nextSession++);
        return std::make_unique<ScriptedPort>(name, session, script.chunk);
    }

private:
    Script& script;
};

// Lines are cut at CR LF; a lone CR or LF is the device's own text and stays in its line (such a
// value is refused before it could be written back).
void checkLines(const QStringList& lines) {
    for (const QString& l : lines)
        if (l.contains(QLatin1String("\r\n"))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUp();
    if (size < 2) return 0;
    Script script;
    script.chunk = (data[1] % 32) + 1;
    script.sessions = fuzz::bytes(data + 2, size - 2).split('\xff');
    const auto& table = commandTable();
    const Command command = table[data[0] % table.size()].command;

    EngineTiming timing;
    timing.openDelayMs = 0;
    timing.lineDelayMs = 0;
    timing.timeoutMs = [](Command) { return 60000; };  // every session ends by its receive error
    int notices = 0;
    SerialDriver driver(
        std::make_shared<ScriptedBackend>(script), [](const QString&) {},
        [&notices](const StreamComDev&) { ++notices; }, timing);
    if (data[0] & 0x80) {
        const QStringList lines =
            QCoro::waitFor(driver.reqestSet(command, QStringLiteral("COM7"), {QStringLiteral("SETT:0004:60")}));
        checkLines(lines);
    } else {
        const std::optional<QStringList> lines = QCoro::waitFor(driver.reqestRead(command, QStringLiteral("COM7")));
        if (lines) checkLines(*lines);
    }
    // One exchange, at most one unlock and one repeat.
    if (script.nextSession > 3) std::abort();
    (void)notices;
    return 0;
}
