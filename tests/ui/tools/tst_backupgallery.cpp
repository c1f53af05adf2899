// Renders the backup tab inside the management screen (also at the smallest window), the backup
// dialog (at the smallest window also scrolled down to its sensors), and each restore dialog
// (version mismatch, confirmation, sensors conflict, success), in both languages, to
// <build>/gallery/tools/ to look at.

#include "state/Data.h"
#include "model/Json.h"
#include "DeviceFixture.h"
#include "Gallery.h"
#include "ui/kit/AppWindow.h"
#include "ui/tools/backup/BackUpScreen.h"
#include "ui/kit/Dialogs.h"
#include "ui/tools/backup/BackupDialog.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace morvel;
using morvel::testbed::DeviceFixture;
using morvel::testbed::Gallery;
using morvel::testbed::ScreenHarness;

// One data-driven slot renders every screen and dialog for the current language row, reusing a
// single device fixture from the first shot to the last.
class TestBackupGallery : public QObject {
    Q_OBJECT
private slots:
    // Adds the rows whose "language" column render() fetches, one run per row.
    void render_data() { Gallery::addLanguageRows(); }
    void render() {
        QFETCH(QString, language);
        auto device = TrackerData::create({.imei = QStringLiteral("860000000000077"),
                                           .version = QStringLiteral("kite_hv1 / 2.1.0"),
                                           .source = QStringLiteral("SERVER"),
                                           .status = QStringLiteral("online")});
        device->statuses.hwVer = device->version;
        // Five sensors that share globalId "11" but differ in ipsName, so the backup dialog has
        // sensor rows to list and to scroll down to.
        for (const char* name : {"TEMP1", "FUEL1", "FUEL2", "DOOR", "IGN"}) {
            auto s = std::make_shared<TrackerSensors>();
            s->globalId = QStringLiteral("11");
            s->ipsName = QString::fromLatin1(name);
            device->sensors << s;
        }
        device->settings[QStringLiteral("0004")] = QStringLiteral("30");
        // The fixture starts at the initial window size; each minimum-size shot below resizes and
        // then restores it so later shots start from the same size.
        DeviceFixture f(device, {.language = language, .window = AppWindow::kInitialSize});
        ScreenHarness& h = f.h;

        auto* tab = f.openTab<BackUpScreen>(SidebarTab::backup);
        QVERIFY(tools.save(h.window(), QStringLiteral("backup_tab"), language));
        QVERIFY(tab);
        h.window().resize(AppWindow::kMinimumSize);
        QVERIFY(tools.save(h.window(), QStringLiteral("backup_tab_min"), language));
        h.window().resize(AppWindow::kInitialSize);

        (void)showBackUpDialog(tab, h.data(), device);
        // Taken while the backup dialog opened on the line above is on top; its return value is
        // dropped.
        QVERIFY(tools.save(h.window(), QStringLiteral("backup_dialog"), language));
        h.window().resize(AppWindow::kMinimumSize);
        QVERIFY(tools.save(h.window(), QStringLiteral("backup_dialog_min"), language));
        // The low window's card scrolled down to the sensors' rows.
        auto* card = h.find<QScrollArea>(QStringLiteral("appDialogScroll"));
        QVERIFY(card);
        // Moving the bar to its maximum scrolls the dialog's card to its bottom, where the sensor
        // rows are.
        card->verticalScrollBar()->setValue(card->verticalScrollBar()->maximum());
        QVERIFY(tools.save(h.window(), QStringLiteral("backup_dialog_min_rows"), language));
        h.window().resize(AppWindow::kInitialSize);
        auto* table = h.find<SensorSelectionTable>(QStringLiteral("backupSensorTable"));
        QVERIFY(table);
        // Flips row 1 alone before the shot saved as "backup_dialog_some".
        table->model()->toggleRow(1);
        QVERIFY(tools.save(h.window(), QStringLiteral("backup_dialog_some"), language));
        // Two clicks on the heading box lead to the state saved as "backup_dialog_none".
        QVERIFY(h.click(table->headingBox()));
        QVERIFY(h.click(table->headingBox()));
        QVERIFY(tools.save(h.window(), QStringLiteral("backup_dialog_none"), language));
        QVERIFY(h.click(QStringLiteral("backupCancelButton")));
        // Waits until cancelling has removed the dialog, so the restore dialogs below are each
        // shot alone.
        QTRY_COMPARE(h.dialogCount(), 0);

        (void)BackUpScreen::showVersionMismatchDialog(tab, QStringLiteral("aster_hv3"), device->version);
        QVERIFY(tools.save(h.window(), QStringLiteral("restore_mismatch"), language));
        // Each restore dialog is closed before the next opens, so every shot shows exactly one.
        closeAll(h);
        (void)BackUpScreen::showRestoreConfirmDialog(tab, 5, 42);
        QVERIFY(tools.save(h.window(), QStringLiteral("restore_confirm"), language));
        closeAll(h);
        (void)BackUpScreen::showSensorsConflictDialog(tab, 5, 3);
        QVERIFY(tools.save(h.window(), QStringLiteral("restore_conflict"), language));
        closeAll(h);
        BackUpScreen::showRestoreSuccessDialog(tab, 3, 42);
        QVERIFY(tools.save(h.window(), QStringLiteral("restore_success"), language));
        closeAll(h);
    }

private:
    // Closes the top dialog again and again until closeTop reports nothing left, then retries
    // until the harness counts zero dialogs.
    void closeAll(ScreenHarness& h) {
        while (AppDialogs::closeTop(&h.root(), std::nullopt)) {}
        QTRY_COMPARE(h.dialogCount(), 0);
    }
    // Names the gallery the shots are saved into, so they land under the tools folder.
    const Gallery tools{QStringLiteral("tools")};
};

// Creates the application object and runs each private slot with every data row.
QTEST_MAIN(TestBackupGallery)
#include "tst_backupgallery.moc"
