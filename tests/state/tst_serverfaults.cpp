// The device list, the settings schemes and the version table against a misbehaving server: it
// closes the connection in the middle of its reply, answers truncated or wrongly typed JSON, or
// answers only after the deadline. Each call ends by its deadline, with a neutral result and its
// log line, and keeps what the program held before.
#include "Data.h"
#include "FilePathManager.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace morvel;
using namespace std::chrono_literals;

namespace {

const QHostAddress kHost(QStringLiteral("127.0.0.12"));
constexpr quint16 kDevicePort = 8390;

QtMessageHandler previousHandler = nullptr;
QMutex logMutex;
QStringList& logged() {
    static QStringList lines;
    return lines;
}
void captureLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg) {
        QMutexLocker lock(&logMutex);
        logged().append(message);
        return;
    }
    if (previousHandler) previousHandler(type, context, message);
}
bool loggedContaining(const QString& text) {
    QMutexLocker lock(&logMutex);
    for (const QString& l : logged())
        if (l.contains(text)) return true;
    return false;
}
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

// A plain HTTP server that answers every request with one reply, sent as the fault says.
class FaultyServer : public QTcpServer {
public:
    Fault fault = Fault::Complete;
    QByteArray body;
    int lateMs = 0;

    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        auto received = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
            received->append(socket->readAll());
            if (!received->contains("\r\n\r\n") || socket->property("answered").toBool()) return;
            socket->setProperty("answered", true);
            answer(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    void dropAll() {
        for (QTcpSocket* s : findChildren<QTcpSocket*>()) s->abort();
    }

private:
    void answer(QTcpSocket* socket) {
        const qsizetype announced = fault == Fault::CutMidReply ? body.size() + 4096 : body.size();
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                QByteArray::number(announced) + "\r\n\r\n";
        QPointer<QTcpSocket> guarded(socket);
        const auto send = [guarded, head, b = body, cut = fault == Fault::CutMidReply] {
            if (!guarded) return;
            guarded->write(head + b);
            guarded->flush();
            if (cut) guarded->disconnectFromHost();
        };
        if (fault == Fault::Late)
            QTimer::singleShot(lateMs, socket, send);
        else
            send();
    }
};

QString keysOf(const QList<TrackerDataPtr>& list) {
    QStringList out;
    for (const auto& d : list) out << d->imei + '_' + d->source + '_' + d->description;
    return out.join(',');
}

TrackerDataPtr entry(const QString& imei, const QString& source, const QString& description) {
    return TrackerData::create({.imei = imei, .version = QStringLiteral("A10 / 1.0"), .statuses = {}, .sensors = {},
                                .source = source, .description = description, .folder = {}, .status = "online",
                                .timestamp = {}, .uuid = {}});
}

QByteArray allSchemesReply(const QByteArray& sw) {
    return "{\"response\":{\"kite\":[{\"hw_version\":\"kite_hv2\",\"sw_version\":\"" + sw +
           "\",\"template\":{\"error\":\"none\",\"version\":1,\"response\":{\"i18n\":{},\"settings\":{\"period\":"
           "{\"id\":\"0004\",\"use\":true,\"key\":\"period\",\"type\":\"int\",\"value\":30,\"group\":1,"
           "\"order\":1}}}}}]}}";
}

}  // namespace

Q_DECLARE_METATYPE(Fault)

class TestServerFaults : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    FaultyServer deviceServer;
    FaultyServer schemeServer;

    DataEndpoints endpoints() const {
        return DataEndpoints{{}, QStringLiteral("http://127.0.0.12:%1").arg(schemeServer.serverPort()), kHost.toString()};
    }
    void arm(FaultyServer& server, Fault fault, const QByteArray& body, int lateMs) {
        server.fault = fault;
        server.body = body;
        server.lateMs = lateMs;
    }
    static void addCases(const QByteArray& validPrefix, const QByteArray& truncated, const QByteArray& wrongType,
                         const QByteArray& full) {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("closed after a reply that reads as whole") << Fault::CutMidReply << validPrefix;
        QTest::newRow("closed in the middle of the JSON") << Fault::CutMidReply << truncated;
        QTest::newRow("truncated JSON") << Fault::Complete << truncated;
        QTest::newRow("wrongly typed JSON") << Fault::Complete << wrongType;
        QTest::newRow("not JSON at all") << Fault::Complete << QByteArray("\xff\xfe<html>\0", 10);
        QTest::newRow("answer after the deadline") << Fault::Late << full;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        FilePathManager::setExecutableDirectory(dir.path());
        previousHandler = qInstallMessageHandler(captureLog);
        QVERIFY2(deviceServer.listen(kHost, kDevicePort), qPrintable(deviceServer.errorString()));
        QVERIFY2(schemeServer.listen(kHost, 0), qPrintable(schemeServer.errorString()));
    }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    void init() {
        {
            QMutexLocker lock(&logMutex);
            logged().clear();
        }
        QDir cache(FilePathManager::getDevicesSettingsPath());
        for (const QString& f : cache.entryList(QDir::Files)) cache.remove(f);
    }
    void cleanup() {
        deviceServer.dropAll();
        schemeServer.dropAll();
    }

    void deviceList_data() {
        const QByteArray whole = "[{\"imei\":\"350000000000009\",\"description\":\"from the server\"}]";
        addCases(whole, whole.left(whole.size() / 2), "[{\"imei\":\"350000000000009\",\"description\":{\"x\":1}}]",
                 whole);
    }

    void deviceList() {
        QFETCH(Fault, fault);
        QFETCH(QByteArray, body);
        arm(deviceServer, fault, body, 600);  // the deadline: 30 seconds of 10 ms
        Data data(endpoints());
        data.userInfo.token = QStringLiteral("acc-token-1");
        data.userInfo.jwt = QStringLiteral("jwt-1");
        data.deviceServer().setSecondLength(10ms);
        data.trackers = {entry("350000000000001", "SERVER", "held"), entry("860000000000001", "COM", "on the port")};
        const QString before = keysOf(data.trackers);
        QElapsedTimer clock;
        clock.start();
        const bool answered = QCoro::waitFor(data.checkMyDevices(QStringLiteral("acc-token-1")));
        QVERIFY2(clock.elapsed() < 300 + 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(keysOf(data.trackers), before);
        if (fault == Fault::Late) {
            QVERIFY(!answered);
            QVERIFY2(loggedContaining("[checkMyDevices] onTimeout 30 seconds"), qPrintable(allLogged()));
        } else {
            QVERIFY(answered);
            QVERIFY2(loggedContaining("[checkMyDevices] ERROR: "), qPrintable(allLogged()));
        }
        QVERIFY(!loggedContaining("acc-token-1"));
    }

    void versionTable_data() {
        const QByteArray whole = "{\"status\":\"OK\",\"body\":[{\"hv\":\"kite_hv2\",\"sw\":\"9.9\",\"mcu\":\"9.9\"}]}";
        addCases(whole, whole.left(whole.size() - 5), "{\"status\":\"OK\",\"body\":\"kite_hv2\"}", whole);
    }

    void versionTable() {
        QFETCH(Fault, fault);
        QFETCH(QByteArray, body);
        arm(deviceServer, fault, body, 400);  // the deadline: 20 seconds of 10 ms
        Data data(endpoints());
        data.userInfo.token = QStringLiteral("acc-token-1");
        data.deviceServer().setSecondLength(10ms);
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
        addCases(whole, whole.left(whole.size() - 7), "{\"response\":{\"kite\":[{\"hw_version\":\"kite_hv2\","
                 "\"sw_version\":\"2.0\",\"template\":{\"error\":\"none\",\"response\":{\"i18n\":{},\"settings\":{\"period\":{\"id\":\"0004\","
                 "\"use\":\"yes\",\"group\":\"one\"}}}}}]}}",
                 whole);
    }

    void settingsSchemes() {
        QFETCH(Fault, fault);
        QFETCH(QByteArray, body);
        arm(schemeServer, fault, body, 300);  // the deadline: 10 seconds of 10 ms
        Data data(endpoints());
        data.schemeSecondLength = 10ms;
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
        QCOMPARE(cache.entryList(QDir::Files), QStringList{});
        if (fault == Fault::Late)
            QVERIFY2(loggedContaining("[getAllSettingsForDevice] onTimeout 10 seconds"), qPrintable(allLogged()));
        else
            QVERIFY2(loggedContaining("[getAllSettingsForDevice] ERROR: ") ||
                         loggedContaining("[_parseAllSettingsJson] decode error: "),
                     qPrintable(allLogged()));
    }

    void stillWorksAfterTheFaults() {
        // A good answer after all the broken ones is read as usual.
        arm(deviceServer, Fault::Complete, "[{\"imei\":\"350000000000009\",\"description\":\"new\"}]", 0);
        Data data(endpoints());
        data.userInfo.token = QStringLiteral("acc-token-1");
        data.deviceServer().setSecondLength(10ms);
        QVERIFY(QCoro::waitFor(data.checkMyDevices(QStringLiteral("acc-token-1"))));
        QCOMPARE(keysOf(data.trackers), QStringLiteral("350000000000009_SERVER_new"));
        arm(schemeServer, Fault::Complete, allSchemesReply("2.0"), 0);
        data.schemeSecondLength = 10ms;
        QCoro::waitFor(data.getAllSettingsForDevice());
        QVERIFY(data.settingsSchemes.contains("kite_hv2 / 2.0"));
    }
};

QTEST_GUILESS_MAIN(TestServerFaults)
#include "tst_serverfaults.moc"
