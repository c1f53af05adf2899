// Renders the device status screen in one and in two columns and at the smallest window, with its
// restart and update confirmations, in both languages, to <build>/gallery/tools/ to look at.

#include "state/Data.h"
#include "DeviceFixture.h"
#include "Gallery.h"
#include "ui/kit/AppWindow.h"
#include "ui/tools/status/StatusScreen.h"

#include <QTest>

using namespace morvel;
using morvel::testbed::DeviceFixture;
using morvel::testbed::Gallery;
using morvel::testbed::ScreenHarness;

namespace {

TrackerDataPtr device() {
    auto d = TrackerData::create({.imei = QStringLiteral("352000000000074"),
                                  .version = QStringLiteral("aster_hv3 / 2.1.0"),
                                  .source = QStringLiteral("SERVER"),
                                  .description = QStringLiteral("Truck of the north 7"),
                                  .status = QStringLiteral("online")});
    TrackerStatuses& s = d->statuses;
    s.imei = d->imei;
    s.imsi = QStringLiteral("8938000000000000001");
    s.hwVer = QStringLiteral("aster_hv3 / 2.1.0");
    s.mcuVer = QStringLiteral("1.7");
    s.sim = QStringLiteral("1");
    s.rssi = QStringLiteral("-91");
    s.opName = QStringLiteral("25501");
    s.gsm = QStringLiteral("5");
    s.gprs = QStringLiteral("10");
    s.connect = QStringLiteral("7");
    s.server = QStringLiteral("gps.example.net:21000");
    s.date = QStringLiteral("2024-05-01 12:00:00");
    s.gpsSync = QStringLiteral("3");
    s.gpsPos = QStringLiteral("50.4501, 30.5234");
    s.hdop = QStringLiteral("0.9");
    s.satt = QStringLiteral("9");
    s.worktime = QStringLiteral("93784");
    s.upload = QStringLiteral("2.0000");
    s.download = QStringLiteral("1.5000");
    return d;
}

}  // namespace

class TestStatusGallery : public QObject {
    Q_OBJECT
private slots:
    // Adds one data row per language, so render runs once for each language and every image is
    // saved under that language.
    void render_data() { Gallery::addLanguageRows(); }
    void render() {
        QFETCH(QString, language);
        // The fixture is built from the fully filled device below, so the first three images show
        // every status field populated.
        DeviceFixture f(device(), {.language = language});
        ScreenHarness& h = f.h;
        // Maps the device's operator code 25501 to a readable name, so the operator field has a
        // name to show.
        h.data().operators = {Operators{QStringLiteral("25501"), QStringLiteral("Kyivstar")}};
        // Adds a version entry under the same name that begins the device's hwVer, pairing 2.2.0
        // with the MCU version 1.7.
        h.data().versions.insert(QStringLiteral("aster_hv3"), {QStringLiteral("2.2.0"), QStringLiteral("1.7")});
        auto* screen = h.push(new StatusScreen(h.data()));
        for (int width : {1400, 1000}) {
            h.window().resize(width, 860);
            // The split point is 1200 px: 1400 gives two columns and 1000 gives one. QTRY waits
            // because the layout only changes once the resize has been processed.
            QTRY_COMPARE(screen->columns(), width > 1200 ? 2 : 1);
            QVERIFY(tools.save(h.window(), QStringLiteral("status_%1").arg(width > 1200 ? "two_columns" : "one_column"),
                               language));
        }
        // Even the smallest allowed window must fall back to a single column before it is
        // captured.
        h.window().resize(AppWindow::kMinimumSize);
        QTRY_COMPARE(screen->columns(), 1);
        QVERIFY(tools.save(h.window(), QStringLiteral("status_min"), language));
        // An offline device without SIM card or fix.
        TrackerStatuses& s = h.data().selectedTracker->statuses;
        s.imsi = QStringLiteral("EMPTY");
        // Loops over pointers to nine fields so that each one gets the same offline text.
        for (QString* f : {&s.rssi, &s.opName, &s.gpsPos, &s.satt, &s.hdop, &s.server, &s.date, &s.upload, &s.download})
            *f = QStringLiteral("Device offline");
        s.gpsSync.clear();
        s.worktime = QStringLiteral("-");
        s.gprs = QStringLiteral("0");
        h.data().selectedTracker->status = QStringLiteral("offline");
        // Called after the edits so the saved image shows the offline values rather than the
        // earlier ones.
        screen->refreshNow();
        QVERIFY(tools.save(h.window(), QStringLiteral("status_offline"), language));

        // Restores the online status, so both confirmation dialogs are captured over the online
        // view.
        h.data().selectedTracker->status = QStringLiteral("online");
        screen->refreshNow();
        (void)screen->reboot();
        // Waits for the dialog instead of checking once, since it may not be open yet when the
        // call returns.
        QVERIFY(h.waitUntil([&] { return h.topDialog() != nullptr; }));
        QVERIFY(tools.save(h.window(), QStringLiteral("status_restart_dialog"), language));
        QVERIFY(h.key(h.topDialog(), Qt::Key_Escape));
        // There must be no dialog left open, so that the next topDialog is the update
        // confirmation.
        QTRY_COMPARE(h.dialogCount(), 0);
        (void)screen->updateFirmware();
        QVERIFY(h.waitUntil([&] { return h.topDialog() != nullptr; }));
        QVERIFY(tools.save(h.window(), QStringLiteral("status_update_dialog"), language));
        QVERIFY(h.key(h.topDialog(), Qt::Key_Escape));
        QTRY_COMPARE(h.dialogCount(), 0);
    }

private:
    // The name given here selects the gallery subfolder that every image in this test is saved to.
    const Gallery tools{QStringLiteral("tools")};
};

QTEST_MAIN(TestStatusGallery)
#include "tst_statusgallery.moc"
