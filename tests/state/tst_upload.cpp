// Uploading and downloading a device's data: the COM road over a fake tracker and the server road
// over the fake device server, the restart rule, and what a failed step leaves behind.
#include "BuildSettings.h"
#include "state/Data.h"
#include "state/device/DeviceSession.h"
#include "FakeServers.h"
#include "FakeTracker.h"
#include "TrackerPort.h"
#include "model/FilePathManager.h"
#include "model/Parsers.h"
#include "link/SerialBackend.h"
#include "link/SerialWorker.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeDeviceServer;
using morvel::testbed::FakeTracker;

namespace {

const QString kImei = QStringLiteral("860000000000001");
const QString kDefault = QString::fromLatin1(build::kDefaultUnlockPassword);
constexpr int kTransferOk = Data::kTransferOk;
constexpr int kTransferNoReadBack = Data::kTransferNoReadBack;
constexpr int kTransferFailed = Data::kTransferFailed;

// JSON written with ' for ".
QByteArray q(const char* text) { return QByteArray(text).replace('\'', '"'); }

TrackerDataPtr device(const QString& source) {
    return TrackerData::create({.imei = kImei,
                                .version = "TR10 / 1.2.3",
                                .statuses = {},
                                .sensors = {},
                                .source = source,
                                .description = {},
                                .folder = {},
                                .status = "online",
                                .timestamp = "t",
                                .uuid = "u-1"});
}

TrackerSensorsPtr sensor(const QString& globalId, const QString& name) {
    auto s = blankSensor();
    const QString zero = QStringLiteral("0");
    *s = TrackerSensors{globalId, "9", zero, "1", zero, zero, "3", name, zero, "100", zero, zero, "8", zero, zero, {}};
    return s;
}

SettingsMap settings(std::initializer_list<std::pair<const char*, const char*>> entries) {
    SettingsMap out;
    for (const auto& [id, value] : entries) out.insert_or_assign(QString::fromLatin1(id), QString::fromUtf8(value));
    return out;
}

// A tracker that never ends its answer to `command`.
void neverAnswers(FakeTracker& fake, const QString& command) {
    fake.onLine([command](const QString& l) { return l == command; }, [](const QString&) { return QStringList{}; });
}

QStringList withoutReads(const QStringList& lines) {
    QStringList out;
    for (const QString& l : lines)
        if (!l.startsWith("UART:OPEN:")) out << l;
    return out;
}

QJsonArray jsonArray(const QByteArray& body) { return QJsonDocument::fromJson(body).array(); }

}  // namespace

Q_DECLARE_METATYPE(morvel::SettingsMap)
Q_DECLARE_METATYPE(morvel::testbed::CannedReply)

class TestUpload : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    FakeDeviceServer server;
    std::unique_ptr<Data> data;
    QObject screen;

    bool attach(FakeTracker& tracker) { return testbed::attachTracker(tracker, *data->driver); }

    // A COM device as opened: the snapshot holds 0004 = 1, the edits made it 2.
    TrackerDataPtr editedComDevice(bool restartSetting) {
        const auto d = device("COM");
        d->originalSettings = settings({{"0001", "60"}, {"0004", "1"}});
        d->settings = settings({{"0001", "30"}, {"0004", restartSetting ? "2" : "1"}});
        d->sensors = {sensor("7", "FUEL"), sensor("8", "AUX")};
        return d;
    }

    // The server answers with the settings as sent (0004 as given), under the reply status given.
    void routeServerUpload(const char* value0004 = "2", const char* status = "OK") {
        server.setRoute("POST", "/api/sensors",
                        CannedReply::json(
                            q("{'status':'OK','body':[{'globalId':7,'sensorId':0,'ipsName':'FUEL','lowerLimit':'12,6'},"
                              "{'globalId':'8','sensorId':'1','upperLimit':'99'}]}")));
        server.setRoute("GET", "/api/values",
                        CannedReply::json(q("{'status':'OK','body':[{'sensorId':0,'value':' 41 '}]}")));
        server.setRoute("POST", "/api/settings",
                        CannedReply::json(q("{'status':'") + status +
                                          q("','body':[{'id':'0001','value':'30'},{'id':'0004','value':'") + value0004 +
                                          q("'},{'id':'0009'}]}")));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        FilePathManager::setExecutableDirectory(dir.path());
        QVERIFY(server.start());
        // Short protocol waits: a tracker that never ends its answer fails within a second.
        EngineTiming timing;
        timing.timeoutMs = [](Command c) { return c == Command::WAIT ? 2500 : 800; };
        SerialWorker::instance().setTiming(timing);
    }

    void init() {
        data = std::make_unique<Data>(DataEndpoints{{}, {}, server.host()});
        data->ip = server.host();
        data->userInfo.token = QStringLiteral("tok");
        data->deviceServer().setSecondLength(5ms);
        data->driver->setWritePauseMs(20);
        data->driver->setRebootTiming({.restartWaitMs = 2000, .bootWaitMs = 200, .retryPauseMs = 100, .tries = 3});
        Data::showErrorDialog = false;
        server.setDefaultReply(CannedReply::text("Not found", 404));
        server.clearRequests();
    }

    void cleanup() {
        server.releaseSilent();
        for (const char* p : {"/api/sensors", "/api/settings"})
            server.setRoute("POST", p, CannedReply::text("Not found", 404));
        for (const char* p : {"/api/sensors", "/api/values", "/api/imeis", "/api/kill"})
            server.setRoute("GET", p, CannedReply::text("Not found", 404));
        SerialWorker::instance().setBackend(std::shared_ptr<SerialBackend>(makePosixBackend({})));
    }

    void comUploadWritesInOrder_data() {
        QTest::addColumn<bool>("restartSetting");
        QTest::newRow("0004 changed: restart") << true;
        QTest::newRow("nothing that needs a restart") << false;
    }

    void comUploadWritesInOrder() {
        QFETCH(bool, restartSetting);
        FakeTracker tracker;
        tracker.setSettings({{"0001", "60"}, {"0004", "1"}});
        tracker.restartsLockedOnKill();
        QVERIFY(attach(tracker));
        const auto d = editedComDevice(restartSetting);

        QCOMPARE(QCoro::waitFor(data->uploadData(&screen, d)), kTransferOk);

        // The port is asked who answers there before anything is written.
        QStringList expected{"INFO:stat",
                             "SENS:delete:0",
                             "SENS:7:0:0:1:0:0:3:FUEL:0:100:0:0:8:0:0",
                             "SENS:8:1:0:1:0:0:3:AUX:0:100:0:0:8:0:0",
                             "SENS:save",
                             "SENS:read",
                             "SENS:data",
                             "SETT:0001:30",
                             "SETT:0004:" + QString(restartSetting ? "2" : "1"),
                             "SETT:save",
                             "SETT:read"};
        if (restartSetting) expected << "INFO:kill";
        QCOMPARE(withoutReads(tracker.receivedLines()), expected);
        if (restartSetting) QVERIFY(tracker.receivedLines().contains("UART:OPEN:" + kDefault));
        QCOMPARE(tracker.setting("0001"), QStringLiteral("30"));
        QCOMPARE(d->settings.at("0001"), QStringLiteral("30"));
        QCOMPARE(d->originalSettings, d->settings);
        QCOMPARE(d->sensors.size(), 2);
        QCOMPARE(d->sensors.at(0)->sensorId, QStringLiteral("0"));  // renumbered from 0
        QCOMPARE(d->status, QStringLiteral("online"));

        // A second upload right after changes nothing that needs a restart.
        tracker.clearReceived();
        QCOMPARE(QCoro::waitFor(data->uploadData(&screen, d)), kTransferOk);
        QVERIFY(!tracker.receivedLines().contains("INFO:kill"));
        QVERIFY(tracker.receivedLines().contains("SETT:save"));
    }

    void restartRule_data() {
        QTest::addColumn<SettingsMap>("snapshot");
        QTest::addColumn<SettingsMap>("now");
        QTest::addColumn<bool>("restart");
        QTest::newRow("0004 changed") << settings({{"0004", "1"}}) << settings({{"0004", "2"}}) << true;
        QTest::newRow("0015 changed") << settings({{"0015", "a"}, {"0004", "1"}})
                                      << settings({{"0004", "1"}, {"0015", "b"}}) << true;
        QTest::newRow("0004 removed") << settings({{"0004", "1"}}) << settings({{"0001", "1"}}) << true;
        QTest::newRow("0015 not in the snapshot")
            << settings({{"0004", "1"}}) << settings({{"0004", "1"}, {"0015", "b"}}) << false;
        QTest::newRow("other ids changed") << settings({{"0001", "1"}, {"0004", "1"}})
                                           << settings({{"0001", "9"}, {"0004", "1"}, {"0007", "x"}}) << false;
    }

    void restartRule() {
        QFETCH(SettingsMap, snapshot);
        QFETCH(SettingsMap, now);
        QFETCH(bool, restart);
        const auto d = device("SERVER");
        d->originalSettings = snapshot;
        d->settings = now;
        QCOMPARE(Data::_needsReboot(*d), restart);
    }

    void comUploadWithoutSensors_data() {
        QTest::addColumn<QStringList>("readBack");  // the device's answer to "SENS:read"; empty: as it holds
        QTest::addColumn<int>("result");
        QTest::newRow("the device holds none after the write") << QStringList{} << kTransferOk;
        // The device kept a sensor that was not sent: the write did not take.
        QTest::newRow("the device still holds a sensor")
            << QStringList{"SENS:1:0:0:1:0:0:3:KEPT:0:100:0:0:8:0:0", "SENS:READ:FINISH"} << kTransferFailed;
    }

    void comUploadWithoutSensors() {
        // No sensor lines between the delete and the save; the device must then read back no sensors.
        QFETCH(QStringList, readBack);
        QFETCH(int, result);
        FakeTracker tracker;
        tracker.setSettings({{"0001", "60"}});
        tracker.setSensors({"5:0:0:1:0:0:3:OLD:0:100:0:0:8:0:0"});
        if (!readBack.isEmpty()) tracker.onLine("SENS:read", readBack);
        QVERIFY(attach(tracker));
        const auto d = device("COM");
        d->settings = settings({{"0001", "60"}});
        const Data::UploadResult r = QCoro::waitFor(data->uploadData(&screen, d));
        QCOMPARE(r.code, result);
        QCOMPARE(r.sensorsFailed, result != kTransferOk);
        QVERIFY(!r.sensorsLost);
        QVERIFY(!r.settingsFailed);
        QCOMPARE(tracker.receivedLines().mid(0, 4),
                 (QStringList{"INFO:stat", "SENS:delete:0", "SENS:save", "SENS:read"}));
        QCOMPARE(tracker.sensors(), QStringList{});
        QVERIFY(d->sensors.isEmpty());
    }

    void comUploadFaults_data() {
        // What goes wrong, and which parts of the upload fail then. The device holds one sensor
        // (OLD) before the upload; two are sent.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("sensorsFailed");
        QTest::addColumn<bool>("sensorsLost");
        QTest::addColumn<bool>("settingsFailed");
        QTest::newRow("settings not read back") << "settingsRead" << kTransferNoReadBack << false << false << true;
        // The read-back ended at once with no setting in it: the device did not answer with its settings.
        QTest::newRow("settings read back empty")
            << "settingsReadEmpty" << kTransferNoReadBack << false << false << true;
        QTest::newRow("sensors not read back") << "sensorsRead" << kTransferFailed << true << false << false;
        QTest::newRow("sensor delete answered with an error")
            << "deleteError" << kTransferFailed << true << false << false;
        QTest::newRow("sensor delete never confirmed") << "deleteSilent" << kTransferFailed << true << false << false;
        QTest::newRow("sensor save never confirmed") << "saveSilent" << kTransferFailed << true << true << false;
        QTest::newRow("sensor save answered with an error") << "saveError" << kTransferFailed << true << true << false;
        QTest::newRow("other sensors read back") << "otherSensors" << kTransferFailed << true << false << false;
        QTest::newRow("one sensor read back of two") << "oneSensor" << kTransferFailed << true << false << false;
        QTest::newRow("settings save never confirmed")
            << "settingsSaveSilent" << kTransferFailed << false << false << true;
        // It took the setting lines as they came and read them back, but never confirmed the save.
        QTest::newRow("settings save never confirmed, read back as sent")
            << "settingsTakenSilently" << kTransferFailed << false << false << true;
        QTest::newRow("a setting read back with another value")
            << "otherSetting" << kTransferFailed << false << false << true;
        QTest::newRow("line break in a setting") << "settingBreak" << kTransferFailed << false << false << false;
        QTest::newRow("line break in a sensor field") << "sensorBreak" << kTransferFailed << false << false << false;
        QTest::newRow("sensor table never read") << "unread" << kTransferFailed << false << false << false;
    }

    void comUploadFaults() {
        QFETCH(QString, fault);
        QFETCH(int, result);
        QFETCH(bool, sensorsFailed);
        QFETCH(bool, sensorsLost);
        QFETCH(bool, settingsFailed);
        FakeTracker tracker;
        tracker.setSettings({{"0001", "60"}, {"0004", "1"}});
        tracker.setSensors({"5:0:0:1:0:0:3:OLD:0:100:0:0:8:0:0"});
        tracker.restartsLockedOnKill();
        QVERIFY(attach(tracker));
        const auto d = editedComDevice(true);
        if (fault == "settingsRead") neverAnswers(tracker, "SETT:read");
        if (fault == "settingsReadEmpty") tracker.onLine("SETT:read", {"SETT:READ:FINISH"});
        if (fault == "sensorsRead") neverAnswers(tracker, "SENS:read");
        if (fault == "deleteError") tracker.onLine("SENS:delete:0", {"ERROR", "SENS:DELL:FINISH"});
        if (fault == "deleteSilent") neverAnswers(tracker, "SENS:delete:0");
        if (fault == "saveSilent") neverAnswers(tracker, "SENS:save");
        if (fault == "saveError") tracker.onLine("SENS:save", {"SENS:SAVE:ERROR", "SENS:SAVE:FINISH"});
        if (fault == "otherSensors")
            tracker.onLine("SENS:read", {"SENS:7:0:0:1:0:0:3:FUEL:0:100:0:0:8:0:0",
                                         "SENS:8:1:0:1:0:0:3:OTHER:0:100:0:0:8:0:0", "SENS:READ:FINISH"});
        if (fault == "oneSensor")
            tracker.onLine("SENS:read", {"SENS:7:0:0:1:0:0:3:FUEL:0:100:0:0:8:0:0", "SENS:READ:FINISH"});
        if (fault == "settingsSaveSilent") neverAnswers(tracker, "SETT:save");
        if (fault == "settingsTakenSilently") tracker.setSilentSettingsSave(true);
        if (fault == "otherSetting") tracker.onLine("SETT:0001:30", {});  // the device does not take it
        if (fault == "settingBreak") d->settings.insert_or_assign("0002", "gps.example.net\r\nSETT:0008:stolen");
        if (fault == "sensorBreak") d->sensors.at(1)->ipsName = "A\nSENS:delete:0";
        if (fault == "unread") {
            d->sensors.clear();
            data->_markSensorTable(d, false);
        }
        const bool refused = fault == "settingBreak" || fault == "sensorBreak" || fault == "unread";
        const SettingsMap edited = d->settings;
        const SensorList sensorsBefore = d->sensors;
        const SettingsMap snapshot = d->originalSettings;

        const Data::UploadResult r = QCoro::waitFor(data->uploadData(&screen, d));

        QCOMPARE(r.code, result);
        QCOMPARE(r.refused, refused);
        QCOMPARE(r.sensorsFailed, sensorsFailed);
        QCOMPARE(r.sensorsLost, sensorsLost);
        QCOMPARE(r.settingsFailed, settingsFailed);
        if (refused) {
            // Refused before anything reached the device.
            QCOMPARE(tracker.receivedLines(), QStringList{});
            QCOMPARE(tracker.sensors().size(), 1);
            QCOMPARE(d->settings, edited);
            QCOMPARE(d->originalSettings, snapshot);
            return;
        }
        if (sensorsFailed) {
            QCOMPARE(d->sensors, sensorsBefore);  // the edits stay for a retry
            if (sensorsLost) QCOMPARE(tracker.sensors(), QStringList{});
        } else {
            QCOMPARE(d->sensors.size(), 2);
            QCOMPARE(tracker.sensors().size(), 2);
        }
        // No save follows a delete that the device did not confirm.
        QCOMPARE(tracker.receivedLines().contains("SENS:save"), fault != "deleteError" && fault != "deleteSilent");
        if (settingsFailed) {
            QCOMPARE(d->settings, edited);
            // Not known to be written: the snapshot stays, so a retry still restarts the device.
            QCOMPARE(d->originalSettings, snapshot);
            QVERIFY(Data::_needsReboot(*d));
        } else {
            QCOMPARE(tracker.setting("0001"), QStringLiteral("30"));
            QCOMPARE(d->settings.at("0001"), QStringLiteral("30"));
            QCOMPARE(d->originalSettings, edited);
        }
        QVERIFY(tracker.receivedLines().contains("INFO:kill"));  // the restart is still tried
    }

    void fieldsTheLineCannotCarryAreRefused_data() {
        // A sensor field travels between ":" separators: a separator in it would shift every field
        // after it. Refused before anything is sent, on both roads, like a control character.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("fault");
        for (const char* source : {"COM", "SERVER"}) {
            const QString road = QString::fromLatin1(source);
            QTest::addRow("%s: \";\" in a name", source) << road << "nameSemicolon";
            QTest::addRow("%s: \":\" in a PGN", source) << road << "pgnColon";
            QTest::addRow("%s: tab in a limit", source) << road << "limitTab";
            QTest::addRow("%s: line break in a setting value", source) << road << "settingBreak";
            QTest::addRow("%s: NUL in a setting id", source) << road << "settingIdNul";
        }
    }

    void fieldsTheLineCannotCarryAreRefused() {
        QFETCH(QString, source);
        QFETCH(QString, fault);
        routeServerUpload();
        FakeTracker tracker;
        tracker.setSettings({{"0001", "60"}, {"0004", "1"}});
        tracker.setSensors({"5:0:0:1:0:0:3:OLD:0:100:0:0:8:0:0"});
        QVERIFY(attach(tracker));
        const auto d = editedComDevice(true);
        d->source = source;
        if (fault == "nameSemicolon") d->sensors.at(1)->ipsName = "A;B";
        if (fault == "pgnColon") d->sensors.at(0)->pgn = "FE:F1";
        if (fault == "limitTab") d->sensors.at(1)->upperLimit = "10\t0";
        if (fault == "settingBreak") d->settings.insert_or_assign("0002", "gps.example.net\nSETT:0008:stolen");
        if (fault == "settingIdNul") d->settings.insert_or_assign(QStringLiteral("00") + QChar(0) + "2", "x");
        const SettingsMap edited = d->settings;
        const SensorList sensorsBefore = d->sensors;
        const TrackerSensors firstBefore = *d->sensors.at(0);
        const SettingsMap snapshot = d->originalSettings;

        const Data::UploadResult r = QCoro::waitFor(data->uploadData(&screen, d));

        QCOMPARE(r.code, kTransferFailed);
        QVERIFY(r.refused);
        QCOMPARE(tracker.receivedLines(), QStringList{});
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(tracker.sensors().size(), 1);
        QCOMPARE(d->settings, edited);
        QCOMPARE(d->originalSettings, snapshot);
        QCOMPARE(d->sensors, sensorsBefore);
        QCOMPARE(*d->sensors.at(0), firstBefore);  // not even renumbered
    }

    void settingsMayHoldAColon() {
        // A setting's value is the rest of its line: a ":" in it is carried whole.
        FakeTracker tracker;
        tracker.setSettings({{"0001", "60"}, {"0002", "old.example.net:1"}});
        QVERIFY(attach(tracker));
        const auto d = device("COM");
        d->settings = settings({{"0001", "60"}, {"0002", "gps.example.net:5027"}});
        QCOMPARE(QCoro::waitFor(data->uploadData(&screen, d)), kTransferOk);
        QCOMPARE(tracker.setting("0002"), QStringLiteral("gps.example.net:5027"));
        QCOMPARE(d->settings.at("0002"), QStringLiteral("gps.example.net:5027"));
    }

    void uploadGoesOnlyToTheDeviceAtItsPort_data() {
        // Who answers at the device's port just before the upload: the device itself, another
        // tracker that was plugged in there, or nothing.
        QTest::addColumn<QString>("answering");
        QTest::addColumn<int>("result");
        QTest::newRow("the device") << kImei << kTransferOk;
        QTest::newRow("another tracker") << "860000000000999" << kTransferFailed;
        QTest::newRow("nothing") << "" << kTransferNoReadBack;
    }

    void uploadGoesOnlyToTheDeviceAtItsPort() {
        QFETCH(QString, answering);
        QFETCH(int, result);
        FakeTracker tracker;
        tracker.setSettings({{"0001", "60"}, {"0004", "1"}});
        tracker.setSensors({"5:0:0:1:0:0:3:OLD:0:100:0:0:8:0:0"});
        tracker.restartsLockedOnKill();
        QVERIFY(attach(tracker));
        if (answering.isEmpty())
            neverAnswers(tracker, "INFO:stat");
        else
            tracker.setStatusLine(FakeTracker::defaultStatusLine().replace(kImei, answering));
        tracker.clearReceived();
        const auto d = editedComDevice(true);
        const SettingsMap edited = d->settings;
        const SensorList sensorsBefore = d->sensors;
        const SettingsMap snapshot = d->originalSettings;

        const Data::UploadResult r = QCoro::waitFor(data->uploadData(&screen, d));

        QCOMPARE(r.code, result);
        QCOMPARE(r.wrongDevice, answering != kImei && !answering.isEmpty());
        if (result == kTransferOk) {
            QCOMPARE(tracker.setting("0001"), QStringLiteral("30"));
            return;
        }
        // Nothing but the question reached the port, and this device's record is as it was.
        QCOMPARE(tracker.receivedLines(), QStringList{"INFO:stat"});
        QCOMPARE(tracker.setting("0001"), QStringLiteral("60"));
        QCOMPARE(tracker.sensors().size(), 1);
        QCOMPARE(d->settings, edited);
        QCOMPARE(d->sensors, sensorsBefore);
        QCOMPARE(d->originalSettings, snapshot);
        QCOMPARE(d->status, QStringLiteral("online"));  // no restart was tried
    }

    void trackerVanishesMidUpload_data() {
        // Where the tracker hangs up, and what the upload then says the device holds. "hangUp"
        // closes its end from the line's signal; "onReceipt" as the line arrives, unhandled;
        // "afterReply" once the line is handled and answered.
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("sensorsFailed");
        QTest::addColumn<bool>("sensorsLost");
        QTest::addColumn<bool>("sensorsUnconfirmed");
        QTest::addColumn<bool>("noneSent");  // the device's table is empty: no sensor lines go out
        // Gone after the delete reached it, before it answered: it may hold no sensors, and the user
        // is told so (uploading again writes them back).
        QTest::newRow("after the sensor delete") << "SENS:delete:0"
                                                 << "hangUp" << true << true << false << false;
        QTest::newRow("as the delete arrives") << "SENS:delete:0"
                                               << "onReceipt" << true << true << false << false;
        QTest::newRow("after answering the delete") << "SENS:delete:0"
                                                    << "afterReply" << true << true << false << false;
        // The new table went out whole and was never confirmed: it holds the new sensors or none.
        QTest::newRow("after the sensor save") << "SENS:save"
                                               << "hangUp" << true << false << true << false;
        QTest::newRow("as the save arrives") << "SENS:save"
                                             << "onReceipt" << true << false << true << false;
        // Confirmed, only not read back: the device holds the new table.
        QTest::newRow("after answering the save") << "SENS:save"
                                                  << "afterReply" << true << false << false << false;
        QTest::newRow("among the setting lines") << "SETT:0001:30"
                                                 << "hangUp" << false << false << false << false;
        QTest::newRow("after the settings save") << "SETT:save"
                                                 << "hangUp" << false << false << false << false;
        // No sensors sent: an empty table is what was asked for, whatever step went unconfirmed;
        // the device is not said to have lost its sensors, nor to hold an unknown table.
        QTest::newRow("no sensors: after the sensor delete") << "SENS:delete:0"
                                                             << "hangUp" << true << false << false << true;
        QTest::newRow("no sensors: after the sensor save") << "SENS:save"
                                                           << "hangUp" << true << false << false << true;
    }

    void trackerVanishesMidUpload() {
        // The tracker's end of the line closes in the middle of the upload: the upload ends, reports
        // that nothing was read back, and the edits and the snapshot stay for a retry.
        QFETCH(QString, lastLine);
        QFETCH(QString, how);
        QFETCH(bool, sensorsFailed);
        QFETCH(bool, sensorsLost);
        QFETCH(bool, sensorsUnconfirmed);
        QFETCH(bool, noneSent);
        FakeTracker tracker;
        tracker.setSettings({{"0001", "60"}, {"0004", "1"}});
        tracker.setSensors({"5:0:0:1:0:0:3:OLD:0:100:0:0:8:0:0"});
        QVERIFY(attach(tracker));
        if (how == "hangUp")
            connect(&tracker, &FakeTracker::lineReceived, &tracker, [&tracker, lastLine](const QString& l) {
                if (l == lastLine) tracker.hangUp();
            });
        else
            tracker.hangUpOn(lastLine,
                             how == "onReceipt" ? FakeTracker::HangUp::OnReceipt : FakeTracker::HangUp::AfterReply);
        const auto d = editedComDevice(true);
        if (noneSent) d->sensors.clear();
        const SettingsMap edited = d->settings;
        const SensorList sensorsBefore = d->sensors;
        const SettingsMap snapshot = d->originalSettings;
        QElapsedTimer clock;
        clock.start();

        const Data::UploadResult r = QCoro::waitFor(data->uploadData(&screen, d));

        QCOMPARE(r.code, kTransferNoReadBack);
        QCOMPARE(r.sensorsFailed, sensorsFailed);
        QCOMPARE(r.sensorsLost, sensorsLost);
        QCOMPARE(r.sensorsUnconfirmed, sensorsUnconfirmed);
        QVERIFY(r.settingsFailed);
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(d->settings, edited);
        QCOMPARE(d->originalSettings, snapshot);
        if (sensorsFailed)
            QCOMPARE(d->sensors, sensorsBefore);  // not read back as sent: the edits stay
        else
            QCOMPARE(d->sensors.size(), 2);              // read back before the line closed
        QCOMPARE(d->status, QStringLiteral("offline"));  // the restart could not be confirmed
        QVERIFY(!data->sensorTableUnread(d));
    }

    void failedComSensorReadIsNeverUploaded() {
        // Opening a device whose sensor read does not come to its end: the table is unknown, not empty,
        // and the upload does not erase the device's sensors with it.
        FakeTracker tracker;
        tracker.setSensors({"5:0:0:1:0:0:3:OLD:0:100:0:0:8:0:0"});
        neverAnswers(tracker, "SENS:read");
        QVERIFY(attach(tracker));
        const auto d = device("COM");
        QCoro::waitFor(data->tapDevice(&screen, d));
        QVERIFY(!d->settings.empty());
        QVERIFY(d->sensors.isEmpty());
        QVERIFY(data->sensorTableUnread(d));
        tracker.clearReceived();
        QCOMPARE(QCoro::waitFor(data->uploadData(&screen, d)), kTransferFailed);
        QCOMPARE(tracker.receivedLines(), QStringList{});
        QCOMPARE(tracker.sensors().size(), 1);

        // A device that has no sensors answers with the end line alone: that is a table, and empty.
        tracker.clearScripts();
        tracker.setSensors({});
        QCOMPARE(QCoro::waitFor(data->unloadData(d)), kTransferOk);
        QVERIFY(!data->sensorTableUnread(d));
        QVERIFY(d->sensors.isEmpty());
        QCOMPARE(QCoro::waitFor(data->uploadData(&screen, d)), kTransferOk);
    }

    void comDownload_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("result");
        QTest::newRow("both read") << "" << kTransferOk;
        QTest::newRow("settings not answered") << "SETT:read" << kTransferNoReadBack;
        QTest::newRow("sensors not answered") << "SENS:read" << kTransferOk;
    }

    void comDownload() {
        QFETCH(QString, fault);
        QFETCH(int, result);
        FakeTracker tracker;
        tracker.setSettings({{"0001", "60"}, {"0004", "1"}});
        tracker.setSensors({"5:0:0:1:0:0:3:DEV:0:100:0:0:8:0:0"});
        tracker.setSensorValue(0, "17");
        if (!fault.isEmpty()) neverAnswers(tracker, fault);
        QVERIFY(attach(tracker));
        const auto d = editedComDevice(true);
        const SettingsMap edited = d->settings;
        const SensorList sensorsBefore = d->sensors;
        const SettingsMap snapshot = d->originalSettings;

        QCOMPARE(QCoro::waitFor(data->unloadData(d)), result);

        QCOMPARE(tracker.receivedLines(), (QStringList{"SENS:read", "SENS:data", "SETT:read"}));
        QCOMPARE(d->originalSettings, snapshot);  // the download never touches the snapshot
        if (fault == "SETT:read")
            QCOMPARE(d->settings, edited);
        else
            QCOMPARE(d->settings, settings({{"0001", "60"}, {"0004", "1"}}));
        if (fault == "SENS:read") {
            QCOMPARE(d->sensors, sensorsBefore);
        } else {
            QCOMPARE(d->sensors.size(), 1);
            QCOMPARE(d->sensors.at(0)->ipsName, QStringLiteral("DEV"));
            QCOMPARE(d->sensors.at(0)->value, QStringLiteral("17"));
        }
    }

    void serverUploadSendsInOrder_data() {
        QTest::addColumn<bool>("restartSetting");
        QTest::addColumn<QString>("status");  // the settings reply's status
        QTest::newRow("0004 changed: reboot=true") << true << "OK";
        QTest::newRow("no restart: reboot=false") << false << "OK";
        // The server keeps the settings for a device that is not on line: written, and it is offline.
        QTest::newRow("kept for an offline device") << false << "OFFLINE";
    }

    void serverUploadSendsInOrder() {
        QFETCH(bool, restartSetting);
        QFETCH(QString, status);
        routeServerUpload(restartSetting ? "2" : "1", qPrintable(status));
        const auto d = editedComDevice(restartSetting);
        d->source = QStringLiteral("SERVER");

        QCOMPARE(QCoro::waitFor(data->uploadData(&screen, d)), kTransferOk);

        const auto requests = server.requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(0).method + ' ' + requests.at(0).path.toLatin1(), QByteArray("POST /api/sensors"));
        QCOMPARE(requests.at(1).method + ' ' + requests.at(1).path.toLatin1(), QByteArray("GET /api/values"));
        QCOMPARE(requests.at(2).method + ' ' + requests.at(2).path.toLatin1(), QByteArray("POST /api/settings"));
        for (const auto& r : requests) {
            QCOMPARE(r.queryValue("imei"), kImei);
            QCOMPARE(r.queryValue("token"), QStringLiteral("tok"));
        }
        QCOMPARE(requests.at(2).queryValue("reboot"), QString(restartSetting ? "true" : "false"));

        const QJsonArray sent = jsonArray(requests.at(0).body);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(1).toObject().value("sensorId").toVariant().toString(), QStringLiteral("1"));
        QCOMPARE(sent.at(1).toObject().value("ipsName").toString(), QStringLiteral("AUX"));
        const QJsonArray sentSettings = jsonArray(requests.at(2).body);
        QCOMPARE(sentSettings.size(), 2);
        QCOMPARE(sentSettings.at(0).toObject(), (QJsonObject{{"id", "0001"}, {"value", "30"}}));

        // The reply's tables replace the device's.
        QCOMPARE(d->sensors.size(), 2);
        QCOMPARE(d->sensors.at(0)->lowerLimit, QStringLiteral("13"));
        QCOMPARE(d->sensors.at(0)->value, QStringLiteral("41"));
        QCOMPARE(d->sensors.at(1)->value, QStringLiteral("None"));  // fewer values than sensors
        QCOMPARE(d->sensors.at(1)->viewFunction, QStringLiteral("0"));
        QCOMPARE(d->sensors.at(1)->pgn, QString());
        QCOMPARE(d->settings, settings({{"0001", "30"}, {"0004", restartSetting ? "2" : "1"}, {"0009", ""}}));
        QCOMPARE(d->status, status == "OK" ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));

        // A second upload at once asks for no restart.
        server.clearRequests();
        QCOMPARE(QCoro::waitFor(data->uploadData(&screen, d)), kTransferOk);
        QCOMPARE(server.requestsTo("/api/settings").last().queryValue("reboot"), QStringLiteral("false"));
    }

    void serverUploadFaults_data() {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<bool>("settingsSent");
        QTest::newRow("sensors: body Error") << "/api/sensors" << CannedReply::errorBody() << true;
        QTest::newRow("sensors: status ERROR")
            << "/api/sensors" << CannedReply::json(q("{'status':'ERROR','body':[]}")) << true;
        QTest::newRow("sensors: never answered") << "/api/sensors" << CannedReply::silent() << true;
        QTest::newRow("values: truncated JSON")
            << "/api/values" << CannedReply::json(q("{'status':'OK','body':[{'sensorId'")) << true;
        QTest::newRow("settings: status ERROR")
            << "/api/settings" << CannedReply::json(q("{'status':'ERROR','body':[]}")) << true;
        QTest::newRow("settings: status 500") << "/api/settings" << CannedReply::json("{}", 500) << true;
        QTest::newRow("settings: never answered") << "/api/settings" << CannedReply::silent() << true;
        QTest::newRow("settings: body of the wrong type")
            << "/api/settings" << CannedReply::json(q("{'status':'OK','body':{'id':'0001'}}")) << true;
        QTest::newRow("settings: truncated JSON")
            << "/api/settings" << CannedReply::json(q("{'status':'OK','bo")) << true;
        QTest::newRow("sensor table never read") << "" << CannedReply() << false;
    }

    void serverUploadFaults() {
        // Any failed step is a failed upload; the edits that did not reach the server stay, and the
        // snapshot follows only settings that were written.
        QFETCH(QString, failing);
        QFETCH(CannedReply, reply);
        QFETCH(bool, settingsSent);
        routeServerUpload();
        const bool sensorsFail = failing == "/api/sensors" || failing == "/api/values";
        if (failing == "/api/values")
            server.setRoute("GET", failing, reply);
        else if (!failing.isEmpty())
            server.setRoute("POST", failing, reply);
        const auto d = editedComDevice(true);
        d->source = QStringLiteral("SERVER");
        if (failing.isEmpty()) data->_markSensorTable(d, false);
        const SettingsMap edited = d->settings;
        const SensorList sensorsBefore = d->sensors;
        const SettingsMap snapshot = d->originalSettings;

        const Data::UploadResult r = QCoro::waitFor(data->uploadData(&screen, d));

        QCOMPARE(r.code, kTransferFailed);
        QCOMPARE(!server.requestsTo("/api/settings").isEmpty(), settingsSent);
        QCOMPARE(r.refused, !settingsSent);
        if (!settingsSent) {
            QVERIFY(server.requests().isEmpty());
            return;
        }
        QCOMPARE(r.sensorsFailed, sensorsFail);
        QCOMPARE(r.settingsFailed, !sensorsFail);
        // Settings the server never answered may have reached the device: said so.
        QCOMPARE(r.settingsUnconfirmed, failing == "/api/settings" && reply.kind == CannedReply::Kind::Silent);
        // So may sensors the server never answered about.
        QCOMPARE(r.sensorsUnanswered, failing == "/api/sensors" && reply.kind == CannedReply::Kind::Silent);
        if (sensorsFail) {
            QCOMPARE(d->sensors, sensorsBefore);
            QCOMPARE(d->settings, settings({{"0001", "30"}, {"0004", "2"}, {"0009", ""}}));
            QCOMPARE(d->originalSettings, edited);
        } else {
            QCOMPARE(d->settings, edited);
            QCOMPARE(d->originalSettings, snapshot);
            // The retry still restarts the device.
            server.clearRequests();
            routeServerUpload();
            QCOMPARE(QCoro::waitFor(data->uploadData(&screen, d)), kTransferOk);
            QCOMPARE(server.requestsTo("/api/settings").last().queryValue("reboot"), QStringLiteral("true"));
        }
    }

    void serverRefreshOfNoSensorsIsTaken() {
        // The server says the device holds no sensors now: the list follows, and the next upload
        // sends an empty table rather than writing the old sensors back.
        const auto d = editedComDevice(false);
        d->source = QStringLiteral("SERVER");
        server.setRoute("GET", "/api/sensors", CannedReply::json(q("{'status':'OK','body':[]}")));
        server.setRoute("GET", "/api/values", CannedReply::json(q("{'status':'OK','body':[]}")));
        QVERIFY(QCoro::waitFor(data->session().refreshSensorTable(&screen, d)) == SensorRefresh::taken);
        QVERIFY(d->sensors.isEmpty());
        QVERIFY(!data->sensorTableUnread(d));

        routeServerUpload("1");
        server.clearRequests();
        QCOMPARE(QCoro::waitFor(data->uploadData(&screen, d)), kTransferOk);
        const auto requests = server.requests();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.at(0).method + ' ' + requests.at(0).path.toLatin1(), QByteArray("POST /api/sensors"));
        QVERIFY(QJsonDocument::fromJson(requests.at(0).body).isArray());
        QCOMPARE(jsonArray(requests.at(0).body), QJsonArray());
    }

    void slowServerUploadIsWaitedFor_data() {
        // The values and settings requests are waited for up to their bounds (30 and 120 seconds):
        // a server that takes long but applies them within it is an upload that succeeded, and the
        // retry it would cause restarts the device a second time.
        QTest::addColumn<QString>("slowPath");
        QTest::newRow("values") << "/api/values";
        QTest::newRow("settings") << "/api/settings";
    }

    void slowServerUploadIsWaitedFor() {
        QFETCH(QString, slowPath);
        routeServerUpload();
        // 25 and 100 seconds of the test's short second (5 ms).
        if (slowPath == "/api/values")
            server.setRoute("GET", slowPath,
                            CannedReply::json(q("{'status':'OK','body':[{'sensorId':0,'value':'41'}]}")).after(125ms));
        else
            server.setRoute("POST", slowPath,
                            CannedReply::json(q("{'status':'OK','body':[{'id':'0001','value':'30'},"
                                                "{'id':'0004','value':'2'}]}"))
                                .after(500ms));
        const auto d = editedComDevice(true);
        d->source = QStringLiteral("SERVER");
        const SettingsMap edited = d->settings;

        const Data::UploadResult r = QCoro::waitFor(data->uploadData(&screen, d));

        QCOMPARE(r.code, kTransferOk);
        QCOMPARE(d->originalSettings, edited);
        QVERIFY(!r.sensorsFailed && !r.settingsFailed);
        QCOMPARE(server.requestsTo("/api/settings").size(), 1);
        QVERIFY(!Data::_needsReboot(*d));  // a retry would not restart the device again
    }

    void serverDownload() {
        server.setRoute("GET", "/api/imeis", CannedReply::json(q("[{'imei':'860000000000001','status':'offline'}]")));
        server.setRoute("GET", "/api/settings",
                        CannedReply::json(q("{'status':'OK','body':[{'id':'0001','value':'60'}]}")));
        server.setRoute("GET", "/api/sensors", CannedReply::json(q("{'status':'OFFLINE','body':[]}")));
        server.setRoute("GET", "/api/values", CannedReply::json(q("{'status':'OK','body':[]}")));
        const auto d = editedComDevice(true);
        d->source = QStringLiteral("SERVER");
        const SettingsMap snapshot = d->originalSettings;
        QCOMPARE(QCoro::waitFor(data->unloadData(d)), kTransferOk);
        QCOMPARE(d->status, QStringLiteral("offline"));
        QCOMPARE(d->settings, settings({{"0001", "60"}}));
        QVERIFY(d->sensors.isEmpty());  // an empty table is a table
        QCOMPARE(d->originalSettings, snapshot);

        // Not in the account's list: nothing changes.
        server.setRoute("GET", "/api/imeis", CannedReply::json(q("[{'imei':'1','status':'online'}]")));
        d->settings = settings({{"0001", "edited"}});
        server.clearRequests();
        QCOMPARE(QCoro::waitFor(data->unloadData(d)), kTransferOk);
        QCOMPARE(d->settings, settings({{"0001", "edited"}}));
        QCOMPARE(server.requests().size(), 1);
    }

    void comRestartReadsTheStatusesAgain() {
        // A COM restart that came back: the device is online and its statuses are read afresh.
        FakeTracker tracker;
        tracker.restartsLockedOnKill();
        QVERIFY(attach(tracker));
        const auto d = device("COM");
        d->statuses = statusFromString(tracker.statusLine());
        d->statuses.hwVer = QStringLiteral("TR10 / 0.9");  // as it stood before
        QCoro::waitFor(data->rebootDevice(&screen, d));
        QVERIFY(tracker.receivedLines().contains("INFO:kill"));
        QCOMPARE(d->status, QStringLiteral("online"));
        QCOMPARE(d->statuses, statusFromString(tracker.statusLine()));
    }

    void rebootAndRemoval() {
        // A COM restart whose unlock fails leaves the device offline with its old statuses.
        FakeTracker tracker;
        tracker.restartsLockedOnKill();
        tracker.setPassword("9999");
        QVERIFY(attach(tracker));
        const auto d = device("COM");
        d->statuses = statusFromString(tracker.statusLine());
        const TrackerStatuses before = d->statuses;
        QCoro::waitFor(data->rebootDevice(&screen, d));
        QCOMPARE(d->status, QStringLiteral("offline"));
        QCOMPARE(d->statuses.worktime, QStringLiteral("0"));
        QCOMPARE(d->timestamp, QString());
        d->statuses.worktime = before.worktime;
        QCOMPARE(d->statuses, before);

        // A server device: /api/kill, and whatever the reply, the device is restarting.
        server.setRoute("GET", "/api/kill", CannedReply::errorBody());
        const auto s = device("SERVER");
        QCoro::waitFor(data->rebootDevice(&screen, s));
        QCOMPARE(server.requestsTo("/api/kill").size(), 1);
        QCOMPARE(s->status, QStringLiteral("offline"));

        // Removing takes out that very record, not an equal one.
        const auto a = sensor("1", "SAME");
        const auto b = sensor("1", "SAME");
        s->sensors = {a, b};
        data->removeDeviceSensor(s, b);
        QCOMPARE(s->sensors.size(), 1);
        QCOMPARE(s->sensors.at(0), a);
    }
};

QTEST_GUILESS_MAIN(TestUpload)
#include "tst_upload.moc"
