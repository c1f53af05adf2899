// Behind an HTTP proxy that opens tunnels only to port 443, as usual proxies do: plain HTTP (every
// device-server port, the account server) is asked of the proxy by its absolute address and
// answered; HTTPS goes through a tunnel, refused to any other port; no_proxy sends a covered host
// direct; the application's proxy is used when one is set; a proxy that wants credentials ends
// the request with an error that says so. The proxy is a real tinyproxy started by the test.
#include "FakeServers.h"
#include "model/AuthHttpClient.h"
#include "model/FilePathManager.h"
#include "platform/SecretProtection.h"
#include "state/Data.h"

#include <QCoro/QCoroTask>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeAccountServer;
using morvel::testbed::FakeDeviceServer;
using morvel::testbed::RecordedRequest;

namespace {

const QString kImeis = QStringLiteral("/api/imeis");

// A tinyproxy on a free loopback port, with CONNECT allowed only to 443.
class TinyProxy {
public:
    ~TinyProxy() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) process.kill();
            process.waitForFinished(3000);
        }
    }

    // False when tinyproxy is missing or did not come up.
    bool start(const QByteArray& extra = {}) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("tinyproxy"));
        if (program.isEmpty() || !dir.isValid()) return false;
        {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) return false;
            port = probe.serverPort();
        }
        QFile config(dir.filePath(QStringLiteral("tinyproxy.conf")));
        if (!config.open(QIODevice::WriteOnly)) return false;
        config.write("Port " + QByteArray::number(port) +
                     "\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\nAllow 127.0.0.1\nConnectPort 443\n"
                     "LogLevel Connect\nLogFile \"" +
                     dir.filePath(QStringLiteral("tinyproxy.log")).toUtf8() + "\"\n" + extra);
        config.close();
        process.start(program, {QStringLiteral("-d"), QStringLiteral("-c"), config.fileName()});
        if (!process.waitForStarted(5000)) return false;
        for (int i = 0; i < 100; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(200)) return true;
            if (process.state() == QProcess::NotRunning) return false;
            QTest::qWait(50);
        }
        return false;
    }

    QByteArray url() const { return "http://127.0.0.1:" + QByteArray::number(port); }
    quint16 port = 0;

private:
    QTemporaryDir dir;
    QProcess process;
};

bool viaProxy(const RecordedRequest& r) { return r.header("Via").contains("tinyproxy"); }

}  // namespace

class TestProxy : public QObject {
    Q_OBJECT

    QTemporaryDir exeDir;
    QTemporaryDir prefsDir;
    TinyProxy proxy;
    TinyProxy guarded;  // asks for credentials
    FakeDeviceServer device;
    FakeAccountServer account;
    std::unique_ptr<Data> data;

    void useEnvironment(const QByteArray& httpProxy, const QByteArray& noProxy) {
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            qunsetenv(name);
        if (!httpProxy.isEmpty()) {
            qputenv("http_proxy", httpProxy);
            qputenv("https_proxy", httpProxy);
        }
        if (!noProxy.isEmpty()) qputenv("no_proxy", noProxy);
    }

    // A sign-in and a read of the device list; whether each went through the proxy.
    QPair<bool, bool> signInAndRead() {
        account.clearRequests();
        device.clearRequests();
        const QString token = QCoro::waitFor(data->login(QStringLiteral("ann"), QStringLiteral("pw")));
        if (token != QLatin1String("tok-1")) qWarning("sign-in gave %s", qPrintable(token));
        const bool listed = QCoro::waitFor(data->checkMyDevices(QStringLiteral("tok-1")));
        if (!listed || data->devices().trackers.size() != 1) qWarning("the device list was not read");
        const auto posts = account.requestsTo(QStringLiteral("/api.php"));
        const auto reads = device.requestsTo(kImeis);
        if (token != QLatin1String("tok-1") || !listed || posts.size() != 1 || reads.size() != 1) return {false, false};
        return {viaProxy(posts.first()), viaProxy(reads.first())};
    }

    // With the environment's proxy and the row's no_proxy: a sign-in and a read, each sent once,
    // through the proxy or direct as the row says.
    void checkTheEnvironmentsRoutes() {
        QFETCH(QByteArray, noProxy);
        QFETCH(bool, accountThrough);
        QFETCH(bool, deviceThrough);
        useEnvironment(proxy.url(), noProxy);
        const auto [accountVia, deviceVia] = signInAndRead();
        QCOMPARE(account.requestsTo(QStringLiteral("/api.php")).size(), 1);
        QCOMPARE(device.requestsTo(kImeis).size(), 1);
        QCOMPARE(accountVia, accountThrough);
        QCOMPARE(deviceVia, deviceThrough);
    }

private slots:
    void initTestCase() {
        if (!proxy.start()) QSKIP("tinyproxy is not installed or did not start");
        QVERIFY(guarded.start("BasicAuth ann secret\n"));
        FilePathManager::setExecutableDirectory(exeDir.path());
        QCoreApplication::setOrganizationName("morvel-tests");
        QCoreApplication::setApplicationName("tst_proxy");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, prefsDir.path());
        QVERIFY(device.start());
        QVERIFY(account.start());
        account.setRoute("POST", QStringLiteral("/api.php"),
                         CannedReply::json(R"({"RESULT":"ALLOW","morvel_access":"ALLOW","TOKEN":"tok-1"})"));
        device.setRoute("GET", kImeis, CannedReply::json(R"([{"imei":"350000000000001","status":"online"}])"),
                        FakeDeviceServer::kMainPort);
    }

    void init() {
        data = std::make_unique<Data>(DataEndpoints{account.baseUrl().toString(), {}, device.host()});
        data->setSecretCodec(platform::secretCodec(std::make_shared<platform::FakeSecretProtector>()));
        data->setAccountSecondLength(100ms);
        data->deviceServer().setSecondLength(100ms);
        data->_loadVersions = []() -> QCoro::Task<> { co_return; };
        data->ip = device.host();
        Data::showErrorDialog = false;
        account.clearRequests();
        device.clearRequests();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        useEnvironment({}, {});
    }

    void cleanup() {
        data.reset();
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        useEnvironment({}, {});
    }

    void throughTheEnvironmentsProxyAndDirectWhereNoProxySaysSo_data() {
        QTest::addColumn<QByteArray>("noProxy");
        QTest::addColumn<bool>("accountThrough");
        QTest::addColumn<bool>("deviceThrough");
        QTest::newRow("every host through the proxy") << QByteArray() << true << true;
        QTest::newRow("the device server direct")
            << QByteArray("localhost," + device.host().toLatin1()) << true << false;
        QTest::newRow("the account server direct") << QByteArray("127.0.0.1") << false << true;
        QTest::newRow("everything direct") << QByteArray("*") << false << false;
    }
    void throughTheEnvironmentsProxyAndDirectWhereNoProxySaysSo() { checkTheEnvironmentsRoutes(); }

    // Under the system's proxy configuration, Qt's default, the same: the environment's proxy,
    // and direct where no_proxy says so.
    void underTheSystemsConfigurationTheEnvironmentsProxy_data() {
        throughTheEnvironmentsProxyAndDirectWhereNoProxySaysSo_data();
    }
    void underTheSystemsConfigurationTheEnvironmentsProxy() {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        checkTheEnvironmentsRoutes();
    }

    void theApplicationsProxyWhenOneIsSet() {
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port));
        const auto [accountVia, deviceVia] = signInAndRead();
        QVERIFY(accountVia);
        QVERIFY(deviceVia);
        // With none set, the requests go direct.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        const auto [accountDirect, deviceDirect] = signInAndRead();
        QCOMPARE(account.requestsTo(QStringLiteral("/api.php")).size(), 1);
        QVERIFY(!accountDirect);
        QVERIFY(!deviceDirect);
    }

    // HTTPS asks for a tunnel, which this proxy opens to port 443 only; plain HTTP to the same
    // port is answered (it never asks for a tunnel).
    void httpsGoesThroughATunnel() {
        useEnvironment(proxy.url(), {});
        AuthHttpClient client([] { return QString(); }, [] { return QString(); });
        QUrl secure = account.baseUrl();
        secure.setScheme(QStringLiteral("https"));
        secure.setPath(QStringLiteral("/api.php"));
        QPointer<QNetworkReply> refused = client.post(QNetworkRequest(secure), "a=b");
        QTRY_VERIFY_WITH_TIMEOUT(refused->isFinished(), 10000);
        QCOMPARE(refused->error(), QNetworkReply::ProxyConnectionRefusedError);
        delete refused;
        QVERIFY(account.requestsTo(QStringLiteral("/api.php")).isEmpty());
    }

    void aProxyAskingForCredentialsSaysSo_data() {
        QTest::addColumn<QString>("scheme");
        QTest::newRow("plain HTTP") << QStringLiteral("http");
        QTest::newRow("HTTPS through a tunnel") << QStringLiteral("https");
    }
    void aProxyAskingForCredentialsSaysSo() {
        QFETCH(QString, scheme);
        useEnvironment(guarded.url(), {});
        AuthHttpClient client([] { return QString(); }, [] { return QString(); });
        QUrl url = account.baseUrl();
        url.setScheme(scheme);
        if (scheme == QLatin1String("https")) url.setPort(443);
        url.setPath(QStringLiteral("/api.php"));
        QPointer<QNetworkReply> reply = client.post(QNetworkRequest(url), "a=b");
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->error(), QNetworkReply::ProxyAuthenticationRequiredError);
        QVERIFY2(reply->errorString().contains(QLatin1String("roxy")), qPrintable(reply->errorString()));
        delete reply;
        QVERIFY(account.requestsTo(QStringLiteral("/api.php")).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProxy)
#include "tst_proxy.moc"
