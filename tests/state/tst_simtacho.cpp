// SIM card and tachograph calls of the application state against the fake device server: the
// exact request of each call, and its result on success, failure and time-out.
#include "state/Data.h"
#include "FakeServers.h"
#include "model/FilePathManager.h"
#include "LogCapture.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeDeviceServer;
using morvel::testbed::LogCapture;
using morvel::testbed::RecordedRequest;
using QueryPairs = QList<QPair<QString, QString>>;

// Lets CannedReply be stored in and fetched from the QTest data columns of results().
Q_DECLARE_METATYPE(morvel::testbed::CannedReply)

namespace {

// Beside the device-list test's address, so that the two can run at the same time.
const QString kToken = QStringLiteral("acc&tok=1");
const QString kImei = QStringLiteral("860000000000001");
const QString kSim = QStringLiteral("89883030000012345678");  // 20 characters
// At 5 ms a second, a 20-second deadline ends after 100 ms and the 180-second tachograph deadline
// after 900 ms.
constexpr auto kSecond = 5ms;                                 // one second of a deadline, here

// Every device is "online" with version "A / 1"; source tells an account entry from a COM entry.
TrackerDataPtr device(const QString& imei, const QString& source) {
    return TrackerData::create({.imei = imei,
                                .version = "A / 1",
                                .statuses = {},
                                .sensors = {},
                                .source = source,
                                .description = {},
                                .folder = {},
                                .status = "online",
                                .timestamp = {},
                                .uuid = {}});
}

// A tachograph group reply; `imei` is JSON text (quoted or a bare number).
QByteArray echo(const QString& imei, const QString& uuid) {
    // %1 is inserted as raw JSON text. For example, echo(kImei, "AB12") gives
    // {"imei":860000000000001,"uuid":"AB12"}, and a quoted kImei gives the string form.
    return QString("{\"imei\":%1,\"uuid\":\"%2\"}").arg(imei, uuid).toUtf8();
}

// The method, path and port a call is expected to use, which results() hands to the fake server as
// its route.
struct Route {
    QByteArray method;
    QString path;
    int port;
};
// Where each call goes; the tests answer there (a route of a port replaces an earlier one).
Route routeOf(const QString& name) {
    // Every named call but one goes to port 8390. Anything else, which in practice means
    // testTacho, falls through to the test-auth route on 8181.
    if (name == "getEmnifyInfo") return {"GET", "/emnify/simdata", 8390};
    if (name == "rebootSimCard") return {"PUT", "/emnify/connectivity", 8390};
    if (name == "changeStatusSimCard") return {"PUT", "/emnify/status", 8390};
    if (name == "getTachoToken") return {"GET", "/tacho/tachogroup", 8390};
    if (name == "changeTachoToken") return {"POST", "/tacho/tachogroup", 8390};
    return {"GET", "/tacho/testauth", 8181};
}

// Turns a boolean result into "true"/"false", so every call's result can be compared as text in
// one column.
QString word(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

class TestSimTacho : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Started once in initTestCase and shared by all slots; its recorded requests are cleared in
    // init.
    FakeDeviceServer fake;
    // Rebuilt in init, so no device state or uuid carries over from one row to the next.
    std::unique_ptr<Data> data;
    // Two entries with the same IMEI, one from the account and one from the COM port. Several
    // checks show which of the two a call writes to.
    TrackerDataPtr server, com;

    // Runs one call by name; the result as text ("true"/"false", the uuid, or "" for testTacho).
    QString call(const QString& name, const QStringList& a) {
        // getEmnifyInfo takes the device entry to fill in; the account entry is passed here.
        if (name == "getEmnifyInfo") return word(QCoro::waitFor(data->getEmnifyInfo(server, a.value(0))));
        if (name == "rebootSimCard") return word(QCoro::waitFor(data->rebootSimCard(a.value(0))));
        if (name == "changeStatusSimCard")
            return word(QCoro::waitFor(data->changeStatusSimCard(a.value(0), a.value(1))));
        if (name == "getTachoToken") return QCoro::waitFor(data->getTachoToken(a.value(0)));
        if (name == "changeTachoToken") return word(QCoro::waitFor(data->changeTachoToken(a.value(0), a.value(1))));
        if (name == "testTacho") {
            QCoro::waitFor(data->testTacho(a.value(0)));
            return {};
        }
        // An unknown name is a mistake in the test table, and qFatal ends the run.
        qFatal("unknown call");
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        FilePathManager::setExecutableDirectory(dir.path());
        LogCapture::install();
        QVERIFY(fake.start());
    }

    void init() {
        // Only the device-server host is given; the scheme endpoints stay empty.
        data = std::make_unique<Data>(DataEndpoints{{}, {}, fake.host()});
        data->userInfo.token = kToken;
        data->userInfo.jwt = QStringLiteral("jwt-1");
        // Every deadline then lasts 5 ms per second, as kSecond sets.
        data->deviceServer().setSecondLength(kSecond);
        server = device(kImei, "SERVER");
        com = device(kImei, "COM");
        // The account entry stands before its COM twin: lookups must still prefer the COM one.
        data->devices().trackers = {server, com, device("860000000000002", "SERVER")};
        fake.clearRequests();
        LogCapture::clear();
    }

    void cleanup() {
        fake.releaseSilent();
        // Runs after every row: no captured line may hold the token, whose & and = would otherwise
        // also show up in logged URLs.
        for (const QString& line : LogCapture::lines()) QVERIFY2(!line.contains(kToken), qPrintable(line));
    }

    // ---- the requests ----

    void requests_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QueryPairs>("query");
        QTest::addColumn<bool>("bearer");

        using Q = QueryPairs;
        // The SIM number has 20 characters, and the request carries only the first 19 as iccid.
        const QString iccid = kSim.left(19);
        QTest::newRow("SIM data") << "getEmnifyInfo" << QStringList{kSim} << QByteArray("GET") << 8390
                                  << "/emnify/simdata" << Q{{"iccid", iccid}, {"token", kToken}} << true;
        QTest::newRow("connectivity reset") << "rebootSimCard" << QStringList{kSim} << QByteArray("PUT") << 8390
                                            << "/emnify/connectivity" << Q{{"iccid", iccid}, {"token", kToken}} << true;
        QTest::newRow("state enabled") << "changeStatusSimCard" << QStringList{kSim, "enabled"} << QByteArray("PUT")
                                       << 8390 << "/emnify/status"
                                       << Q{{"iccid", iccid}, {"status", "Enabled"}, {"token", kToken}} << true;
        QTest::newRow("state disabled") << "changeStatusSimCard" << QStringList{kSim, "disabled"} << QByteArray("PUT")
                                        << 8390 << "/emnify/status"
                                        << Q{{"iccid", iccid}, {"status", "Disabled"}, {"token", kToken}} << true;
        QTest::newRow("uuid read") << "getTachoToken" << QStringList{kImei} << QByteArray("GET") << 8390
                                   << "/tacho/tachogroup" << Q{{"imei", kImei}, {"token", kToken}} << true;
        // The query is compared after decoding, so the "+" in the uuid and the "&" and "=" in the
        // token must survive URL encoding as themselves.
        QTest::newRow("uuid write") << "changeTachoToken" << QStringList{kImei, "AB-12+x"} << QByteArray("POST") << 8390
                                    << "/tacho/tachogroup" << Q{{"imei", kImei}, {"token", kToken}, {"uuid", "AB-12+x"}}
                                    << true;
        // The tachograph test goes to port 8181 and is the only call sent without a bearer token
        // or a JSON content type.
        QTest::newRow("tachograph test") << "testTacho" << QStringList{kImei} << QByteArray("GET") << 8181
                                         << "/tacho/testauth" << Q{{"imei", kImei}, {"token", kToken}} << false;
    }

    void requests() {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        QFETCH(QByteArray, method);
        QFETCH(int, port);
        QFETCH(QString, path);
        QFETCH(QueryPairs, query);
        QFETCH(bool, bearer);

        // The route answers "{}" so each call completes; this slot checks only the request.
        fake.setRoute(method, path, CannedReply::json("{}"), port);
        call(name, args);
        // Exactly one request per call, so there are no retries or extra lookups.
        QCOMPARE(fake.requests().size(), 1);
        const RecordedRequest r = fake.requests().first();
        QCOMPARE(r.method, method);
        QCOMPARE(r.port, port);
        QCOMPARE(r.path, path);
        QCOMPARE(r.query, query);
        // Every argument travels in the query, even for PUT and POST; the body stays empty.
        QCOMPARE(r.body, QByteArray());
        // The Authorization header and the JSON content type come together, and both are absent
        // for the tachograph test.
        QCOMPARE(r.hasHeader("Authorization"), bearer);
        QCOMPARE(r.header("Content-Type") == "application/json", bearer);
    }

    // ---- the results ----

    void results_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("logLine");  // a line the log must hold ("" for none of this call)

        const QStringList sim{kSim};
        const QStringList state{kSim, "enabled"};
        const QStringList imei{kImei};
        const QStringList setUuid{kImei, "AB12"};
        // A silent route never answers, so the call ends by its own deadline.
        const CannedReply silent = CannedReply::silent();
        const QByteArray simData =
            R"({"id":7,"status":"ENABLED","connectivity":{"description":"Online","operator":"Op"},)"
            R"("current_month":{"volume":1.5,"volume_tx":0.5,"volume_rx":1,"sms":3,"sms_tx":1,"sms_rx":2}})";

        QTest::newRow("SIM data read") << "getEmnifyInfo" << sim << CannedReply::json(simData) << "true"
                                       << "";
        // A 404 fails the call even when its JSON body is complete, and it logs neither an error
        // nor a time-out.
        QTest::newRow("SIM data 404 with JSON") << "getEmnifyInfo" << sim << CannedReply::json(simData, 404) << "false"
                                                << "";
        QTest::newRow("SIM data Error") << "getEmnifyInfo" << sim << CannedReply::errorBody() << "false"
                                        << "";
        QTest::newRow("SIM data not JSON") << "getEmnifyInfo" << sim << CannedReply::text("<html>") << "false"
                                           << "[getEmnifyInfo] ERROR: ";
        // Parsable JSON with a list where an object is read is logged as an error.
        QTest::newRow("SIM data connectivity a list")
            << "getEmnifyInfo" << sim << CannedReply::json(R"({"connectivity":[1]})") << "false"
            << "[getEmnifyInfo] ERROR: ";
        // 20 seconds at 5 ms is 100 ms.
        QTest::newRow("SIM data time-out") << "getEmnifyInfo" << sim << silent << "false"
                                           << "[getEmnifyInfo] onTimeout 20 seconds";

        QTest::newRow("reset accepted") << "rebootSimCard" << sim << CannedReply::json("{}") << "true"
                                        << "";
        QTest::newRow("reset 500") << "rebootSimCard" << sim << CannedReply::json("{}", 500) << "false"
                                   << "";
        QTest::newRow("reset Error") << "rebootSimCard" << sim << CannedReply::errorBody() << "false"
                                     << "";
        QTest::newRow("reset time-out") << "rebootSimCard" << sim << silent << "false"
                                        << "[rebootSimCard] onTimeout 20 seconds";

        QTest::newRow("state accepted") << "changeStatusSimCard" << state << CannedReply::json("{}") << "true"
                                        << "";
        QTest::newRow("state 403") << "changeStatusSimCard" << state << CannedReply::json("{}", 403) << "false"
                                   << "";
        QTest::newRow("state Error") << "changeStatusSimCard" << state << CannedReply::errorBody() << "false"
                                     << "";
        QTest::newRow("state time-out") << "changeStatusSimCard" << state << silent << "false"
                                        << "[changeStatusSimCard] onTimeout 20 seconds";
        // An empty state fails before any request, as the request count check in results()
        // confirms.
        QTest::newRow("state empty") << "changeStatusSimCard" << QStringList{kSim, ""} << CannedReply::json("{}")
                                     << "false"
                                     << "[changeStatusSimCard] ERROR: ";

        QTest::newRow("uuid") << "getTachoToken" << imei << CannedReply::json(R"({"uuid":"AB12"})") << "AB12"
                              << "";
        // A numeric uuid is returned as its text form "42"; a null or missing one gives an empty
        // result.
        QTest::newRow("uuid number") << "getTachoToken" << imei << CannedReply::json(R"({"uuid":42})") << "42"
                                     << "";
        QTest::newRow("uuid null") << "getTachoToken" << imei << CannedReply::json(R"({"uuid":null})") << ""
                                   << "";
        QTest::newRow("uuid missing") << "getTachoToken" << imei << CannedReply::json(R"({})") << ""
                                      << "";
        // A status other than 200 gives an empty result even when the body carries a uuid.
        QTest::newRow("uuid 404") << "getTachoToken" << imei << CannedReply::json(R"({"uuid":"AB12"})", 404) << ""
                                  << "";
        QTest::newRow("uuid empty body") << "getTachoToken" << imei << CannedReply::text("") << ""
                                         << "";
        QTest::newRow("uuid Error") << "getTachoToken" << imei << CannedReply::errorBody() << ""
                                    << "";
        QTest::newRow("uuid not JSON") << "getTachoToken" << imei << CannedReply::text("oops") << ""
                                       << "[getTachoToken] ERROR: ";
        QTest::newRow("uuid time-out") << "getTachoToken" << imei << silent << ""
                                       << "[getTachoToken] onTimeout 10 seconds";

        // A write succeeds only when the reply echoes this device's IMEI and the uuid that was
        // sent.
        QTest::newRow("uuid stored") << "changeTachoToken" << setUuid
                                     << CannedReply::json(echo(QString("\"%1\"").arg(kImei), "AB12")) << "true"
                                     << "";
        // The echoed IMEI may be a bare number, and the HTTP status is not looked at here: a 500
        // still counts.
        QTest::newRow("uuid stored, IMEI as number")
            << "changeTachoToken" << setUuid << CannedReply::json(echo(kImei, "AB12"), 500) << "true"
            << "";
        // The uuid echo is compared case-sensitively, so "ab12" does not confirm "AB12".
        QTest::newRow("uuid echoed in another case")
            << "changeTachoToken" << setUuid << CannedReply::json(echo(QString("\"%1\"").arg(kImei), "ab12")) << "false"
            << "";
        QTest::newRow("uuid echo without imei")
            << "changeTachoToken" << setUuid << CannedReply::json(R"({"uuid":"AB12"})") << "false"
            << "";
        // The request is made, but an IMEI missing from the device list fails afterwards with an
        // error line.
        QTest::newRow("uuid for a device not in the list")
            << "changeTachoToken" << QStringList{"123", "AB12"} << CannedReply::json(R"({"imei":"123","uuid":"AB12"})")
            << "false"
            << "[changeTachoToken] ERROR: ";
        QTest::newRow("uuid write Error") << "changeTachoToken" << setUuid << CannedReply::errorBody() << "false"
                                          << "";
        QTest::newRow("uuid write time-out") << "changeTachoToken" << setUuid << silent << "false"
                                             << "[changeTachoToken] onTimeout 10 seconds";

        QTest::newRow("test not JSON") << "testTacho" << imei << CannedReply::text("<html>") << ""
                                       << "[testTacho] ERROR: ";
        QTest::newRow("test without body") << "testTacho" << imei << CannedReply::json(R"({"status":"OK"})") << ""
                                           << "[testTacho] ERROR: ";
        QTest::newRow("test for a device not in the list")
            << "testTacho" << QStringList{"123"} << CannedReply::json(R"({"body":{}})") << ""
            << "[testTacho] ERROR: ";
        QTest::newRow("test Error") << "testTacho" << imei << CannedReply::errorBody() << ""
                                    << "";
        // 180 seconds at 5 ms is 900 ms, far longer than the other calls.
        QTest::newRow("test time-out") << "testTacho" << imei << silent << ""
                                       << "[testTacho] onTimeout 180 seconds";
    }

    void results() {
        QFETCH(QString, name);
        QFETCH(QStringList, args);
        QFETCH(CannedReply, reply);
        QFETCH(QString, result);
        QFETCH(QString, logLine);

        // The reply is placed on the route this call uses, so every row reaches the server as it
        // would in use.
        const Route route = routeOf(name);
        fake.setRoute(route.method, route.path, reply, route.port);
        // Earlier data that a failed call must leave in place.
        EmnifyInfo earlier;
        earlier.id = "earlier";
        server->emnifyInfo = earlier;
        // Counts Data::changed, which no row of this table may emit.
        QSignalSpy notified(data.get(), &Data::changed);

        QCOMPARE(call(name, args), result);
        // Every call sends one request, except changeStatusSimCard with an empty state, which
        // sends none.
        QCOMPARE(fake.requests().size(), name == "changeStatusSimCard" && args.value(1).isEmpty() ? 0 : 1);
        if (!logLine.isEmpty()) {
            // An expected log line must start one of the captured lines.
            QVERIFY2(LogCapture::startsWith(logLine), qPrintable(LogCapture::joined()));
        } else {
            // When no line is named, the call must not log any error or time-out.
            for (const QString& l : LogCapture::lines())
                QVERIFY2(!l.contains("ERROR") && !l.contains("onTimeout"), qPrintable(l));
        }
        if (name == "getEmnifyInfo" && result == "false") QCOMPARE(server->emnifyInfo->id, QStringLiteral("earlier"));
        if (name == "changeTachoToken") {
            // A stored uuid goes to the COM twin only, and only on success; the account entry
            // keeps an empty uuid.
            QCOMPARE(com->uuid, result == "true" ? QStringLiteral("AB12") : QString());
            QCOMPARE(server->uuid, QString());  // the COM twin is the one found
        }
        if (name == "testTacho") {
            // None of the testTacho rows yields a result, so neither twin gets a tachograph test.
            QVERIFY(!com->tachoTest && !server->tachoTest);
            QCOMPARE(notified.count(), 0);
        }
        // No call notifies, except a stored tachograph test.
        QCOMPARE(notified.count(), 0);
    }

    void simDataFields_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QStringList>(
            "fields");  // description, operator, volume, tx, rx, sms, tx, rx, limits, id, status

        QTest::newRow("whole")
            << QByteArray(
                   R"({"id":7,"status":"ENABLED","connectivity":{"description":"Online","operator":"Op"},)"
                   R"("current_month":{"volume":1.5,"volume_tx":0.5,"volume_rx":1,"sms":3,"sms_tx":1,"sms_rx":2}})")
            << QByteArray("application/json")
            << QStringList{"Online", "Op", "1.5", "0.5", "1", "3", "1", "2", "10", "30", "7", "ENABLED"};
        QTest::newRow("no current month")
            << QByteArray(R"({"id":"x","status":"SUSPENDED","connectivity":{"operator":"Op"}})")
            << QByteArray("application/json")
            << QStringList{"", "Op", "", "", "", "", "", "", "10", "30", "x", "SUSPENDED"};
        QTest::newRow("empty object") << QByteArray("{}") << QByteArray("application/json")
                                      << QStringList{"", "", "", "", "", "", "", "", "10", "30", "", ""};
        // Read as UTF-8 whatever the reply declares.
        QTest::newRow("declared Latin-1") << QByteArray("{\"connectivity\":{\"operator\":\"Київстар\"}}")
                                          << QByteArray("application/json; charset=ISO-8859-1")
                                          << QStringList{"", "Київстар", "", "", "", "", "", "", "10", "30", "", ""};
    }

    void simDataFields() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QStringList, fields);
        CannedReply reply = CannedReply::json(body);
        // Overrides the declared content type; the operator must still read as UTF-8.
        reply.contentType = contentType;
        fake.setRoute("GET", "/emnify/simdata", reply, 8390);
        // Every row here succeeds, even "{}": fields that are missing become empty text.
        QVERIFY(QCoro::waitFor(data->getEmnifyInfo(server, kSim)));
        QVERIFY(server->emnifyInfo);
        const EmnifyInfo& i = *server->emnifyInfo;
        // The same order as the fields column: connectivity, volumes, SMS counts, limits, id and
        // status.
        QCOMPARE((QStringList{i.description, i.simOperator, i.volume, i.volumeTX, i.volumeRX, i.sms, i.smsTX, i.smsRX,
                              i.smsLimit, i.trafficLimit, i.id, i.status}),
                 fields);
    }

    // With the token "OFFLINE" no request is sent and the uuid is empty.
    void offlineAsksNothingForTheUuid() {
        data->userInfo.token = QStringLiteral("OFFLINE");
        fake.setRoute("GET", "/tacho/tachogroup", CannedReply::json(R"({"uuid":"AB12"})"), 8390);
        QCOMPARE(QCoro::waitFor(data->getTachoToken(kImei)), QString());
        QVERIFY(fake.requests().isEmpty());
    }

    void tachographTestIsStoredInTheComTwin_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("whole") << QByteArray(R"({"body":{"CAN Activity":"yes","TachoID":"T-1","Auth Status":true}})")
                               << 200 << QStringList{"yes", "T-1", "true"};
        // A missing TachoID and a null value both become the text "null", and the 503 status does
        // not stop the reading.
        QTest::newRow("no TachoID, status not looked at")
            << QByteArray(R"({"body":{"CAN Activity":"no","Auth Status":"FAIL"}})") << 503
            << QStringList{"no", "null", "FAIL"};
        QTest::newRow("null values") << QByteArray(R"({"body":{"CAN Activity":null}})") << 200
                                     << QStringList{"null", "null", "null"};
    }

    void tachographTestIsStoredInTheComTwin() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QStringList, fields);
        // The route is set on the tachograph test port, as the fake server names it.
        fake.setRoute("GET", "/tacho/testauth", CannedReply::json(body, status), FakeDeviceServer::kTachoTestPort);
        QSignalSpy notified(data.get(), &Data::changed);
        QCoro::waitFor(data->testTacho(kImei));
        // With both twins present, the result is stored in the COM entry, and Data::changed is
        // emitted once.
        QVERIFY(com->tachoTest);
        QVERIFY(!server->tachoTest);
        QCOMPARE((QStringList{com->tachoTest->canActivity, com->tachoTest->tachoId, com->tachoTest->authStatus}),
                 fields);
        QCOMPARE(notified.count(), 1);
    }

    // The reply arrives after 40 × 5 ms = 200 ms. That is past the 100 ms of a 20-second call but
    // inside the 900 ms tachograph deadline.
    void tachographTestWaitsPastShorterDeadlines() {
        // The test's own deadline is long: a reply after what would end the 20-second calls still counts.
        fake.setRoute("GET", "/tacho/testauth", CannedReply::json(R"({"body":{"TachoID":"T"}})").after(kSecond * 40),
                      FakeDeviceServer::kTachoTestPort);
        // With the account entry as the only match, the test result is stored there.
        data->devices().trackers = {server};
        QCoro::waitFor(data->testTacho(kImei));
        QVERIFY(server->tachoTest);
        QCOMPARE(server->tachoTest->tachoId, QStringLiteral("T"));
    }
};

// The event loop that QCoro::waitFor drives comes from a QCoreApplication; no GUI is needed.
QTEST_GUILESS_MAIN(TestSimTacho)
#include "tst_simtacho.moc"
