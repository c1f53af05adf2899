// The firmware version table, filled from the fake device server over the real HTTP client:
// what the request carries, how entries are added and replaced, and every way the reply can fail.
#include "state/Data.h"
#include "FakeServers.h"
#include "model/FilePathManager.h"
#include "LogCapture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeDeviceServer;
using morvel::testbed::LogCapture;
using morvel::testbed::nowhereAddress;
using morvel::testbed::nowhereUrl;

using VersionTable = QMap<QString, QStringList>;
// Registering CannedReply as a metatype lets it serve as a QTest data column, which QFETCH in
// table() reads back by type.
Q_DECLARE_METATYPE(morvel::testbed::CannedReply)

class TestVersions : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Started once in initTestCase and shared by every test; each test sets its own route, and
    // init() empties the request log so requestsTo() sees only the current test's requests.
    FakeDeviceServer fake;

    // The first two endpoints point at nowhereUrl(), where connections are refused, so only a
    // request sent to the fake's host can get an answer.
    DataEndpoints endpoints() const { return {nowhereUrl(), nowhereUrl(), fake.host()}; }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Anything that places files relative to the executable directory then writes into the
        // temporary folder, which is removed with `dir`.
        FilePathManager::setExecutableDirectory(dir.path());
        // Installed once for the whole run; init() clears the captured lines so each startsWith()
        // check sees only what the current test logged.
        LogCapture::install();
        QVERIFY(fake.start());
    }
    void cleanupTestCase() { LogCapture::uninstall(); }
    void init() {
        LogCapture::clear();
        fake.clearRequests();
    }

    void requestCarriesTokenAndBearer() {
        fake.setRoute("GET", "/version", CannedReply::json(R"({"status":"OK","body":[]})"),
                      FakeDeviceServer::kMainPort);
        Data data(endpoints());
        data.userInfo.token = QStringLiteral("acc+token&1");
        data.userInfo.jwt = QStringLiteral("jwt-1");
        // waitFor() runs the event loop until getVersions() completes, so the request has reached
        // the fake by the next line.
        QCoro::waitFor(data.getVersions());
        const auto requests = fake.requestsTo("/version", FakeDeviceServer::kMainPort);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("GET"));
        // The query must carry exactly one key. The token's '+' and '&' must arrive unchanged, not
        // turned into a space or split into a second parameter.
        QCOMPARE(requests.first().queryKeys(), QStringList{"token"});
        QCOMPARE(requests.first().queryValue("token"), QStringLiteral("acc+token&1"));
        QCOMPARE(requests.first().header("authorization"), QByteArray("Bearer jwt-1"));
    }

    void table_data() {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<VersionTable>("before");
        QTest::addColumn<VersionTable>("after");
        QTest::addColumn<QString>("logPrefix");  // a line the call must log ("" for none of "[getVersions]")

        // Each entry holds {sw, mcu}. "old_hv" is absent from the reply, so it shows nothing is
        // removed; "kite_hv2" is present, so it shows replacement.
        const VersionTable old{{"old_hv", {"0.1", "0.2"}}, {"kite_hv2", {"1.0", "1.0"}}};
        QTest::newRow("entries added and replaced, none removed")
            << CannedReply::json(R"({"status":"OK","body":[{"hv":"kite_hv2","sw":"1.3.5","mcu":"2.1"},
                                                          {"hv":"aster_hv3","sw":"3.0","mcu":"1.0"}]})")
            << old
            << VersionTable{{"old_hv", {"0.1", "0.2"}}, {"kite_hv2", {"1.3.5", "2.1"}}, {"aster_hv3", {"3.0", "1.0"}}}
            << QString();
        QTest::newRow("the later of two equal hv wins")
            << CannedReply::json(
                   R"({"status":"OK","body":[{"hv":"a","sw":"1","mcu":"1"},{"hv":"a","sw":"2","mcu":"3"}]})")
            << VersionTable{} << VersionTable{{"a", {"2", "3"}}} << QString();
        // A numeric sw of 135 is stored as the text "135", and a missing mcu becomes an empty
        // string.
        QTest::newRow("missing mcu and numbers as text")
            << CannedReply::json(R"({"status":"OK","body":[{"hv":"a","sw":135}]})") << VersionTable{}
            << VersionTable{{"a", {"135", ""}}} << QString();
        QTest::newRow("status not OK leaves the table")
            << CannedReply::json(R"({"status":"ERROR","body":[{"hv":"a","sw":"1","mcu":"1"}]})") << old << old
            << QString();
        // The status must match "OK" exactly; "ok" is treated like any other non-OK status.
        QTest::newRow("status in other case leaves the table")
            << CannedReply::json(R"({"status":"ok","body":[{"hv":"a","sw":"1","mcu":"1"}]})") << old << old
            << QString();
        // A missing body, like a non-OK status, changes nothing and logs no "[getVersions]" line.
        QTest::newRow("no body") << CannedReply::json(R"({"status":"OK"})") << old << old << QString();
        QTest::newRow("Error body") << CannedReply::errorBody() << old << old << QString();
        QTest::newRow("not JSON") << CannedReply::text("<html>") << old << old
                                  << QStringLiteral("[getVersions] ERROR: ");
        QTest::newRow("body of the wrong type") << CannedReply::json(R"({"status":"OK","body":{"hv":"a"}})") << old
                                                << old << QStringLiteral("[getVersions] ERROR: ");
        // The number 5 and the element whose hv is an object are each skipped, yet "a" and "b" on
        // either side of them are still stored; the skip is logged as an error.
        QTest::newRow("an unreadable element is skipped alone")
            << CannedReply::json(R"({"status":"OK","body":[{"hv":"a","sw":"1","mcu":"2"},5,{"hv":{"x":1}},
                                                          {"hv":"b","sw":"2","mcu":"3"}]})")
            << VersionTable{} << VersionTable{{"a", {"1", "2"}}, {"b", {"2", "3"}}}
            << QStringLiteral("[getVersions] ERROR: ");
        // With a second shortened to 10 ms, the 20-second timeout fires after about 20 × 10 ms =
        // 200 ms, while the log still says "20 seconds".
        QTest::newRow("no reply within 20 seconds")
            << CannedReply::silent() << old << old << QStringLiteral("[getVersions] onTimeout 20 seconds");
    }

    void table() {
        QFETCH(CannedReply, reply);
        QFETCH(VersionTable, before);
        QFETCH(VersionTable, after);
        QFETCH(QString, logPrefix);
        fake.setRoute("GET", "/version", reply, FakeDeviceServer::kMainPort);
        Data data(endpoints());
        // Shortens each "second" of the device-server client to 10 ms, so timeouts counted in
        // seconds run quickly in the silent row.
        data.deviceServer().setSecondLength(10ms);
        data.versions = before;
        int notified = 0;
        connect(&data, &Data::changed, this, [&] { ++notified; });
        QCoro::waitFor(data.getVersions());
        // Lets go of a request that a silent reply is holding. This happens only after the timeout
        // has already been seen by getVersions().
        fake.releaseSilent();
        QCOMPARE(data.versions, after);
        // In no row does getVersions() emit changed, whether or not the table was updated.
        QCOMPARE(notified, 0);
        // An empty logPrefix means the call must log no line at all that starts with
        // "[getVersions]".
        if (logPrefix.isEmpty())
            QVERIFY(!LogCapture::startsWith(QStringLiteral("[getVersions]")));
        else
            QVERIFY2(LogCapture::startsWith(logPrefix), qPrintable(LogCapture::joined()));
    }

    void noServerIsLoggedWithoutTheToken() {
        DataEndpoints none = endpoints();
        Data data(none);
        // With ip pointing at an address where nothing listens, the request is expected to fail.
        // The error must name /version but must not contain the token that went in its query.
        data.ip = nowhereAddress().toString();
        data.userInfo.token = QStringLiteral("secret-token");
        data.versions = {{"a", {"1", "2"}}};
        QCoro::waitFor(data.getVersions());
        QCOMPARE(data.versions, (VersionTable{{"a", {"1", "2"}}}));
        QVERIFY(LogCapture::startsWith(QStringLiteral("[getVersions] ERROR: /version")));
        QVERIFY(!LogCapture::joined().contains(QStringLiteral("secret-token")));
    }
};

// A QCoreApplication is enough here: these tests use no widgets.
QTEST_GUILESS_MAIN(TestVersions)
#include "tst_versions.moc"
