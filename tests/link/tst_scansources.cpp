// Raw bus scans through the device server and the decoding of raw lines, against the fake device
// server over real sockets: the exact requests, and which failures give an empty result, which
// reach the caller, and what is logged.

#include "FakeServers.h"
#include "LogCapture.h"
#include "link/ScanRepository.h"
#include "model/FilePathManager.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeDeviceServer;
using morvel::testbed::LogCapture;
using morvel::testbed::RecordedRequest;

// Q_DECLARE_METATYPE lets these types be used as QTest data columns.
Q_DECLARE_METATYPE(morvel::testbed::CannedReply)
Q_DECLARE_METATYPE(morvel::ScanDecoder)

namespace {

const QString kImei = QStringLiteral("350000000000001");
// The account token holds '+', '/', '=', '&', a space and non-ASCII text, so any fault in query
// encoding shows up when the server reads it back; it starts with "acc", the text cleanup() looks
// for in the log.
const QString kAccountToken = QStringLiteral("acc+tok/en=1&x ключ");
const QByteArray kBearer = "bearer-5";
// The repository's timeouts count in these seconds, so a reported wait of 120 seconds lasts 240 ms
// here and one of 60 seconds lasts 120 ms.
constexpr auto kSecond = 2ms;  // one second of the requests' upper bound, in these tests

// Can and Can2 hit the same path and differ only in the canNum query value.
enum class Bus { Can, Can2, CanLog, Ble };

// Reads a reply file from the test data's sources directory; a missing file stops the whole run
// with qFatal rather than failing one test.
QByteArray fixture(const QString& name) {
    QFile file(QStringLiteral(MORVEL_TEST_DATA "/sources/") + name);
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

}  // namespace

// Declared at global scope, after the anonymous namespace that defines Bus.
Q_DECLARE_METATYPE(Bus)

class TestScanSources : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rawScanRequests_data();
    void rawScanRequests();
    void rawScanOutcomes_data();
    void rawScanOutcomes();
    void rawScanWithoutConnection_data();
    void rawScanWithoutConnection();

    void decodeRequest_data();
    void decodeRequest();
    void decodedSensorsInReplyOrder();
    void decodeOutcomes_data();
    void decodeOutcomes();

private:
    ServerResult<QStringList> scan(Bus bus, const QString& host);
    QString path(Bus bus) const;

    // Temporary directory that serves as the executable directory for FilePathManager during the
    // run.
    QTemporaryDir dir;
    FakeDeviceServer fake;
    // Read by the client's host callback on each request, not copied when the client is built.
    QString configuredHost;
    std::unique_ptr<AuthHttpClient> client;
    // Members are destroyed in reverse order, so the repository goes before the client its source
    // was built from.
    std::unique_ptr<ScanRepositoryImpl> repository;
};

// Sets the executable directory and log capture before any request, starts the fake before its
// host is read, and sets the second length on the source before the repository takes ownership of
// it.
void TestScanSources::initTestCase() {
    QVERIFY(dir.isValid());
    FilePathManager::setExecutableDirectory(dir.path());
    LogCapture::install();
    QVERIFY(fake.start());
    configuredHost = fake.host();
    client = std::make_unique<AuthHttpClient>([] { return QString::fromLatin1(kBearer); },
                                              [this] { return configuredHost; });
    auto source = std::make_unique<DevScanDataSourseImpl>(*client);
    source->setSecondLength(kSecond);
    repository = std::make_unique<ScanRepositoryImpl>(std::move(source));
}

// Each test starts with no recorded requests, no held connection and no captured log lines.
void TestScanSources::init() {
    fake.clearRequests();
    fake.releaseSilent();
    LogCapture::clear();
}

// Releases any connection a silent reply still holds, then fails on any log line containing "acc",
// the start of the account token, so the token must never reach the log.
void TestScanSources::cleanup() {
    fake.releaseSilent();
    for (const QString& line : LogCapture::lines()) QVERIFY2(!line.contains(QStringLiteral("acc")), qPrintable(line));
}

// Blocks on the repository call for the bus with QCoro::waitFor and returns its result.
ServerResult<QStringList> TestScanSources::scan(Bus bus, const QString& host) {
    switch (bus) {
    case Bus::Can:
        return QCoro::waitFor(repository->getScanRawCan(host, kImei, kAccountToken));
    case Bus::Can2:
        return QCoro::waitFor(repository->getScanRaw2Can(host, kImei, kAccountToken));
    case Bus::CanLog:
        return QCoro::waitFor(repository->getScanRawCanLog(host, kImei, kAccountToken));
    case Bus::Ble:
        return QCoro::waitFor(repository->getScanRawBle(host, kImei, kAccountToken));
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QString TestScanSources::path(Bus bus) const {
    switch (bus) {
    case Bus::Can:
    case Bus::Can2:
        return QStringLiteral("/api/scan");
    case Bus::CanLog:
        return QStringLiteral("/api/canlog");
    case Bus::Ble:
        return QStringLiteral("/api/scanble");
    }
    return {};
}

// Query keys are compared in order; rows without canNum expect its query value to be empty.
void TestScanSources::rawScanRequests_data() {
    QTest::addColumn<Bus>("bus");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("canNum");
    QTest::addColumn<QString>("replyFile");

    QTest::newRow("CAN") << Bus::Can << QStringList{"imei", "token", "canNum"} << "1"
                         << "can_scan_reply.json";
    QTest::newRow("CAN2") << Bus::Can2 << QStringList{"imei", "token", "canNum"} << "2"
                          << "can_scan_reply.json";
    QTest::newRow("CAN-Log") << Bus::CanLog << QStringList{"imei", "token"} << ""
                             << "can_scan_reply.json";
    QTest::newRow("BLE") << Bus::Ble << QStringList{"imei", "token"} << ""
                         << "ble_scan_reply.json";
}

// The expected lines are the strings of the reply file's "body" array, in order. Exactly one GET
// must reach the main port, 8390, on the bus's path, with the account token read back unchanged, a
// JSON content type, the bearer header and no body.
void TestScanSources::rawScanRequests() {
    QFETCH(Bus, bus);
    QFETCH(QStringList, keys);
    QFETCH(QString, canNum);
    QFETCH(QString, replyFile);

    const QByteArray body = fixture(replyFile);
    fake.setRoute("GET", path(bus), CannedReply::json(body), FakeDeviceServer::kMainPort);
    const ServerResult<QStringList> result = scan(bus, fake.host());

    QVERIFY(!result.hasError());
    const Json document = json::parse(body);
    QStringList expected;
    for (const Json& line : document.at("body")) expected << json::asStr(line);
    QCOMPARE(result.value, expected);
    QVERIFY(LogCapture::lines().isEmpty());

    QCOMPARE(fake.requests().size(), 1);
    const RecordedRequest received = fake.requests().first();
    QCOMPARE(received.method, QByteArray("GET"));
    QCOMPARE(received.port, 8390);
    QCOMPARE(received.path, path(bus));
    QCOMPARE(received.queryKeys(), keys);
    QCOMPARE(received.queryValue(QStringLiteral("imei")), kImei);
    QCOMPARE(received.queryValue(QStringLiteral("token")), kAccountToken);
    QCOMPARE(received.queryValue(QStringLiteral("canNum")), canNum);
    QCOMPARE(received.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(received.header("Authorization"), QByteArray("Bearer ") + kBearer);
    QVERIFY(received.body.isEmpty());
}

// Three groups: well-formed replies (a missing, null or empty body gives an empty list with no
// log); server failures (an empty list, one log line, no error for the caller); and JSON of
// another shape (an error for the caller plus one log line). A logLine ending in '*' is matched as
// a prefix.
void TestScanSources::rawScanOutcomes_data() {
    QTest::addColumn<CannedReply>("serverReply");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("callerError");
    QTest::addColumn<QString>("logLine");  // the one line logged, "" for none

    // The log line names the repository method and the path, then the cause.
    const QString log = QStringLiteral("[ScanRepositoryImpl.getScanRawCan] error: /api/scan: ");
    const QByteArray good = R"({"status":"OK","body":["SCAN:18FEF100::FF"]})";

    // Replies that carry lines, or none, without any failure.
    QTest::newRow("lines") << CannedReply::json(good) << QStringList{"SCAN:18FEF100::FF"} << false << "";
    QTest::newRow("no body key") << CannedReply::json(R"({"status":"OK"})") << QStringList{} << false << "";
    // A null status is accepted like a missing one, while a numeric status is a shape error.
    QTest::newRow("body null") << CannedReply::json(R"({"status":null,"body":null})") << QStringList{} << false << "";
    QTest::newRow("body empty") << CannedReply::json(R"({"body":[]})") << QStringList{} << false << "";

    // The server failed: no lines, logged, nothing for the caller to report.
    QTest::newRow("status 500 with lines")
        << CannedReply::json(good, 500) << QStringList{} << false << log + "status 500";
    QTest::newRow("status 404") << CannedReply::text("Not found", 404) << QStringList{} << false << log + "status 404";
    QTest::newRow("Error body") << CannedReply::errorBody() << QStringList{} << false << log + "*";
    QTest::newRow("not JSON") << CannedReply::text("<html>busy</html>") << QStringList{} << false << log + "*";
    QTest::newRow("empty body") << CannedReply::text("") << QStringList{} << false << log + "*";
    // The reply never comes; the wait is logged in the repository's seconds, 120, which is 240 ms
    // of real time here.
    QTest::newRow("silent") << CannedReply::silent() << QStringList{} << false << log + "no reply within 120 seconds";

    // JSON of another shape: the caller is told.
    QTest::newRow("list") << CannedReply::json("[]") << QStringList{} << true << "*";
    QTest::newRow("null") << CannedReply::json("null") << QStringList{} << true << "*";
    QTest::newRow("body a text") << CannedReply::json(R"({"body":"SCAN:18FEF100::FF"})") << QStringList{} << true
                                 << "*";
    QTest::newRow("line a number") << CannedReply::json(R"({"body":["SCAN:18FEF100::FF",7]})") << QStringList{} << true
                                   << "*";
    QTest::newRow("status a number") << CannedReply::json(R"({"status":1,"body":[]})") << QStringList{} << true << "*";
}

// Routes the reply to /api/scan, runs a CAN scan, then checks value, error, log and that the
// request went out once with no retry.
void TestScanSources::rawScanOutcomes() {
    QFETCH(CannedReply, serverReply);
    QFETCH(QStringList, lines);
    QFETCH(bool, callerError);
    QFETCH(QString, logLine);

    fake.setRoute("GET", QStringLiteral("/api/scan"), serverReply, FakeDeviceServer::kMainPort);
    const ServerResult<QStringList> result = scan(Bus::Can, fake.host());

    QCOMPARE(result.value, lines);
    QCOMPARE(result.hasError(), callerError);
    if (callerError) QVERIFY(!result.error->isEmpty());
    if (logLine.isEmpty()) {
        QCOMPARE(LogCapture::lines(), QStringList{});
    } else {
        QCOMPARE(LogCapture::lines().size(), 1);
        // chopped(1) removes the '*' so the rest is matched as a prefix of the single log line.
        if (logLine.endsWith(u'*'))
            QVERIFY2(LogCapture::lines().first().startsWith(logLine.chopped(1)),
                     qPrintable(LogCapture::lines().first()));
        else
            QCOMPARE(LogCapture::lines().first(), logLine);
    }
    QCOMPARE(fake.requests().size(), 1);  // never sent again
}

void TestScanSources::rawScanWithoutConnection_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("closeHeld");
    QTest::addColumn<QString>("logStart");
    // Data functions run after initTestCase, so fake.host() is already valid here.
    QTest::newRow("server closes the connection")
        << fake.host() << true << "[ScanRepositoryImpl.getScanRawBle] error: /api/scanble: ";
    // A host followed by a path and query is rejected before any connection is made.
    QTest::newRow("host not a host")
        << fake.host() + "/api?x=" << false
        << "[ScanRepositoryImpl.getScanRawBle] error: /api/scanble: invalid device server host";
}

void TestScanSources::rawScanWithoutConnection() {
    QFETCH(QString, host);
    QFETCH(bool, closeHeld);
    QFETCH(QString, logStart);

    // The silent route holds the connection open; in the close row a 50 ms timer, armed when the
    // request arrives, releases it, so the server closes while the client still waits.
    fake.setRoute("GET", QStringLiteral("/api/scanble"), CannedReply::silent(), FakeDeviceServer::kMainPort);
    QMetaObject::Connection closing;
    if (closeHeld)
        closing = connect(&fake, &FakeDeviceServer::requestReceived, this,
                          [this] { QTimer::singleShot(50, &fake, &FakeDeviceServer::releaseSilent); });
    const ServerResult<QStringList> result = scan(Bus::Ble, host);
    // Dropped right away so the timer is not armed in later tests.
    disconnect(closing);

    QVERIFY(!result.hasError());
    QVERIFY(result.value.isEmpty());
    QCOMPARE(LogCapture::lines().size(), 1);
    QVERIFY2(LogCapture::lines().first().startsWith(logStart), qPrintable(LogCapture::lines().first()));
    // Only the rejected host is checked for zero requests; in the close row the request did reach
    // the server.
    if (!closeHeld) QCOMPARE(fake.requests().size(), 0);
}

// The body is a JSON array of the lines exactly as given: an empty list gives "[]", a quote and a
// backslash are escaped, and non-ASCII text is sent unescaped.
void TestScanSources::decodeRequest_data() {
    QTest::addColumn<ScanDecoder>("decoder");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("CAN") << ScanDecoder::fmsdecoder << QStringList{"SCAN:18FEF100::FFE02F", "SCAN:0CF00400::F07D"}
                         << QByteArray(R"(["SCAN:18FEF100::FFE02F","SCAN:0CF00400::F07D"])");
    QTest::newRow("CAN2") << ScanDecoder::can2fmsdecoder << QStringList{"SCAN:18FEF100::FF"}
                          << QByteArray(R"(["SCAN:18FEF100::FF"])");
    QTest::newRow("CAN-Log") << ScanDecoder::canlogdecoder << QStringList{} << QByteArray("[]");
    // Lines from a file reach the decoder exactly, quotes and non-ASCII text included.
    QTest::newRow("BLE, odd text") << ScanDecoder::bledecoder << QStringList{"SCAN:A4C138F0E1D2:67:02\"01", "ключ\\"}
                                   << QByteArray(R"(["SCAN:A4C138F0E1D2:67:02\"01","ключ\\"])");
}

// The decoder is reached by POST on port 8195 at /scan with the decoder's name as the only query
// key. An empty array reply gives no sensors and no log line.
void TestScanSources::decodeRequest() {
    QFETCH(ScanDecoder, decoder);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, body);

    fake.setRoute("POST", QStringLiteral("/scan"), CannedReply::json("[]"), FakeDeviceServer::kDecoderPort);
    const QList<LibUnitEntity> sensors = QCoro::waitFor(repository->decodeRawScan(fake.host(), lines, decoder));
    QVERIFY(sensors.isEmpty());
    QVERIFY(LogCapture::lines().isEmpty());

    QCOMPARE(fake.requests().size(), 1);
    const RecordedRequest received = fake.requests().first();
    QCOMPARE(received.method, QByteArray("POST"));
    QCOMPARE(received.port, 8195);
    QCOMPARE(received.path, QStringLiteral("/scan"));
    QCOMPARE(received.queryKeys(), QStringList{"decoder"});
    QCOMPARE(received.queryValue(QStringLiteral("decoder")), scanDecoderName(decoder));
    QCOMPARE(received.header("Content-Type"), QByteArray("application/json"));
    // The decoder's host is the configured one, yet it gets neither the bearer nor the account token.
    QVERIFY(!received.hasHeader("Authorization"));
    QVERIFY(!received.rawQuery.contains(QStringLiteral("token")));
    QCOMPARE(received.body, body);
}

// The reply file's two entries come back in reply order with their fields mapped. valeNames is
// keyed by a floating-point value, so 1.0 looks up "On".
void TestScanSources::decodedSensorsInReplyOrder() {
    fake.setRoute("POST", QStringLiteral("/scan"), CannedReply::json(fixture(QStringLiteral("decode_reply.json"))),
                  FakeDeviceServer::kDecoderPort);
    const QList<LibUnitEntity> sensors = QCoro::waitFor(
        repository->decodeRawScan(fake.host(), {QStringLiteral("SCAN:0CF00400::F07D")}, ScanDecoder::fmsdecoder));
    QCOMPARE(sensors.size(), 2);

    const LibUnitEntity& speed = sensors[0];
    QCOMPARE(speed.globalID, 112);
    QCOMPARE(speed.ipsName, QStringLiteral("EngSpd"));
    QCOMPARE(speed.sensorNameUA, QStringLiteral("Оберти двигуна"));
    QCOMPARE(speed.sensorNameEN, QStringLiteral("Engine speed"));
    QCOMPARE(speed.resolution, 0.125);
    QCOMPARE(speed.pgn, 61444);
    QCOMPARE(speed.lenth, 16);
    QCOMPARE(speed.dataRangeUp, 8031.875);
    QCOMPARE(speed.value, 1000.5);
    QCOMPARE(speed.availableModeFunction, (QList<std::int64_t>{3, 4}));
    QVERIFY(speed.valeNames.empty());

    const LibUnitEntity& ignition = sensors[1];
    QCOMPARE(ignition.ipsName, QStringLiteral("Ign"));
    QCOMPARE(ignition.sensorNameEN, QStringLiteral("Unknown"));
    QCOMPARE(ignition.sensorNameUA, QStringLiteral("Невідомий"));
    QCOMPARE(ignition.fullPgn, QStringLiteral("18FEF100"));
    QCOMPARE(ignition.valeNames.size(), std::size_t(2));
    QCOMPARE(ignition.valeNames.at(1.0), QStringLiteral("On"));
    QVERIFY(LogCapture::lines().isEmpty());
}

// Two log prefixes: decodeLog for replies that arrived but could not be read as a list of entries,
// and failLog, which names the method and path, for a failing status or a timeout. Here an Error
// body or non-JSON text goes to decodeLog, unlike in the raw scans.
void TestScanSources::decodeOutcomes_data() {
    QTest::addColumn<CannedReply>("serverReply");
    QTest::addColumn<QString>("logStart");

    const QString decodeLog = QStringLiteral("[decodeRawScan] error: ");
    const QString failLog = QStringLiteral("[ScanRepositoryImpl.decodeRawScan] error: /scan: ");
    const QByteArray entry = R"({"globalID":1,"ipsName":"A","pgn":65265})";

    QTest::newRow("an object") << CannedReply::json(R"({"error":1})") << decodeLog;
    // A pgn must be an integer; 65265.0 rejects the reply.
    QTest::newRow("pgn a real") << CannedReply::json(R"([{"globalID":1,"pgn":65265.0}])") << decodeLog;
    // A string globalID in the second entry rejects the whole reply, so the good first entry is
    // not returned either.
    QTest::newRow("one bad entry of two") << CannedReply::json("[" + entry + R"(,{"globalID":"2"}])") << decodeLog;
    QTest::newRow("element not an object") << CannedReply::json("[" + entry + ",3]") << decodeLog;
    QTest::newRow("Error body") << CannedReply::errorBody() << decodeLog;
    QTest::newRow("not JSON") << CannedReply::text("Bad Gateway") << decodeLog;
    QTest::newRow("status 500 with entries") << CannedReply::json("[" + entry + "]", 500) << failLog + "status 500";
    // A decode waits 60 of the repository's seconds, 120 ms here, before giving up.
    QTest::newRow("silent") << CannedReply::silent() << failLog + "no reply within 60 seconds";
}

// Every case gives an empty sensor list, exactly one log line with the expected prefix and a
// single request, so a failed decode is never retried.
void TestScanSources::decodeOutcomes() {
    QFETCH(CannedReply, serverReply);
    QFETCH(QString, logStart);

    fake.setRoute("POST", QStringLiteral("/scan"), serverReply, FakeDeviceServer::kDecoderPort);
    const QList<LibUnitEntity> sensors = QCoro::waitFor(
        repository->decodeRawScan(fake.host(), {QStringLiteral("SCAN:18FEF100::FF")}, ScanDecoder::fmsdecoder));
    QVERIFY(sensors.isEmpty());
    QCOMPARE(LogCapture::lines().size(), 1);
    QVERIFY2(LogCapture::lines().first().startsWith(logStart), qPrintable(LogCapture::lines().first()));
    QCOMPARE(fake.requests().size(), 1);
}

QTEST_GUILESS_MAIN(TestScanSources)
#include "tst_scansources.moc"
