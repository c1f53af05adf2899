// The application state object: its initial fields and the device-locked listener, with the
// real facade and serial worker over a locked fake tracker.
#include "state/Data.h"
#include "FakeTracker.h"
#include "model/FilePathManager.h"
#include "link/SerialWorker.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using morvel::testbed::FakeTracker;

namespace {

// Stands in for the real UI: each alert dialog request is recorded as a (port, command) pair
// instead of being shown. A screen counts as shown only when it is non-null and not in hidden, so
// tests decide visibility by adding a screen to that set.
struct RecordingUi : DataUi {
    QList<QPair<QString, Command>> dialogs;
    QSet<QObject*> hidden;
    bool isShown(QObject* screen) const override { return screen && !hidden.contains(screen); }
    void showAlertDialog(QObject*, const QString& port, Command c) override { dialogs << qMakePair(port, c); }
    void openManagementScreen(QObject*) override {}
};

// Reads the COM log that the application writes under the executable directory set in
// initTestCase. If the file cannot be opened, for example before anything has been logged, it
// returns an empty list; empty lines are dropped.
QStringList comLogLines(const QString& dir) {
    QFile f(dir + "/logs/morvel_com.log");
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList passErrorLines(const QString& dir) {
    QStringList out;
    for (const QString& l : comLogLines(dir)) {
        const int at = l.indexOf(" | [passError] ");
        // at + 3 skips the leading " | " so each kept line starts at the tag, e.g. "... |
        // [passError] port: COM3 | lastCMD: Command.INFO" becomes "[passError] port: COM3 |
        // lastCMD: Command.INFO"; later " | " separators stay in the text.
        if (at >= 0) out << l.mid(at + 3);
    }
    return out;
}

}  // namespace

class TestData : public QObject {
    Q_OBJECT

    QTemporaryDir exeDir;

private slots:
    // Sends files derived from the executable directory into the temporary directory, which is
    // where comLogLines later looks for the log.
    void initTestCase() { FilePathManager::setExecutableDirectory(exeDir.path()); }

    void initialFields() {
        Data data;
        QCOMPARE(data.devices().pageSize, 20);
        QCOMPARE(data.devices().folderPageSize, 20);
        QCOMPARE(data.devices().currentPage, 0);
        QCOMPARE(data.devices().currentFolderPage, 0);
        QCOMPARE(data.locale, QStringLiteral("en"));
        QVERIFY(data.needObfuscate);
        QVERIFY(!data.proMode);
        QVERIFY(data.selectedTracker);
        QCOMPARE(data.selectedTracker->version, QString());
        QVERIFY(data.selectedTracker->sensors.isEmpty());
        QVERIFY(data.selectedTracker->statuses.isEmpty());
        QCOMPARE(data.selectedSensor->ipsName, QString());
        QVERIFY(data.driver);
        QVERIFY(!data.config);
        QVERIFY(data.devices().trackers.isEmpty());
        QCOMPARE(data.userInfo, UserInfo{});
        // The pattern has to match the whole text: a single letter makes "12a" fail while "12"
        // passes.
        QVERIFY(!Data::_digitPattern.match("12a").hasMatch());
        QVERIFY(Data::_digitPattern.match("12").hasMatch());
    }

    void settersNotify() {
        Data data;
        int notified = 0;
        connect(&data, &Data::changed, this, [&] { ++notified; });
        data.changeDashboardType(1);
        data.changeCurrentPage(3);
        data.changePageSize(0);  // at least 1
        data.chnageCurrentFolderPage(2);
        data.changePageFolderSize(7);
        auto dev = blankTracker();
        data.changeStatus(dev, "offline");
        // Six setter calls give six notifications, so the clamped page size still notifies once.
        QCOMPARE(notified, 6);
        QCOMPARE(data.dashboardType, 1);
        QCOMPARE(data.devices().pageSize, 1);
        QCOMPARE(data.devices().folderPageSize, 7);
        QCOMPARE(dev->status, QStringLiteral("offline"));
    }

    void portPasswordComesFromTheComEntry() {
        Data data;
        auto make = [](const char* source, std::optional<QString> password) {
            auto t = blankTracker();
            t->imei = "860000000000001";
            t->source = source;
            // The port password is kept under setting key "0012"; when password is nullopt the key
            // is left out entirely.
            if (password) t->settings.insert({"0012", *password});
            return t;
        };
        data.devices().trackers = {make("SERVER", QString("server")), make("COM", QString("com"))};
        // When both twins carry a value, the COM entry's value wins over the SERVER twin's.
        QCOMPARE(data.portPasswordOf("860000000000001"), std::optional<QString>("com"));
        data.devices().trackers = {make("SERVER", QString("server")), make("COM", std::nullopt)};
        QCOMPARE(data.portPasswordOf("860000000000001"), std::nullopt);  // key absent: the default password
        data.devices().trackers = {make("SERVER", QString(""))};
        // With only a SERVER entry, its value is returned, even when it is empty; an unknown IMEI
        // gives nullopt.
        QCOMPARE(data.portPasswordOf("860000000000001"), std::optional<QString>(""));
        QCOMPARE(data.portPasswordOf("000"), std::nullopt);
    }

    void lockedDeviceOpensOnePasswordDialog() {
        FakeTracker fake;
        fake.setLocked(true);
        fake.setPassword("9999");
        // Maps port name COM3 to the fake tracker's pseudo-terminal, so the scan below talks to
        // the locked fake.
        SerialWorker::instance().setBackend(
            std::shared_ptr<SerialBackend>(makePosixBackend({{"COM3", fake.slavePath()}})));
        Data data;
        RecordingUi ui;
        data.setUi(&ui);
        QObject screen;
        data.mainContext = &screen;
        // The static flag is cleared so that a dialog may open; it is shared by every Data
        // instance.
        Data::showErrorDialog = false;

        // The probe of the scan meets the lock; the unlock fails: two notices for one event.
        const QStringList found = QCoro::waitFor(data.driver->getDevList());
        QVERIFY(found.isEmpty());
        // Waits because log lines may arrive after the scan has returned. Each notice writes two
        // lines. The second notice already reads true, so it opens no further dialog.
        QTRY_COMPARE(passErrorLines(exeDir.path()).size(), 4);
        QCOMPARE(passErrorLines(exeDir.path()),
                 (QStringList{"[passError] port: COM3 | lastCMD: Command.INFO", "[passError] showErrorDialog: false",
                              "[passError] port: COM3 | lastCMD: Command.INFO", "[passError] showErrorDialog: true"}));
        QCOMPARE(ui.dialogs.size(), 1);
        QCOMPARE(ui.dialogs.first(), qMakePair(QStringLiteral("COM3"), Command::INFO));
        QVERIFY(Data::showErrorDialog);
        Data::showErrorDialog = false;
    }

    void noDialogOnAScreenThatWentAway() {
        Data data;
        RecordingUi ui;
        data.setUi(&ui);
        Data::showErrorDialog = false;
        {
            QObject closed;
            // The inner scope destroys the screen, so mainContext no longer refers to a live
            // object when onPassError runs.
            data.mainContext = &closed;
        }
        data.onPassError(StreamComDev{"COM4", {"UART:CLOSE"}, Command::SettREAD});
        QVERIFY(ui.dialogs.isEmpty());
        QVERIFY(!Data::showErrorDialog);

        QObject hiddenScreen;
        // A live screen that the UI reports as hidden must not receive the dialog either.
        ui.hidden.insert(&hiddenScreen);
        data.mainContext = &hiddenScreen;
        data.onPassError(StreamComDev{"COM4", {"UART:CLOSE"}, Command::SettREAD});
        QVERIFY(ui.dialogs.isEmpty());

        QObject shown;
        data.mainContext = &shown;
        data.onPassError(StreamComDev{"COM4", {"UART:CLOSE"}, Command::SettREAD});
        QCOMPARE(ui.dialogs.size(), 1);
        QCOMPARE(ui.dialogs.first().second, Command::SettREAD);
        // Reset so that later tests, which share the static flag, start from false.
        Data::showErrorDialog = false;
    }
};

QTEST_GUILESS_MAIN(TestData)
#include "tst_data.moc"
