// Every request of the program reaches its server once, whatever the server does with it: the
// sign-in form, the scheme request, the device list, the upload's sensor table and settings, the
// scan decoding, the partition map and the tachograph test, against a server that answers with a
// TLS handshake, bytes that are not HTTP, a connection closed or reset, a short body, a huge error,
// a redirect elsewhere, silence or a trickle. Each call ends (silence and the trickle by their
// deadlines) with its neutral result.
#include "FaultServer.h"
#include "LoopbackAddress.h"
#include "link/DevScanDataSourse.h"
#include "model/FilePathManager.h"
#include "state/Data.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::Fault;
using morvel::testbed::FaultServer;

Q_DECLARE_METATYPE(morvel::testbed::Fault)

namespace {

const QString kImei = QStringLiteral("352000000000417");
constexpr quint16 kDevicePorts[] = {8390, 8195, 8181, 8150};

// The requests among those received whose request line names the path.
int requestsTo(const FaultServer& server, const QByteArray& path) {
    int n = 0;
    for (const QByteArray& r : server.receivedRequests()) {
        const QByteArray line = r.left(r.indexOf("\r\n"));
        if (line.contains(' ' + path + ' ') || line.contains(' ' + path + '?')) ++n;
    }
    return n;
}

TrackerDataPtr serverDevice() {
    auto d = TrackerData::create({.imei = kImei,
                                  .version = "TR10 / 1.2.3",
                                  .statuses = {},
                                  .sensors = {},
                                  .source = QStringLiteral("SERVER"),
                                  .description = {},
                                  .folder = {},
                                  .status = "online",
                                  .timestamp = {},
                                  .uuid = {}});
    d->settings.insert_or_assign(QStringLiteral("0001"), QStringLiteral("30"));
    d->originalSettings = d->settings;
    auto sensor = std::make_shared<TrackerSensors>();
    sensor->globalId = QStringLiteral("7");
    sensor->ipsName = QStringLiteral("FUEL");
    d->sensors = {sensor};
    return d;
}

// The source reports an unusable reply by throwing (its repository catches it); waitFor never
// returns from a task that throws.
QCoro::Task<> decodeQuietly(DevScanDataSourseImpl& source, QString host, QStringList lines) {
    try {
        co_await source.decodeRawScan(host, lines, QStringLiteral("fmsdecoder"));
    } catch (const std::exception&) {}
}

}  // namespace

class TestOneRequest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QHostAddress deviceHost;
    FaultServer device;  // the device server's four ports on one address
    FaultServer account;
    FaultServer schemes;
    std::unique_ptr<Data> data;

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        FilePathManager::setExecutableDirectory(dir.path());
        // An address of this process's own for the device server's fixed ports.
        deviceHost = testbed::freeLoopbackAddress();
        QVERIFY(!deviceHost.isNull());
        QVERIFY(device.listen(deviceHost, QList<quint16>(std::begin(kDevicePorts), std::end(kDevicePorts))));
        QVERIFY(account.listen(QHostAddress::LocalHost));
        QVERIFY(schemes.listen(QHostAddress::LocalHost));
    }

    void init() {
        data = std::make_unique<Data>(DataEndpoints{account.baseUrl(), schemes.baseUrl(), deviceHost.toString()});
        data->ip = deviceHost.toString();
        data->userInfo.token = QStringLiteral("tok");
        // Deadlines of milliseconds: silence and the trickle end within a test's patience.
        data->deviceServer().setSecondLength(5ms);
        data->setAccountSecondLength(5ms);
        data->schemeSecondLength = 5ms;
        Data::showErrorDialog = false;
    }

    void cleanup() {
        for (FaultServer* s : {&device, &account, &schemes}) s->dropConnections();
        data.reset();
    }

    void eachRequestIsSentOnce_data() {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<Fault>("fault");
        const struct {
            const char* name;
            Fault fault;
        } faults[] = {
            {"TLS handshake", Fault::tlsHandshake},
            {"not HTTP", Fault::garbage},
            {"closed before the reply", Fault::closeBeforeReply},
            {"reset inside the body", Fault::resetMidBody},
            {"short body", Fault::shorterBody},
            {"huge error", Fault::hugeError},
            {"redirect elsewhere", Fault::redirectElsewhere},
            {"silent", Fault::silent},
            {"trickle", Fault::trickle},
        };
        for (const char* flow :
             {"sign-in", "all schemes", "device list", "upload", "scan decoding", "partition map", "tacho test"})
            for (const auto& f : faults) QTest::addRow("%s, %s", flow, f.name) << QString::fromLatin1(flow) << f.fault;
    }

    void eachRequestIsSentOnce() {
        QFETCH(QString, flow);
        QFETCH(Fault, fault);
        FaultServer& server = flow == "sign-in" ? account : flow == "all schemes" ? schemes : device;
        server.setFault(fault);
        server.setBody(QByteArray(4000, ' '));
        server.setHugeBytes(70 * 1024 * 1024);  // past every reply cap
        server.setTrickleInterval(5ms);
        const int before = server.requestCount();
        const int sensorsBefore = requestsTo(server, "/api/sensors");
        const int settingsBefore = requestsTo(server, "/api/settings");

        if (flow == "sign-in") {
            const QString result = QCoro::waitFor(data->login(QStringLiteral("user"), QStringLiteral("secret")));
            QVERIFY2(result.isEmpty() || result == QLatin1String("DENY"), qPrintable(result));
            QCOMPARE(server.requestCount() - before, 1);
        } else if (flow == "all schemes") {
            QCoro::waitFor(data->getAllSettingsForDevice());
            QCOMPARE(server.requestCount() - before, 1);
        } else if (flow == "device list") {
            QCoro::waitFor(data->checkMyDevices(QStringLiteral("tok")));
            QCOMPARE(server.requestCount() - before, 1);
            QVERIFY(data->devices().trackers.isEmpty());
        } else if (flow == "upload") {
            const auto d = serverDevice();
            QObject screen;
            const Data::UploadResult r = QCoro::waitFor(data->uploadData(&screen, d));
            QVERIFY(!r.ok());
            // The sensor table once; the settings, sent after it whatever it gave, once.
            QCOMPARE(requestsTo(server, "/api/sensors") - sensorsBefore, 1);
            QCOMPARE(requestsTo(server, "/api/settings") - settingsBefore, 1);
            QCOMPARE(server.requestCount() - before, 2);
        } else if (flow == "scan decoding") {
            DevScanDataSourseImpl source(data->httpClient());
            source.setSecondLength(5ms);
            QStringList lines{QStringLiteral("SCAN:18FEF1FE::FF")};
            QCoro::waitFor(decodeQuietly(source, deviceHost.toString(), lines));
            QCOMPARE(server.requestCount() - before, 1);
        } else if (flow == "partition map") {
            QCOMPARE(QCoro::waitFor(data->getConfig()), QString());
            QCOMPARE(server.requestCount() - before, 1);
        } else if (flow == "tacho test") {
            QCoro::waitFor(data->testTacho(kImei));
            QCOMPARE(server.requestCount() - before, 1);
        }
        // A resend would follow at once: none does.
        QTest::qWait(100);
        QCOMPARE(server.requestCount() - before, flow == "upload" ? 2 : 1);
        server.dropConnections();
    }
};

QTEST_GUILESS_MAIN(TestOneRequest)
#include "tst_onerequest.moc"
