// The device-server request helper against the fake device server over real sockets: addresses,
// queries and headers, the whole-request deadline with its two endings, and the "Error" body rule.

#include "FakeServers.h"
#include "LogCapture.h"
#include "model/FilePathManager.h"
#include "model/DeviceServer.h"
#include "model/ReplySizeLimit.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeDeviceServer;
using morvel::testbed::LogCapture;
using morvel::testbed::nowhereAddress;
using morvel::testbed::RecordedRequest;

// Registers these types with QMetaType so the data tables can carry them in columns and QFETCH can
// read them back.
Q_DECLARE_METATYPE(OnTimeout)
Q_DECLARE_METATYPE(DeviceServerReply::Outcome)
Q_DECLARE_METATYPE(morvel::testbed::CannedReply)

namespace {

// Holds characters a query must escape, plus non-ASCII letters, so reading it back whole from the
// fake proves it was encoded and decoded intact. Cleanup also searches every log line for its
// first three letters.
const QString kAccountToken = QStringLiteral("acc+tok/en=1&x ключ");
// setSecondLength makes each deadline second this long: a 10-second deadline ends after 200 ms,
// and 1500 seconds after 30 s.
constexpr auto kSecond = 20ms;  // one second of a deadline, in these tests

}  // namespace

// Every row shares one fake server, client and DeviceServer built in initTestCase, while init
// resets the per-row state.
class TestDeviceServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void addressQueryAndHeaders_data();
    void addressQueryAndHeaders();
    void deadlines_data();
    void deadlines();
    void errorBodyRule_data();
    void errorBodyRule();
    void statusCodesAreReplies();
    void failures_data();
    void failures();
    void invalidHostSendsNothing_data();
    void invalidHostSendsNothing();
    void endlessBodyIsCut_data();
    void endlessBodyIsCut();

private:
    // Blocks on the coroutine from DeviceServer::request, running an event loop until its reply is
    // ready, so the sockets of client and fake progress meanwhile.
    DeviceServerReply run(const DeviceServerRequest& request) { return QCoro::waitFor(server->request(request)); }

    // FilePathManager is pointed at this directory in initTestCase; QTemporaryDir deletes it when
    // the fixture is destroyed.
    QTemporaryDir dir;
    FakeDeviceServer fake;
    // Read through lambdas that capture this, so a row redirects requests or changes the bearer
    // token just by assigning host or jwt.
    QString host;
    QString jwt;
    std::unique_ptr<AuthHttpClient> client;
    std::unique_ptr<DeviceServer> server;
};

// Sets the executable directory and installs log capture before the fake starts; the client and
// server are then built once for all rows.
void TestDeviceServer::initTestCase() {
    QVERIFY(dir.isValid());
    FilePathManager::setExecutableDirectory(dir.path());
    LogCapture::install();
    QVERIFY(fake.start());
    client = std::make_unique<AuthHttpClient>([this] { return jwt; }, [this] { return host; });
    server = std::make_unique<DeviceServer>(
        *client, [this] { return host; }, [] { return kAccountToken; });
    server->setSecondLength(kSecond);
}

// Runs before every row, restoring the fake's host, since failures and invalidHostSendsNothing
// overwrite host.
void TestDeviceServer::init() {
    host = fake.host();
    jwt = QStringLiteral("bearer-1");
    fake.clearRequests();
    LogCapture::clear();
}

// releaseSilent lets go of connections held open by silent replies so they cannot spill into the
// next row. The token check then runs after every row, so a leak fails the row that caused it.
void TestDeviceServer::cleanup() {
    fake.releaseSilent();
    // No log line, error text or address of any test may carry the account token.
    for (const QString& line : LogCapture::lines()) QVERIFY2(!line.contains(QStringLiteral("acc")), qPrintable(line));
}

// Port 8390 is the only one expected to get a JSON Content-Type and a Bearer header. Query keys
// must arrive in the given order, with QueryItem::token() standing for the account token wherever
// it sits.
void TestDeviceServer::addressQueryAndHeaders_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<QueryItem>>("query");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("jsonAndBearer");

    QTest::newRow("8390 keys") << 8390 << QByteArray("GET") << "/api/keys"
                               << QList<QueryItem>{{"imei", "350000000000001"}, QueryItem::token()}
                               << QStringList{"imei", "token"} << true;
    QTest::newRow("8390 token in the middle")
        << 8390 << QByteArray("PUT") << "/emnify/status"
        << QList<QueryItem>{{"iccid", "8988303000"}, {"status", "Enabled"}, QueryItem::token()}
        << QStringList{"iccid", "status", "token"} << true;
    QTest::newRow("8390 uuid after token") << 8390 << QByteArray("POST") << "/tacho/tachogroup"
                                           << QList<QueryItem>{{"imei", "1"}, QueryItem::token(), {"uuid", "A+B"}}
                                           << QStringList{"imei", "token", "uuid"} << true;
    QTest::newRow("8181 token, no headers")
        << 8181 << QByteArray("GET") << "/tacho/testauth" << QList<QueryItem>{{"imei", "1"}, QueryItem::token()}
        << QStringList{"imei", "token"} << false;
    QTest::newRow("8195 neither") << 8195 << QByteArray("POST") << "/scan" << QList<QueryItem>{} << QStringList{}
                                  << false;
    QTest::newRow("8150 neither") << 8150 << QByteArray("GET") << "/config" << QList<QueryItem>{} << QStringList{}
                                  << false;
}

void TestDeviceServer::addressQueryAndHeaders() {
    QFETCH(int, port);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QList<QueryItem>, query);
    QFETCH(QStringList, keys);
    QFETCH(bool, jsonAndBearer);

    fake.setRoute(method, path, CannedReply::json(R"({"status":"OK"})"), port);
    DeviceServerRequest request;
    request.operation = QStringLiteral("test");
    request.method = method;
    request.port = port;
    request.path = path;
    request.query = query;
    // The body carries a '+' that must arrive unchanged; off port 8390 a POST sets its own
    // text/plain Content-Type, which must not become application/json.
    if (method == "POST") request.body = QByteArray(R"([{"id":"0001","value":"a+b"}])");
    if (method == "POST" && port != 8390) request.headers = {{"Content-Type", "text/plain"}};
    // Ten seconds is 200 ms here, far more than the fake needs to answer.
    request.timeoutSeconds = 10;

    const DeviceServerReply reply = run(request);
    QCOMPARE(reply.outcome, DeviceServerReply::Outcome::Answered);
    QCOMPARE(reply.statusCode, 200);
    QCOMPARE(reply.body, QByteArray(R"({"status":"OK"})"));

    // Exactly one request reaches the fake, so the helper sent no retry or extra call.
    QCOMPARE(fake.requests().size(), 1);
    const RecordedRequest received = fake.requests().first();
    QCOMPARE(received.method, method);
    QCOMPARE(received.port, port);
    QCOMPARE(received.path, path);
    QCOMPARE(received.queryKeys(), keys);
    for (const QueryItem& item : query)
        QCOMPARE(received.queryValue(item.key), item.isAccountToken ? kAccountToken : item.value);
    if (method == "POST") QCOMPARE(received.body, *request.body);
    QCOMPARE(received.header("Content-Type") == "application/json", jsonAndBearer);
    // The jwt lambda's "bearer-1" must arrive as "Bearer bearer-1", and ports other than 8390 must
    // see an empty Authorization value.
    QCOMPARE(received.header("Authorization"), jsonAndBearer ? QByteArray("Bearer bearer-1") : QByteArray());
}

// Each row sets the deadline in seconds and what a time-out does. Substitute yields status 408
// with the substitute body, plus one log line "[operation] onTimeout N seconds" unless
// customLogLine replaces it. Error yields Failed with status 0, no body and no log line.
void TestDeviceServer::deadlines_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<OnTimeout>("onTimeout");
    QTest::addColumn<QByteArray>("substituteBody");
    QTest::addColumn<QString>("customLogLine");
    QTest::addColumn<CannedReply>("serverReply");
    QTest::addColumn<DeviceServerReply::Outcome>("outcome");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("logLines");

    using O = DeviceServerReply::Outcome;
    const CannedReply ok = CannedReply::json(R"({"status":"OK","body":[]})");
    QTest::newRow("silent, substitute Error")
        << "isDeviceOnline" << 10 << OnTimeout::Substitute << QByteArray("Error") << QString() << CannedReply::silent()
        << O::Substituted << 408 << QByteArray("Error") << QStringList{"[isDeviceOnline] onTimeout 10 seconds"};
    QTest::newRow("silent, substitute Timeout")
        << "getKeys" << 15 << OnTimeout::Substitute << QByteArray("Timeout") << QString() << CannedReply::silent()
        << O::Substituted << 408 << QByteArray("Timeout") << QStringList{"[getKeys] onTimeout 15 seconds"};
    QTest::newRow("silent, own log line")
        << "updateTrackerStatuses" << 30 << OnTimeout::Substitute << QByteArray("Error")
        << "[updateTrackerStatuses] onTimeout" << CannedReply::silent() << O::Substituted << 408 << QByteArray("Error")
        << QStringList{"[updateTrackerStatuses] onTimeout"};
    QTest::newRow("silent, time-out is an error")
        << "getStatuses" << 20 << OnTimeout::Error << QByteArray("Error") << QString() << CannedReply::silent()
        << O::Failed << 0 << QByteArray() << QStringList{};
    // Fifteen seconds is 300 ms, well before the reply at 1500 ms.
    QTest::newRow("reply later than the deadline")
        << "rebootDevice" << 15 << OnTimeout::Substitute << QByteArray("Error") << QString() << ok.after(1500ms)
        << O::Substituted << 408 << QByteArray("Error") << QStringList{"[rebootDevice] onTimeout 15 seconds"};
    // Bytes keep arriving, so only a deadline for the whole request ends it.
    QTest::newRow("reply trickling past the deadline")
        << "getTachoToken" << 10 << OnTimeout::Substitute << QByteArray("Error") << QString() << ok.trickling(25ms)
        << O::Substituted << 408 << QByteArray("Error") << QStringList{"[getTachoToken] onTimeout 10 seconds"};
    // The same trickle with OnTimeout::Error shows that the deadline also fails a transfer that is
    // still moving.
    QTest::newRow("trickling reply, time-out is an error")
        << "getSettings" << 15 << OnTimeout::Error << QByteArray("Error") << QString() << ok.trickling(30ms)
        << O::Failed << 0 << QByteArray() << QStringList{};
    // Twenty seconds is 400 ms, past the 50 ms reply, so the server's own status and body come
    // through.
    QTest::newRow("reply within the deadline")
        << "getVersions" << 20 << OnTimeout::Substitute << QByteArray("Error") << QString() << ok.after(50ms)
        << O::Answered << 200 << ok.body << QStringList{};
    // A deadline of 0 seconds sets none: the reply after 600 ms, thirty scaled seconds, is still
    // Answered.
    QTest::newRow("no deadline of its own")
        << "upload" << 0 << OnTimeout::Substitute << QByteArray("Error") << QString() << ok.after(600ms) << O::Answered
        << 200 << ok.body << QStringList{};
}

void TestDeviceServer::deadlines() {
    QFETCH(QString, operation);
    QFETCH(int, seconds);
    QFETCH(OnTimeout, onTimeout);
    QFETCH(QByteArray, substituteBody);
    QFETCH(QString, customLogLine);
    QFETCH(CannedReply, serverReply);
    QFETCH(DeviceServerReply::Outcome, outcome);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, logLines);

    const QString path = QStringLiteral("/api/") + operation;
    fake.setRoute("GET", path, serverReply, 8390);
    DeviceServerRequest request;
    request.operation = operation;
    request.path = path;
    request.query = {{QStringLiteral("imei"), QStringLiteral("350000000000001")}, QueryItem::token()};
    request.timeoutSeconds = seconds;
    request.onTimeout = onTimeout;
    request.substituteBody = substituteBody;
    request.timeoutLogLine = customLogLine;

    QElapsedTimer clock;
    clock.start();
    const DeviceServerReply reply = run(request);
    // Measured around run alone to bound when the deadline fired.
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(reply.outcome, outcome);
    QCOMPARE(reply.statusCode, status);
    QCOMPARE(reply.body, body);
    QCOMPARE(LogCapture::lines(), logLines);
    QCOMPARE(fake.requests().size(), 1);
    if (outcome == DeviceServerReply::Outcome::Failed) {
        // The text names the path and the unscaled seconds, e.g. "/api/getStatuses: no reply
        // within 20 seconds", although only 400 ms passed.
        QCOMPARE(reply.error, QStringLiteral("%1: no reply within %2 seconds").arg(path).arg(seconds));
    }
    if (outcome != DeviceServerReply::Outcome::Answered) {
        // Ended by the deadline, not by the server or a transfer time-out of the platform.
        QVERIFY2(elapsed >= seconds * kSecond.count() - 5, qPrintable(QString::number(elapsed)));
        // For 10 seconds this means at least 195 ms and under 1200 ms: 5 ms of slack below, a
        // second above.
        QVERIFY2(elapsed < seconds * kSecond.count() + 1000, qPrintable(QString::number(elapsed)));
    }
}

// Only a body that is exactly "Error" counts as a failure, whatever its status. A line end,
// another letter case, a leading blank, a JSON status field or an empty body is an ordinary
// answer.
void TestDeviceServer::errorBodyRule_data() {
    QTest::addColumn<CannedReply>("serverReply");
    QTest::addColumn<bool>("failure");
    QTest::newRow("Error") << CannedReply::errorBody() << true;
    QTest::newRow("Error with status 500") << CannedReply::errorBody(500) << true;
    QTest::newRow("Error with a line end") << CannedReply::text("Error\n") << false;
    QTest::newRow("lower case") << CannedReply::text("error") << false;
    QTest::newRow("blank before") << CannedReply::text(" Error") << false;
    QTest::newRow("JSON status Error") << CannedReply::json(R"({"status":"Error"})") << false;
    QTest::newRow("empty body") << CannedReply::text("") << false;
}

// Even an "Error" body is an answered reply passed through unchanged; only isErrorBody and
// isFailure mark it.
void TestDeviceServer::errorBodyRule() {
    QFETCH(CannedReply, serverReply);
    QFETCH(bool, failure);
    fake.setRoute("GET", QStringLiteral("/api/settings"), serverReply);
    DeviceServerRequest request;
    request.operation = QStringLiteral("getSettings");
    request.path = QStringLiteral("/api/settings");
    request.query = {QueryItem::token()};
    request.timeoutSeconds = 15;
    const DeviceServerReply reply = run(request);
    QVERIFY(reply.answered());
    QCOMPARE(reply.body, serverReply.body);
    QCOMPARE(reply.isErrorBody(), failure);
    QCOMPARE(reply.isFailure(), failure);
}

void TestDeviceServer::statusCodesAreReplies() {
    // A reply is read whatever its status; the callers test the code where they care.
    for (const int status : {401, 404, 408, 500}) {
        // Each pass replaces the same route's canned reply with the next status.
        fake.setRoute("DELETE", QStringLiteral("/api/device"), CannedReply::json(R"({"status":"DENY"})", status));
        DeviceServerRequest request;
        request.operation = QStringLiteral("removeDevice");
        request.method = "DELETE";
        request.path = QStringLiteral("/api/device");
        request.query = {{QStringLiteral("imei"), QStringLiteral("1")}, QueryItem::token()};
        request.timeoutSeconds = 120;
        request.onTimeout = OnTimeout::Error;
        const DeviceServerReply reply = run(request);
        QVERIFY(reply.answered());
        QCOMPARE(reply.statusCode, status);
        QCOMPARE(reply.text(), QStringLiteral(R"({"status":"DENY"})"));
        // A JSON "DENY" is not the "Error" body, so no status makes these a failure.
        QVERIFY(!reply.isFailure());
    }
}

// Two ways to get no reply: nothing listens at the address, or the fake holds the connection on a
// silent route until it is closed.
void TestDeviceServer::failures_data() {
    QTest::addColumn<QString>("hostName");
    QTest::addColumn<bool>("closeHeld");
    QTest::newRow("nothing listening") << nowhereAddress().toString() << false;
    QTest::newRow("server closes the connection") << fake.host() << true;
}

// Both rows end as Failed with status 0 and an error text that starts with the path and holds no
// token.
void TestDeviceServer::failures() {
    QFETCH(QString, hostName);
    QFETCH(bool, closeHeld);
    host = hostName;
    fake.setRoute("GET", QStringLiteral("/api/imeis"), CannedReply::silent());
    // The platform sends a request again once when its connection closes early; both are closed.
    QMetaObject::Connection closing;
    // Each received request has its held connection released 50 ms later, with no reply sent.
    if (closeHeld)
        closing = connect(&fake, &FakeDeviceServer::requestReceived, this,
                          [this] { QTimer::singleShot(50, &fake, &FakeDeviceServer::releaseSilent); });
    DeviceServerRequest request;
    request.operation = QStringLiteral("checkMyDevices");
    request.path = QStringLiteral("/api/imeis");
    request.query = {QueryItem::token()};
    request.timeoutSeconds = 30;
    const DeviceServerReply reply = run(request);
    // Dropped before the checks so the lambda cannot fire in later rows; in the row with nothing
    // listening, disconnecting an empty Connection does nothing.
    disconnect(closing);
    QVERIFY(reply.hasFailed());
    QVERIFY(reply.isFailure());
    QCOMPARE(reply.statusCode, 0);
    QVERIFY2(reply.error.startsWith(QStringLiteral("/api/imeis: ")), qPrintable(reply.error));
    QVERIFY2(!reply.error.contains(QStringLiteral("token")) && !reply.error.contains(QStringLiteral("acc")),
             qPrintable(reply.error));
    QVERIFY(LogCapture::lines().isEmpty());  // failures are the caller's to log
}

void TestDeviceServer::invalidHostSendsNothing_data() {
    QTest::addColumn<QString>("hostName");
    QTest::newRow("empty") << "";
    // Each around the fake's own address: a request that went out anyway would reach it.
    QTest::newRow("path in the host") << fake.host() + "/api";
    QTest::newRow("user info") << "user@" + fake.host();
    QTest::newRow("query in the host") << fake.host() + "?x=1";
    QTest::newRow("port in the host") << fake.host() + ":8150";
}

// The host is rejected while building the URL, so url() is invalid and run fails with a fixed
// text.
void TestDeviceServer::invalidHostSendsNothing() {
    QFETCH(QString, hostName);
    host = hostName;
    DeviceServerRequest request;
    request.operation = QStringLiteral("getStatuses");
    request.path = QStringLiteral("/api/status");
    request.query = {QueryItem::token()};
    request.timeoutSeconds = 20;
    QVERIFY(!server->url(request).isValid());
    const DeviceServerReply reply = run(request);
    QVERIFY(reply.hasFailed());
    QCOMPARE(reply.error, QStringLiteral("/api/status: invalid device server host"));
    // Gives any request that went out anyway time to be recorded before the count of zero is
    // checked.
    QTest::qWait(50);
    QCOMPARE(fake.requests().size(), 0);
}

// Both time-out modes end the same way, so the size cap acts apart from the deadline handling.
void TestDeviceServer::endlessBodyIsCut_data() {
    QTest::addColumn<OnTimeout>("onTimeout");
    QTest::newRow("deadline would substitute") << OnTimeout::Substitute;
    QTest::newRow("deadline would fail") << OnTimeout::Error;
}

void TestDeviceServer::endlessBodyIsCut() {
    // A body that never ends is aborted at the cap, long before the deadline, and is no reply.
    QFETCH(OnTimeout, onTimeout);
    // The stream of an earlier row ends once its aborted connection has gone on the fake's side.
    QTest::qWait(200);
    fake.setRoute("GET", QStringLiteral("/api/imeis"), CannedReply::endless());
    DeviceServerRequest request;
    request.operation = QStringLiteral("checkMyDevices");
    request.path = QStringLiteral("/api/imeis");
    request.query = {QueryItem::token()};
    // The deadline (30 s of real time) only has to stay out of the way of the cap.
    request.timeoutSeconds = 1500;
    request.onTimeout = onTimeout;
    const DeviceServerReply reply = run(request);
    // A cut reply keeps none of the bytes it received.
    QVERIFY(reply.hasFailed());
    QVERIFY(reply.body.isEmpty());
    const QString reason = QStringLiteral("the reply is larger than %1 bytes").arg(kDeviceServerReplyLimit);
    QCOMPARE(reply.error, QStringLiteral("/api/imeis: ") + reason);
    // Unlike the connection failures above, this failure is logged exactly once, as "[operation]
    // ERROR: " followed by the error text.
    QCOMPARE(LogCapture::lines(), QStringList{QStringLiteral("[checkMyDevices] ERROR: /api/imeis: ") + reason});
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which the sockets and timers of every row need.
QTEST_GUILESS_MAIN(TestDeviceServer)
#include "tst_deviceserver.moc"
