// The whole workflow over the demo world, as a person tries it after scripts/demo: sign in with
// the demo account, open a simulated tracker from its card, edit a setting, scan the BLE bus and
// add a sensor from the scanned table, download the raw bus data to a folder and upload it again,
// upload, back the device up to a file, change the setting again, restore it from the file, and
// try to restore a corrupted file; then edit one sensor, delete another and upload again. Every step goes through the real widgets, and the files through
// the desktop's own file dialog (no seam in its place); each is checked on what the window shows
// and on what the simulated tracker and the fake servers received.

#include "state/Data.h"
#include "DemoWalk.h"
#include "DemoServers.h"
#include "DemoWorld.h"
#include "RealFileDialog.h"
#include "ScreenHarness.h"
#include "TableClicks.h"
#include "ui/kit/Seams.h"
#include "ui/sensors/SensorsMainListView.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/sensors/scan/ScannedSensorsView.h"
#include "ui/shell/cards/DeviceCard.h"
#include "ui/shell/cards/DeviceGrid.h"
#include "ui/shell/cards/TileGrid.h"
#include "ui/shell/login/AuthGateway.h"
#include "ui/shell/login/LoginPage.h"
#include "ui/shell/management/Management.h"
#include "ui/tools/UploadScreen.h"
#include "ui/tools/backup/BackUpScreen.h"
#include "ui/tools/settings/SettingsScreen.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using namespace morvel::testbed;
using namespace std::chrono_literals;

namespace {

// The id of the setting that is edited, uploaded, backed up and restored throughout the walk.
const QString kPeriod = QStringLiteral("0001");

// Gives each row's display data in column c as a string, in row order. An empty table gives an
// empty list.
QStringList column(QTableView* table, int c) {
    QStringList out;
    for (int r = 0; r < table->model()->rowCount(); ++r) out << table->model()->index(r, c).data().toString();
    return out;
}

// The lines that write to the tracker (every read and scan left out), in order.
QStringList writeLines(const FakeTracker& tracker) {
    // Keeps only the SETT: and SENS: lines. The two read requests, SENS:data and every SENS:SCAN:
    // line are dropped, so the comparisons in step 5 see only the writes, in the order they were
    // sent.
    QStringList out;
    for (const QString& line : tracker.receivedLines())
        if ((line.startsWith(u"SETT:") || line.startsWith(u"SENS:")) && line != u"SETT:read" && line != u"SENS:read" &&
            line != u"SENS:data" && !line.startsWith(u"SENS:SCAN:"))
            out << line;
    return out;
}

}  // namespace

// Qt Test class with a single scenario slot. One temporary folder holds the preferences and the
// other holds the files the dialogs write and read. Both are removed when the object is destroyed.
class TestDemoWorkflow : public QObject {
    Q_OBJECT

    QTemporaryDir prefsDir;
    // The folder for the raw bus data, the backup and the corrupted file. The preferences point
    // the first file dialog at it.
    QTemporaryDir files;

private slots:
    // Runs once before the test slot. The preferences are kept in prefsDir under this test's name.
    void initTestCase() { keepPreferencesIn(prefsDir.path(), QStringLiteral("tst_demoworkflow")); }

    // One scenario whose steps depend on each other's results: the sensor added in step 4 is
    // uploaded in step 5, backed up in step 6, edited in step 8 and restored into another device
    // in step 9.
    void wholeWorkflow() {
        DemoWorld world;
        QVERIFY(startWorld(world));
        FakeTracker* tracker = world.tracker(kSimulatedPort);
        QVERIFY(tracker);
        // The settings and sensors the tracker holds at the start, taken before anything is sent.
        // They are used to build the expected upload lines and counts.
        const QList<QPair<QString, QString>> heldSettings = tracker->settings();
        const QStringList heldSensors = tracker->sensors();

        ScreenHarness h({.serverSecond = 1s, .world = &world});
        // The sensor catalogues the application ships (assets/json of the source tree).
        prepareWalk(h, QStringLiteral(MORVEL_TEST_DATA "/../.."));
        // Files are chosen in the desktop's own dialog, as a user chooses them.
        Seams::setFileDialogs(nullptr);
        // The folder preference is set so that the first dialog opens in the test's folder. Step
        // 4b checks exactly that.
        QSettings().setValue(QStringLiteral("fileDialogs/lastFolder"), files.path());
        Data& data = h.data();
        // Expands the settings group and gives the period's field.
        const auto periodField = [&]() -> QLineEdit* {
            return openTab<SettingsScreen>(h, SidebarTab::settings) ? settingField(h, 1, kPeriod, kLong) : nullptr;
        };

        // ---- 1. Sign in on the login page: the dashboard shows the demo devices as cards.
        h.navigator().reset(new AuthGateway(data));
        QVERIFY2(h.waitForScreen<LoginPage>(kLong), "step 1: the login page did not come");
        QVERIFY2(logInAsDemo(h, QString::fromLatin1(DemoWorld::kPassword), kLong),
                 "step 1: signing in did not lead to the dashboard");
        // The data model holds the demo user's login after signing in.
        QCOMPARE(data.userInfo.login, QString::fromLatin1(DemoWorld::kUser));
        // The last request to /api.php must carry the demo user in its body.
        const QList<RecordedRequest> signIns = world.accountServer().requestsTo(QStringLiteral("/api.php"));
        QVERIFY2(!signIns.isEmpty() && signIns.last().body.contains(DemoWorld::kUser),
                 "step 1: the account server was not asked with the demo account");
        // The first page of cards: the simulated trackers and the account's first devices.
        const auto showsAllCards = [&] {
            const QStringList shown = cardImeis(h);
            for (const QString& imei : DemoWorld::walkedImeis())
                if (!shown.contains(imei + QStringLiteral("/SERVER"))) return false;
            return shown.contains(kSimulatedImei + QStringLiteral("/COM"));
        };
        QVERIFY2(h.waitUntil(showsAllCards, kLong),
                 qPrintable(QStringLiteral("step 1: the cards show ") + cardImeis(h).join(QStringLiteral(", "))));
        // The locked tracker asks for its port password on the dashboard; with it, its card comes too.
        QVERIFY2(h.waitUntil([&] { return h.has<QLineEdit>(QStringLiteral("appDialogInput")); }, kLong),
                 qPrintable(QStringLiteral("step 1: the locked tracker asked for no password; ") + dialogText(h)));
        // The dialog takes the locked tracker's password, not the account password.
        QVERIFY(h.type(QStringLiteral("appDialogInput"), QString::fromLatin1(DemoWorld::kLockedPassword)));
        QVERIFY(h.click(QStringLiteral("appDialogSecondButton")));
        QVERIFY2(h.waitUntil([&] { return h.dialogCount() == 0 && !h.overlayShown(); }, kLong),
                 qPrintable(QStringLiteral("step 1: the password dialog stayed; ") + dialogText(h)));
        QVERIFY2(h.waitUntil([&] { return cardImeis(h).contains(QStringLiteral("860000000000003/COM")); }, kLong),
                 qPrintable(QStringLiteral("step 1: the unlocked tracker has no card; the cards show ") +
                            cardImeis(h).join(QStringLiteral(", "))));
        // The fake tracker on COM5 now reports itself unlocked.
        QVERIFY(!world.tracker(QStringLiteral("COM5"))->isLocked());

        // ---- 2. Open the simulated tracker from its card: the management screen.
        DeviceCard* card = nullptr;
        // No wait is needed here, since step 1 already waited for every card. The last matching
        // card wins.
        for (auto* c : h.window().findChildren<DeviceCard*>())
            if (c->isVisible() && c->tracker() && c->tracker()->imei == kSimulatedImei &&
                c->tracker()->source == u"COM")
                card = c;
        QVERIFY2(card, "step 2: no card of the simulated tracker");
        QVERIFY(h.click(card));
        QVERIFY2(h.waitForScreen<Management>(kLong), "step 2: the card did not open the management screen");
        // The management screen's title shows the tracker's IMEI.
        QCOMPARE(h.find<QLabel>(QStringLiteral("managementTitle"))->text(), kSimulatedImei);
        QVERIFY2(h.waitUntil([&] { return !h.overlayShown(); }, kLong), "step 2: the overlay stayed");
        const TrackerDataPtr device = data.selectedTracker;
        QVERIFY(device && device->imei == kSimulatedImei);
        // The record starts with the tracker's own values: a period of 60 and as many sensors as
        // the tracker holds.
        QCOMPARE(setting(device, kPeriod), QStringLiteral("60"));
        QCOMPARE(device->sensors.size(), heldSensors.size());

        // ---- 3. Settings tab: edit the period.
        QLineEdit* period = periodField();
        QVERIFY2(period, "step 3: the period's field is not shown");
        QCOMPARE(period->text(), QStringLiteral("60"));
        // The typed 30 reaches only the record. The wait below polls for it there.
        QVERIFY(h.type(period, QStringLiteral("30")));
        QVERIFY2(h.waitUntil([&] { return setting(device, kPeriod) == u"30"; }),
                 "step 3: the edit did not reach the device's record");
        QCOMPARE(tracker->setting(kPeriod), QStringLiteral("60"));  // nothing is sent before the upload

        // ---- 4. Sensors tab: scan the BLE bus on the tracker and add a sensor from the table.
        QVERIFY2(openTab<SensorsScreen>(h, SidebarTab::sensors), "step 4: the sensors tab did not open");
        QVERIFY(h.click(QStringLiteral("addSensors")));
        QVERIFY2(h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("addSensorCardBle")); }, kLong),
                 "step 4: the add-sensor menu offers no BLE card");
        QVERIFY(h.click(QStringLiteral("addSensorCardBle")));
        QVERIFY2(h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("scannedEmptyScan")); }),
                 "step 4: the scanned-sensor view did not open");
        // The device server's requests are cleared so that exactly one decode request can be
        // expected from this scan.
        world.deviceServer().clearRequests();
        QVERIFY(h.click(QStringLiteral("scannedEmptyScan")));
        auto* scanned = h.find<ScannedSensorsView>(QStringLiteral("scannedSensorsView"));
        QVERIFY(scanned);
        // The scan is over when the view shows results and the overlay is gone. The toast is
        // printed if it does not end.
        QVERIFY2(h.waitUntil([&] { return scanned->showsResults() && !h.overlayShown(); }, kLong),
                 qPrintable(QStringLiteral("step 4: the scan showed no results; toast: ") + h.toastText()));
        // The exact scan request line must have reached the tracker.
        QVERIFY2(tracker->receivedLines().contains(QStringLiteral("SENS:SCAN:5:20")),
                 "step 4: the tracker was not asked to scan its BLE bus");
        // The scan's raw data goes to the decoder port's /scan path exactly once, asks for the
        // bledecoder decoder, and carries the beacon's MAC in its body.
        const QList<RecordedRequest> decodes =
            world.deviceServer().requestsTo(QStringLiteral("/scan"), FakeDeviceServer::kDecoderPort);
        QCOMPARE(decodes.size(), 1);
        QCOMPARE(decodes[0].queryValue(QStringLiteral("decoder")), QStringLiteral("bledecoder"));
        QVERIFY(decodes[0].body.contains(DemoWorld::kBeaconMac));
        QTableView* table = scanned->dataTable()->table();
        const QString mac = QString::fromLatin1(DemoWorld::kBeaconMac);
        // Row 0 is the beacon itself (its MAC, with no value), and rows 1 and 2 are its
        // temperature and humidity readings.
        QCOMPARE(column(table, 1), (QStringList{mac, "Temperature (BLE)", "Humidity (BLE)"}));
        QCOMPARE(column(table, 2), (QStringList{"", "21.5", "40.0"}));
        // The add button is clicked in row 1, the temperature row. That yields a sensor named
        // bleTmp whose pgn is the beacon's MAC.
        QVERIFY(clickCellButton(table, 1, int(ScannedColumn::add)));
        QVERIFY2(h.waitUntil([&] { return h.toastText() == u"Added successfully"; }),
                 qPrintable(QStringLiteral("step 4: the toast after adding: ") + h.toastText()));
        QCOMPARE(device->sensors.size(), heldSensors.size() + 1);
        const TrackerSensorsPtr added = device->sensors.last();
        QCOMPARE(added->ipsName, QStringLiteral("bleTmp"));
        QCOMPARE(added->pgn, mac);
        QCOMPARE(tracker->sensors(), heldSensors);  // nothing is sent before the upload

        // ---- 4b. The raw bus data of the scan: downloaded to a folder, then uploaded from the file.
        QVERIFY(h.click(QStringLiteral("scannedToolbarRaw")));
        QVERIFY2(h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("rawDownloadButton")); }, kLong),
                 "step 4b: the raw bus data view did not open");
        // The raw view needs lines from the scan to download, so an empty list fails here.
        QVERIFY2(!data.scanState().rawScan.isEmpty(), "step 4b: the scan kept no raw lines");
        // The file keeps each frame's id and payload; read back, a line's signal field is 0.
        QStringList rawLines;
        // The lines expected back from the file, built by setting the third colon-separated field
        // to 0. For example, a:b:c:d becomes a:b:0:d.
        for (const QString& line : data.scanState().rawScan) {
            QStringList fields = line.split(u':');
            fields[2] = QStringLiteral("0");
            rawLines << fields.join(u':');
        }
        QVERIFY(h.click(QStringLiteral("rawDownloadButton")));
        // waitForFileDialog takes milliseconds as an int, so kLong is converted.
        QFileDialog* dialog = waitForFileDialog(int(std::chrono::milliseconds(kLong).count()));
        QVERIFY2(dialog, "step 4b: no folder dialog");
        QCOMPARE(QDir(dialog->directory()).absolutePath(), files.path());
        // The folder is created before the dialog is answered with its name.
        QVERIFY(QDir(files.path()).mkdir(QStringLiteral("raw")));
        QVERIFY(answerFileDialog(dialog, QStringLiteral("raw")));
        // The file is named after the scan type, with .json, inside the raw folder.
        const QString rawFile =
            files.filePath(QStringLiteral("raw/") + data.scanState().scanType + QStringLiteral(".json"));
        // The file counts as written once it is no longer empty. Its content is checked only
        // through the upload below.
        QVERIFY2(h.waitUntil([&] { return QFileInfo(rawFile).size() > 0; }, kLong),
                 qPrintable(QStringLiteral("step 4b: no raw file ") + rawFile + QStringLiteral("; toast: ") +
                            h.toastText()));
        // Clearing the lines kept by the scan means the comparison below can only pass on lines
        // read from the file.
        data.scanState().rawScan.clear();
        QVERIFY(h.click(QStringLiteral("rawUploadButton")));
        dialog = waitForFileDialog(int(std::chrono::milliseconds(kLong).count()));
        QVERIFY2(dialog, "step 4b: no open dialog");
        // The dialog opens where the last one was answered.
        QCOMPARE(QDir(dialog->directory()).absolutePath(), files.filePath(QStringLiteral("raw")));
        // The open dialog is answered with the full path of the file just written.
        QVERIFY(answerFileDialog(dialog, rawFile));
        QVERIFY2(h.waitUntil([&] { return data.scanState().rawScan == rawLines && !h.overlayShown(); }, kLong),
                 qPrintable(QStringLiteral("step 4b: the uploaded raw lines: ") + data.scanState().rawScan.join(u'|') +
                            QStringLiteral("; toast: ") + h.toastText()));
        QVERIFY(h.click(QStringLiteral("rawBackButton")));

        // ---- 5. Upload: the tracker receives the changed setting and the sensor table.
        UploadScreen* upload = openTab<UploadScreen>(h, SidebarTab::upload);
        QVERIFY2(upload, "step 5: the upload tab did not open");
        tracker->clearReceived();
        QVERIFY(h.click(QStringLiteral("uploadButton")));
        QVERIFY2(h.waitUntil([&] { return !upload->isBusy() && !h.overlayShown(); }, kLong),
                 "step 5: the upload did not end");
        QVERIFY2(h.dialogCount() == 0 && h.toastText().isEmpty(),
                 qPrintable(QStringLiteral("step 5: the upload reported: ") + h.toastText() + QStringLiteral("; ") +
                            dialogText(h)));
        const QStringList written = writeLines(*tracker);
        QStringList sensorLines, settingLines;
        // Each written line is sorted into sensor lines or setting lines by its prefix, keeping
        // the order.
        for (const QString& line : written) (line.startsWith(u"SENS:") ? sensorLines : settingLines) << line;
        // The sensor table as a whole: deleted, the held sensors and the added one, saved.
        QVERIFY2(sensorLines.size() == heldSensors.size() + 3 && sensorLines.first() == u"SENS:delete:0" &&
                     sensorLines.last() == u"SENS:save",
                 qPrintable(QStringLiteral("step 5: sensor lines: ") + sensorLines.join(QStringLiteral(" | "))));
        // The expected count is the delete line, the held sensors, the added one and the save. For
        // example, with two held sensors there are five lines, and the added sensor is at index 3,
        // just before the save.
        const QString addedLine = sensorLines[sensorLines.size() - 2];
        QVERIFY2(addedLine.startsWith(u"SENS:9001:") && addedLine.contains(u":bleTmp:") && addedLine.contains(mac),
                 qPrintable(QStringLiteral("step 5: the added sensor's line: ") + addedLine));
        // The settings: every held one as it was, except the period with its new value.
        QStringList expectedSettings;
        // The expected lines follow the tracker's own order of settings, so an entry such as
        // SETT:0001:60 becomes SETT:0001:30.
        for (const auto& [id, value] : heldSettings)
            expectedSettings << QStringLiteral("SETT:%1:%2").arg(id, id == kPeriod ? QStringLiteral("30") : value);
        expectedSettings << QStringLiteral("SETT:save");
        // The comparison is exact and in order, so an extra or missing setting write fails the
        // test.
        QCOMPARE(settingLines, expectedSettings);
        QCOMPARE(tracker->setting(kPeriod), QStringLiteral("30"));
        QCOMPARE(tracker->sensors().size(), heldSensors.size() + 1);
        QVERIFY(tracker->sensors().last().contains(u":bleTmp:"));
        // After a clean upload, the record's original settings equal its current ones.
        QCOMPARE(device->originalSettings, device->settings);

        // ---- 6. Back up to a file, change the period, restore from the file: the period is back.
        const QString chosenName = files.filePath(QStringLiteral("demo-backup"));
        QVERIFY2(openTab<BackUpScreen>(h, SidebarTab::backup), "step 6: the backup tab did not open");
        QVERIFY(h.click(QStringLiteral("backUpBackupButton")));
        QVERIFY2(h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("backupSaveButton")); }, kLong),
                 "step 6: the backup dialog did not open");
        // Save opens the desktop's save dialog, which waitForFileDialog picks up below.
        QVERIFY(h.click(QStringLiteral("backupSaveButton")));
        dialog = waitForFileDialog(int(std::chrono::milliseconds(kLong).count()));
        QVERIFY2(dialog, "step 6: no save dialog");
        // The name offered is the device's backup name; the filter keeps the kind's extension.
        QVERIFY2(dialog->selectedFiles().value(0).contains(kSimulatedImei),
                 qPrintable(dialog->selectedFiles().join(u',')));
        // The save dialog offers exactly one filter.
        QCOMPARE(dialog->nameFilters().size(), 1);
        // The extension is the text after the first *. in that filter, so a filter of *.json gives
        // json.
        const QString extension = dialog->nameFilters().first().section(QStringLiteral("*."), 1);
        QVERIFY2(extension == u"json" || extension == u"bin", qPrintable(extension));
        // Answered with the full path, without an extension.
        QVERIFY(answerFileDialog(dialog, chosenName));
        QVERIFY2(h.waitUntil([&] { return h.toastText() == u"You have successfully made a backup."; }, kLong),
                 qPrintable(QStringLiteral("step 6: the toast after the backup: ") + h.toastText()));
        QVERIFY2(h.waitUntil([&] { return h.dialogCount() == 0; }), "step 6: the backup dialog stayed");
        // The name chosen takes the kind's extension (the backup may be masked).
        const QString backupFile = chosenName + QLatin1Char('.') + extension;
        // The file must exist under the chosen name plus the extension of the filter.
        QVERIFY2(QFile::exists(backupFile), qPrintable(QStringLiteral("step 6: no backup file ") + backupFile));

        period = periodField();
        QVERIFY2(period, "step 6: the period's field is not shown");
        QCOMPARE(period->text(), QStringLiteral("30"));
        // The period changes from 30 to 45 before the restore, so that the restore has something
        // to undo.
        QVERIFY(h.type(period, QStringLiteral("45")));
        QVERIFY(h.waitUntil([&] { return setting(device, kPeriod) == u"45"; }));

        QVERIFY2(openTab<BackUpScreen>(h, SidebarTab::backup), "step 6: the backup tab did not open");
        QVERIFY(h.click(QStringLiteral("backUpRestoreButton")));
        dialog = waitForFileDialog(int(std::chrono::milliseconds(kLong).count()));
        QVERIFY2(dialog, "step 6: no open dialog for the restore");
        // This dialog opens in the test's folder, not in the raw folder where the raw upload
        // dialog was answered.
        QCOMPARE(QDir(dialog->directory()).absolutePath(), files.path());
        QVERIFY(answerFileDialog(dialog, backupFile));
        QVERIFY2(h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("restoreConfirmContinue")); }, kLong),
                 "step 6: the restore asked for no confirmation");
        QVERIFY(h.click(QStringLiteral("restoreConfirmContinue")));
        // Both the device and the file hold sensors: the file's replace the device's.
        QVERIFY2(h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("restoreConflictReplace")); }, kLong),
                 "step 6: the restore did not ask how to take the sensors");
        // Replace takes the file's sensors in place of the device's.
        QVERIFY(h.click(QStringLiteral("restoreConflictReplace")));
        QVERIFY2(h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("restoreSuccessOk")); }, kLong),
                 "step 6: the restore did not report its end");
        QVERIFY(h.click(QStringLiteral("restoreSuccessOk")));
        QVERIFY(h.waitUntil([&] { return h.dialogCount() == 0; }));
        // The period and the sensors come back as saved: 30, and the held sensors plus bleTmp as
        // the last one.
        QCOMPARE(setting(device, kPeriod), QStringLiteral("30"));
        QCOMPARE(device->sensors.size(), heldSensors.size() + 1);
        QCOMPARE(device->sensors.last()->ipsName, QStringLiteral("bleTmp"));
        // The settings editor also shows the restored value, not only the record.
        period = periodField();
        QVERIFY2(period, "step 6: the period's field is not shown after the restore");
        QCOMPARE(period->text(), QStringLiteral("30"));

        // ---- 7. A corrupted file: the restore says so and changes nothing; a cancelled dialog
        // does nothing at all.
        const QString corrupted = files.filePath(QStringLiteral("corrupted.json"));
        QFile bad(corrupted);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // The file breaks off in the middle of its settings array, so it cannot be parsed.
        bad.write("{\"hw\": \"TR20\", \"settings\": [tr");
        bad.close();
        // A copy of the settings taken before the restore, so that step 7 can show nothing
        // changed.
        const auto settingsBefore = device->settings;
        QVERIFY2(openTab<BackUpScreen>(h, SidebarTab::backup), "step 7: the backup tab did not open");
        QVERIFY(h.click(QStringLiteral("backUpRestoreButton")));
        dialog = waitForFileDialog(int(std::chrono::milliseconds(kLong).count()));
        QVERIFY2(dialog, "step 7: no open dialog");
        // First the dialog is cancelled.
        cancelFileDialog(dialog);
        QVERIFY(h.waitUntil([&] { return !openFileDialog(); }));
        // After the dialog closes, a short pause gives the application time to show any dialog.
        // None may come.
        QTest::qWait(200);
        QCOMPARE(h.dialogCount(), 0);
        QVERIFY(h.click(QStringLiteral("backUpRestoreButton")));
        dialog = waitForFileDialog(int(std::chrono::milliseconds(kLong).count()));
        QVERIFY2(dialog, "step 7: no open dialog");
        QVERIFY(answerFileDialog(dialog, corrupted));
        // The second attempt, with the corrupted file, must give exactly one dialog, and its text
        // must contain corrupted in any case.
        QVERIFY2(h.waitUntil([&] { return h.dialogCount() == 1; }, kLong), "step 7: the corrupted file gave no dialog");
        QVERIFY2(dialogText(h).contains(u"corrupted", Qt::CaseInsensitive), qPrintable(dialogText(h)));
        // The primary button closes the error dialog.
        QVERIFY(h.click(QStringLiteral("appDialogPrimaryButton")));
        QVERIFY(h.waitUntil([&] { return h.dialogCount() == 0; }));
        // The record's settings are exactly as they were before the failed restore.
        QCOMPARE(device->settings, settingsBefore);

        // ---- 8. Sensors again: the added sensor's averaging edited, the ignition sensor deleted,
        // uploaded; the tracker holds exactly that.
        QVERIFY2(openTab<SensorsScreen>(h, SidebarTab::sensors), "step 8: the sensors tab did not open");
        // The list is built anew each time the page comes back to it.
        const auto listTable = [&]() -> SensorListTable* {
            for (auto* list : h.window().findChildren<SensorsMainListView*>())
                if (list->isVisible()) return list->table();
            return static_cast<SensorListTable*>(nullptr);
        };
        // The row whose colIps cell equals the given name, or -1 when no list is visible or no row
        // matches.
        const auto rowOf = [&](const QString& ips) {
            SensorListTable* sensorTable = listTable();
            if (!sensorTable) return -1;
            for (int r = 0; r < sensorTable->model()->rowCount(); ++r)
                if (sensorTable->model()->index(r, colIps).data().toString() == ips) return r;
            return -1;
        };
        // Scrolls the cell into view first, so that its visualRect lies inside the viewport, then
        // clicks the cell's centre.
        const auto clickCell = [&](int row, int column) {
            SensorListTable* sensorTable = listTable();
            QVERIFY(sensorTable && row >= 0);
            sensorTable->scrollTo(sensorTable->model()->index(row, column));
            const QRect r = sensorTable->visualRect(sensorTable->model()->index(row, column));
            QTest::mouseClick(sensorTable->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        };
        QVERIFY2(h.waitUntil([&] { return rowOf(QStringLiteral("bleTmp")) >= 0 && rowOf(QStringLiteral("IGN")) >= 0; },
                             kLong),
                 "step 8: the list does not show the added and the ignition sensors");
        // The edit cell of the bleTmp row opens the sensor editor.
        clickCell(rowOf(QStringLiteral("bleTmp")), colEdit);
        QVERIFY2(h.waitUntil([&] { return h.has<QLineEdit>(QStringLiteral("editAveragingField")); }, kLong),
                 "step 8: the sensor editor did not open");
        QVERIFY(h.type(QStringLiteral("editAveragingField"), QStringLiteral("5")));
        QVERIFY(h.click(QStringLiteral("editSensorSave")));
        // The averaging is checked on the last sensor in the record, which is bleTmp since step 4.
        const TrackerSensorsPtr bleTmp = device->sensors.last();
        QVERIFY2(h.waitUntil([&] { return bleTmp->averaging == u"5"; }, kLong),
                 qPrintable(QStringLiteral("step 8: the averaging is ") + bleTmp->averaging +
                            QStringLiteral("; toast: ") + h.toastText()));
        // Saving counts as done when the list is back (the IGN row is found) and the editor is
        // gone.
        QVERIFY2(h.waitUntil(
                     [&] { return rowOf(QStringLiteral("IGN")) >= 0 && !h.has<QWidget>(QStringLiteral("editSensor")); },
                     kLong),
                 "step 8: saving did not lead back to the list");
        const qsizetype sensorsBefore = device->sensors.size();
        clickCell(rowOf(QStringLiteral("IGN")), colDelete);
        // A confirmation dialog is optional: it is confirmed if it comes within 2 s, and otherwise
        // the deletion is expected to go ahead directly.
        if (h.waitUntil([&] { return h.dialogCount() == 1; }, 2s))
            QVERIFY(h.click(QStringLiteral("appDialogSecondButton")));
        QVERIFY2(
            h.waitUntil([&] { return device->sensors.size() == sensorsBefore - 1 && rowOf(QStringLiteral("IGN")) < 0; },
                        kLong),
            "step 8: the ignition sensor was not deleted");
        // The second upload sends the edited averaging and the smaller sensor table.
        upload = openTab<UploadScreen>(h, SidebarTab::upload);
        QVERIFY2(upload, "step 8: the upload tab did not open");
        QVERIFY(h.click(QStringLiteral("uploadButton")));
        QVERIFY2(h.waitUntil([&] { return !upload->isBusy() && !h.overlayShown(); }, kLong),
                 "step 8: the upload did not end");
        QVERIFY2(h.dialogCount() == 0, qPrintable(QStringLiteral("step 8: the upload reported: ") + dialogText(h)));
        // The tracker holds one sensor fewer than the record had before the deletion.
        QCOMPARE(tracker->sensors().size(), int(sensorsBefore - 1));
        // No line may name IGN, and bleTmp stays as the last sensor.
        bool ignition = false;
        for (const QString& line : tracker->sensors()) ignition = ignition || line.contains(u":IGN:");
        QVERIFY2(!ignition, qPrintable(tracker->sensors().join(u'|')));
        QVERIFY(tracker->sensors().last().contains(u":bleTmp:"));

        // ---- 9. The backup restored into another device of the same hardware, an account device
        // on the device server, through the real open dialog, and uploaded there.
        const QString other = QStringLiteral("350000000000103");
        QVERIFY(h.click(QStringLiteral("managementBackButton")));
        // The card of the account device is polled for by IMEI and the SERVER source after going
        // back to the dashboard.
        DeviceCard* otherCard = nullptr;
        QVERIFY2(h.waitUntil(
                     [&] {
                         for (auto* c : h.window().findChildren<DeviceCard*>())
                             if (c->isVisible() && c->tracker() && c->tracker()->imei == other &&
                                 c->tracker()->source == u"SERVER")
                                 otherCard = c;
                         return otherCard != nullptr;
                     },
                     kLong),
                 "step 9: no card of the account device");
        QVERIFY(h.click(otherCard));
        // Opening is done when the selected tracker is the account device and the overlay is gone.
        QVERIFY2(h.waitUntil(
                     [&] { return data.selectedTracker && data.selectedTracker->imei == other && !h.overlayShown(); },
                     kLong),
                 qPrintable(QStringLiteral("step 9: the account device did not open; toast: ") + h.toastText()));
        const TrackerDataPtr target = data.selectedTracker;
        QVERIFY2(openTab<BackUpScreen>(h, SidebarTab::backup), "step 9: the backup tab did not open");
        QVERIFY(h.click(QStringLiteral("backUpRestoreButton")));
        dialog = waitForFileDialog(int(std::chrono::milliseconds(kLong).count()));
        QVERIFY2(dialog, "step 9: no open dialog");
        // The same backup file from step 6, now restored into another device.
        QVERIFY(answerFileDialog(dialog, backupFile));
        QVERIFY2(h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("restoreConfirmContinue")); }, kLong),
                 qPrintable(QStringLiteral("step 9: the restore asked for no confirmation; ") + dialogText(h)));
        QVERIFY(h.click(QStringLiteral("restoreConfirmContinue")));
        // The sensor conflict question is optional here and is answered with Replace if it comes
        // within 3 s.
        if (h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("restoreConflictReplace")); }, 3s))
            QVERIFY(h.click(QStringLiteral("restoreConflictReplace")));
        QVERIFY2(h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("restoreSuccessOk")); }, kLong),
                 qPrintable(QStringLiteral("step 9: the restore did not report its end; ") + dialogText(h)));
        QVERIFY(h.click(QStringLiteral("restoreSuccessOk")));
        // The restored period reaches the account device's record.
        QCOMPARE(setting(target, kPeriod), QStringLiteral("30"));
        upload = openTab<UploadScreen>(h, SidebarTab::upload);
        QVERIFY2(upload, "step 9: the upload tab did not open");
        QVERIFY(h.click(QStringLiteral("uploadButton")));
        QVERIFY2(h.waitUntil([&] { return !upload->isBusy() && !h.overlayShown(); }, kLong),
                 "step 9: the upload did not end");
        QVERIFY2(h.dialogCount() == 0 && h.toastText().isEmpty(),
                 qPrintable(QStringLiteral("step 9: the upload reported: ") + h.toastText() + QStringLiteral("; ") +
                            dialogText(h)));
        // After the upload, the fake device server holds the restored period for the account
        // device.
        QCOMPARE(world.servers()->device().setting(other, kPeriod), QStringLiteral("30"));
    }
};

QTEST_MAIN(TestDemoWorkflow)
#include "tst_demoworkflow.moc"
