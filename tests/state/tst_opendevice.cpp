// Opening a device: the reads of a COM device over a fake tracker and of an account device over the
// fake device server, the toasts when either does not answer, and the server reads' decoding.
#include "state/Data.h"
#include "FakeServers.h"
#include "FakeTracker.h"
#include "TrackerPort.h"
#include "model/FilePathManager.h"
#include "model/Parsers.h"
#include "link/SerialBackend.h"
#include "link/SerialWorker.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QCoroFuture>
#include <QPromise>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeDeviceServer;
using morvel::testbed::FakeTracker;

namespace {

// The IMEI every device built here carries; request checks compare each query's imei parameter
// with it, and keysAndOnlineStatus finds it among /api/imeis entries even when it is written there
// as a JSON number.
const QString kImei = QStringLiteral("860000000000001");

// Records what the state asks of the screens, and the overlay and toasts it shows, in one list.
struct RecordingUi : DataUi, Feedback {
    // Screen requests, overlay calls and toasts go into one ordered list, so a test compares the
    // whole sequence at once, e.g. {"loading:pleaseWait", "hide", "management"}.
    QStringList events;
    // Screens listed here count as no longer shown: isShown answers false for them and for a null
    // screen, which is how comDeviceFailures has the user leave before the read.
    QSet<QObject*> hidden;
    bool isShown(QObject* screen) const override { return screen && !hidden.contains(screen); }
    // Only the request for the dialog is recorded; the command is dropped, so nothing that the
    // dialog would run ever runs here.
    void showAlertDialog(QObject*, const QString&, Command) override { events << QStringLiteral("passwordDialog"); }
    void openManagementScreen(QObject*) override { events << QStringLiteral("management"); }
    void showOverlay(QObject*, const QString& text) override { events << QStringLiteral("loading:") + text; }
    void changeOverlayText(const QString& text) override { events << QStringLiteral("text:") + text; }
    void hideOverlay() override { events << QStringLiteral("hide"); }
    // Each toast is recorded as "toast:text:type as an int:duration in ms", the format
    // kToastServer and kToastCom are built in.
    void showToast(QObject*, const QString& text, ToastType type, std::chrono::milliseconds duration) override {
        events << QStringLiteral("toast:%1:%2:%3").arg(text).arg(int(type)).arg(duration.count());
    }
};

// JSON written with ' for ".
QByteArray q(const char* text) { return QByteArray(text).replace('\'', '"'); }

// Reads a file from the test data's open folder; a missing file stops the whole run with qFatal
// rather than failing a single test.
QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(MORVEL_TEST_DATA "/open/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture");
    return f.readAll();
}

// Every entry gets the same IMEI and uuid and only its source and version differ; the default
// version has the "hw / sw" form that schemeDownloadOnlyForSplittableVersion shows leads to a
// scheme request.
TrackerDataPtr device(const QString& source, const QString& version = QStringLiteral("TR10 / 1.2.3")) {
    return TrackerData::create({.imei = kImei,
                                .version = version,
                                .statuses = {},
                                .sensors = {},
                                .source = source,
                                .description = {},
                                .folder = {},
                                .status = "online",
                                .timestamp = {},
                                .uuid = "u-1"});
}

// A blank sensor marked by its name and sensor id "0", placed on a device so a test can see that a
// failed sensor read leaves it in place.
TrackerSensorsPtr sensorNamed(const QString& name) {
    auto s = blankSensor();
    s->ipsName = name;
    s->sensorId = QStringLiteral("0");
    return s;
}

// Both expected toasts are errors shown for 1000 ms; only their text differs, so a comparison
// shows which kind of read failed.
const QString kToastServer = QStringLiteral("toast:serverDataProblem:%1:1000").arg(int(ToastType::error));
const QString kToastCom = QStringLiteral("toast:deviceNotConnected:%1:1000").arg(int(ToastType::error));

}  // namespace

// Opens devices through tapDevice and checks the UI sequence, the requests sent and what ends up
// on the device entry.
class TestOpenDevice : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // One fake server is started once for all tests, and its routes outlive a test, which is why
    // cleanup sets the five /api routes back to 404.
    FakeDeviceServer server;
    // Recreated before each test by init through signIn; the scheme tests call signIn again to
    // point it at their own scheme server.
    std::unique_ptr<Data> data;
    RecordingUi ui;
    // The screen passed to every tapDevice; whether it sits in ui.hidden decides what isShown says
    // during an opening.
    QObject screen;

    // Gives each read of a server device a successful fixture reply, and /emnify/simdata an empty
    // object, so a test only overrides the route it wants to fail.
    void routeAll() {
        server.setRoute("GET", "/api/status", CannedReply::json(fixture("status_ok.json")));
        server.setRoute("GET", "/api/settings", CannedReply::json(fixture("settings_ok.json")));
        server.setRoute("GET", "/api/sensors", CannedReply::json(fixture("sensors_ok.json")));
        server.setRoute("GET", "/api/values", CannedReply::json(fixture("values_ok.json")));
        server.setRoute("GET", "/api/keys", CannedReply::json(fixture("keys_ok.json")));
        server.setRoute("GET", "/emnify/simdata", CannedReply::json("{}"));
    }
    // Request paths in arrival order, used for checks on both order and presence.
    QStringList paths() const {
        QStringList out;
        for (const auto& r : server.requests()) out << r.path;
        return out;
    }
    // A fresh state signed in to the fake device server (and the scheme server given), its waits
    // short, reporting to the recording interface.
    void signIn(const QString& schemeServer = {}) {
        // No account URL; the scheme server is empty unless one is given, and the device server is
        // the fake one.
        data = std::make_unique<Data>(DataEndpoints{{}, schemeServer, server.host()});
        data->ip = server.host();
        data->userInfo.token = QStringLiteral("tok");
        // With a second of 5 ms, a silent route ends at its deadline almost at once instead of
        // holding the test.
        data->deviceServer().setSecondLength(5ms);
        data->schemeSecondLength = 5ms;
        // The recorder serves both as the state's UI and as the global Feedback, so overlays and
        // toasts land in the same list as the screen requests.
        data->setUi(&ui);
        Feedback::install(&ui);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        FilePathManager::setExecutableDirectory(dir.path());
        QVERIFY(server.start());
    }

    void init() {
        // signIn runs before the lists are cleared, so nothing left over from a previous test is
        // counted.
        signIn();
        ui.events.clear();
        ui.hidden.clear();
        // Reset for each test; noToastOverThePasswordDialog expects the password flow to turn it
        // back on.
        Data::showErrorDialog = false;
        server.setDefaultReply(CannedReply::text("Not found", 404));
        server.clearRequests();
    }

    void cleanup() {
        // The global Feedback stops pointing at this fixture's recorder before the next test
        // installs its own.
        Feedback::install(nullptr);
        // Requests held open by a silent route are let go so they do not reach into the next test.
        server.releaseSilent();
        server.setDefaultReply(CannedReply::text("Not found", 404));
        for (const char* p : {"/api/status", "/api/settings", "/api/sensors", "/api/values", "/api/keys"})
            server.setRoute("GET", p, CannedReply::text("Not found", 404));
        // A fresh backend from makePosixBackend goes into the serial worker after each test, so a
        // FakeTracker attached during one test is not reached by the next.
        SerialWorker::instance().setBackend(std::shared_ptr<SerialBackend>(makePosixBackend({})));
    }

    // A device that already holds settings and statuses opens at once: only "management", no
    // request at all, and it becomes selectedTracker.
    void openedDeviceIsNotReadAgain() {
        const auto d = device("SERVER");
        d->settings.insert({"0001", "1"});
        d->statuses = statusFromString(FakeTracker::defaultStatusLine());
        QVERIFY(d->statuses.isNotEmpty());
        QCoro::waitFor(data->tapDevice(&screen, d));
        QCOMPARE(ui.events, QStringList{"management"});
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(data->selectedTracker, d);
    }

    void aTapDuringAnOpeningIsIgnored() {
        // One opening at a time: a device tapped while another is read is not selected, and the
        // management screen opens once, for the device read.
        routeAll();
        // The 300 ms delay on the status reply, inside a 1000 ms second, keeps the first opening
        // running while the second tap arrives.
        data->deviceServer().setSecondLength(1000ms);
        server.setRoute("GET", "/api/status", CannedReply::json(fixture("status_ok.json")).after(300ms));
        const auto first = device("SERVER");
        const auto second = device("SERVER");
        second->imei = QStringLiteral("860000000000002");
        second->settings.insert({"0001", "1"});  // read already: it would open at once
        second->statuses = statusFromString(FakeTracker::defaultStatusLine());
        data->devices().trackers = {first, second};

        // The task is held without awaiting it, so the second tap runs while this one still waits
        // for its status reply.
        QCoro::Task<> opening = data->tapDevice(&screen, first);
        QCoro::waitFor(data->tapDevice(&screen, second));
        QCOMPARE(data->selectedTracker, first);
        QCoro::waitFor(std::move(opening));

        // One overlay cycle and one management screen, both belonging to the first device; the
        // ignored tap added no events.
        QCOMPARE(ui.events, (QStringList{"loading:pleaseWait", "hide", "management"}));
        QCOMPARE(data->selectedTracker, first);
        // Every request other than the SIM data names the first IMEI, so the ignored tap sent
        // nothing to the server.
        for (const auto& r : server.requests())
            if (r.path != "/emnify/simdata") QCOMPARE(r.queryValue("imei"), kImei);

        // Once the opening is over, a tap opens the other device.
        ui.events.clear();
        QCoro::waitFor(data->tapDevice(&screen, second));
        QCOMPARE(ui.events, QStringList{"management"});
        QCOMPARE(data->selectedTracker, second);
    }

    void serverDeviceIsReadAndOpened() {
        routeAll();
        const auto d = device("SERVER");
        data->devices().trackers = {d};
        QCoro::waitFor(data->tapDevice(&screen, d));

        QCOMPARE(ui.events, (QStringList{"loading:pleaseWait", "hide", "management"}));
        // The status read comes first and the SIM data next; the keys read is the last request of
        // an opening.
        QCOMPARE(paths().mid(0, 2), (QStringList{"/api/status", "/emnify/simdata"}));
        QVERIFY(paths().contains("/api/values"));
        QCOMPARE(paths().last(), QStringLiteral("/api/keys"));
        for (const auto& r : server.requests()) {
            if (r.path == "/emnify/simdata") continue;
            QCOMPARE(r.queryValue("imei"), kImei);
            QCOMPARE(r.queryValue("token"), QStringLiteral("tok"));
        }
        QCOMPARE(d->statuses.hwVer, QStringLiteral("TR10 / 1.2.3"));
        // A later entry of the same id replaces the earlier; a missing value is "".
        QCOMPARE(d->settings.size(), size_t(3));
        QCOMPARE(d->settings.at("0004"), QStringLiteral("2"));
        QCOMPARE(d->settings.at("0020"), QString());
        // After a server read the original settings equal the read ones, so the device starts with
        // no pending changes.
        QCOMPARE(d->originalSettings, d->settings);

        QCOMPARE(d->sensors.size(), 2);
        const TrackerSensors& first = *d->sensors.at(0);
        QCOMPARE(first.sensorId, QStringLiteral("3"));
        QCOMPARE(first.globalId, QStringLiteral("7"));
        QCOMPARE(first.viewFunction, QStringLiteral("0"));  // missing
        QCOMPARE(first.ipsName, QString());                 // missing
        QCOMPARE(first.lowerLimit, QStringLiteral("13"));   // "12,6"
        QCOMPARE(first.upperLimit, QStringLiteral("100"));
        QCOMPARE(first.value, QStringLiteral("0"));  // the later, valueless entry wins
        QCOMPARE(d->sensors.at(1)->value, QStringLiteral("55"));
        QCOMPARE(d->sensors.at(1)->lowerLimit, QStringLiteral("0"));

        // The expected keys go through sortKeys as well, so settingKeys must be in that sorted
        // order whatever order the fixture lists them in.
        QStringList keys{"0000000000000ABC", "000000000000001F", "0000000000000255"};
        sortKeys(keys);
        QCOMPARE(d->settingKeys, keys);
        QVERIFY(!data->sensorTableUnread(d));
    }

    // An ERROR status or an error body ends the opening with the server toast; a silent sensor
    // read still lets the management screen open.
    void serverFailures_data() {
        QTest::addColumn<QString>("failing");  // the route that fails
        QTest::addColumn<bool>("toast");
        QTest::newRow("status ERROR") << "/api/status" << true;
        QTest::newRow("settings Error body") << "/api/settings" << true;
        QTest::newRow("sensors silent") << "/api/sensors" << false;
    }

    void serverFailures() {
        QFETCH(QString, failing);
        QFETCH(bool, toast);
        routeAll();
        if (failing == "/api/status")
            server.setRoute("GET", failing, CannedReply::json(q("{'status':'ERROR','body':{}}")));
        else if (failing == "/api/settings")
            server.setRoute("GET", failing, CannedReply::errorBody());
        else
            server.setRoute("GET", failing, CannedReply::silent());
        const auto d = device("SERVER");
        const auto kept = sensorNamed("KEEP");
        // Only in the sensors case does the device start with a marked table, to show that the
        // silent read leaves it as it was.
        if (failing == "/api/sensors") d->sensors = {kept};
        QCoro::waitFor(data->tapDevice(&screen, d));
        QCOMPARE(ui.events.last(), toast ? kToastServer : QStringLiteral("management"));
        // The other reads still ran.
        QVERIFY(paths().contains("/api/sensors"));
        QVERIFY(paths().contains("/api/keys"));
        if (failing == "/api/sensors") {
            QCOMPARE(d->sensors, SensorList{kept});  // a failed read keeps the table
            QVERIFY(!data->sensorTableUnread(d));
        }
        // The silent sensors case opened the device, so there is no half-way read to repeat.
        if (!toast) return;
        // A read that stopped half-way opened nothing: the next tap reads the device again.
        ui.events.clear();
        server.clearRequests();
        QCoro::waitFor(data->tapDevice(&screen, d));
        // The second tap repeats the full reading and fails the same way, proving nothing was kept
        // as opened.
        QCOMPARE(ui.events, (QStringList{"loading:pleaseWait", "hide", kToastServer}));
        QVERIFY(paths().contains("/api/status"));
        QVERIFY(paths().contains("/api/settings"));
    }

    void failedSensorReadIsNotNoSensors() {
        // Sensors 500: none; sensors status ERROR: none; an empty body list: no sensors.
        server.setRoute("GET", "/api/values", CannedReply::json(fixture("values_ok.json")));
        // Each failing reply below makes _readSensors return nullopt, as opposed to the present
        // but empty list that means the device has no sensors.
        server.setRoute("GET", "/api/sensors", CannedReply::json("{}", 500));
        QCOMPARE(QCoro::waitFor(data->_readSensors(kImei)), std::nullopt);  // no status "OK"
        server.setRoute("GET", "/api/sensors", CannedReply::json(q("{'status':'ERROR','body':[]}")));
        QCOMPARE(QCoro::waitFor(data->_readSensors(kImei)), std::nullopt);
        server.setRoute("GET", "/api/sensors", CannedReply::errorBody());
        QCOMPARE(QCoro::waitFor(data->_readSensors(kImei)), std::nullopt);
        server.setRoute("GET", "/api/values", CannedReply::json("{}", 503));
        QCOMPARE(QCoro::waitFor(data->_readSensors(kImei)), std::nullopt);
        server.setRoute("GET", "/api/values", CannedReply::json(fixture("values_ok.json")));
        // The values read works again, but a sensors reply that is a JSON array and not an object
        // still gives nullopt.
        server.setRoute("GET", "/api/sensors", CannedReply::json("[1]"));
        QCOMPARE(QCoro::waitFor(data->_readSensors(kImei)), std::nullopt);
        // An OFFLINE status with an empty body gives a present, empty list: no sensors, not a
        // failure.
        server.setRoute("GET", "/api/sensors", CannedReply::json(q("{'status':'OFFLINE','body':[]}")));
        const auto none = QCoro::waitFor(data->_readSensors(kImei));
        QVERIFY(none.has_value());
        QVERIFY(none->isEmpty());

        // A device opened while its sensors cannot be read holds no read table: it is marked so.
        routeAll();
        // With the sensors read failing, the device is still opened, but its empty table is
        // flagged as unread.
        server.setRoute("GET", "/api/sensors", CannedReply::errorBody());
        const auto d = device("SERVER");
        QCoro::waitFor(data->tapDevice(&screen, d));
        QVERIFY(d->sensors.isEmpty());
        QVERIFY(data->sensorTableUnread(d));
        // A later successful read clears the mark.
        routeAll();
        // unloadData checks /api/imeis for the device's status, so the route reports this IMEI
        // online.
        server.setRoute("GET", "/api/imeis", CannedReply::json(q("[{'imei':'860000000000001','status':'online'}]")));
        // Returning 0 here goes with rereading the sensors, and the fixture's two sensors replace
        // the unread table.
        QCOMPARE(QCoro::waitFor(data->unloadData(d)), 0);
        QVERIFY(!data->sensorTableUnread(d));
        QCOMPARE(d->sensors.size(), 2);
    }

    // A version with "/" leads to asking the scheme server; a version without it asks nothing.
    void schemeDownloadOnlyForSplittableVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("asked");
        QTest::newRow("hw / sw") << "TR10 / 1.2.3" << true;
        QTest::newRow("no slash") << "TR10" << false;
    }

    void schemeDownloadOnlyForSplittableVersion() {
        QFETCH(QString, version);
        QFETCH(bool, asked);
        testbed::FakeSchemeServer schemes;
        QVERIFY(schemes.start());
        signIn(schemes.baseUrl().toString());
        // Source "OTHER" is neither COM nor SERVER, so the opening ends with the not-connected
        // toast whatever the scheme request did.
        const auto d = device("OTHER", version);
        QCoro::waitFor(data->tapDevice(&screen, d));
        QCOMPARE(!schemes.requests().isEmpty(), asked);
        QCOMPARE(ui.events.last(), kToastCom);  // nothing read for a device of no known source
    }

    // An opening while start-up's schemes still load waits for them and finds the device's scheme
    // among them, rather than asking the scheme server for it.
    void anOpeningWhileTheSchemesLoadAwaitsThem() {
        testbed::FakeSchemeServer schemes;
        QVERIFY(schemes.start());
        signIn(schemes.baseUrl().toString());
        // The load ends when the test says so (a promise: awaiting a timer's own signal trips the
        // undefined-behaviour checks inside the coroutine library).
        QPromise<void> loaded;
        // Started but not finished, its future stays pending until the test calls finish, holding
        // the fake load open.
        loaded.start();
        QFuture<void> whenLoaded = loaded.future();
        Data* state = data.get();
        // The fake loader stores its scheme under the lowercase key "tr10 / 1.2.3", which
        // getSettingsModel later finds from the device's "TR10 / 1.2.3".
        data->_loadSchemes = [state, whenLoaded]() -> QCoro::Task<> {
            QFuture<void> pending = whenLoaded;
            co_await pending;
            state->settingsSchemes.insert(QStringLiteral("tr10 / 1.2.3"),
                                          std::make_shared<FinalSettings>(FinalSettings::fromJson(Json::object())));
        };
        // initializeSystem returns while the load still waits on the future, so schemesLoading is
        // true.
        QCoro::waitFor(data->initializeSystem());
        QVERIFY(data->schemesLoading());

        routeAll();
        const auto d = device("SERVER");
        data->devices().trackers = {d};
        QCoro::Task<> opening = data->tapDevice(&screen, d);
        // Once the reads reach /api/keys, the 50 ms wait shows the opening holds at the overlay
        // instead of opening the screen while the schemes still load.
        QTRY_VERIFY(paths().contains(QStringLiteral("/api/keys")));
        QTest::qWait(50);
        QCOMPARE(ui.events, QStringList{"loading:pleaseWait"});

        // Finishing the promise resumes the loader, which inserts the scheme, and the opening then
        // completes.
        loaded.finish();
        QCoro::waitFor(std::move(opening));
        QCOMPARE(ui.events, (QStringList{"loading:pleaseWait", "hide", "management"}));
        QVERIFY(!data->schemesLoading());
        QVERIFY(data->getSettingsModel(d->version));
        QVERIFY(schemes.requests().isEmpty());
    }

    void comDeviceIsReadAndOpened() {
        FakeTracker tracker;
        QVERIFY(tracker.isOpen());
        tracker.setSensors({"7:0:0:1:0:0:3:FUEL:0:100:0:0:8:0:0"});
        tracker.setSensorValue(0, "42");
        // Connects the fake tracker to the state's driver; the test stops here if it cannot.
        QVERIFY(testbed::attachTracker(tracker, *data->driver));
        const auto d = device("COM");
        // An id already in originalSettings keeps its old value after the read, while an id new to
        // it (0002) takes the tracker's value.
        d->originalSettings.insert({"0001", "old"});
        QCoro::waitFor(data->tapDevice(&screen, d));

        // The commands a COM opening sends, in order: status, settings, sensor table, sensor
        // values.
        QCOMPARE(tracker.receivedLines(), (QStringList{"INFO:stat", "SETT:read", "SENS:read", "SENS:data"}));
        QCOMPARE(ui.events, (QStringList{"loading:pleaseWait", "hide", "management"}));
        QCOMPARE(d->statuses, statusFromString(tracker.statusLine()));
        QCOMPARE(d->settings.at("0001"), QStringLiteral("60"));
        QCOMPARE(d->originalSettings.at("0001"), QStringLiteral("old"));  // known ids keep their value
        QCOMPARE(d->originalSettings.at("0002"), QStringLiteral("gps.example.net"));
        QCOMPARE(d->sensors.size(), 1);
        QCOMPARE(d->sensors.at(0)->ipsName, QStringLiteral("FUEL"));
    }

    void comDeviceFailures_data() {
        QTest::addColumn<QString>("mode");
        QTest::newRow("silent") << "silent";
        // Settings of an earlier read, and no statuses: nothing more is asked of a device that
        // gave no status line, and what it held stays.
        QTest::newRow("silent, settings held") << "silentHeld";
        QTest::newRow("no settings") << "noSettings";
        QTest::newRow("screen left") << "left";
    }

    void comDeviceFailures() {
        QFETCH(QString, mode);
        FakeTracker tracker;
        QVERIFY(tracker.isOpen());
        const bool silent = mode.startsWith("silent");
        if (silent) tracker.setSilent(true);
        if (mode == "noSettings") tracker.setSettings({});
        QVERIFY(testbed::attachTracker(tracker, *data->driver));
        // Hiding the screen before the tap means the overlay shows and hides but no command
        // reaches the tracker.
        if (mode == "left") ui.hidden.insert(&screen);
        const auto d = device("COM");
        SettingsMap held;
        if (mode == "silentHeld") held.insert({"0001", "60"});
        // Empty unless silentHeld; after any failure the device must still hold exactly these
        // settings.
        d->settings = held;
        QCoro::waitFor(data->tapDevice(&screen, d));
        if (mode == "left") {
            QCOMPARE(ui.events, (QStringList{"loading:pleaseWait", "hide"}));
            QVERIFY(tracker.receivedLines().isEmpty());
            return;
        }
        QCOMPARE(ui.events, (QStringList{"loading:pleaseWait", "hide", kToastCom}));
        QCOMPARE(d->settings, held);
        // A silent tracker only receives the status request, since nothing more is asked once no
        // status line came back.
        if (silent) QCOMPARE(tracker.receivedLines(), QStringList{"INFO:stat"});
        if (mode != "noSettings") return;
        // With the settings read failing, the statuses were still read and stored.
        QVERIFY(d->statuses.isNotEmpty());
        // The read stopped half-way: the next tap reads the device again rather than opening it
        // without its settings.
        tracker.setSettings({{"0001", "60"}});
        tracker.clearReceived();
        ui.events.clear();
        QCoro::waitFor(data->tapDevice(&screen, d));
        // The first two commands show the full read starts again from the status request.
        QCOMPARE(tracker.receivedLines().mid(0, 2), (QStringList{"INFO:stat", "SETT:read"}));
        QCOMPARE(ui.events, (QStringList{"loading:pleaseWait", "hide", "management"}));
        QCOMPARE(d->settings.at("0001"), QStringLiteral("60"));
    }

    void noToastOverThePasswordDialog() {
        // A locked tracker that the default password does not open: the password dialog asks for
        // its own, and no "not connected" toast covers it.
        FakeTracker tracker;
        QVERIFY(tracker.isOpen());
        tracker.setLocked(true);
        // The tracker is locked with a password other than the default, so the default attempt
        // fails and the dialog is needed.
        tracker.setPassword(QStringLiteral("9999"));
        QVERIFY(testbed::attachTracker(tracker, *data->driver));
        data->mainContext = &screen;
        const auto d = device("COM");
        QCoro::waitFor(data->tapDevice(&screen, d));
        // The short wait lets any toast that comes after the dialog arrive before the checks.
        QTest::qWait(50);
        QVERIFY(Data::showErrorDialog);
        QCOMPARE(ui.events.count("passwordDialog"), 1);
        QVERIFY2(!ui.events.contains(kToastCom), qPrintable(ui.events.join(", ")));
        // Settings stay empty because the tracker was never unlocked.
        QVERIFY(d->settings.empty());
    }

    void keysAndOnlineStatus() {
        server.setRoute("GET", "/api/keys", CannedReply::json(fixture("keys_ok.json")));
        const auto com = device("COM");
        const auto srv = device("SERVER");
        // Both entries share the IMEI, with SERVER listed first; the keys still land only on the
        // COM entry.
        data->devices().trackers = {srv, com};
        const QStringList keys = QCoro::waitFor(data->getKeys(kImei));
        QCOMPARE(keys.size(), 3);
        QCOMPARE(com->settingKeys, keys);  // the COM entry comes first
        QVERIFY(srv->settingKeys.isEmpty());
        // An ERROR status gives no keys even when its body holds some.
        server.setRoute("GET", "/api/keys", CannedReply::json(q("{'status':'ERROR','body':['1']}")));
        QVERIFY(QCoro::waitFor(data->getKeys(kImei)).isEmpty());
        server.setRoute("GET", "/api/keys", CannedReply::silent());
        QVERIFY(QCoro::waitFor(data->getKeys(kImei)).isEmpty());
        // Lets go of the held silent request before the /api/imeis checks start.
        server.releaseSilent();

        server.setRoute(
            "GET", "/api/imeis",
            CannedReply::json(q("[{'imei':'1','status':'online'},{'imei':860000000000001,'status':'offline'}]")));
        // The entry whose imei is a JSON number still matches, and its status is returned; an IMEI
        // not in the list gives an empty string.
        QCOMPARE(QCoro::waitFor(data->isDeviceOnline(kImei)), QStringLiteral("offline"));
        QCOMPARE(QCoro::waitFor(data->isDeviceOnline("999")), QString());
        // The online check sends only the token, not the IMEI, and picks the device out of the
        // returned list itself.
        QCOMPARE(server.requestsTo("/api/imeis").last().queryKeys(), QStringList{"token"});
        // A reply that is an object and not a list gives an empty string, as an error body does.
        server.setRoute("GET", "/api/imeis", CannedReply::json(q("{'imei':'1'}")));
        QCOMPARE(QCoro::waitFor(data->isDeviceOnline(kImei)), QString());
        server.setRoute("GET", "/api/imeis", CannedReply::errorBody());
        QCOMPARE(QCoro::waitFor(data->isDeviceOnline(kImei)), QString());
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestOpenDevice)
#include "tst_opendevice.moc"
