// The device list, the settings schemes, the version table, and opening, uploading and downloading
// a device against a misbehaving server: it
// closes the connection in the middle of its reply, answers truncated or wrongly typed JSON, or
// answers only after the deadline. Each call ends by its deadline, with a neutral result and its
// log line, and keeps what the program held before.
#include "state/Data.h"
#include "model/FilePathManager.h"
#include "LoopbackAddress.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace morvel;
using namespace std::chrono_literals;

namespace {

// The device server listens on this fixed port, because endpoints() passes it only the host and
// gives no port. The scheme server takes any free port instead.
constexpr quint16 kDevicePort = 8390;

// Set in initTestCase by qInstallMessageHandler and restored in cleanupTestCase. Warnings and
// worse are passed on to it; debug lines are not.
QtMessageHandler previousHandler = nullptr;
// Guards the captured lines. The handler can be called from whichever thread logs, while the test
// thread reads and clears the same list.
QMutex logMutex;
// The list is a function-local static, so it exists on the first log call even when that comes
// before any test slot runs.
QStringList& logged() {
    static QStringList lines;
    return lines;
}
// Debug lines are kept for the checks and not passed on, which keeps them out of the test output.
// Every other level goes to the handler that was installed before.
void captureLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg) {
        QMutexLocker lock(&logMutex);
        logged().append(message);
        return;
    }
    if (previousHandler) previousHandler(type, context, message);
}
// A substring match over all captured lines. For example, "[getVersions] ERROR: " matches a line
// that carries more text after it.
bool loggedContaining(const QString& text) {
    QMutexLocker lock(&logMutex);
    for (const QString& l : logged())
        if (l.contains(text)) return true;
    return false;
}
// Used only as the failure message of QVERIFY2, so a failing row shows the whole log.
QString allLogged() {
    QMutexLocker lock(&logMutex);
    return logged().join('\n');
}

// How the server misbehaves.
enum class Fault {
    CutMidReply,  // announces more bytes than it sends, then closes the connection
    Complete,     // sends the body as it is (truncated or wrongly typed JSON)
    Late,         // answers in full, but only after the deadline
};

// A plain HTTP server that answers each request with one reply, sent as the fault says: the reply
// of the request's path when one is set, else the default one. Each connection takes one request.
class FaultyServer : public QTcpServer {
public:
    // A reply fixed for one request path. It overrides the server-wide fault, body and lateMs
    // below.
    struct Reply {
        Fault fault = Fault::Complete;
        QByteArray body;
        int lateMs = 0;
    };
    // The default reply, used for any path that has no entry in byPath. It is read when each
    // request arrives, so arm() between calls takes effect on the next connection.
    Fault fault = Fault::Complete;
    QByteArray body;
    int lateMs = 0;
    QHash<QByteArray, Reply> byPath;
    QList<QByteArray> paths;  // the paths asked for, in order

    // Each connection gets its own receive buffer. The buffer is shared through a shared_ptr
    // captured by the readyRead lambda, so it lives as long as that connection. The socket is a
    // child of the server, which lets dropAll find it.
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            received->append(socket->readAll());
            // The head of a request ends at the first blank line. Until that has arrived, more
            // bytes are only buffered.
            const qsizetype headEnd = received->indexOf("\r\n\r\n");
            // The "answered" property makes sure a connection gets one reply, even when more bytes
            // arrive after it has been answered.
            if (headEnd < 0 || socket->property("answered").toBool()) return;
            // Wait for the whole body of a POST.
            static const QRegularExpression length(QStringLiteral("(?i)\r\ncontent-length: *(\\d+)"));
            const auto m = length.match(QString::fromLatin1(received->left(headEnd)));
            // The body starts 4 bytes after headEnd. For example, with headEnd 100 and
            // Content-Length 20, the reply waits until 124 bytes are buffered. A request without
            // Content-Length is answered as soon as its head is complete.
            if (m.hasMatch() && received->size() < headEnd + 4 + m.captured(1).toLongLong()) return;
            socket->setProperty("answered", true);
            // The request line "GET /api/keys?x=1 HTTP/1.1" splits on spaces into three parts, and
            // part 1 is the target. value(1) yields an empty array if the line has no space.
            const QByteArray target = received->left(received->indexOf("\r\n")).split(' ').value(1);
            // Drops the query: "/api/keys?x=1" becomes "/api/keys", which is the form byPath and
            // the tests' path lists use.
            const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
            // The path is recorded before the reply is sent, so a request whose reply is cut, late
            // or never delivered still shows up in paths.
            paths << path;
            // A path not in byPath gets a Reply built from the current defaults.
            answer(socket, byPath.value(path, Reply{fault, body, lateMs}));
        });
        // Deleting on disconnect keeps sockets from piling up under the server across many test
        // rows.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // abort() drops the connection at once, without sending what is still buffered. Used in
    // cleanup, so a late reply armed in one row cannot reach the next row.
    void dropAll() {
        for (QTcpSocket* s : findChildren<QTcpSocket*>()) s->abort();
    }

private:
    // Builds a 200 reply with a Content-Length header and Connection: close. Every fault answers
    // with status 200; only the body, the length and the timing differ.
    void answer(QTcpSocket* socket, const Reply& reply) {
        const bool cut = reply.fault == Fault::CutMidReply;
        // A cut reply announces 4096 bytes more than it sends. For example, a 50-byte body is sent
        // under Content-Length 4146, then the connection closes, so the client sees a short read.
        const qsizetype announced = cut ? reply.body.size() + 4096 : reply.body.size();
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                "Content-Length: " +
                                QByteArray::number(announced) + "\r\n\r\n";
        // A late send can fire after the socket has been aborted and deleted. The QPointer turns
        // that case into a no-op.
        QPointer<QTcpSocket> guarded(socket);
        const auto send = [guarded, head, b = reply.body, cut] {
            if (!guarded) return;
            guarded->write(head + b);
            guarded->flush();
            // flush() comes first so the partial body actually goes out before the close.
            if (cut) guarded->disconnectFromHost();
        };
        // The timer uses the socket as its context, so it is dropped if the socket is deleted
        // before it fires.
        if (reply.fault == Fault::Late)
            QTimer::singleShot(reply.lateMs, socket, send);
        else
            send();
    }
};

// Reduces a device list to its order and identity, as imei_source_description joined by commas.
// Comparing the string from before and after a call shows that no entry was added, removed,
// reordered or relabelled.
QString keysOf(const QList<TrackerDataPtr>& list) {
    QStringList out;
    for (const auto& d : list) out << d->imei + '_' + d->source + '_' + d->description;
    return out.join(',');
}

// Every entry is "online" with version "A10 / 1.0", and statuses, sensors and uuid start empty.
// The opening checks rely on this: a part is empty afterwards exactly when its step failed.
TrackerDataPtr entry(const QString& imei, const QString& source, const QString& description) {
    return TrackerData::create({.imei = imei,
                                .version = QStringLiteral("A10 / 1.0"),
                                .statuses = {},
                                .sensors = {},
                                .source = source,
                                .description = description,
                                .folder = {},
                                .status = "online",
                                .timestamp = {},
                                .uuid = {}});
}

// A scheme reply with one kite_hv2 template whose sw_version is the given text. The last test
// expects it to be stored under "kite_hv2 / <sw>".
QByteArray allSchemesReply(const QByteArray& sw) {
    return "{\"response\":{\"kite\":[{\"hw_version\":\"kite_hv2\",\"sw_version\":\"" + sw +
           "\",\"template\":{\"error\":\"none\",\"version\":1,\"response\":{\"i18n\":{},\"settings\":{\"period\":"
           "{\"id\":\"0004\",\"use\":true,\"key\":\"period\",\"type\":\"int\",\"value\":30,\"group\":1,"
           "\"order\":1}}}}}]}}";
}

// Fixtures are read from the open/ folder of the test data. A missing file ends the whole run with
// qFatal, not just one row.
QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(MORVEL_TEST_DATA "/open/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture");
    return f.readAll();
}

const QString kImei = QStringLiteral("860000000000001");

// A sensor that serves as a marker: seeing it unchanged after a call shows the sensor list was not
// replaced.
TrackerSensorsPtr sensorNamed(const QString& name) {
    auto s = std::make_shared<TrackerSensors>();
    s->ipsName = name;
    s->sensorId = QStringLiteral("0");
    return s;
}

// One step of a device workflow: its path, a good reply, and a wrongly typed one.
struct Step {
    QByteArray path;
    QByteArray good;
    // Valid JSON whose body has the wrong shape for this step, such as a number or string where a
    // list or object is read.
    QByteArray wrongType;
};

// Every fault at every step; the other steps answer well.
void addStepCases(const QList<Step>& steps) {
    // Each step yields four rows. For example, the three upload steps give 12 rows, and the four
    // download steps give 16.
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("body");
    for (const Step& st : steps) {
        const QByteArray p = st.path;
        // A cut reply sends the first half of the good body and then closes under a longer
        // announced length.
        QTest::addRow("%s closed mid-reply", p.constData())
            << p << Fault::CutMidReply << st.good.left(st.good.size() / 2);
        // Dropping the last three bytes leaves JSON that cannot be parsed, delivered complete with
        // a matching length.
        QTest::addRow("%s truncated JSON", p.constData()) << p << Fault::Complete << st.good.left(st.good.size() - 3);
        QTest::addRow("%s wrongly typed JSON", p.constData()) << p << Fault::Complete << st.wrongType;
        QTest::addRow("%s answer after the deadline", p.constData()) << p << Fault::Late << st.good;
    }
}

}  // namespace

// Lets Fault be stored in and fetched from QTest data columns.
Q_DECLARE_METATYPE(Fault)

class TestServerFaults : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The test's own loopback address, with the device server's port free on it.
    QHostAddress host;
    // Answers the device API on kDevicePort. Its per-path replies are set by armSteps and cleared
    // in cleanup.
    FaultyServer deviceServer;
    // Answers the settings schemes. It listens on an ephemeral port, which endpoints() writes into
    // the scheme URL.
    FaultyServer schemeServer;

    // The first endpoint stays empty. The scheme URL carries the ephemeral port, and the device
    // server is given by host alone.
    DataEndpoints endpoints() const {
        return DataEndpoints{
            {}, QStringLiteral("http://%1:%2").arg(host.toString()).arg(schemeServer.serverPort()), host.toString()};
    }
    // Sets only the default reply; any byPath entries stay until cleanup clears them.
    void arm(FaultyServer& server, Fault fault, const QByteArray& body, int lateMs) {
        server.fault = fault;
        server.body = body;
        server.lateMs = lateMs;
    }
    // Six rows per call. The first sends a complete, parsable body under a larger Content-Length,
    // so only the transport shows the fault.
    static void addCases(const QByteArray& validPrefix, const QByteArray& truncated, const QByteArray& wrongType,
                         const QByteArray& full) {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("closed after a reply that reads as whole") << Fault::CutMidReply << validPrefix;
        QTest::newRow("closed in the middle of the JSON") << Fault::CutMidReply << truncated;
        QTest::newRow("truncated JSON") << Fault::Complete << truncated;
        QTest::newRow("wrongly typed JSON") << Fault::Complete << wrongType;
        // The explicit length keeps the embedded zero byte that a plain char-pointer constructor
        // would stop at.
        QTest::newRow("not JSON at all") << Fault::Complete << QByteArray("\xff\xfe<html>\0", 10);
        QTest::newRow("answer after the deadline") << Fault::Late << full;
    }

private slots:
    // The executable directory is set to the temporary folder before any Data exists, so the
    // settings cache folder lies inside it. The log handler is installed before any call logs.
    void initTestCase() {
        QVERIFY(dir.isValid());
        FilePathManager::setExecutableDirectory(dir.path());
        previousHandler = qInstallMessageHandler(captureLog);
        host = testbed::freeLoopbackAddress();
        QVERIFY(!host.isNull());
        // listen fails if kDevicePort is already taken on this address, and the error string then
        // shows why.
        QVERIFY2(deviceServer.listen(host, kDevicePort), qPrintable(deviceServer.errorString()));
        QVERIFY2(schemeServer.listen(host, 0), qPrintable(schemeServer.errorString()));
    }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    // Each row starts with an empty log and an empty cache folder, so the log and cache checks see
    // only what this row produced.
    void init() {
        {
            QMutexLocker lock(&logMutex);
            logged().clear();
        }
        QDir cache(FilePathManager::getDevicesSettingsPath());
        for (const QString& f : cache.entryList(QDir::Files)) cache.remove(f);
    }
    // Only the device server is cleared of per-path replies and recorded paths, since only
    // armSteps fills them.
    void cleanup() {
        deviceServer.dropAll();
        schemeServer.dropAll();
        deviceServer.byPath.clear();
        deviceServer.paths.clear();
    }

    // The device server answers every step well but `path`, which fails as given.
    void armSteps(const QList<Step>& steps, const QByteArray& path, Fault fault, const QByteArray& body) {
        // Any path outside the given steps gets "{}". The scheme server answers well, so only the
        // chosen step fails.
        arm(deviceServer, Fault::Complete, "{}", 0);
        arm(schemeServer, Fault::Complete, allSchemesReply("1.2.3"), 0);
        for (const Step& st : steps) deviceServer.byPath.insert(st.path, {Fault::Complete, st.good, 0});
        deviceServer.byPath.insert(path, {fault, body, 700});  // past every deadline (at most 30 s of 10 ms)
    }
    // One second of the device server lasts 10 ms, so a 30-second deadline ends after 300 ms. The
    // scheme server is scaled the same way.
    std::unique_ptr<Data> deviceData() {
        auto data = std::make_unique<Data>(endpoints());
        data->ip = host.toString();
        data->userInfo.token = QStringLiteral("acc-token-1");
        data->deviceServer().setSecondLength(10ms);
        data->schemeSecondLength = 10ms;
        return data;
    }
    // The five requests made when a device is opened, each with a fixture reply and a reply whose
    // body has the wrong JSON type.
    static QList<Step> openingSteps() {
        return {{"/api/status", fixture("status_ok.json"), "{\"status\":\"OK\",\"body\":[1]}"},
                {"/api/settings", fixture("settings_ok.json"), "{\"status\":\"OK\",\"body\":{\"id\":1}}"},
                {"/api/sensors", fixture("sensors_ok.json"), "{\"status\":\"OK\",\"body\":\"x\"}"},
                {"/api/values", fixture("values_ok.json"), "{\"status\":\"OK\",\"body\":7}"},
                {"/api/keys", fixture("keys_ok.json"), "{\"status\":\"OK\",\"body\":{\"a\":1}}"}};
    }
    // The upload replies. The good sensors reply carries one sensor named NEW, which the checks
    // look for after an upload.
    static QList<Step> uploadSteps() {
        return {{"/api/sensors", "{\"status\":\"OK\",\"body\":[{\"globalId\":7,\"sensorId\":0,\"ipsName\":\"NEW\"}]}",
                 "{\"status\":\"OK\",\"body\":[[1]]}"},
                {"/api/values", "{\"status\":\"OK\",\"body\":[{\"value\":1}]}", "{\"status\":\"OK\",\"body\":7}"},
                {"/api/settings", "{\"status\":\"OK\",\"body\":[{\"id\":\"0001\",\"value\":\"30\"}]}",
                 "{\"status\":\"OK\",\"body\":[{\"id\":{}}]}"}};
    }
    // The download steps, /api/imeis first. Its good reply lists kImei as offline.
    static QList<Step> downloadSteps() {
        return {{"/api/imeis", "[{\"imei\":\"860000000000001\",\"status\":\"offline\"}]", "{\"imei\":\"1\"}"},
                {"/api/settings", fixture("settings_ok.json"), "{\"status\":\"OK\",\"body\":{\"id\":1}}"},
                {"/api/sensors", fixture("sensors_ok.json"), "{\"status\":\"OK\",\"body\":\"x\"}"},
                {"/api/values", fixture("values_ok.json"), "{\"status\":\"OK\",\"body\":7}"}};
    }

    void deviceList_data() {
        // Truncating to half of this 60-odd byte list gives JSON that cannot be parsed. The
        // wrongly typed variant puts an object where a description string is read.
        const QByteArray whole = "[{\"imei\":\"350000000000009\",\"description\":\"from the server\"}]";
        addCases(whole, whole.left(whole.size() / 2), "[{\"imei\":\"350000000000009\",\"description\":{\"x\":1}}]",
                 whole);
    }

    void deviceList() {
        QFETCH(Fault, fault);
        QFETCH(QByteArray, body);
        // 600 ms is past the 300 ms that a 30-second deadline takes here.
        arm(deviceServer, fault, body, 600);  // the deadline: 30 seconds of 10 ms
        Data data(endpoints());
        data.userInfo.token = QStringLiteral("acc-token-1");
        data.userInfo.jwt = QStringLiteral("jwt-1");
        data.deviceServer().setSecondLength(10ms);
        // The list held before the call, with one account entry and one COM entry. It must come
        // back unchanged in content and order.
        data.devices().trackers = {entry("350000000000001", "SERVER", "held"),
                                   entry("860000000000001", "COM", "on the port")};
        const QString before = keysOf(data.devices().trackers);
        QElapsedTimer clock;
        clock.start();
        const bool answered = QCoro::waitFor(data.checkMyDevices(QStringLiteral("acc-token-1")));
        // 300 ms of deadline plus a second of margin. A call that waits for the 4096 missing bytes
        // of a cut reply until the server closes would still pass, but a hang would not.
        QVERIFY2(clock.elapsed() < 300 + 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(keysOf(data.devices().trackers), before);
        // Only a time-out makes checkMyDevices return false. An answer that cannot be used returns
        // true and logs an error.
        if (fault == Fault::Late) {
            QVERIFY(!answered);
            QVERIFY2(loggedContaining("[checkMyDevices] onTimeout 30 seconds"), qPrintable(allLogged()));
        } else {
            QVERIFY(answered);
            QVERIFY2(loggedContaining("[checkMyDevices] ERROR: "), qPrintable(allLogged()));
        }
        // The token sent with the request never appears in any debug line.
        QVERIFY(!loggedContaining("acc-token-1"));
    }

    void versionTable_data() {
        const QByteArray whole = "{\"status\":\"OK\",\"body\":[{\"hv\":\"kite_hv2\",\"sw\":\"9.9\",\"mcu\":\"9.9\"}]}";
        // Cutting the last 5 bytes breaks the closing brackets. The wrongly typed body gives a
        // string where a list is read.
        addCases(whole, whole.left(whole.size() - 5), "{\"status\":\"OK\",\"body\":\"kite_hv2\"}", whole);
    }

    void versionTable() {
        QFETCH(Fault, fault);
        QFETCH(QByteArray, body);
        // 400 ms is past the 200 ms that a 20-second deadline takes at 10 ms a second.
        arm(deviceServer, fault, body, 400);  // the deadline: 20 seconds of 10 ms
        Data data(endpoints());
        data.userInfo.token = QStringLiteral("acc-token-1");
        data.deviceServer().setSecondLength(10ms);
        // A version entry held before the call; the whole table is compared afterwards.
        data.versions.insert(QStringLiteral("kite_hv2"), {QStringLiteral("1.0"), QStringLiteral("0.5")});
        const auto before = data.versions;
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(data.getVersions());
        QVERIFY2(clock.elapsed() < 200 + 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(data.versions, before);
        QVERIFY2(loggedContaining(fault == Fault::Late ? QStringLiteral("[getVersions] onTimeout 20 seconds")
                                                       : QStringLiteral("[getVersions] ERROR: ")),
                 qPrintable(allLogged()));
    }

    void settingsSchemes_data() {
        const QByteArray whole = allSchemesReply("2.0");
        // The wrongly typed template has string values for the boolean "use" and the integer
        // "group", and it has no template version.
        addCases(whole, whole.left(whole.size() - 7),
                 "{\"response\":{\"kite\":[{\"hw_version\":\"kite_hv2\","
                 "\"sw_version\":\"2.0\",\"template\":{\"error\":\"none\",\"response\":{\"i18n\":{},\"settings\":{"
                 "\"period\":{\"id\":\"0004\","
                 "\"use\":\"yes\",\"group\":\"one\"}}}}}]}}",
                 whole);
    }

    void settingsSchemes() {
        QFETCH(Fault, fault);
        QFETCH(QByteArray, body);
        // 300 ms is past the 100 ms that a 10-second deadline takes here.
        arm(schemeServer, fault, body, 300);  // the deadline: 10 seconds of 10 ms
        Data data(endpoints());
        data.schemeSecondLength = 10ms;
        // Compared by pointer afterwards, so the check fails even if the entry were replaced by an
        // equal copy.
        auto held = std::make_shared<FinalSettings>();
        held->name = QStringLiteral("kite_hv2 / 1.0");
        data.settingsSchemes.insert(QStringLiteral("kite_hv2 / 1.0"), held);
        QElapsedTimer clock;
        clock.start();
        QCoro::waitFor(data.getAllSettingsForDevice());
        QVERIFY2(clock.elapsed() < 100 + 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(data.settingsSchemes.keys(), QStringList{"kite_hv2 / 1.0"});
        QCOMPARE(data.settingsSchemes.value("kite_hv2 / 1.0"), held);
        // Nothing from a broken reply reaches the cache folder.
        QDir cache(FilePathManager::getDevicesSettingsPath());
        // init empties this folder, so any file found here was written by this call.
        QCOMPARE(cache.entryList(QDir::Files), QStringList{});
        // A broken reply may fail in the request handling or in the parsing, and either log line
        // is accepted.
        if (fault == Fault::Late)
            QVERIFY2(loggedContaining("[getAllSettingsForDevice] onTimeout 10 seconds"), qPrintable(allLogged()));
        else
            QVERIFY2(loggedContaining("[getAllSettingsForDevice] ERROR: ") ||
                         loggedContaining("[_parseAllSettingsJson] decode error: "),
                     qPrintable(allLogged()));
    }

    void openingDevice_data() { addStepCases(openingSteps()); }

    void openingDevice() {
        // A failed step leaves its part of the device as it was; the other steps are still read.
        QFETCH(QByteArray, path);
        QFETCH(Fault, fault);
        QFETCH(QByteArray, body);
        armSteps(openingSteps(), path, fault, body);
        const auto data = deviceData();
        const auto d = entry(kImei, "SERVER", "held");
        // A uuid set on the opened device before the call.
        d->uuid = QStringLiteral("u-1");
        const auto kept = sensorNamed("KEPT");
        d->sensors = {kept};
        data->devices().trackers = {d};
        QObject screen;
        QElapsedTimer clock;
        clock.start();
        // The QObject is passed as the screen argument of tapDevice. The call is awaited to its
        // end, failed steps included.
        QCoro::waitFor(data->tapDevice(&screen, d));
        // Five steps, with one of them possibly waiting out its 300 ms deadline, fit well inside
        // three seconds.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

        QCOMPARE(d->statuses.isEmpty(), path == "/api/status");
        QCOMPARE(d->settings.empty(), path == "/api/settings");
        // The sensor list is replaced only when both the sensors and the values steps succeed. The
        // good fixtures then yield two sensors in place of the marker.
        const bool sensorsFailed = path == "/api/sensors" || path == "/api/values";
        if (sensorsFailed)
            QCOMPARE(d->sensors, SensorList{kept});
        else
            QCOMPARE(d->sensors.size(), 2);
        // Even after a failed step the sensor table is not left marked as unread.
        QVERIFY(!data->sensorTableUnread(d));
        QCOMPARE(d->settingKeys.isEmpty(), path == "/api/keys");
        // A failure in /api/values is logged under [getSensors], the same as /api/sensors.
        const QString operation = path == "/api/status"     ? "[getStatuses]"
                                  : path == "/api/settings" ? "[getSettings]"
                                  : path == "/api/keys"     ? "[getKeys]"
                                                            : "[getSensors]";
        QVERIFY2(loggedContaining(operation), qPrintable(allLogged()));
        QVERIFY(!loggedContaining("acc-token-1"));
    }

    void uploadingDevice_data() { addStepCases(uploadSteps()); }

    void uploadingDevice() {
        // Every failed step makes a failed upload; what did not reach the server stays as edited.
        QFETCH(QByteArray, path);
        QFETCH(Fault, fault);
        QFETCH(QByteArray, body);
        armSteps(uploadSteps(), path, fault, body);
        const auto data = deviceData();
        const auto d = entry(kImei, "SERVER", "held");
        // The edited setting is "30" against an original "60", so originalSettings shows whether
        // the upload counted as sent.
        d->settings.insert({"0001", "30"});
        d->originalSettings.insert({"0001", "60"});
        const auto kept = sensorNamed("KEPT");
        d->sensors = {kept};
        QObject screen;
        QElapsedTimer clock;
        clock.start();
        // The settings request is waited for up to 120 seconds: an answer after 70 is an answer. The
        // values request (30 seconds, as the sensors) is not.
        const bool answered = fault == Fault::Late && path == "/api/settings";
        // A late settings reply arrives within its longer deadline and counts as an answer, so the
        // upload is reported as done.
        QCOMPARE(QCoro::waitFor(data->uploadData(&screen, d)), answered ? Data::kTransferOk : Data::kTransferFailed);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        if (answered) {
            // The good sensors reply replaced the marker with the one sensor NEW, and the original
            // setting was moved to the uploaded value.
            QCOMPARE(d->sensors.size(), 1);
            QCOMPARE(d->sensors.at(0)->ipsName, QStringLiteral("NEW"));
            QCOMPARE(d->originalSettings.at("0001"), QStringLiteral("30"));
            return;
        }

        QVERIFY(deviceServer.paths.contains("/api/settings"));  // the settings go out whatever the sensors did
        if (path == "/api/settings") {
            // The sensors and values steps succeeded before settings failed, so their result is
            // kept.
            QCOMPARE(d->sensors.size(), 1);
            QCOMPARE(d->sensors.at(0)->ipsName, QStringLiteral("NEW"));
            QCOMPARE(d->originalSettings.at("0001"), QStringLiteral("60"));  // a retry still sees the change
        } else {
            QCOMPARE(d->sensors, SensorList{kept});
            QCOMPARE(d->originalSettings.at("0001"), QStringLiteral("30"));
        }
        // The edited value itself is never rolled back, whichever step failed.
        QCOMPARE(d->settings.at("0001"), QStringLiteral("30"));
        // Some failures are logged under [UPLOAD]; a late values or sensors reply ends in a
        // [responseSensor] time-out line.
        QVERIFY2(loggedContaining("[UPLOAD]") || loggedContaining("[responseSensor] onTimeout 30 seconds"),
                 qPrintable(allLogged()));
    }

    void downloadingDevice_data() { addStepCases(downloadSteps()); }

    void downloadingDevice() {
        QFETCH(QByteArray, path);
        QFETCH(Fault, fault);
        QFETCH(QByteArray, body);
        armSteps(downloadSteps(), path, fault, body);
        const auto data = deviceData();
        const auto d = entry(kImei, "SERVER", "held");
        // A local edit that a successful settings read replaces.
        d->settings.insert({"0001", "edited"});
        const auto kept = sensorNamed("KEPT");
        d->sensors = {kept};
        QElapsedTimer clock;
        clock.start();
        // unloadData reports success for every row; failures are seen only in what the device
        // holds afterwards.
        QCOMPARE(QCoro::waitFor(data->unloadData(d)), Data::kTransferOk);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

        if (path == "/api/imeis") {
            // Not known to be online: nothing is read and nothing changes.
            QCOMPARE(deviceServer.paths, QList<QByteArray>{"/api/imeis"});
            QCOMPARE(d->status, QStringLiteral("online"));
            QCOMPARE(d->settings.at("0001"), QStringLiteral("edited"));
            QCOMPARE(d->sensors, SensorList{kept});
            return;
        }
        // The good imeis reply was read, so the device takes the status it lists.
        QCOMPARE(d->status, QStringLiteral("offline"));
        // A successful settings read replaces the map, and the fixture has no key 0001, so the
        // edited value survives only when that step failed.
        QCOMPARE(d->settings.contains("0001"), path == "/api/settings");
        if (path == "/api/sensors" || path == "/api/values")
            QCOMPARE(d->sensors, SensorList{kept});
        else
            QCOMPARE(d->sensors.size(), 2);
        // As when opening, a failed step does not leave the sensor table marked as unread.
        QVERIFY(!data->sensorTableUnread(d));
    }

    // QtTest runs slots in declaration order, so this runs after every faulty row above, with the
    // same servers.
    void stillWorksAfterTheFaults() {
        // A good answer after all the broken ones is read as usual.
        arm(deviceServer, Fault::Complete, "[{\"imei\":\"350000000000009\",\"description\":\"new\"}]", 0);
        Data data(endpoints());
        data.userInfo.token = QStringLiteral("acc-token-1");
        data.deviceServer().setSecondLength(10ms);
        QVERIFY(QCoro::waitFor(data.checkMyDevices(QStringLiteral("acc-token-1"))));
        // A device from the account list takes SERVER as its source, and it replaces the list as a
        // whole.
        QCOMPARE(keysOf(data.devices().trackers), QStringLiteral("350000000000009_SERVER_new"));
        arm(schemeServer, Fault::Complete, allSchemesReply("2.0"), 0);
        data.schemeSecondLength = 10ms;
        QCoro::waitFor(data.getAllSettingsForDevice());
        // The scheme is stored under "<hw_version> / <sw_version>" from the reply.
        QVERIFY(data.settingsSchemes.contains("kite_hv2 / 2.0"));
    }
};

// Runs without a GUI, on a QCoreApplication whose event loop the QCoro::waitFor calls drive.
QTEST_GUILESS_MAIN(TestServerFaults)
#include "tst_serverfaults.moc"
