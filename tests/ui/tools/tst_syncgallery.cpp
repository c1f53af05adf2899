// Renders the Sync tab (with the dialog of an upload that fails its check and those that tell what
// an upload left the device holding) and the Sim card tab
// (online and offline), both also at the smallest window, of the management screen, in both
// languages, to <build>/gallery/tools/ to look at.

#include "state/Data.h"
#include "DeviceFixture.h"
#include "Gallery.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/kit/AppWindow.h"
#include "ui/kit/Dialogs.h"
#include "ui/tools/EmnifyScreen.h"
#include "ui/tools/UploadScreen.h"

#include <QTest>

using namespace morvel;
using morvel::testbed::DeviceFixture;
using morvel::testbed::Gallery;
using morvel::testbed::ScreenHarness;

namespace {

// Builds the single device that every image shows: a tracker the server reports as online, with
// one setting and statuses that copy its IMEI and hardware version, plus SIM info whose traffic
// and SMS figures give the Sim card tab values to lay out.
TrackerDataPtr galleryDevice() {
    // The timestamp is a fixed span before the current time, so the shown last-seen age is the
    // same on each run.
    auto d = TrackerData::create({.imei = QStringLiteral("352000000000074"),
                                  .version = QStringLiteral("anvil_hv2 / 2.2"),
                                  .source = QStringLiteral("SERVER"),
                                  .description = QStringLiteral("Truck 7"),
                                  .status = QStringLiteral("online"),
                                  .timestamp = QString::number(QDateTime::currentMSecsSinceEpoch() - 93'784'000)});
    d->statuses.imei = d->imei;
    d->statuses.hwVer = d->version;
    d->statuses.imsi = QStringLiteral("89883030000000000017");
    d->settings[QStringLiteral("0001")] = QStringLiteral("60");
    EmnifyInfo info;
    info.description = QStringLiteral("ONLINE");
    info.simOperator = QStringLiteral("Kyivstar");
    info.volume = QStringLiteral("1357.91234");
    info.volumeTX = QStringLiteral("123.4");
    info.volumeRX = QStringLiteral("1234.56");
    info.sms = QStringLiteral("1000000");
    info.smsTX = QStringLiteral("12");
    info.smsRX = QStringLiteral("999988");
    info.status = QStringLiteral("enabled");
    // The SIM info is stored on the device here, and render later edits it in place through the
    // same device pointer.
    d->emnifyInfo = info;
    return d;
}

}  // namespace

class TestSyncGallery : public QObject {
    Q_OBJECT
private slots:
    // Gallery adds one data row per language, so render runs once per language and reads the name
    // from the "language" column.
    void render_data() { Gallery::addLanguageRows(); }
    void render() {
        QFETCH(QString, language);
        // Every row starts at the initial window size, so the first images of both languages match
        // in size.
        DeviceFixture f(galleryDevice(), {.language = language, .window = AppWindow::kInitialSize});
        ScreenHarness& h = f.h;
        const TrackerDataPtr& device = f.device;

        auto* sync = f.openTab<UploadScreen>(SidebarTab::upload);
        QVERIFY(sync);
        // Each save writes the current window under the given name for this language, and a failed
        // save fails the row.
        QVERIFY(tools.save(h.window(), QStringLiteral("sync"), language));
        h.window().resize(AppWindow::kMinimumSize);
        QVERIFY(tools.save(h.window(), QStringLiteral("sync_min"), language));
        // The size goes back to initial so that the dialog images are taken at full size, not at
        // the minimum.
        h.window().resize(AppWindow::kInitialSize);
        // No scheme is held for the device: the check fails and the dialog opens.
        (void)sync->upload();
        // QTRY_COMPARE keeps polling until the dialog shows, so the save that follows captures it.
        QTRY_COMPARE(h.dialogCount(), 1);
        QVERIFY(tools.save(h.window(), QStringLiteral("sync_invalid"), language));
        QVERIFY(AppDialogs::closeTop(sync, true));
        // The count must be back at zero before the next dialog opens, so that each image holds
        // exactly one dialog.
        QTRY_COMPARE(h.dialogCount(), 0);
        // The dialogs that tell what an upload left the device holding.
        const AppLocalizations& t = AppLocalizations::current();
        // Each pair holds an image name and the message for it. The messages come from the current
        // localizations, so the text is in the row's language.
        const QList<std::pair<QString, QString>> outcomes{
            {QStringLiteral("sync_sensors_lost"), t.sensorsLostUploadAgain()},
            {QStringLiteral("sync_sensors_unconfirmed"), t.sensorsUnconfirmedAfterUpload()},
            {QStringLiteral("sync_wrong_device"), t.wrongDeviceOnPort()},
            {QStringLiteral("sync_settings_unconfirmed"), t.settingsUnconfirmedAfterUpload()}};
        for (const auto& [name, message] : outcomes) {
            (void)AppDialogs::error(sync, message, t.errorTitle());
            QTRY_COMPARE(h.dialogCount(), 1);
            QVERIFY(tools.save(h.window(), name, language));
            QVERIFY(AppDialogs::closeTop(sync, true));
            QTRY_COMPARE(h.dialogCount(), 0);
        }

        QVERIFY(f.openTab<EmnifyScreen>(SidebarTab::emnify));
        QVERIFY(tools.save(h.window(), QStringLiteral("sim"), language));
        // The open Sim card screen picks up these in-place edits only after notifyListeners, which
        // must run before the offline image is saved.
        device->emnifyInfo->description = QStringLiteral("offline");
        device->emnifyInfo->status = QStringLiteral("suspended");
        device->emnifyInfo->smsLimit = QStringLiteral("20");
        h.data().notifyListeners();
        QVERIFY(tools.save(h.window(), QStringLiteral("sim_offline"), language));
        // This extra fixed size produces the sim_narrow image.
        h.window().resize(1000, 740);
        QVERIFY(tools.save(h.window(), QStringLiteral("sim_narrow"), language));
        h.window().resize(AppWindow::kMinimumSize);
        QVERIFY(tools.save(h.window(), QStringLiteral("sim_offline_min"), language));
    }

private:
    // Shared by all rows, this gallery writes every image under the "tools" name.
    const Gallery tools{QStringLiteral("tools")};
};

// The class is declared in this .cpp with Q_OBJECT, so the moc output is included below it.
QTEST_MAIN(TestSyncGallery)
#include "tst_syncgallery.moc"
