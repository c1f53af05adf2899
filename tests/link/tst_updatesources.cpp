// The firmware update started through the device server, against the fake device server over real
// sockets: the exact request, the configured host asked at each request, and which replies give a
// result and which give the caller an error.

#include "FakeServers.h"
#include "LogCapture.h"
#include "link/UpdateRepository.h"
#include "model/FilePathManager.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeDeviceServer;
using morvel::testbed::LogCapture;
using morvel::testbed::RecordedRequest;

Q_DECLARE_METATYPE(morvel::testbed::CannedReply)

namespace {

// The IMEI that must reach the server unchanged as the imei query value; the "started" row's reply
// repeats it.
const QString kImei = QStringLiteral("350000000000002");
// The token mixes '+', '/', '=', '&', a blank and non-ASCII letters, and each of these must be
// percent-encoded in a query. request() checks that the server decodes it back to exactly this
// text. The error checks look for its leading "acc" to show that it never reaches an error
// message.
const QString kAccountToken = QStringLiteral("acc+tok/en=6&x ключ");
// At 2 ms per second, the 120-second bound named by the "silent" row runs out after about 240 ms
// of real time, so that row stays fast.
constexpr auto kSecond = 2ms;  // one second of the request's upper bound, in these tests

}  // namespace

// Each test drives updateCpu through UpdateRepositoryImpl, DevUpdateSourseImpl and AuthHttpClient
// against one fake device server that the whole case shares.
class TestUpdateSources : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void request();
    void hostAskedAtEachRequest();
    void outcomes_data();
    void outcomes();
    void serverClosesTheConnection();

private:
    // QCoro::waitFor runs the event loop until the coroutine finishes, so each test reads a
    // completed ServerResult.
    ServerResult<QStringList> update() { return QCoro::waitFor(repository->updateCpu(kImei, kAccountToken)); }

    QTemporaryDir dir;
    FakeDeviceServer fake;
    // Both host lambdas return this field at every call, so a test that assigns it changes the
    // very next request without rebuilding the client or the source.
    QString host;
    // Members are destroyed in reverse order. The repository, whose source holds a reference to
    // *client, is therefore destroyed before the client.
    std::unique_ptr<AuthHttpClient> client;
    std::unique_ptr<UpdateRepositoryImpl> repository;
};

// Built once for the case; the objects hold no per-test state apart from what init resets.
void TestUpdateSources::initTestCase() {
    QVERIFY(dir.isValid());
    // The temporary directory becomes the executable directory before any component is built that
    // might resolve paths through FilePathManager.
    FilePathManager::setExecutableDirectory(dir.path());
    // Installed before anything runs, so cleanup's empty-log check covers every line written
    // during a test.
    LogCapture::install();
    QVERIFY(fake.start());
    // The first lambda gives the fixed bearer that request() expects as "Bearer bearer-6". The
    // second gives the current host.
    client = std::make_unique<AuthHttpClient>([] { return QStringLiteral("bearer-6"); }, [this] { return host; });
    auto source = std::make_unique<DevUpdateSourseImpl>(*client, [this] { return host; });
    // Must be set before the source moves into the repository; afterwards the test holds no
    // pointer to it.
    source->setSecondLength(kSecond);
    repository = std::make_unique<UpdateRepositoryImpl>(std::move(source));
}

// Each test starts from the real fake host, no recorded requests and an empty log.
// requests().size() and cleanup's log check then count only that test.
void TestUpdateSources::init() {
    host = fake.host();
    fake.clearRequests();
    LogCapture::clear();
}

void TestUpdateSources::cleanup() {
    // Frees any request the fake still holds without replying, so a "silent" row does not carry
    // over into the next test.
    fake.releaseSilent();
    // The repository reports to its caller; it logs nothing, and never the token.
    QCOMPARE(LogCapture::lines(), QStringList{});
}

void TestUpdateSources::request() {
    fake.setRoute("GET", QStringLiteral("/api/fotacpu"), CannedReply::json(R"({"status":"OK"})"),
                  FakeDeviceServer::kMainPort);
    // A main-port reply with status OK gives a one-element list holding that status and no error.
    const ServerResult<QStringList> result = update();
    QVERIFY(!result.hasError());
    QCOMPARE(result.value, QStringList{"OK"});

    QCOMPARE(fake.requests().size(), 1);
    const RecordedRequest received = fake.requests().first();
    QCOMPARE(received.method, QByteArray("GET"));
    // The route was bound to kMainPort, so the request must arrive on 8390 of the configured host.
    QCOMPARE(received.port, 8390);
    QCOMPARE(received.path, QStringLiteral("/api/fotacpu"));
    // Exactly these two keys, in this order, and a GET with no body.
    QCOMPARE(received.queryKeys(), (QStringList{"imei", "token"}));
    QCOMPARE(received.queryValue(QStringLiteral("imei")), kImei);
    QCOMPARE(received.queryValue(QStringLiteral("token")), kAccountToken);
    QCOMPARE(received.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(received.header("Authorization"), QByteArray("Bearer bearer-6"));
    QVERIFY(received.body.isEmpty());
}

void TestUpdateSources::hostAskedAtEachRequest() {
    fake.setRoute("GET", QStringLiteral("/api/fotacpu"), CannedReply::json(R"({"status":"OK"})"),
                  FakeDeviceServer::kMainPort);
    // Appending a path and query turns the host into something invalid. The error is prefixed with
    // the API path, and the fake must see no request at all.
    host = fake.host() + "/api/fotacpu?imei=";  // not a host: nothing is sent
    const ServerResult<QStringList> refused = update();
    QVERIFY(refused.hasError());
    QCOMPARE(*refused.error, QStringLiteral("/api/fotacpu: invalid device server host"));
    QCOMPARE(fake.requests().size(), 0);

    // Only the field is restored. The next call succeeding shows that the host is read again per
    // request.
    host = fake.host();
    QCOMPARE(update().value, QStringList{"OK"});
    QCOMPARE(fake.requests().size(), 1);
}

// Rows give either a value with an empty errorStart, or an empty value with an error beginning
// with errorStart. A non-2xx status gives the value "ERROR" even when the body says OK. A null or
// missing status gives "". Replies that cannot be read as an object with a string status give an
// error.
void TestUpdateSources::outcomes_data() {
    QTest::addColumn<CannedReply>("serverReply");
    QTest::addColumn<QStringList>("value");
    QTest::addColumn<QString>("errorStart");  // "" when the caller gets a value

    QTest::newRow("started") << CannedReply::json(R"({"status":"OK","imei":"350000000000002"})") << QStringList{"OK"}
                             << "";
    QTest::newRow("refused") << CannedReply::json(R"({"status":"DENY"})") << QStringList{"DENY"} << "";
    // A null status and a missing status both come out as an empty string, not as an error.
    QTest::newRow("status null") << CannedReply::json(R"({"status":null})") << QStringList{""} << "";
    QTest::newRow("no status") << CannedReply::json("{}") << QStringList{""} << "";
    // The HTTP status wins over the body: a 500 carrying status OK is still "ERROR".
    QTest::newRow("500 with status OK") << CannedReply::json(R"({"status":"OK"})", 500) << QStringList{"ERROR"} << "";
    QTest::newRow("404 text") << CannedReply::text("Not found", 404) << QStringList{"ERROR"} << "";
    QTest::newRow("500 Error") << CannedReply::errorBody(500) << QStringList{"ERROR"} << "";

    // Here the error starts with the path, whereas the JSON-shape rows below name the part of the
    // reply that was wrong.
    QTest::newRow("Error body") << CannedReply::errorBody() << QStringList{} << "/api/fotacpu: ";
    QTest::newRow("not JSON") << CannedReply::text("OK") << QStringList{} << "/api/fotacpu: ";
    QTest::newRow("a list") << CannedReply::json(R"(["OK"])") << QStringList{} << "update reply: expected object";
    QTest::newRow("status a number") << CannedReply::json(R"({"status":1})") << QStringList{}
                                     << "status: expected string";
    // With kSecond the 120-second bound passes in about 240 ms.
    QTest::newRow("silent") << CannedReply::silent() << QStringList{} << "/api/fotacpu: no reply within 120 seconds";
}

// One table-driven check for every reply form: the value, whether an error is present and its
// prefix, that the token stays out of it, and that exactly one request went out.
void TestUpdateSources::outcomes() {
    QFETCH(CannedReply, serverReply);
    QFETCH(QStringList, value);
    QFETCH(QString, errorStart);

    fake.setRoute("GET", QStringLiteral("/api/fotacpu"), serverReply, FakeDeviceServer::kMainPort);
    const ServerResult<QStringList> result = update();
    QCOMPARE(result.value, value);
    QCOMPARE(result.hasError(), !errorStart.isEmpty());
    if (result.hasError()) {
        QVERIFY2(result.error->startsWith(errorStart), qPrintable(*result.error));
        // Any text holding the token's leading "acc" means the token leaked into the message.
        QVERIFY2(!result.error->contains(QStringLiteral("acc")), qPrintable(*result.error));
    }
    // Exactly one request per row: no outcome makes the repository send again.
    QCOMPARE(fake.requests().size(), 1);
}

// The fake holds the request and then drops it 50 ms after it arrives, well inside the 240 ms
// bound. The caller must still get an error beginning with the path and an empty value.
void TestUpdateSources::serverClosesTheConnection() {
    fake.setRoute("GET", QStringLiteral("/api/fotacpu"), CannedReply::silent(), FakeDeviceServer::kMainPort);
    // The release is deferred with a single-shot timer on the fake instead of being called inside
    // requestReceived.
    const auto closing = connect(&fake, &FakeDeviceServer::requestReceived, this,
                                 [this] { QTimer::singleShot(50, &fake, &FakeDeviceServer::releaseSilent); });
    const ServerResult<QStringList> result = update();
    // Disconnected at once so that requests in later tests do not trigger a release.
    disconnect(closing);
    QVERIFY(result.hasError());
    QVERIFY(result.value.isEmpty());
    QVERIFY2(result.error->startsWith(QStringLiteral("/api/fotacpu: ")), qPrintable(*result.error));
    QVERIFY2(!result.error->contains(QStringLiteral("acc")), qPrintable(*result.error));
}

QTEST_GUILESS_MAIN(TestUpdateSources)
#include "tst_updatesources.moc"
