// The dashboard's device poll without a window: one cycle against the fake device server (added,
// changed and removed account devices, COM entries untouched, failures that change nothing or
// keep what was done), the timer's start and stop rules, and the COM scan that fills the list.
#include "state/Data.h"
#include "FakeServers.h"
#include "FakeTracker.h"
#include "model/FilePathManager.h"
#include "LogCapture.h"
#include "model/Parsers.h"
#include "link/SerialWorker.h"
#include "TrackerPort.h"
#include "ui/shell/dashboard/DevicePoll.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeDeviceServer;
using morvel::testbed::LogCapture;
using morvel::testbed::nowhereAddress;

// Lets CannedReply be a QTest data column in failedCycles.
Q_DECLARE_METATYPE(morvel::testbed::CannedReply)

namespace {

// The token is distinctive because cleanup fails on any log line that contains it, even though
// each request carries it as a query value.
const QString kToken = QStringLiteral("poll-token-3");

TrackerDataPtr entry(const QString& imei, const QString& source, const QString& status = QStringLiteral("online")) {
    // Every field holds a recognisable value ("old", "t0", "uuid-kept"), so the tests can tell
    // fields a cycle kept from fields it overwrote.
    return TrackerData::create({.imei = imei,
                                .version = QStringLiteral("A10 / 1.0"),
                                .statuses = {},
                                .sensors = {},
                                .source = source,
                                .description = QStringLiteral("old"),
                                .folder = QStringLiteral("Fleet"),
                                .status = status,
                                .timestamp = QStringLiteral("t0"),
                                .uuid = QStringLiteral("uuid-kept")});
}

QStringList keys(const QList<TrackerDataPtr>& list) {
    QStringList out;
    // The source is part of the key, so the same IMEI on COM and on the server gives two distinct
    // keys.
    for (const auto& d : list) out << d->imei + '_' + d->source;
    return out;
}

}  // namespace

class TestDevicePoll : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // A single fake server is started once in initTestCase for all tests; each test sets its reply
    // through reply().
    FakeDeviceServer fake;
    // A fresh Data is made for each test in init, so no devices, timer or scan flag carry over.
    std::unique_ptr<Data> data;

    // A later call must take over from an earlier one, since cycleWhileAnotherRunsDoesNothing
    // switches replies between cycles.
    void reply(const CannedReply& canned) { fake.setRoute("GET", "/api/imeis", canned, 8390); }
    // Blocks until one cycle's coroutine has ended, so the checks that follow see its result.
    void cycle() { QCoro::waitFor(devicepoll::runCycle(*data)); }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Files the program places beside its executable go into the temporary directory.
        FilePathManager::setExecutableDirectory(dir.path());
        LogCapture::install();
        QVERIFY(fake.start());
    }

    void init() {
        data = std::make_unique<Data>(DataEndpoints{{}, {}, fake.host()});
        data->userInfo.token = kToken;
        data->userInfo.jwt = QStringLiteral("jwt-1");
        // Shrinking the server's second to 5 ms turns the request's 30-second bound into 150 ms,
        // so time-outs end quickly.
        data->deviceServer().setSecondLength(5ms);
        fake.clearRequests();
        LogCapture::clear();
    }

    void cleanup() {
        // Stops any timer the test started, so no cycle of this test runs into the next one.
        devicepoll::stop(*data);
        // Releases replies the fake held back, such as the silent time-out reply.
        fake.releaseSilent();
        // Every log line of every test is checked for the token.
        for (const QString& line : LogCapture::lines()) QVERIFY2(!line.contains(kToken), qPrintable(line));
    }

    void cycleAddsChangesRemovesAndKeepsComEntries() {
        const TrackerDataPtr changed = entry("350000000000001", "SERVER");
        const TrackerDataPtr gone = entry("350000000000002", "SERVER");
        const TrackerDataPtr twin = entry("350000000000002", "COM");
        const TrackerDataPtr com = entry("860000000000001", "COM", "usb");
        // The list mixes account devices with COM entries, including a COM twin of the device the
        // reply leaves out.
        data->devices().trackers = {changed, gone, twin, com};
        reply(CannedReply::json(R"([
            {"imei":"350000000000001","hw":"B20","sw":"2.1","mcu":"m7","status":"offline","timestamp":"t1",
             "description":"ignored for a known device"},
            {"imei":"350000000000003","hw":"C30","sw":"3.0","description":"New one","folder":"Depot",
             "status":"online","timestamp":"t2"},
            {"imei":"860000000000001","hw":"X","sw":"Y","status":"online"}
        ])"));
        QSignalSpy notified(data.get(), &Data::changed);

        cycle();

        const auto requests = fake.requestsTo("/api/imeis", 8390);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].queryValue("token"), kToken);
        // COM entries come first, then the account devices in reply order. The gone device is
        // dropped, and the server entry for 860000000000001 is added beside its COM namesake.
        QCOMPARE(keys(data->devices().trackers),
                 (QStringList{"350000000000002_COM", "860000000000001_COM", "350000000000001_SERVER",
                              "350000000000003_SERVER", "860000000000001_SERVER"}));
        // The known device is the very record, with the reply's status, time stamp and versions.
        QVERIFY(data->devices().trackers[2] == changed);
        QCOMPARE(changed->status, QStringLiteral("offline"));
        QCOMPARE(changed->timestamp, QStringLiteral("t1"));
        QCOMPARE(changed->version, QStringLiteral("B20 / 2.1"));
        QCOMPARE(changed->statuses.mcuVer, QStringLiteral("m7"));
        // The reply's description is applied only to new devices; a known device keeps its own.
        QCOMPARE(changed->description, QStringLiteral("old"));
        QCOMPARE(changed->uuid, QStringLiteral("uuid-kept"));
        // A new one: "<hw> / <sw>", no tachograph group; a missing key reads "".
        const TrackerData& added = *data->devices().trackers[3];
        QCOMPARE(added.version, QStringLiteral("C30 / 3.0"));
        QCOMPARE(added.description, QStringLiteral("New one"));
        QCOMPARE(added.folder, QStringLiteral("Depot"));
        QCOMPARE(added.status, QStringLiteral("online"));
        QCOMPARE(added.timestamp, QStringLiteral("t2"));
        QCOMPARE(added.uuid, QString());
        // The reply gave 860000000000001 no description, so it reads as empty.
        QCOMPARE(data->devices().trackers[4]->description, QString());
        // COM entries untouched, also the one whose IMEI the reply lists.
        QVERIFY(data->devices().trackers[0] == twin && data->devices().trackers[1] == com);
        QCOMPARE(com->status, QStringLiteral("usb"));
        QCOMPARE(com->version, QStringLiteral("A10 / 1.0"));
        // At least one change notice is required; the exact count is left open.
        QVERIFY(notified.count() >= 1);
        // A folder that is new in the reply is added to the folder list.
        QVERIFY(data->devices().folders.contains(QStringLiteral("Depot")));
    }

    void aChangeOfOneFieldIsTaken_data() {
        // The device as the list holds it: "A10 / 1.0" (also its hardware version), MCU "m1",
        // online at "t0". The reply changes one of its fields.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        // Each row changes just one field, so a comparison that skipped any of these fields would
        // leave the record unchanged and fail here.
        QTest::newRow("status") << "status"
                                << "offline";
        QTest::newRow("time stamp") << "timestamp"
                                    << "t1";
        QTest::newRow("hardware") << "hw"
                                  << "A11";
        QTest::newRow("firmware") << "sw"
                                  << "1.1";
        QTest::newRow("MCU version") << "mcu"
                                     << "m2";
    }

    void aChangeOfOneFieldIsTaken() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        const TrackerDataPtr known = entry("350000000000001", "SERVER");
        // The hardware status mirrors "A10 / 1.0", as the data comment describes, so only the
        // changed field differs from the reply.
        known->statuses.hwVer = known->version;
        known->statuses.mcuVer = QStringLiteral("m1");
        data->devices().trackers = {known};
        QJsonObject element{{"imei", "350000000000001"}, {"hw", "A10"}, {"sw", "1.0"}, {"mcu", "m1"}};
        element.insert("status", "online");
        element.insert("timestamp", "t0");
        // insert replaces the default value for the chosen key.
        element.insert(field, value);
        const QByteArray body = QJsonDocument(QJsonArray{element}).toJson();
        reply(CannedReply::json(body));

        cycle();

        // The list still holds the same record pointer; it was updated, not replaced.
        QCOMPARE(data->devices().trackers, QList<TrackerDataPtr>{known});
        const auto text = [&element](const char* key) { return element.value(key).toString(); };
        const QString version = text("hw") + " / " + text("sw");
        QCOMPARE(known->version, version);
        QCOMPARE(known->statuses.hwVer, version);
        QCOMPARE(known->statuses.mcuVer, text("mcu"));
        QCOMPARE(known->status, text("status"));
        QCOMPARE(known->timestamp, text("timestamp"));
    }

    void replyWithoutCharsetIsReadAsUtf8() {
        data->devices().trackers = {};
        CannedReply canned = CannedReply::json(
            QString::fromUtf8(R"([{"imei":"350000000000009","description":"Вантажівка №1"}])").toUtf8());
        // The content type is set to plain application/json with no charset parameter, so the body
        // must be read as UTF-8 by default.
        canned.contentType = "application/json";
        reply(canned);
        cycle();
        QCOMPARE(data->devices().trackers.size(), 1);
        QCOMPARE(data->devices().trackers[0]->description, QString::fromUtf8("Вантажівка №1"));
    }

    void emptyReplyRemovesEveryAccountDevice() {
        const TrackerDataPtr com = entry("860000000000001", "COM");
        // The entry with the lower-case source "server" is removed as well, so only the COM entry
        // is left.
        data->devices().trackers = {com, entry("350000000000001", "SERVER"), entry("350000000000002", "server")};
        reply(CannedReply::json("[]"));
        cycle();
        QCOMPARE(data->devices().trackers, QList<TrackerDataPtr>{com});
    }

    void failedCycles_data() {
        QTest::addColumn<CannedReply>("canned");
        QTest::addColumn<QString>("logPrefix");  // "" when nothing is logged
        QTest::addColumn<QStringList>("after");
        // The COM entry and both account devices are expected to survive every failure except the
        // last row.
        const QStringList unchanged{"860000000000001_COM", "350000000000001_SERVER", "350000000000002_SERVER"};
        // A body of Error changes nothing and logs no updateTrackerStatuses line.
        QTest::newRow("body Error") << CannedReply::errorBody() << "" << unchanged;
        QTest::newRow("body Error with status 500") << CannedReply::errorBody(500) << "" << unchanged;
        QTest::newRow("time-out") << CannedReply::silent() << "[updateTrackerStatuses] onTimeout" << unchanged;
        QTest::newRow("not JSON") << CannedReply::text("<html>") << "[updateTrackerStatuses] ERROR: " << unchanged;
        QTest::newRow("not a list") << CannedReply::json(R"({"imei":"350000000000001"})")
                                    << "[updateTrackerStatuses] ERROR: " << unchanged;
        // The valid first object is not added here, unlike the wrong-typed member below, so
        // element kinds are checked before any change.
        QTest::newRow("an element not an object, before any change")
            << CannedReply::json(R"([{"imei":"350000000000007"},5])") << "[updateTrackerStatuses] ERROR: " << unchanged;
        // A member of the wrong type ends the cycle where it stands: the earlier addition stays,
        // the removals never come.
        QTest::newRow("a number where a text belongs")
            << CannedReply::json(R"([{"imei":"350000000000007"},{"imei":"350000000000008","status":3}])")
            << "[updateTrackerStatuses] ERROR: "
            << QStringList{"860000000000001_COM", "350000000000001_SERVER", "350000000000002_SERVER",
                           "350000000000007_SERVER"};
    }

    void failedCycles() {
        QFETCH(CannedReply, canned);
        QFETCH(QString, logPrefix);
        QFETCH(QStringList, after);
        data->devices().trackers = {entry("860000000000001", "COM"), entry("350000000000001", "SERVER"),
                                    entry("350000000000002", "SERVER")};
        reply(canned);
        cycle();
        QCOMPARE(keys(data->devices().trackers), after);
        // With no expected prefix, no updateTrackerStatuses line may appear at all.
        if (logPrefix.isEmpty())
            QVERIFY(!LogCapture::contains("updateTrackerStatuses"));
        else
            QVERIFY2(LogCapture::startsWith(logPrefix), qPrintable(LogCapture::lines().join('\n')));
    }

    void noServerIsLoggedAndChangesNothing() {
        // The server cannot be reached at this address; the cycle must log an error and keep the
        // list.
        data->ip = nowhereAddress().toString();
        data->devices().trackers = {entry("350000000000001", "SERVER")};
        cycle();
        QCOMPARE(data->devices().trackers.size(), 1);
        QVERIFY(LogCapture::startsWith("[updateTrackerStatuses] ERROR: "));
    }

    void cycleWhileScanningDoesNothing() {
        data->devices().trackers = {entry("350000000000001", "SERVER")};
        reply(CannedReply::json("[]"));
        data->devices().isScanning = true;
        cycle();
        // While a scan runs, the cycle sends no request and keeps the list.
        QVERIFY(fake.requestsTo("/api/imeis").isEmpty());
        QCOMPARE(data->devices().trackers.size(), 1);
        // The rescan ending lets the next cycle run as usual.
        data->devices().isScanning = false;
        cycle();
        QCOMPARE(fake.requestsTo("/api/imeis").size(), 1);
        // Once scanning is over, the next cycle's empty reply removes the account device.
        QVERIFY(data->devices().trackers.isEmpty());
    }

    void rescanStartingDuringTheRequestDiscardsTheReply() {
        data->devices().trackers = {entry("350000000000001", "SERVER")};
        // The 100 ms delay gives the scan flag time to be set after the request is sent and before
        // the reply is handled.
        reply(CannedReply::json("[]").after(100ms));
        auto pending = devicepoll::runCycle(*data);
        // Waits until the request has reached the fake before the scan starts.
        QTRY_COMPARE(fake.requestsTo("/api/imeis").size(), 1);
        data->devices().isScanning = true;
        QCoro::waitFor(std::move(pending));
        // The reply arrived while a scan ran, so it was dropped and the device stayed.
        QCOMPARE(data->devices().trackers.size(), 1);
    }

    void cycleWhileAnotherRunsDoesNothing() {
        data->devices().trackers = {entry("350000000000001", "SERVER")};
        // Within the request's bound (30 seconds of 5 ms).
        reply(CannedReply::json("[]").after(60ms));
        auto first = devicepoll::runCycle(*data);
        QTRY_COMPARE(fake.requestsTo("/api/imeis").size(), 1);
        cycle();  // ends at once, without a request of its own
        QCOMPARE(fake.requestsTo("/api/imeis").size(), 1);
        QCOMPARE(data->devices().trackers.size(), 1);
        QCoro::waitFor(std::move(first));
        // The first cycle alone applies its empty reply.
        QVERIFY(data->devices().trackers.isEmpty());
        // Once the first has ended, cycles run again, also after one that failed.
        reply(CannedReply::text("not json"));
        // This cycle fails on a body that is not JSON, yet the next one still runs, for 3 requests
        // in all.
        cycle();
        reply(CannedReply::json("[]"));
        cycle();
        QCOMPARE(fake.requestsTo("/api/imeis").size(), 3);
    }

    void timerShorterThanACycleRunsOneAtATime() {
        reply(CannedReply::json("[]").after(100ms));
        QObject screen;
        devicepoll::start(*data, &screen, 20ms);
        QTest::qWait(250);
        devicepoll::stop(*data);
        // A tick every 20 ms, but a cycle takes 100 ms: each cycle starts after the one before.
        QVERIFY(fake.requestsTo("/api/imeis").size() <= 3);
        QVERIFY(!fake.requestsTo("/api/imeis").isEmpty());
        // Polling ends only once the cycle in flight at stop has finished, so the check retries.
        QTRY_VERIFY(!data->isPolling);
    }

    // ---- the timer ----

    void timerRunsCyclesAfterItsFirstPeriod() {
        reply(CannedReply::json("[]"));
        QObject screen;
        devicepoll::start(*data, &screen, 150ms);
        QVERIFY(data->statusTimer);
        QCOMPARE(data->mainContext.data(), &screen);
        QVERIFY(LogCapture::contains("_startTimer"));
        QTest::qWait(60);
        // 60 ms is within the first 150 ms period, so no request has been made yet.
        QVERIFY(fake.requestsTo("/api/imeis").isEmpty());  // not at once
        QTRY_VERIFY_WITH_TIMEOUT(fake.requestsTo("/api/imeis").size() >= 2, 3000);

        devicepoll::stop(*data);
        QVERIFY(!data->statusTimer);
        // Lets a request already under way arrive before the count is taken.
        QTest::qWait(50);
        const auto count = fake.requestsTo("/api/imeis").size();
        // 400 ms spans more than two periods, so any tick left running would show in the count.
        QTest::qWait(400);
        QCOMPARE(fake.requestsTo("/api/imeis").size(), count);
    }

    void oneTimerWhateverTheNumberOfStarts() {
        QObject first, second;
        devicepoll::start(*data, &first, 10s);
        const QTimer* timer = data->statusTimer.data();
        devicepoll::start(*data, &second, 10s);
        // A second start reuses the running timer and only moves mainContext to the new screen.
        QCOMPARE(data->statusTimer.data(), timer);
        QCOMPARE(data->mainContext.data(), &second);  // every start names its screen
    }

    void noPollWithoutAnAccount_data() {
        QTest::addColumn<QString>("token");
        // Both "OFFLINE" and an empty token mean no account. start records the screen but creates
        // no timer, so no request is ever sent.
        QTest::newRow("offline") << "OFFLINE";
        QTest::newRow("signed out") << "";
    }

    void noPollWithoutAnAccount() {
        QFETCH(QString, token);
        data->userInfo.token = token;
        QObject screen;
        devicepoll::start(*data, &screen, 10ms);
        QVERIFY(!data->statusTimer);
        QCOMPARE(data->mainContext.data(), &screen);
        QTest::qWait(60);
        QVERIFY(fake.requestsTo("/api/imeis").isEmpty());
    }

    void logoutClearingStopsThePoll() {
        reply(CannedReply::json("[]"));
        QObject screen;
        devicepoll::start(*data, &screen, 30ms);
        // Clearing the devices also drops the timer, which the empty request log over 150 ms
        // confirms.
        data->clearDevices();
        QVERIFY(!data->statusTimer);
        fake.clearRequests();
        QTest::qWait(150);
        QVERIFY(fake.requestsTo("/api/imeis").isEmpty());
    }

    // ---- the COM scan ----

    void comScanEmptiesTheListAtOnceThenAddsThePorts() {
        testbed::FakeTracker tracker;
        QVERIFY(tracker.isOpen());
        SerialWorker::instance().setBackend(
            std::shared_ptr<SerialBackend>(makePosixBackend({{"COM5", tracker.slavePath()}})));
        data->devices().trackers = {entry("350000000000001", "SERVER"), entry("860000000000001", "COM")};
        data->restrictedPorts = {};
        auto scan = initPort(*data);
        // initPort empties the list at once, before its first wait; both the account device and
        // the old COM entry are gone.
        QVERIFY(data->devices().trackers.isEmpty());  // before the scan's first wait
        QVERIFY(QCoro::waitFor(std::move(scan)));
        QCOMPARE(data->devices().trackers.size(), 1);
        const TrackerDataPtr device = data->devices().trackers[0];
        QCOMPARE(device->source, QStringLiteral("COM"));
        // The scanned device's IMEI is the one parsed from the fake tracker's status line.
        QCOMPARE(device->imei, statusFromString(tracker.statusLine()).imei);
        QCOMPARE(device->statuses.imei, device->imei);
        // The backend is reset to one with no ports before the fake tracker is destroyed at the
        // end of this test.
        SerialWorker::instance().setBackend(std::shared_ptr<SerialBackend>(makePosixBackend({})));
    }
};

QTEST_GUILESS_MAIN(TestDevicePoll)
#include "tst_devicepoll.moc"
