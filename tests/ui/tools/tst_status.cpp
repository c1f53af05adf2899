// The device status screen on the screen harness: one or two card columns by window width, the
// badge colours as drawn, the action buttons each status offers, copy and the map search, the
// refresh of a device of the account and of one on a COM port, the reboot on both roads, the
// firmware update on both roads with its result texts in both languages (and refused without a
// known target, with nothing sent to the tracker), flows whose screen goes away meanwhile, and the
// versions a poll of the device list brings.

#include "BuildSettings.h"
#include "state/Data.h"
#include "LogCapture.h"
#include "ScreenHarness.h"
#include "ui/kit/GlyphButton.h"
#include "ui/kit/Navigator.h"
#include "ui/shell/dashboard/DevicePoll.h"
#include "ui/tools/status/StatusRules.h"
#include "ui/tools/status/StatusScreen.h"
#include "ui/tools/status/StatusWidgets.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

using namespace morvel;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeTracker;
using morvel::testbed::LogCapture;
using morvel::testbed::ScreenHarness;

namespace {

// IMEI of the account device in the device list; serverDevice, statusReply, partlyEmptyReply and
// the poll and list replies all use it, so replies match the selected device.
const QString kImei = QStringLiteral("352000000000074");
// IMEI given to COM-sourced devices, so the COM refresh can show that the value came from the
// tracker's status line and not from the server record.
const QString kComImei = QStringLiteral("860000000000001");
// Port password. The COM tests store it in the device settings under "0012", and rebootCom expects
// the tracker to receive "UART:OPEN:" followed by exactly this text.
const QString kPassword = QString::fromLatin1(build::kDefaultUnlockPassword);

// A device of the account whose statuses are all filled.
TrackerDataPtr serverDevice(const QString& status = QStringLiteral("online")) {
    // The record's status defaults to "online". offeredActions also passes "ONLINE" and "offline"
    // to check case handling and the offline actions.
    auto d = TrackerData::create({.imei = kImei,
                                  .version = QStringLiteral("H1 / 2.0.5"),
                                  .source = QStringLiteral("SERVER"),
                                  .description = QStringLiteral("Truck 7"),
                                  .status = status});
    TrackerStatuses& s = d->statuses;
    // The status record's IMEI is what the IMEI row shows and what the IMEI copy button copies, so
    // a test can tell which source the screen used.
    s.imei = QStringLiteral("352000000000999");  // the record's own IMEI, unlike the list's
    s.imsi = QStringLiteral("8938000000000000001");
    s.hwVer = QStringLiteral("H1 / 2.0.5");
    s.mcuVer = QStringLiteral("1.7");
    s.sim = QStringLiteral("1");
    // With -70 the signal badge is in the success tone. badgeColours puts the tone boundaries at
    // -85, -86 and -99.
    s.rssi = QStringLiteral("-70");
    // This code is looked up in the operators table that Rig fills, so the operator label shows
    // the name from that table.
    s.opName = QStringLiteral("25501");
    s.gsm = QStringLiteral("1");
    s.gprs = QStringLiteral("17");
    s.gprsIp = QStringLiteral("10.0.0.2");
    s.ntp = QStringLiteral("1");
    s.connect = QStringLiteral("6");
    s.server = QStringLiteral("gps.example.net:21000");
    s.date = QStringLiteral("2024-05-01 12:00:00");
    // Sync code "3" is shown on the sync badge as "External antenna". An unlisted code such as "7"
    // shows as "Code: 7", as offeredActions checks.
    s.gpsSync = QStringLiteral("3");
    s.gpsPos = QStringLiteral("50.4501, 30.5234");
    s.hdop = QStringLiteral("0.9");
    s.satt = QStringLiteral("9");
    // The uptime row shows 90061 seconds as "1 d. 01:01:01", since 90061 = 86400 + 3600 + 60 + 1.
    // Other tests expect this default whenever a refresh leaves the record alone.
    s.worktime = QStringLiteral("90061");
    s.upload = QStringLiteral("2.0000");
    s.download = QStringLiteral("1.0000");
    return d;
}

// A status line of the fake tracker with the versions and GPRS state given.
QString statusLine(const QString& firmware, const QString& mcu, const QString& gprs = QStringLiteral("1")) {
    // Starts from the fake tracker's default colon-separated line and swaps only fields 5, 6 and
    // 12. Any other field keeps its default, so a line needs at least 13 fields or the indexing
    // fails.
    QStringList f = FakeTracker::defaultStatusLine().split(':');
    f[5] = firmware;
    f[6] = mcu;
    f[12] = gprs;
    return f.join(':');
}

// A tracker that takes a firmware image on "FOTA:update:<part>", restarts and comes back locked
// with the new versions.
void takesFirmware(FakeTracker& fake, const QString& part, const QString& newFirmware, const QString& newMcu) {
    // The handler captures the fake by reference, so the fake must outlive the screen's update
    // flow. The handler returns an empty list because it sends every reply itself.
    fake.onLine([part](const QString& l) { return l == "FOTA:update:" + part; },
                [&fake, newFirmware, newMcu](const QString&) {
                    // Order matters: it reports progress and finish, then locks and sets the new
                    // status line, and only then sends the boot text. A status read after the
                    // restart therefore sees the new versions and must unlock first.
                    fake.reply({"FOTA:DOWNLOAD:100", "FOTA:UPDT:FINISH"});
                    fake.setLocked(true);
                    fake.setStatusLine(statusLine(newFirmware, newMcu));
                    fake.sendRaw("Start\r\nmodem up\r\nActivate PDP [OK]\r\n", 500);
                    return QStringList{};
                });
}

// The placeholders take, in order, the IMEI, hwVer, gpsPos and worktime. For example
// statusReply("3600") should make the uptime row read "0 d. 01:00:00". Upload and download are
// sent as JSON numbers, not strings.
QByteArray statusReply(const QString& worktime, const QString& hwVer = QStringLiteral("H1 / 2.0.6"),
                       const QString& gpsPos = QStringLiteral("48.1, 11.5")) {
    return QStringLiteral("{\"status\":\"OK\",\"body\":{\"imei\":\"%1\",\"imsi\":\"8938\",\"hwVer\":\"%2\","
                          "\"mcuVer\":\"1.7\",\"sim\":\"1\",\"rssi\":\"-90\",\"opName\":\"25501\",\"gsm\":\"5\","
                          "\"gprs\":\"10\",\"gprsIp\":\"10.0.0.3\",\"ntp\":\"1\",\"connect\":\"7\","
                          "\"server\":\"gps.example.net:21000\",\"date\":\"2024-06-01\",\"gpsSync\":\"1\","
                          "\"gpsPos\":\"%3\",\"hdop\":\"1.1\",\"satt\":\"7\",\"worktime\":\"%4\","
                          "\"upload\":1048576,\"download\":2097152}}")
        .arg(kImei, hwVer, gpsPos, worktime)
        .toUtf8();
}

// Has the right IMEI but an empty hwVer and worktime "5". refreshServer expects the uptime row to
// stay at the default "1 d. 01:01:01", not "0 d. 00:00:05".
QByteArray partlyEmptyReply() {
    return "{\"status\":\"OK\",\"body\":{\"imei\":\"352000000000074\",\"hwVer\":\"\",\"worktime\":\"5\"}}";
}

// Alpha is ignored. Each of red, green and blue must differ by strictly less than the tolerance,
// so with the default 24 a difference of exactly 24 on one channel fails.
bool near(const QColor& a, const QColor& b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance;
}

// How many pixels of the image are close to the colour.
int pixelsOf(const QImage& image, const QColor& colour) {
    // Checks every pixel one by one, which is fine only because badge grabs are small.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), colour)) ++n;
    return n;
}

// Test fixture: one harness, one device and the StatusScreen pushed onto it. Tests read and click
// widgets by object name through the helpers below.
struct Rig {
    ScreenHarness h;
    TrackerDataPtr device;
    // A QPointer, so after a test deletes the screen, find and shown would work on a null root.
    // Those tests therefore look only at harness state afterwards.
    QPointer<StatusScreen> screen;
    // Counts calls of the callback passed to StatusScreen. A completed or refused firmware update
    // calls it once; the no-internet refusal and an update whose screen left do not call it.
    int updatedCalls = 0;
    FakeTracker* tracker = nullptr;

    explicit Rig(TrackerDataPtr d, const QString& language = QStringLiteral("en"), bool withTracker = false,
                 const QString& trackerStatus = statusLine("1.2.3", "0.9.1"))
        : h({.deviceServer = true, .language = language}), device(std::move(d)) {
        // 1280 is above the 1200-pixel threshold, so every test except columnsByWindowWidth starts
        // with two card columns.
        h.window().resize(1280, 900);
        // The account token is what updateServer expects as the "token" query value of the
        // firmware request.
        h.data().userInfo.token = QStringLiteral("acct-token");
        h.data().userInfo.jwt = QStringLiteral("jwt-1");
        h.data().operators = {Operators{QStringLiteral("25501"), QStringLiteral("Kyivstar")}};
        // Table of the newest firmware and MCU versions per hardware. A device at H1 2.0.5 with
        // MCU 1.7 is current, so its update button is hidden; 2.0.4, or MCU 1.6, brings it back.
        h.data().versions.insert(QStringLiteral("H1"), {QStringLiteral("2.0.5"), QStringLiteral("1.7")});
        if (withTracker) {
            tracker = h.addTracker(QStringLiteral("COM3"), trackerStatus);
            // Shortened reboot timing with four tries, so the COM reboot and update waits finish
            // within the test timeouts.
            h.data().driver->setRebootTiming(
                {.restartWaitMs = 2000, .bootWaitMs = 200, .retryPauseMs = 100, .tries = 4});
        }
        // The device must be in the list and selected before the screen is built, since the screen
        // fills its rows at construction. Entries added later, as in updateCom, need refreshNow.
        h.data().devices().trackers << device;
        h.data().selectedTracker = device;
        screen = h.push(new StatusScreen(h.data(), [this] { ++updatedCalls; }));
    }
    template <typename T = QWidget>
    T* find(const QString& name) {
        // Searches only under the screen. Dialogs are found through the window in dialogButton
        // instead.
        return h.find<T>(name, screen.data());
    }
    QString value(const QString& row) { return find<QLabel>(row + QStringLiteral("Value"))->text(); }
    // isVisibleTo asks whether the widget would show as part of the screen, so a hidden button
    // counts as not offered whether or not the window is on display.
    bool shown(const QString& name) { return find<QWidget>(name)->isVisibleTo(screen); }
    QPushButton* dialogButton(const QString& label) {
        // Returns the first visible button in the whole window whose text matches exactly, or
        // null. Labels must be given exactly as localized, such as t.continueButton() in Ukrainian
        // runs.
        for (auto* b : h.window().findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == label) return b;
        return nullptr;
    }
    // Clicks the dialog's button with the label once the dialog is open.
    bool answer(const QString& label) {
        // Returns false if no such button shows up within the harness wait, so a missing
        // confirmation fails the QVERIFY around answer instead of crashing on a null click.
        if (!h.waitUntil([&] { return dialogButton(label) != nullptr; })) return false;
        return h.click(dialogButton(label));
    }
};

}  // namespace

class TestStatus : public QObject {
    Q_OBJECT
private slots:
    void columnsByWindowWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        // 1200 is the last width with one column and 1201 the first with two. This checks that the
        // threshold is exclusive.
        QTest::newRow("1200: one column") << 1200 << 1;
        QTest::newRow("1201: two columns") << 1201 << 2;
    }
    void columnsByWindowWidth() {
        QFETCH(int, width);
        QFETCH(int, columns);
        Rig r(serverDevice());
        r.h.window().resize(width, 900);
        // Column changes may be applied after the resize event, hence the retrying compare.
        QTRY_COMPARE(r.screen->columns(), columns);
        auto* details = r.find(QStringLiteral("statusDeviceCard"));
        auto* network = r.find(QStringLiteral("statusNetworkCard"));
        auto* navigation = r.find(QStringLiteral("statusNavigationCard"));
        QTRY_VERIFY(details->width() > 0);
        if (columns == 1) {
            // One column, in order, each card under the one before.
            QTRY_COMPARE(network->x(), details->x());
            QVERIFY(network->y() >= details->y() + details->height());
            QVERIFY(navigation->y() >= network->y() + network->height());
            // In one column all four card column indexes are 0. The two-column branch checks only
            // the first two cards.
            QCOMPARE(r.screen->cardColumns(), (QList<int>{0, 0, 0, 0}));
        } else {
            // The network card beside the details, at the same height.
            QTRY_VERIFY(network->x() > details->x() + details->width());
            QCOMPARE(network->y(), details->y());
            QCOMPARE(r.screen->cardColumns().value(0), 0);
            QCOMPARE(r.screen->cardColumns().value(1), 1);
        }
    }

    void badgeColours_data() {
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("rssi");
        QTest::addColumn<QString>("sim");
        QTest::addColumn<int>("tone");
        // Each row sets only the value that its badge reads. The signal rows keep SIM "1" and the
        // SIM rows keep RSSI -70, so no other badge changes tone.
        QTest::newRow("sim connected") << "simBadge"
                                       << "-70"
                                       << "1" << int(status::Tone::success);
        QTest::newRow("sim disconnected") << "simBadge"
                                          << "-70"
                                          << "0" << int(status::Tone::error);
        // -85 is the weakest success value and -86 already a warning. -99 is an error, and so is
        // RSSI text that is not a number.
        QTest::newRow("signal -85") << "signalBadge"
                                    << "-85"
                                    << "1" << int(status::Tone::success);
        QTest::newRow("signal -86") << "signalBadge"
                                    << "-86"
                                    << "1" << int(status::Tone::warning);
        QTest::newRow("signal -99") << "signalBadge"
                                    << "-99"
                                    << "1" << int(status::Tone::error);
        QTest::newRow("signal not a number") << "signalBadge"
                                             << "n/a"
                                             << "1" << int(status::Tone::error);
    }
    void badgeColours() {
        QFETCH(QString, badge);
        QFETCH(QString, rssi);
        QFETCH(QString, sim);
        QFETCH(int, tone);
        auto d = serverDevice();
        d->statuses.rssi = rssi;
        d->statuses.sim = sim;
        Rig r(d);
        auto* b = r.find<status::StatusBadge>(badge);
        QTRY_VERIFY(b->isVisible() && b->width() > 0);
        const QImage image = b->grab().toImage();
        const QColor wanted = status::toneColour(status::Tone(tone));
        // The border and the text are drawn in the tone; no other status colour appears.
        QVERIFY2(pixelsOf(image, wanted) > 20, qPrintable(QString::number(pixelsOf(image, wanted))));
        for (status::Tone other : {status::Tone::success, status::Tone::warning, status::Tone::error})
            if (other != status::Tone(tone)) QCOMPARE(pixelsOf(image, status::toneColour(other)), 0);
        // The ends are rounded: the corner stays unpainted, the middle of the left edge is the border.
        const QImage full = b->grab().toImage();
        // A second grab of the same badge. The top-left corner must not match the tone, and the
        // middle of the left edge must match it with the looser tolerance of 60.
        QVERIFY(!near(full.pixelColor(0, 0), wanted));
        QVERIFY(near(full.pixelColor(0, full.height() / 2), wanted, 60));
    }

    void offeredActions_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("imsi");
        QTest::addColumn<QString>("hwVer");
        QTest::addColumn<QString>("gpsPos");
        QTest::addColumn<QString>("gpsSync");
        QTest::addColumn<bool>("iccidCopy");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("reboot");
        QTest::addColumn<bool>("map");
        QTest::addColumn<QString>("iccid");
        QTest::addColumn<QString>("sync");
        QTest::newRow("current and online") << "online"
                                            << "8938"
                                            << "H1 / 2.0.5"
                                            << "50.1, 30.2"
                                            << "3" << true << false << true << true << "8938"
                                            << "External antenna";
        // Upper-case "ONLINE" and "H1/2.0.5" without blanks must still count as online and
        // current. The last compare lower-cases the status for the same reason.
        QTest::newRow("without blanks") << "ONLINE"
                                        << "8938"
                                        << "H1/2.0.5"
                                        << "50.1, 30.2"
                                        << "7" << true << false << true << true << "8938"
                                        << "Code: 7";
        // IMSI "EMPTY" reads as no SIM card and hides the ICCID copy. 2.0.4 is older than the
        // table's 2.0.5, so an update is offered. Offline hides reboot and the map, and the sync
        // row becomes plain text instead of a badge.
        QTest::newRow("newer firmware") << "offline"
                                        << "EMPTY"
                                        << "H1 / 2.0.4"
                                        << "Device offline"
                                        << "" << false << true << false << false << "There is no SIM card"
                                        << "Device offline";
    }
    void offeredActions() {
        QFETCH(QString, status);
        QFETCH(QString, imsi);
        QFETCH(QString, hwVer);
        QFETCH(QString, gpsPos);
        QFETCH(QString, gpsSync);
        QFETCH(bool, iccidCopy);
        QFETCH(bool, update);
        QFETCH(bool, reboot);
        QFETCH(bool, map);
        QFETCH(QString, iccid);
        QFETCH(QString, sync);
        auto d = serverDevice(status);
        d->statuses.imsi = imsi;
        d->statuses.hwVer = hwVer;
        d->statuses.gpsPos = gpsPos;
        d->statuses.gpsSync = gpsSync;
        Rig r(d);
        QCOMPARE(r.shown("iccidCopyButton"), iccidCopy);
        QCOMPARE(r.shown("firmwareUpdateButton"), update);
        QCOMPARE(r.shown("rebootButton"), reboot);
        QCOMPARE(r.shown("gpsMapButton"), map);
        QVERIFY(r.shown("imeiCopyButton"));
        QCOMPARE(r.value("iccid"), iccid);
        // Builds the expected row from the text after the first '/', trimmed: "H1/2.0.5" gives
        // "2.0.5 / 1.7", the same as "H1 / 2.0.5".
        QCOMPARE(r.value("firmware"), QStringLiteral("%1 / 1.7").arg(hwVer.mid(hwVer.indexOf('/') + 1).trimmed()));
        if (sync == QStringLiteral("Device offline")) {
            QVERIFY(!r.shown("syncBadge"));
            QVERIFY(r.shown("syncValue"));
            QCOMPARE(r.value("sync"), sync);
        } else {
            QVERIFY(r.shown("syncBadge"));
            QCOMPARE(r.find<status::StatusBadge>("syncBadge")->text(), sync);
        }
        QCOMPARE(r.value("uptime"), QStringLiteral("1 d. 01:01:01"));
        QCOMPARE(r.find<QLabel>("operatorName")->text(), QStringLiteral("Kyivstar"));
        QCOMPARE(r.find<status::StatusBadge>("statusOnlineBadge")->text(),
                 status.toLower() == "online" ? QStringLiteral("Online") : QStringLiteral("Offline"));
    }

    // The two Copy buttons stand each beside its value; a reader hears a button alone, so each is
    // named by what it copies. The tooltip stays the short word.
    void copyButtonsSayWhatTheyCopy_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("imei");
        QTest::addColumn<QString>("iccid");
        QTest::addColumn<QString>("tip");
        QTest::newRow("en") << "en"
                            << "Copy IMEI"
                            << "Copy ICCID SIM"
                            << "Copy";
        QTest::newRow("uk") << "uk"
                            << "Копіювати: IMEI"
                            << "Копіювати: ICCID SIM"
                            << "Копіювати";
    }
    void copyButtonsSayWhatTheyCopy() {
        QFETCH(QString, language);
        QFETCH(QString, imei);
        QFETCH(QString, iccid);
        QFETCH(QString, tip);
        Rig r(serverDevice(), language);
        QCOMPARE(r.find(QStringLiteral("imeiCopyButton"))->accessibleName(), imei);
        QCOMPARE(r.find(QStringLiteral("iccidCopyButton"))->accessibleName(), iccid);
        QCOMPARE(r.find(QStringLiteral("imeiCopyButton"))->toolTip(), tip);
    }

    void copyAndMap() {
        // Capture starts before the screen exists, and clear() below drops earlier lines, so only
        // the failed map open is checked for its log line.
        LogCapture::install();
        Rig r(serverDevice());
        QVERIFY(r.h.click(r.find(QStringLiteral("imeiCopyButton"))));
        // The status record's IMEI, not the device list's.
        QCOMPARE(r.h.clipboard().text(), QStringLiteral("352000000000999"));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("Copied successfully"));
        QVERIFY(r.h.click(r.find(QStringLiteral("iccidCopyButton"))));
        QCOMPARE(r.h.clipboard().text(), QStringLiteral("8938000000000000001"));

        // The map query is the record's gpsPos text decoded unchanged, together with api=1 on the
        // build's map search host.
        QVERIFY(r.h.click(r.find(QStringLiteral("gpsMapButton"))));
        QCOMPARE(r.h.urls().opened.size(), 1);
        const QUrl url = r.h.urls().opened.first();
        QCOMPARE(url.scheme(), QStringLiteral("https"));
        QCOMPARE(url.host(), QString::fromLatin1(build::kMapSearchHost));
        QCOMPARE(url.path(), QStringLiteral("/maps/search/"));
        QCOMPARE(QUrlQuery(url).queryItemValue("api"), QStringLiteral("1"));
        QCOMPARE(QUrlQuery(url).queryItemValue("query", QUrl::FullyDecoded), QStringLiteral("50.4501, 30.5234"));

        // A system that cannot open the address: nothing for the user, a line in the log.
        r.h.urls().canOpen = false;
        LogCapture::clear();
        QVERIFY(r.h.click(r.find(QStringLiteral("gpsMapButton"))));
        QVERIFY(LogCapture::startsWith(QStringLiteral("[GO_TO_MAPS] ERROR")));
        LogCapture::uninstall();
    }

    void refreshServer_data() {
        QTest::addColumn<QByteArray>("statusBody");
        QTest::addColumn<QString>("listStatus");
        QTest::addColumn<QString>("uptime");
        QTest::addColumn<QString>("badge");
        // The filled reply's worktime 3600 gives "0 d. 01:00:00". In the other two rows the uptime
        // keeps the default, and only the list status decides the badge and the reboot button.
        QTest::newRow("filled record") << statusReply("3600") << "online"
                                       << "0 d. 01:00:00"
                                       << "Online";
        QTest::newRow("partly empty record, now offline") << partlyEmptyReply() << "offline"
                                                          << "1 d. 01:01:01"
                                                          << "Offline";
        // An empty device list leaves the device's status as an empty string, and that counts as
        // Offline.
        QTest::newRow("error body, not listed") << QByteArray("Error") << ""
                                                << "1 d. 01:01:01"
                                                << "Offline";
    }
    void refreshServer() {
        QFETCH(QByteArray, statusBody);
        QFETCH(QString, listStatus);
        QFETCH(QString, uptime);
        QFETCH(QString, badge);
        Rig r(serverDevice());
        // The 200 ms delay keeps the wait overlay up long enough for its text to be read before
        // the reply clears it.
        r.h.deviceServer()->setRoute("GET", "/api/status",
                                     CannedReply::json(statusBody).after(std::chrono::milliseconds(200)));
        const QByteArray list =
            listStatus.isEmpty()
                ? QByteArray("[]")
                : QStringLiteral("[{\"imei\":\"%1\",\"status\":\"%2\"}]").arg(kImei, listStatus).toUtf8();
        r.h.deviceServer()->setRoute("GET", "/api/imeis", CannedReply::json(list));
        QVERIFY(r.h.click(r.find(QStringLiteral("statusRefreshButton"))));
        QTRY_COMPARE(r.h.overlayText(), QStringLiteral("Please, wait a moment"));
        QTRY_VERIFY(!r.h.overlayShown());
        QTRY_COMPARE(r.value("uptime"), uptime);
        QCOMPARE(r.find<status::StatusBadge>("statusOnlineBadge")->text(), badge);
        QCOMPARE(r.shown("rebootButton"), listStatus == "online");
        QCOMPARE(r.device->status, listStatus);
        // No row, error body included, raises a toast. Refresh failures stay silent.
        QCOMPARE(r.h.toastText(), QString());
    }

    // The dashboard's poll brings the account device's versions: the firmware row and its update
    // offer follow whatever part changed, the MCU version alone too.
    void pollChangesTheVersions_data() {
        QTest::addColumn<QString>("mcuBefore");
        QTest::addColumn<QString>("sw");
        QTest::addColumn<QString>("mcu");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("update");
        // Only the MCU changes here. 1.6 is older than the table's 1.7, so the update offer
        // appears even though the firmware stays at the newest 2.0.5.
        QTest::newRow("only the MCU, now older") << "1.7"
                                                 << "2.0.5"
                                                 << "1.6"
                                                 << "2.0.5 / 1.6" << true;
        QTest::newRow("only the MCU, now the newest") << "1.6"
                                                      << "2.0.5"
                                                      << "1.7"
                                                      << "2.0.5 / 1.7" << false;
        QTest::newRow("only the firmware") << "1.7"
                                           << "2.0.4"
                                           << "1.7"
                                           << "2.0.4 / 1.7" << true;
    }
    void pollChangesTheVersions() {
        QFETCH(QString, mcuBefore);
        QFETCH(QString, sw);
        QFETCH(QString, mcu);
        QFETCH(QString, firmware);
        QFETCH(bool, update);
        auto d = serverDevice();
        d->statuses.mcuVer = mcuBefore;
        Rig r(d);
        QCOMPARE(r.value("firmware"), QStringLiteral("2.0.5 / %1").arg(mcuBefore));
        // Before the poll the offer depends only on the MCU, since the firmware is at the table's
        // newest 2.0.5.
        QCOMPARE(r.shown("firmwareUpdateButton"), mcuBefore != QStringLiteral("1.7"));
        r.h.deviceServer()->setRoute(
            "GET", "/api/imeis",
            CannedReply::json(QStringLiteral("[{\"imei\":\"%1\",\"hw\":\"H1\",\"sw\":\"%2\",\"mcu\":\"%3\","
                                             "\"status\":\"online\",\"timestamp\":\"\"}]")
                                  .arg(kImei, sw, mcu)
                                  .toUtf8()));
        // Runs one dashboard poll cycle to completion. The screen must then pick up the new
        // versions from the shared device without its own refresh.
        QCoro::waitFor(devicepoll::runCycle(r.h.data()));
        QCOMPARE(r.h.deviceServer()->requestsTo(QStringLiteral("/api/imeis")).size(), 1);
        QTRY_COMPARE(r.value("firmware"), firmware);
        QTRY_COMPARE(r.shown("firmwareUpdateButton"), update);
        QCOMPARE(r.device->statuses.mcuVer, mcu);
    }

    void refreshCom_data() {
        QTest::addColumn<bool>("answers");
        QTest::newRow("status line") << true;
        QTest::newRow("no reply") << false;
    }
    void refreshCom() {
        QFETCH(bool, answers);
        auto d = serverDevice();
        d->source = QStringLiteral("COM");
        d->imei = kComImei;
        Rig r(d, QStringLiteral("en"), true);
        QVERIFY(r.tracker);
        // A silent tracker receives INFO:stat but never answers, so the overlay has to close by
        // timeout within the 10-second wait.
        if (!answers) r.tracker->setSilent(true);
        QVERIFY(r.h.click(r.find(QStringLiteral("statusRefreshButton"))));
        QVERIFY(r.tracker->waitForLine(QStringLiteral("INFO:stat")));
        QTRY_VERIFY_WITH_TIMEOUT(!r.h.overlayShown(), 10000);
        if (answers) {
            QTRY_COMPARE(r.value("imei"), kComImei);
            QCOMPARE(r.value("firmware"), QStringLiteral("1.2.3 / 0.9.1"));
            // The COM path shows the uptime in the tracker's own "01d02h03m" form, not the server
            // path's "d." form.
            QCOMPARE(r.value("uptime"), QStringLiteral("01d02h03m"));
        } else {
            r.h.wait(std::chrono::milliseconds(300));
            // With no reply the server record's values stay, and no toast reports the timeout.
            QCOMPARE(r.value("imei"), QStringLiteral("352000000000999"));
            QCOMPARE(r.h.toastText(), QString());
        }
    }

    void rebootServer_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("killRequests");
        // Restart sends exactly one kill request and Cancel none. The 200 ms wait below gives a
        // late request time to be counted.
        QTest::newRow("restart") << "Restart" << 1;
        QTest::newRow("cancel") << "Cancel" << 0;
    }
    void rebootServer() {
        QFETCH(QString, button);
        QFETCH(int, killRequests);
        Rig r(serverDevice());
        r.h.deviceServer()->setRoute("GET", "/api/kill", CannedReply::json("{\"status\":\"OK\"}"));
        QVERIFY(r.h.click(r.find(QStringLiteral("rebootButton"))));
        QVERIFY(r.answer(button));
        QTRY_VERIFY(!r.h.overlayShown());
        QTRY_COMPARE(r.h.dialogCount(), 0);
        r.h.wait(std::chrono::milliseconds(200));
        QCOMPARE(r.h.deviceServer()->requestsTo("/api/kill").size(), killRequests);
        QCOMPARE(r.h.toastText(), QString());
    }

    // Neither a restart nor a firmware update is started by an Enter pressed by habit: each
    // confirmation opens on Cancel, and Enter there cancels. Both action buttons are named for
    // screen readers by what they do; the update's tooltip asks its question.
    void confirmationsByKeys_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("focused");
        for (const char* language : {"en", "uk"}) {
            // Both rows expect focus on appDialogFirstButton. The comment above holds that this is
            // Cancel, so Return must close the dialog without any request.
            QTest::addRow("restart %s", language) << language << "rebootButton"
                                                  << "appDialogFirstButton";
            QTest::addRow("update %s", language) << language << "firmwareUpdateButton"
                                                 << "appDialogFirstButton";
        }
    }
    void confirmationsByKeys() {
        QFETCH(QString, language);
        QFETCH(QString, button);
        QFETCH(QString, focused);
        auto d = serverDevice();
        // 2.0.4 makes the update button visible, so both actions can be tested on one device.
        d->statuses.hwVer = QStringLiteral("H1 / 2.0.4");
        Rig r(d, language);
        const auto& t = AppLocalizations::forLanguage(language);
        r.h.deviceServer()->setRoute("GET", "/api/kill", CannedReply::json("{\"status\":\"OK\"}"));
        auto* action = r.find<GlyphButton>(button);
        QVERIFY(action && action->isVisibleTo(r.screen));
        QCOMPARE(action->accessibleName(),
                 button == "rebootButton" ? t.rebootDeviceButton() : t.updateFirmwareButton());
        if (button == "firmwareUpdateButton") QCOMPARE(action->toolTip(), t.confirmUpdateDevice());
        QVERIFY(r.h.click(action));
        QVERIFY(r.h.waitUntil([&] { return r.h.topDialog() != nullptr; }));
        QTRY_VERIFY(QApplication::focusWidget() && r.h.topDialog()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(r.h.dialogCount(), 0);
        r.h.wait(std::chrono::milliseconds(200));
        QVERIFY(!r.h.overlayShown());
        QCOMPARE(r.h.deviceServer()->requestsTo("/api/kill").size(), 0);
        QCOMPARE(r.h.deviceServer()->requestsTo("/api/fotacpu").size(), 0);
    }

    void rebootCom() {
        auto d = serverDevice();
        d->source = QStringLiteral("COM");
        d->imei = kComImei;
        // The rebootCom flow is expected to unlock the port after the restart with this stored
        // value.
        d->settings[QStringLiteral("0012")] = kPassword;
        Rig r(d, QStringLiteral("en"), true);
        QVERIFY(r.tracker);
        // The tracker comes back locked after INFO:kill. The reboot is complete only once the
        // screen reopens the port with the password, so an unlocked tracker proves it happened.
        r.tracker->restartsLockedOnKill();
        QVERIFY(r.h.click(r.find(QStringLiteral("rebootButton"))));
        QVERIFY(r.h.topDialog());
        QVERIFY(r.h.topDialog()->findChildren<QLabel*>().size() > 0);
        QVERIFY(r.answer(QStringLiteral("Restart")));
        QTRY_COMPARE(r.h.overlayText(), QStringLiteral("Waiting for the reboot"));
        QVERIFY(r.tracker->waitForLine(QStringLiteral("INFO:kill")));
        // 15 seconds covers the shortened restart wait plus up to four boot retries set in Rig.
        QVERIFY(r.tracker->waitForLine(QStringLiteral("UART:OPEN:") + kPassword, 15000));
        QTRY_VERIFY_WITH_TIMEOUT(!r.h.overlayShown(), 15000);
        QVERIFY(!r.tracker->isLocked());
        QCOMPARE(r.h.toastText(), QString());
    }

    void updateServer_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::newRow("started") << "en" << QByteArray("{\"status\":\"OK\"}") << true;
        // A JSON reply with status ERROR, and in the Ukrainian row a body that is not JSON, both
        // end in the localized "try later" toast.
        QTest::newRow("refused") << "en" << QByteArray("{\"status\":\"ERROR\"}") << false;
        QTest::newRow("started uk") << "uk" << QByteArray("{\"status\":\"OK\"}") << true;
        QTest::newRow("not JSON uk") << "uk" << QByteArray("<html>") << false;
    }
    void updateServer() {
        QFETCH(QString, language);
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        auto d = serverDevice();
        d->statuses.hwVer = QStringLiteral("H1 / 2.0.4");
        Rig r(d, language);
        const auto& t = AppLocalizations::forLanguage(language);
        r.h.deviceServer()->setRoute("GET", "/api/fotacpu", CannedReply::json(reply));
        // After a started update the screen reads the status again. This reply carries hwVer
        // 2.0.5, which makes the device current and hides the offer.
        r.h.deviceServer()->setRoute("GET", "/api/status", CannedReply::json(statusReply("60", "H1 / 2.0.5")));
        QVERIFY(r.h.click(r.find(QStringLiteral("firmwareUpdateButton"))));
        QVERIFY(r.h.waitUntil([&] { return r.h.topDialog() != nullptr; }));
        // The confirmation names what is to be updated.
        bool named = false;
        for (auto* l : r.h.topDialog()->findChildren<QLabel*>())
            if (l->accessibleDescription() == t.updateTargetNotice(t.modemLabel())) named = true;
        QVERIFY(named);
        QVERIFY(r.answer(t.continueButton()));
        QTRY_COMPARE(r.h.toastText(), ok ? t.updatedToast() : t.errorTryLater());
        QTRY_VERIFY(!r.h.overlayShown());
        QCOMPARE(r.h.deviceServer()->requestsTo("/api/fotacpu").size(), 1);
        QCOMPARE(r.h.deviceServer()->requestsTo("/api/fotacpu").first().queryValue("token"),
                 QStringLiteral("acct-token"));
        // The callback fires once whether the server started the update or refused it.
        QCOMPARE(r.updatedCalls, 1);
        if (ok) {
            QCOMPARE(r.device->version, QStringLiteral("H1 / 2.0.5"));
            QCOMPARE(r.value("firmware"), QStringLiteral("2.0.5 / 1.7"));
            QVERIFY(!r.shown("firmwareUpdateButton"));
        } else {
            // On refusal the status is not re-read into the record, so the device keeps 2.0.4.
            QCOMPARE(r.device->statuses.hwVer, QStringLiteral("H1 / 2.0.4"));
        }
    }

    void updateWithoutInternet_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("imsi");
        QTest::addColumn<QString>("gprs");
        QTest::addColumn<bool>("asks");
        // An empty IMSI refuses at once, without a confirmation. GPRS "0" or "OK" refuses only
        // after Continue. GPRS "17" is not treated as lacking internet.
        QTest::newRow("no SIM") << "en"
                                << ""
                                << "17" << false;
        QTest::newRow("no GPRS") << "en"
                                 << "8938"
                                 << "0" << true;
        QTest::newRow("no GPRS uk") << "uk"
                                    << "8938"
                                    << "OK" << true;
    }
    void updateWithoutInternet() {
        QFETCH(QString, language);
        QFETCH(QString, imsi);
        QFETCH(QString, gprs);
        QFETCH(bool, asks);
        auto d = serverDevice();
        d->statuses.hwVer = QStringLiteral("H1 / 2.0.4");
        d->statuses.imsi = imsi;
        d->statuses.gprs = gprs;
        Rig r(d, language);
        const auto& t = AppLocalizations::forLanguage(language);
        // The flow's toast is expected to appear through the shared data's main context, so the
        // test points that context at the screen before the click.
        r.h.data().mainContext = r.screen.data();
        QVERIFY(r.h.click(r.find(QStringLiteral("firmwareUpdateButton"))));
        if (asks) QVERIFY(r.answer(t.continueButton()));
        QTRY_COMPARE(r.h.toastText(), t.deviceWithoutInternet());
        QCOMPARE(r.h.dialogCount(), 0);
        QVERIFY(!r.h.overlayShown());
        QCOMPARE(r.h.deviceServer()->requestsTo("/api/fotacpu").size(), 0);
        QCOMPARE(r.updatedCalls, 0);
    }

    void updateCom() {
        auto d = serverDevice();
        d->source = QStringLiteral("COM");
        d->imei = kComImei;
        d->version = QStringLiteral("TR10 / 1.2.3");
        d->statuses.hwVer = QStringLiteral("TR10 / 1.2.3");
        d->statuses.mcuVer = QStringLiteral("0.9.1");
        d->settings[QStringLiteral("0012")] = kPassword;
        Rig r(d, QStringLiteral("en"), true);
        QVERIFY(r.tracker);
        // Inserted after the screen was built, so refreshNow below is needed for the screen to
        // compare TR10 1.2.3 against the newest 1.3.0 and offer the update.
        r.h.data().versions.insert(QStringLiteral("TR10"), {QStringLiteral("1.3.0"), QStringLiteral("0.9.1")});
        r.screen->refreshNow();
        takesFirmware(*r.tracker, "cpu", "1.3.0", "0.9.1");
        QVERIFY(r.h.click(r.find(QStringLiteral("firmwareUpdateButton"))));
        QVERIFY(r.answer(QStringLiteral("Continue")));
        // The update waits for the tracker's restart and for unlocking it again, so the toast may
        // take up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(r.h.toastText(), QStringLiteral("Updated."), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!r.h.overlayShown(), 10000);
        QStringList fota;
        for (const QString& l : r.tracker->receivedLines())
            if (l.startsWith("FOTA:")) fota << l;
        // Exactly one FOTA line, the cpu part. The MCU already matches the table's 0.9.1, so no
        // second image is requested.
        QCOMPARE(fota, QStringList{"FOTA:update:cpu"});
        QTRY_COMPARE(r.device->version, QStringLiteral("TR10 / 1.3.0"));
        QCOMPARE(r.value("firmware"), QStringLiteral("1.3.0 / 0.9.1"));
        QCOMPARE(r.updatedCalls, 1);
    }

    void updateComRefused_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("tableEntry");
        QTest::addColumn<bool>("password");
        // With no table entry there is no known target; with no stored port password the port
        // cannot be opened again. Either way the update is refused.
        QTest::newRow("hardware not in the table") << "en" << false << true;
        QTest::newRow("hardware not in the table uk") << "uk" << false << true;
        QTest::newRow("no port password") << "en" << true << false;
    }
    void updateComRefused() {
        QFETCH(QString, language);
        QFETCH(bool, tableEntry);
        QFETCH(bool, password);
        auto d = serverDevice();
        d->source = QStringLiteral("COM");
        d->imei = kComImei;
        d->version = QStringLiteral("TR10 / 1.2.3");
        d->statuses.hwVer = QStringLiteral("TR10 / 1.2.3");
        if (password) d->settings[QStringLiteral("0012")] = kPassword;
        Rig r(d, language, true);
        QVERIFY(r.tracker);
        if (tableEntry)
            r.h.data().versions.insert(QStringLiteral("TR10"), {QStringLiteral("1.3.0"), QStringLiteral("0.9.1")});
        r.screen->refreshNow();
        const auto& t = AppLocalizations::forLanguage(language);
        // Drops the lines that refreshNow sent, so the check below sees only what the update
        // attempt sent.
        r.tracker->clearReceived();
        QVERIFY(r.h.click(r.find(QStringLiteral("firmwareUpdateButton"))));
        QVERIFY(r.answer(t.continueButton()));
        QTRY_COMPARE(r.h.toastText(), t.errorTryLater());
        QTRY_VERIFY(!r.h.overlayShown());
        r.h.wait(std::chrono::milliseconds(300));
        // Nothing at all reached the tracker, an update line least of all.
        QCOMPARE(r.tracker->receivedLines(), QStringList{});
        // The callback still fires once on this refusal, unlike the no-internet refusal, which
        // leaves it at zero.
        QCOMPARE(r.updatedCalls, 1);
    }

    void screenGoneDuringRefresh() {
        Rig r(serverDevice());
        r.h.deviceServer()->setRoute("GET", "/api/status",
                                     CannedReply::json(statusReply("3600")).after(std::chrono::milliseconds(400)));
        // The list route fails and the status reply is delayed 400 ms, so the screen is deleted
        // while the read is still pending.
        r.h.deviceServer()->setRoute("GET", "/api/imeis", CannedReply::errorBody());
        QVERIFY(r.h.click(r.find(QStringLiteral("statusRefreshButton"))));
        QTRY_VERIFY(r.h.overlayShown());
        delete r.screen.data();
        QTRY_VERIFY(!r.h.overlayShown());
        r.h.wait(std::chrono::milliseconds(300));
        QCOMPARE(r.h.toastText(), QString());
        // The state still takes what was read.
        QCOMPARE(r.device->statuses.worktime, QStringLiteral("3600"));
    }

    void screenGoneDuringUpdate() {
        auto d = serverDevice();
        d->statuses.hwVer = QStringLiteral("H1 / 2.0.4");
        Rig r(d);
        r.h.deviceServer()->setRoute("GET", "/api/fotacpu",
                                     CannedReply::json("{\"status\":\"OK\"}").after(std::chrono::milliseconds(400)));
        r.h.deviceServer()->setRoute("GET", "/api/status", CannedReply::json(statusReply("60", "H1 / 2.0.5")));
        QVERIFY(r.h.click(r.find(QStringLiteral("firmwareUpdateButton"))));
        QVERIFY(r.answer(QStringLiteral("Continue")));
        QTRY_VERIFY(r.h.overlayShown());
        // The screen leaves the navigator (as when the user leaves the tab).
        r.h.navigator().reset(new morvel::testbed::EmptyScreen);
        QVERIFY(!Navigator::isStillShown(r.screen.data()));
        QTRY_VERIFY(!r.h.overlayShown());
        // 800 ms covers the 400 ms delayed firmware reply and the status read after it.
        r.h.wait(std::chrono::milliseconds(800));
        QCOMPARE(r.h.toastText(), QString());
        QCOMPARE(r.updatedCalls, 0);
    }

    void screenGoneWhileAsking() {
        Rig r(serverDevice());
        QVERIFY(r.h.click(r.find(QStringLiteral("rebootButton"))));
        QVERIFY(r.h.waitUntil([&] { return r.h.topDialog() != nullptr; }));
        // Deleting the screen while its reboot confirmation is open must close that dialog and
        // send no kill request.
        delete r.screen.data();
        QTRY_COMPARE(r.h.dialogCount(), 0);
        r.h.wait(std::chrono::milliseconds(200));
        QVERIFY(!r.h.overlayShown());
        QCOMPARE(r.h.deviceServer()->requestsTo("/api/kill").size(), 0);
    }
};

// Creates the application and runs every private slot as a test. Each _data slot supplies the rows
// for the slot of the same name.
QTEST_MAIN(TestStatus)
#include "tst_status.moc"
