// Closing the window while a device write runs: the question above the overlay, with the write's
// name and device, "Wait" focused; waiting, which lets the write and its outcome come to an end
// and then closes; a close at rest, which goes through at once; and quitting anyway at each step
// of each kind of write. A quit at a step runs in a process of its own and ends it the way the
// application ends, so that the whole teardown under a suspended flow is seen (the sanitizer
// build runs this file too).

#include "state/Data.h"
#include "LogCapture.h"
#include "ScreenHarness.h"
#include "link/SerialWorker.h"
#include "ui/kit/AppWindow.h"
#include "ui/kit/DeviceWrites.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/QuitGuard.h"
#include "ui/tools/UploadScreen.h"
#include "ui/tools/backup/BackUpScreen.h"
#include "ui/tools/status/StatusScreen.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::EmptyScreen;
using morvel::testbed::FakeTracker;
using morvel::testbed::LogCapture;
using morvel::testbed::ScreenHarness;

namespace {

const QString kComImei = QStringLiteral("860000000000001");  // the fake tracker's status line
const QString kServerImei = QStringLiteral("352000000000072");
const QString kVersion = QStringLiteral("TR10 / 1.2.3");
// Set in the environment of a process that runs one quit case.
const char kCaseVariable[] = "MORVEL_QUIT_CASE";

QByteArray q(const char* text) { return QByteArray(text).replace('\'', '"'); }

TrackerSensorsPtr sensor(const QString& globalId, const QString& name) {
    auto s = blankSensor();
    const QString zero = QStringLiteral("0");
    *s = TrackerSensors{globalId, "0", zero, "1", zero, zero, "3", name, zero, "100", zero, zero, "8", zero, zero, {}};
    return s;
}

std::shared_ptr<SettingModel> settingModel(const QString& id) {
    auto m = std::make_shared<SettingModel>();
    m->id = id;
    m->use = true;
    m->valRegex = QStringLiteral(".");
    return m;
}

// A status line of the fake tracker whose GPRS state lets a firmware update through.
QString statusLine() {
    QStringList f = FakeTracker::defaultStatusLine().split(':');
    f[12] = QStringLiteral("1");
    return f.join(':');
}

// One device opened on its road, with the screen of the write tested on top.
struct World {
    ScreenHarness h{{.deviceServer = true}};
    FakeTracker* tracker = nullptr;
    TrackerDataPtr device;

    explicit World(const QString& road) {
        Data& data = h.data();
        data.userInfo.token = QStringLiteral("acct-token");
        data.driver->setWritePauseMs(20);
        data.driver->setRebootTiming({.restartWaitMs = 1500, .bootWaitMs = 200, .retryPauseMs = 100, .tries = 3});
        auto scheme = std::make_shared<FinalSettings>();
        scheme->settings = {settingModel(QStringLiteral("0001")), settingModel(QStringLiteral("0004"))};
        data.settingsSchemes.insert(kVersion.toLower(), scheme);
        if (road == QLatin1String("COM")) {
            tracker = h.addTracker(QStringLiteral("COM3"), statusLine());
            if (!tracker) return;
            tracker->setSettings({{"0001", "60"}, {"0004", "1"}, {"0012", "1357"}});
            tracker->setSensors({QStringLiteral("7:0:0:1:0:0:3:FUEL:0:100:0:0:8:0:0"),
                                 QStringLiteral("8:1:0:1:0:0:3:AUX:0:100:0:0:8:0:0")});
            tracker->restartsLockedOnKill();
            device = TrackerData::create({.imei = kComImei,
                                          .version = kVersion,
                                          .source = QStringLiteral("COM"),
                                          .status = QStringLiteral("online")});
            data.devices().trackers << device;
            QCoro::waitFor(data._fetchComData(device));
            tracker->clearReceived();
        } else {
            device = TrackerData::create({.imei = kServerImei,
                                          .version = kVersion,
                                          .source = QStringLiteral("SERVER"),
                                          .status = QStringLiteral("online")});
            device->settings.insert_or_assign(QStringLiteral("0001"), QStringLiteral("60"));
            device->settings.insert_or_assign(QStringLiteral("0004"), QStringLiteral("1"));
            device->originalSettings = device->settings;
            device->sensors = {sensor("7", "FUEL"), sensor("8", "AUX")};
            device->statuses.hwVer = kVersion;
            device->statuses.imsi = QStringLiteral("8938");
            device->statuses.gprs = QStringLiteral("10");
            data.devices().trackers << device;
            auto* server = h.deviceServer();
            server->setRoute("POST", "/api/sensors",
                             CannedReply::json(q("{'status':'OK','body':[{'globalId':'7','sensorId':'0',"
                                                 "'ipsName':'FUEL'},{'globalId':'8','sensorId':'1','ipsName':'AUX'}]}"))
                                 .after(300ms));
            server->setRoute("GET", "/api/values",
                             CannedReply::json(q("{'status':'OK','body':[{'value':'41'}]}")).after(300ms));
            server->setRoute("POST", "/api/settings",
                             CannedReply::json(q("{'status':'OK','body':[{'id':'0001','value':'30'},"
                                                 "{'id':'0004','value':'1'}]}"))
                                 .after(300ms));
        }
        data.selectedTracker = device;
    }

    AppWindow& window() { return h.window(); }
    QWidget* question() {
        const QList<QWidget*> found = window().findChildren<QWidget*>(QStringLiteral("quitQuestion"));
        return found.isEmpty() ? nullptr : found.first();
    }
    QPushButton* questionButton(const char* name) {
        QWidget* dialog = question();
        return dialog ? dialog->findChild<QPushButton*>(QString::fromLatin1(name)) : nullptr;
    }
    QString questionText() {
        QStringList texts;
        if (QWidget* dialog = question())
            for (auto* label : dialog->findChildren<QLabel*>()) texts << label->text();
        return texts.join(u' ');
    }
    // Answers the dialog open over the screens with the button of the label.
    bool answer(const QString& label) {
        QPushButton* found = nullptr;
        h.waitUntil([&] {
            if (QWidget* dialog = h.topDialog())
                for (auto* b : dialog->findChildren<QPushButton*>())
                    if (b->text() == label && b->isVisible()) found = b;
            return found != nullptr;
        });
        return found && h.click(found);
    }

    // Starts the write of the kind: an upload, a firmware update, a restart.
    bool startWrite(const QString& kind) {
        if (kind == QLatin1String("upload")) {
            device->settings.insert_or_assign(QStringLiteral("0001"), QStringLiteral("30"));
            h.push(new UploadScreen(h.data()));
            return h.click(QStringLiteral("uploadButton"));
        }
        h.data().versions.insert(QStringLiteral("TR10"), {QStringLiteral("1.3.0"), QStringLiteral("0.9.1")});
        auto* screen = h.push(new StatusScreen(h.data()));
        screen->refreshNow();
        if (kind == QLatin1String("update")) {
            if (tracker) tracker->updatesFirmware(QStringLiteral("1.3.0"), QStringLiteral("0.9.1"), 600);
            h.deviceServer()->setRoute("GET", "/api/fotacpu", CannedReply::json("{\"status\":\"OK\"}").after(400ms));
            if (!h.click(QStringLiteral("firmwareUpdateButton"))) return false;
            return answer(AppLocalizations::current().continueButton());
        }
        h.deviceServer()->setRoute("GET", "/api/kill", CannedReply::json("{\"status\":\"OK\"}").after(400ms));
        if (!h.click(QStringLiteral("rebootButton"))) return false;
        return answer(AppLocalizations::current().restartButton());
    }

    // Waits for the step: a line the tracker received, or a request the server received.
    bool reach(const QString& step) {
        if (step.isEmpty()) return true;
        if (step.startsWith(u'/'))
            return h.waitUntil([&] { return !h.deviceServer()->requestsTo(step).isEmpty(); }, 10s);
        return h.waitUntil(
            [&] {
                for (const QString& line : tracker->receivedLines())
                    if (line.startsWith(step)) return true;
                return false;
            },
            10s);
    }
};

}  // namespace

class TestQuit : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        LogCapture::install();
        EngineTiming timing;
        timing.timeoutMs = [](Command c) { return c == Command::WAIT ? 2500 : 1500; };
        SerialWorker::instance().setTiming(timing);
    }

    // Nothing writes: the window closes at once, with no question.
    void closeAtRest() {
        if (qEnvironmentVariableIsSet(kCaseVariable)) QSKIP("runs in the parent process");
        World w(QStringLiteral("SERVER"));
        w.h.push(new UploadScreen(w.h.data()));
        QVERIFY(!DeviceWrites::instance().busy());
        QVERIFY(w.window().close());
        QVERIFY(!w.window().isVisible());
        QVERIFY(!w.question());
    }

    // A close during a COM upload asks above the overlay; waiting lets the upload end whole, its
    // outcome is told, and then the window closes: the tracker holds its whole sensor table.
    void waitingLetsTheUploadEnd_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("closeBy");
        QTest::newRow("en, Enter") << "en"
                                   << "enter";
        QTest::newRow("uk, Escape") << "uk"
                                    << "escape";
        QTest::newRow("en, the Wait button, closed twice") << "en"
                                                           << "twice";
    }
    void waitingLetsTheUploadEnd() {
        if (qEnvironmentVariableIsSet(kCaseVariable)) QSKIP("runs in the parent process");
        QFETCH(QString, language);
        QFETCH(QString, closeBy);
        World w(QStringLiteral("COM"));
        QVERIFY(w.tracker);
        w.h.data().locale = language;
        w.h.data().notifyListeners();
        const QStringList sensorsBefore = w.tracker->sensors();
        QCOMPARE(sensorsBefore.size(), 2);
        QVERIFY(w.startWrite(QStringLiteral("upload")));
        QVERIFY(w.reach(QStringLiteral("SENS:delete")));
        QVERIFY(!w.window().close());
        QTRY_VERIFY(w.question());
        QVERIFY(w.window().isVisible());
        if (closeBy == QLatin1String("twice")) QVERIFY(!w.window().close());
        QCOMPARE(w.window().findChildren<QWidget*>(QStringLiteral("quitQuestion")).size(), 1);
        const AppLocalizations& t = AppLocalizations::forLanguage(language);
        // The write and its device are named; Wait has the focus, above the overlay.
        QVERIFY2(w.questionText().contains(t.writeUpload()), qPrintable(w.questionText()));
        QVERIFY2(w.questionText().contains(kComImei), qPrintable(w.questionText()));
        QPushButton* wait = w.questionButton("appDialogFirstButton");
        QVERIFY(wait);
        QCOMPARE(wait->text(), t.quitWaitButton());
        QCOMPARE(w.questionButton("appDialogSecondButton")->text(), t.quitAnywayButton());
        QVERIFY(w.h.overlayShown());
        QTRY_COMPARE(QApplication::focusWidget(), wait);
        if (closeBy == QLatin1String("enter"))
            QTest::keyClick(wait, Qt::Key_Return);
        else if (closeBy == QLatin1String("escape"))
            QTest::keyClick(wait, Qt::Key_Escape);
        else
            QVERIFY(w.h.click(wait));
        QTRY_VERIFY(!w.question());
        // The upload goes on to its end; the window stays until it has.
        QVERIFY(w.window().isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!DeviceWrites::instance().busy(), 30000);
        QTRY_VERIFY(!w.window().isVisible());
        QCOMPARE(w.tracker->sensors().size(), sensorsBefore.size());
        QCOMPARE(w.tracker->setting(QStringLiteral("0001")), QStringLiteral("30"));
    }

    // Quitting anyway at each step of each write, and at rest with a dialog open: each case runs
    // in a process of its own and must end it cleanly (status 0, no report of a fault).
    void quitAnyway_data() {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("step");
        QTest::newRow("COM upload: the check") << "COM"
                                               << "upload"
                                               << "INFO:stat";
        QTest::newRow("COM upload: the delete") << "COM"
                                                << "upload"
                                                << "SENS:delete";
        QTest::newRow("COM upload: a sensor line") << "COM"
                                                   << "upload"
                                                   << "SENS:7";
        QTest::newRow("COM upload: the sensors read back") << "COM"
                                                           << "upload"
                                                           << "SENS:read";
        QTest::newRow("COM upload: a setting") << "COM"
                                               << "upload"
                                               << "SETT:0001";
        QTest::newRow("COM upload: the settings read back") << "COM"
                                                            << "upload"
                                                            << "SETT:read";
        QTest::newRow("server upload: the sensors") << "SERVER"
                                                    << "upload"
                                                    << "/api/sensors";
        QTest::newRow("server upload: the values") << "SERVER"
                                                   << "upload"
                                                   << "/api/values";
        QTest::newRow("server upload: the settings") << "SERVER"
                                                     << "upload"
                                                     << "/api/settings";
        QTest::newRow("COM firmware update: the update") << "COM"
                                                         << "update"
                                                         << "FOTA:update";
        QTest::newRow("server firmware update: the update") << "SERVER"
                                                            << "update"
                                                            << "/api/fotacpu";
        QTest::newRow("COM restart: the restart") << "COM"
                                                  << "restart"
                                                  << "INFO:kill";
        QTest::newRow("at rest, the restore's file read") << "COM"
                                                          << "restore"
                                                          << "";
    }
    void quitAnyway() {
        QFETCH(QString, road);
        QFETCH(QString, kind);
        QFETCH(QString, step);
        if (!qEnvironmentVariableIsSet(kCaseVariable)) {
            // The case in a process of its own.
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kCaseVariable), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("quitAnyway:") + QString::fromUtf8(QTest::currentDataTag())});
            QVERIFY(child.waitForStarted());
            QVERIFY(child.waitForFinished(120000));
            const QString output = QString::fromUtf8(child.readAll());
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
            for (const char* fault :
                 {"AddressSanitizer", "runtime error", "malformed", "malloc", "QThread: Destroyed", "FAIL!"})
                QVERIFY2(!output.contains(QString::fromLatin1(fault)), qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("PASS   : TestQuit::quitAnyway")), qPrintable(output));
            return;
        }
        auto* w = new World(road);
        QVERIFY(road != QLatin1String("COM") || w->tracker);
        if (kind == QLatin1String("restore")) {
            // Nothing writes: the file dialog is open when the window closes.
            auto* screen = w->h.push(new BackUpScreen(w->h.data()));
            Q_UNUSED(screen);
            QVERIFY(w->h.click(QStringLiteral("backUpRestoreButton")));
            QVERIFY(!DeviceWrites::instance().busy());
            QVERIFY(w->window().close());
        } else {
            QVERIFY(w->startWrite(kind));
            QVERIFY2(w->reach(step), qPrintable(LogCapture::joined() + QStringLiteral("\nreceived: ") +
                                                (w->tracker ? w->tracker->receivedLines().join(u',') : QString())));
            QVERIFY(DeviceWrites::instance().busy());
            QVERIFY(!w->window().close());
            QTRY_VERIFY(w->questionButton("appDialogSecondButton"));
            QVERIFY(w->h.click(w->questionButton("appDialogSecondButton")));
            QTRY_VERIFY(!w->window().isVisible());
        }
        // What main() does once the event loop has ended: the whole application goes, with the
        // flow still suspended where the quit found it.
        delete w;
    }
};

QTEST_MAIN(TestQuit)
#include "tst_quit.moc"
