// The side menu on the screen harness: adding and deleting by IMEI with every result text, the
// checks before anything is sent, offline refusals, the rescan under Data::isScanning, the web
// panel through the URL opener, back, and logout from the dashboard and from a screen over it.
#include "BuildSettings.h"
#include "FakeServers.h"
#include "LogCapture.h"
#include "RefusingPorts.h"
#include "link/SerialWorker.h"
#include "ScreenHarness.h"
#include "SignedIn.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/InputFields.h"
#include "ui/kit/Pictures.h"
#include "ui/shell/dashboard/Dashboard.h"
#include "ui/shell/dashboard/NavDrawer.h"

#include <QLabel>

#include <cerrno>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QTest>

using namespace morvel;
using namespace morvel::testbed;
using namespace std::chrono_literals;

// Registers CannedReply with Qt's meta-type system, which QTest::addColumn and QFETCH need before
// a reply can be used as a data column in addResults_data and deleteResults_data.
Q_DECLARE_METATYPE(morvel::testbed::CannedReply)

namespace {

// Every Setup signs in with this token unless given another;
// comDeviceNotYetBoundIsBoundOnTheDevice expects to find it in the fake tracker's setting "0008"
// after adding.
const QString kToken = QStringLiteral("menu-token-8");
// Rescans expect it back in the list under the key with the "_COM" suffix.
const QString kComImei = QStringLiteral("860000000000001");  // the fake tracker's IMEI
// The IMEI typed into the dialogs. Where Setup lists it as a SERVER device, adding it is refused
// as already added and deleting it goes through; with the default list it is not on the account.
const QString kImei = QStringLiteral("350000000000001");

// A dashboard with its menu open, the poll held off.
struct Setup {
    // The default list holds one SERVER device whose IMEI differs from kImei, so adding kImei
    // reaches the server. Signing in comes first, then the list and its folders; the one-hour poll
    // period keeps status polls out of the request counts the tests check.
    explicit Setup(const QString& token = kToken,
                   QList<TrackerDataPtr> devices = {listedDevice("350000000000099", "SERVER")})
        : h({.deviceServer = true}) {
        signIn(h, token);
        h.data().devices().trackers = devices;
        h.data().refreshFolders();
        h.setPollPeriod(1h);
        dashboard = h.push(new Dashboard(h.data()));
        // Opening the drawer right after pushing could run before the dashboard's first frame; the
        // 50 ms wait lets that frame pass first.
        h.wait(50ms);  // past the first frame
        dashboard->openDrawer();
    }
    // True only when the entry was found and clicked and an ImeiDialog then appeared; if the click
    // fails, && skips the wait.
    bool openDialog(const QString& entryName) {
        return h.click(entryName) && h.waitUntil([&] { return h.has<ImeiDialog>("imeiDialog"); });
    }
    // Constructed in the initializer list, before the body pushes the dashboard. The QPointer
    // below turns null once the dashboard is deleted, which the logout test waits for.
    ScreenHarness h;
    QPointer<Dashboard> dashboard;
};

}  // namespace

// Each test builds its own Setup, so no screen, server route or sign-in carries over from one test
// to the next.
class TestNavDrawer : public QObject {
    Q_OBJECT

    // Logging out writes the preferences: they go to a folder of the test's own.
    QTemporaryDir prefs;

private slots:
    // Runs once before all tests. It redirects user-scope native QSettings into the temporary
    // directory, so the preferences written on logout go there.
    void initTestCase() {
        LogCapture::install();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefs.path());
    }
    // Runs before each test function, so each test sees only its own captured log lines.
    void init() { LogCapture::clear(); }

    void menuShowsItsEntriesOnThePrimaryColour() {
        Setup s;
        const AppLocalizations& t = AppLocalizations::current();
        auto* drawer = s.h.find<NavDrawer>("navDrawer");
        QVERIFY(drawer && drawer->isVisible());
        const QList<QPair<QString, QString>> entries{
            {"drawerAddDevice", t.addDeviceLabel()}, {"drawerDeleteDevice", t.deleteDevice()},
            {"drawerScan", t.scanMyDevices()},       {"drawerWebPanel", t.webPanel()},
            {"drawerBack", t.backButton()},          {"drawerLogout", t.logoutLabel()}};
        // Starts at -1 so the first entry passes at any y of 0 or more.
        int lastTop = -1;
        for (const auto& [name, label] : entries) {
            auto* button = s.h.find<QWidget>(name);
            QVERIFY(button);
            QCOMPARE(button->accessibleName(), label);
            QVERIFY(button->y() > lastTop);  // in this order, top to bottom
            lastTop = button->y();
        }
        // Logout alone at the bottom.
        QVERIFY(s.h.find<QWidget>("drawerLogout")->geometry().bottom() > drawer->height() - 40);
        const QImage image = drawer->grab().toImage();
        // The pixel 3 in from the panel's right edge and 2 below the head picture must be exactly
        // the primary colour.
        QCOMPARE(QColor(image.pixel(NavDrawer::kWidth - 3, NavDrawer::kPictureHeight + 2)).rgb(),
                 AppTheme::current().scheme.primary.rgb());
        // The head picture at its own size in the top left corner: pixel for pixel the picture.
        const QImage head = pictures::render(QStringLiteral("assets/images/side_panel.png"),
                                             {NavDrawer::kWidth, NavDrawer::kPictureHeight})
                                .toImage();
        // The three points cover the picture's top left, its middle and its bottom right. Each
        // must match, rgb for rgb, the picture rendered at kWidth by kPictureHeight.
        for (const QPoint at :
             {QPoint(6, 6), QPoint(160, 125), QPoint(NavDrawer::kWidth - 6, NavDrawer::kPictureHeight - 6)})
            QCOMPARE(QColor(image.pixel(at)).rgb(), QColor(head.pixel(at)).rgb());
        QVERIFY(QColor(image.pixel(160, 125)) != AppTheme::current().scheme.primary);  // the mark
        // The entry's white label is drawn.
        auto* add = s.h.find<QWidget>("drawerAddDevice");
        const QImage row = add->grab().toImage();
        bool white = false;
        // Scans columns from 64 onward. Any pixel with lightness above 240 counts as the white
        // label, and both loops stop at the first one.
        for (int x = 64; x < row.width() && !white; ++x)
            for (int y = 0; y < row.height() && !white; ++y) white = QColor(row.pixel(x, y)).lightness() > 240;
        QVERIFY(white);
        // A click beside the panel closes the menu.
        QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(NavDrawer::kWidth + 20, 100));
        QVERIFY(!drawer->isVisible());
    }

    // In a window lower than the menu's entries (the minimum 940 by 510), the entries keep their
    // height, do not overlap, and the menu scrolls down to the last one.
    void lowWindowScrollsTheMenu() {
        Setup s;
        s.h.window().resize(940, 510);
        auto* drawer = s.h.find<NavDrawer>("navDrawer");
        // The drawer takes the dashboard's height once the 940 by 510 resize has been laid out.
        QTRY_COMPARE(drawer->height(), s.dashboard->height());
        QVERIFY(drawer->height() < 677);
        QList<QWidget*> entries;
        for (const char* name :
             {"drawerAddDevice", "drawerDeleteDevice", "drawerScan", "drawerWebPanel", "drawerBack", "drawerLogout"})
            entries << s.h.find<QWidget>(QLatin1String(name));
        auto* panel = s.h.find<QWidget>("navDrawerPanel");
        for (int i = 0; i < entries.size(); ++i) {
            // Every entry keeps a height of 52, however low the window is.
            QCOMPARE(entries[i]->height(), 52);
            QVERIFY(entries[i]->y() >= NavDrawer::kPictureHeight);  // under the picture
            // QRect::bottom() is top + height - 1. An entry at y 200 and 52 high ends at 251, so
            // the next must start at 252 or below; sharing a row fails.
            if (i > 0)
                QVERIFY2(entries[i]->y() >= entries[i - 1]->geometry().bottom() + 1,
                         qPrintable(entries[i]->objectName()));
        }
        // The content must be taller than the drawer, or the scroll area has nothing to scroll.
        QVERIFY(panel->height() > drawer->height());
        auto* scroll = s.h.find<QScrollArea>("navDrawerScroll");
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(entries.last());
        // Mapped into drawer coordinates after scrolling, the last entry must lie wholly inside
        // the drawer, top and bottom.
        const QPoint top = entries.last()->mapTo(drawer, QPoint(0, 0));
        QVERIFY(top.y() >= 0 && top.y() + entries.last()->height() <= drawer->height());
        // The scrolled column is still the primary colour under the last entry.
        const QImage shot = drawer->grab().toImage();
        // Checked 4 pixels above the drawer's bottom and 30 in from the panel's right edge.
        QCOMPARE(QColor(shot.pixel(NavDrawer::kWidth - 30, drawer->height() - 4)).rgb(),
                 AppTheme::current().scheme.primary.rgb());
    }

    // The dialog's picture fills its 120 wide column at the left, centred in height; the form at
    // its right stands on the surface colour.
    void dialogShowsItsPicture() {
        Setup s;
        QVERIFY(s.openDialog("drawerAddDevice"));
        auto* dialog = s.h.find<ImeiDialog>("imeiDialog");
        const QImage shot = dialog->grab().toImage();
        const QRgb surface = AppTheme::current().scheme.surface.rgb();
        QRect painted;
        // Collects the bounding box of the opaque pixels in the first 120 columns that differ from
        // the surface colour. The OR with 0xFF000000 forces the alpha to full so the compare is by
        // colour alone, and the qAlpha check leaves out translucent pixels.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < 120; ++x)
                if ((shot.pixel(x, y) | 0xFF000000) != surface && qAlpha(shot.pixel(x, y)) == 255)
                    painted |= QRect(x, y, 1, 1);
        QVERIFY(!painted.isEmpty());
        // The box must start within 20 pixels of the left and reach past 100, so the picture spans
        // nearly the whole column.
        QVERIFY2(painted.left() < 20 && painted.right() > 100,
                 qPrintable(QStringLiteral("%1..%2").arg(painted.left()).arg(painted.right())));
        // Centred in height to within 6 pixels.
        QVERIFY(std::abs(painted.center().y() - shot.height() / 2) <= 6);
        QVERIFY(painted.height() < shot.height() - 20);                      // the picture keeps its shape
        QCOMPARE(QColor(shot.pixel(shot.width() - 10, 30)).rgb(), surface);  // in the form's margin
    }

    void addResults_data() {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<QString>("toast");
        const AppLocalizations& t = AppLocalizations::current();
        // One device record. The OK row wraps it in the body array.
        const QByteArray element = R"({"imei":"350000000000001","hw":"A10","sw":"1.2"})";
        QTest::newRow("OK") << CannedReply::json("{\"status\":\"OK\",\"body\":[" + element + "]}")
                            << t.deviceAddedSuccessfully();
        QTest::newRow("401") << CannedReply::json("{}", 401) << t.deviceOfAnotherCompany();
        QTest::newRow("Error body") << CannedReply::errorBody() << t.unknownError();
        QTest::newRow("408") << CannedReply::json("{}", 408) << t.unknownError();
        QTest::newRow("numeric status") << CannedReply::json(R"({"status":0})") << t.deviceIsOffline();
        QTest::newRow("404") << CannedReply::json("{}", 404) << t.imeiIncorrect();
        // A status string of QUEUED still expects the success toast.
        QTest::newRow("another answer") << CannedReply::json(R"({"status":"QUEUED"})") << t.deviceAddedSuccessfully();
    }

    void addResults() {
        QFETCH(CannedReply, reply);
        QFETCH(QString, toast);
        Setup s;
        // The reply is served on POST /api/device on port 8390, the same port the sent requests
        // are read back from below.
        s.h.deviceServer()->setRoute("POST", "/api/device", reply, 8390);
        // Also served, answering with an empty uuid.
        s.h.deviceServer()->setRoute("GET", "/tacho/tachogroup", CannedReply::json(R"({"uuid":""})"), 8390);
        QVERIFY(s.openDialog("drawerAddDevice"));
        QCOMPARE(s.h.find<QLabel>("imeiDialogTitle")->text(), AppLocalizations::current().addDeviceLabel());
        QCOMPARE(s.h.find<QPushButton>("imeiConfirm")->text(), AppLocalizations::current().add());
        QVERIFY(s.h.type("imeiField", kImei));
        QVERIFY(s.h.click("imeiConfirm"));
        // Every row, the error rows included, ends with its toast, no overlay, the dialog closed
        // and the drawer shut.
        QVERIFY(s.h.waitUntil([&] { return s.h.toastText() == toast; }));
        QVERIFY(!s.h.overlayShown());
        QVERIFY(s.h.waitUntil([&] { return !s.h.has<ImeiDialog>("imeiDialog"); }));
        QVERIFY(!s.dashboard->isDrawerOpen());
        // Exactly one request per confirm, carrying the typed IMEI as its imei query value.
        const auto sent = s.h.deviceServer()->requestsTo("/api/device", 8390);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].queryValue("imei"), kImei);
    }

    void deleteResults_data() {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<QString>("toast");
        const AppLocalizations& t = AppLocalizations::current();
        QTest::newRow("OK") << CannedReply::json(R"({"status":"OK"})") << t.deletedSuccessfully();
        // The 401 code wins over an OK body: the toast is still "another company".
        QTest::newRow("401") << CannedReply::json(R"({"status":"OK"})", 401) << t.deviceOfAnotherCompany();
        QTest::newRow("BAD TOKEN") << CannedReply::json(R"({"status":"BAD TOKEN"})") << t.deviceOfAnotherCompany();
        QTest::newRow("408") << CannedReply::json("{}", 408) << t.unknownError();
        QTest::newRow("Error body") << CannedReply::errorBody() << t.unknownError();
        QTest::newRow("404") << CannedReply::json("{}", 404) << t.imeiIncorrect();
    }

    void deleteResults() {
        QFETCH(CannedReply, reply);
        QFETCH(QString, toast);
        // kImei is listed as a SERVER device. Deleting an unlisted IMEI ends at "not connected"
        // without a request, as checked at the end of checksBeforeSending.
        Setup s(kToken, {listedDevice(kImei, "SERVER")});
        s.h.deviceServer()->setRoute("DELETE", "/api/device", reply, 8390);
        QVERIFY(s.openDialog("drawerDeleteDevice"));
        QCOMPARE(s.h.find<QPushButton>("imeiConfirm")->text(), AppLocalizations::current().deleteButton());
        QVERIFY(s.h.type("imeiField", kImei));
        // Enter in the field does what the right-hand button does.
        QVERIFY(s.h.key(s.h.find<TextInputSettings>("imeiField")->lineEdit(), Qt::Key_Return));
        QVERIFY(s.h.waitUntil([&] { return s.h.toastText() == toast; }));
        QVERIFY(s.h.waitUntil([&] { return !s.h.has<ImeiDialog>("imeiDialog"); }));
        // Return sends once, just as the confirm button does.
        QCOMPARE(s.h.deviceServer()->requestsTo("/api/device", 8390).size(), 1);
        QVERIFY(!s.h.overlayShown());
    }

    void checksBeforeSending() {
        Setup s(kToken, {listedDevice(kImei, "SERVER")});
        const AppLocalizations& t = AppLocalizations::current();
        QVERIFY(s.openDialog("drawerAddDevice"));
        auto* field = s.h.find<TextInputSettings>("imeiField");
        QVERIFY(field);
        QVERIFY(field->lineEdit()->hasFocus());
        // Letters cannot be typed, and no more than 15 digits.
        QVERIFY(s.h.type(field, "35a0b00000000000019"));
        // The 19 typed characters hold 17 digits once the letters are dropped; the first 15 are
        // kept, so the trailing "19" never lands.
        QCOMPARE(field->text(), QStringLiteral("350000000000000"));
        // 14 digits: the error dialog over the add dialog, which stays.
        QVERIFY(s.h.type(field, "35000000000000"));
        QVERIFY(s.h.click("imeiConfirm"));
        // Two dialogs: the error dialog on top of the still-open add dialog.
        QVERIFY(s.h.waitUntil([&] { return s.h.dialogCount() == 2; }));
        QVERIFY(s.h.topDialog()->findChildren<QLabel*>().size() > 0);
        bool named = false;
        for (QLabel* label : s.h.topDialog()->findChildren<QLabel*>())
            named |= label->text().contains(t.imeiMustBe15Digits());
        QVERIFY(named);
        // Closes only the top dialog, the error, leaving the add dialog at a count of 1.
        AppDialogs::closeTop(s.dashboard, std::nullopt);
        QVERIFY(s.h.waitUntil([&] { return s.h.dialogCount() == 1; }));
        // Already on the account: a toast, the dialog stays, nothing sent.
        QVERIFY(s.h.type(field, kImei));
        QVERIFY(s.h.click("imeiConfirm"));
        QVERIFY(s.h.waitUntil([&] { return s.h.toastText() == t.deviceAlreadyAdded(); }));
        QVERIFY(s.h.has<ImeiDialog>("imeiDialog"));
        // Cancel empties the field and closes the dialog; the menu stays.
        QVERIFY(s.h.click("imeiCancel"));
        QVERIFY(s.h.waitUntil([&] { return !s.h.has<ImeiDialog>("imeiDialog"); }));
        QVERIFY(s.dashboard->isDrawerOpen());
        // Deleting an IMEI in no list: "not connected", without a request.
        QVERIFY(s.openDialog("drawerDeleteDevice"));
        QVERIFY(s.h.type("imeiField", "350000000000777"));
        QVERIFY(s.h.click("imeiConfirm"));
        QVERIFY(s.h.waitUntil([&] { return s.h.toastText() == t.deviceNotConnected(); }));
        // Empty across the whole test: neither refused add, nor this delete, sent anything.
        QVERIFY(s.h.deviceServer()->requests().isEmpty());
    }

    void comDeviceNotYetBoundIsBoundOnTheDevice() {
        Setup s(kToken, {});
        FakeTracker* tracker = s.h.addTracker();
        QVERIFY(tracker);
        // After the fake tracker is added, the list holds only the COM entry for its IMEI.
        s.h.data().devices().trackers = {listedDevice(kComImei, "COM")};
        s.h.deviceServer()->setRoute("POST", "/api/device", CannedReply::json(R"({"status":"OK"})"), 8390);
        QVERIFY(s.openDialog("drawerAddDevice"));
        QVERIFY(s.h.type("imeiField", kComImei));
        QVERIFY(s.h.click("imeiConfirm"));
        // Allows up to 10 s for the toast.
        QVERIFY(s.h.waitUntil([&] { return s.h.toastText() == AppLocalizations::current().deviceAddedSuccessfully(); },
                              10s));
        // Adding a COM-listed IMEI writes the signed-in token into the tracker's setting "0008".
        // The prepared POST route is never called, as the next check shows.
        QCOMPARE(tracker->setting("0008"), kToken);
        QVERIFY(s.h.deviceServer()->requestsTo("/api/device").isEmpty());
    }

    void offlineRefusesAddingAndDeleting_data() {
        QTest::addColumn<QString>("entryName");
        QTest::newRow("add") << "drawerAddDevice";
        QTest::newRow("delete") << "drawerDeleteDevice";
    }

    void offlineRefusesAddingAndDeleting() {
        QFETCH(QString, entryName);
        // Signed in with the token OFFLINE, the entry gives the offline toast, opens no dialog and
        // sends nothing.
        Setup s(QStringLiteral("OFFLINE"), {listedDevice(kComImei, "COM")});
        QVERIFY(s.h.click(entryName));
        QVERIFY(s.h.waitUntil([&] { return s.h.toastText() == AppLocalizations::current().youAreOffline(); }));
        QCOMPARE(s.h.dialogCount(), 0);
        QVERIFY(s.h.deviceServer()->requests().isEmpty());
    }

    // ---- rescan ----

    void rescanHoldsThePollOffAndRefillsTheList() {
        Setup s(kToken, {listedDevice(kImei, "SERVER", "Old")});
        QVERIFY(s.h.addTracker());
        // The 400 ms delay on the answer keeps the scan running long enough to see the overlay and
        // isScanning mid-scan.
        s.h.deviceServer()->setRoute("GET", "/api/imeis",
                                     CannedReply::json(R"([{"imei":"350000000000002","folder":"New"}])").after(400ms),
                                     8390);
        QVERIFY(s.h.click("drawerScan"));
        QVERIFY(s.h.waitUntil([&] { return s.h.overlayShown(); }));
        QVERIFY(s.h.data().devices().isScanning);
        // The old folder is gone while the scan is still running, before the new list arrives.
        QVERIFY(!s.h.data().devices().folders.contains(QStringLiteral("Old")));
        QVERIFY(s.h.waitUntil([&] { return !s.h.overlayShown(); }, 10s));
        QVERIFY(!s.h.data().devices().isScanning);
        // The listed kImei is dropped. The list becomes the tracker found on a port plus the one
        // IMEI the server answered with.
        QCOMPARE(deviceKeys(s.h.data().devices().trackers), (QStringList{kComImei + "_COM", "350000000000002_SERVER"}));
        QVERIFY(s.h.waitUntil([&] { return s.h.toastText() == AppLocalizations::current().deviceListUpdated(); }));
        QVERIFY(s.dashboard->isDrawerOpen());
        // COM1 is recorded in restrictedPorts after the rescan.
        QVERIFY(s.h.data().restrictedPorts.contains(QStringLiteral("COM1")));
    }

    // A rescan that may not open a port tells the port and the fix rather than "Device list
    // updated", long enough to read the command off it; the trackers that answered are listed.
    void rescanTellsAPortItMayNotOpen() {
        Setup s(QStringLiteral("OFFLINE"), {listedDevice(kImei, "SERVER")});
        FakeTracker* tracker = s.h.addTracker();
        QVERIFY(tracker);
        // COM3 leads to the fake tracker, while /dev/ttyACM0 is refused with EACCES and named with
        // the group "uucp", the group the expected text tells the user to join.
        SerialWorker::instance().setBackend(
            refusingPorts(makePosixBackend({{"COM3", tracker->slavePath()}}), {{"/dev/ttyACM0", EACCES, "uucp"}}));
        QVERIFY(s.h.click("drawerScan"));
        const QString told = QStringLiteral(
            "The port could not be opened\nYou may not open the port /dev/ttyACM0. Add your user to the group "
            "\"uucp\" (sudo usermod -aG uucp $USER), then log out and log in again.");
        QVERIFY(s.h.waitUntil([&] { return s.h.toastText() == told; }, 10s));
        // The tracker on COM3 still answered and is listed; the SERVER entry is dropped.
        QCOMPARE(deviceKeys(s.h.data().devices().trackers), QStringList{kComImei + "_COM"});
        // Three seconds on, the same text is still shown, long enough to copy the command.
        s.h.wait(std::chrono::milliseconds(3000));
        QCOMPARE(s.h.toastText(), told);
    }

    void offlineRescanScansThePortsOnly() {
        Setup s(QStringLiteral("OFFLINE"), {listedDevice(kImei, "SERVER")});
        QVERIFY(s.h.addTracker());
        QVERIFY(s.h.click("drawerScan"));
        QVERIFY(s.h.waitUntil([&] { return s.h.toastText() == AppLocalizations::current().deviceListUpdated(); }, 10s));
        // Offline, only the ports are scanned: the SERVER entry goes, no request reaches the
        // server, and isScanning is cleared at the end.
        QCOMPARE(deviceKeys(s.h.data().devices().trackers), QStringList{kComImei + "_COM"});
        QVERIFY(s.h.deviceServer()->requests().isEmpty());
        QVERIFY(!s.h.data().devices().isScanning);
    }

    // ---- web panel, back ----

    void webPanelOpensTheBuildsAddress() {
        Setup s;
        QVERIFY(s.h.click("drawerWebPanel"));
        QCOMPARE(s.h.urls().opened, QList<QUrl>{QUrl(QString::fromLatin1(build::kWebPanelUrl))});
        // With opening refused, the second click adds no URL and the drawer stays open.
        s.h.urls().canOpen = false;
        QVERIFY(s.h.click("drawerWebPanel"));
        QCOMPARE(s.h.urls().opened.size(), 1);
        QVERIFY(s.dashboard->isDrawerOpen());
    }

    void backClosesTheMenu() {
        Setup s;
        // Back shuts the drawer and leaves the dashboard the current screen.
        QVERIFY(s.h.click("drawerBack"));
        QVERIFY(!s.dashboard->isDrawerOpen());
        QCOMPARE(s.h.current(), s.dashboard.data());
    }

    // ---- logout ----

    void logout_data() {
        QTest::addColumn<bool>("screenOver");
        QTest::newRow("from the dashboard") << false;
        QTest::newRow("with a screen over the dashboard") << true;
    }

    void logout() {
        QFETCH(bool, screenOver);
        Setup s;
        // A 50 ms poll and a started timer give logout a running statusTimer to stop.
        s.h.setPollPeriod(50ms);
        s.dashboard->_startTimer();
        QVERIFY(s.h.data().statusTimer);
        NavDrawer* drawer = s.dashboard->drawer();
        if (screenOver) {
            // As from a screen over the dashboard whose menu logs out.
            s.h.push(new EmptyScreen);
        }
        // Runs the logout coroutine to completion before the checks.
        QCoro::waitFor(drawer->logout());
        QVERIFY(s.h.waitUntil([&] { return s.dashboard.isNull(); }));
        // A depth of 1 means the dashboard and any screen pushed over it are gone, leaving only
        // the login page.
        QCOMPARE(s.h.navigator().depth(), 1);
        QCOMPARE(QString::fromLatin1(s.h.current()->metaObject()->className()), QStringLiteral("morvel::LoginPage"));
        QVERIFY(!s.h.data().statusTimer);
        QVERIFY(s.h.data().devices().trackers.isEmpty());
        QCOMPARE(s.h.data().userInfo.token, QString());
        // With the token cleared, auto login finds nothing to log in with.
        QVERIFY(!QCoro::waitFor(s.h.data().checkAutoLogin()));
        // Back in front later: no poll with an empty token.
        s.h.lifecycle(AppLifecycleState::resumed);
        // Clearing the requests first means only requests made after the resume count. 200 ms is
        // four 50 ms poll periods, yet no timer restarts and no /api/imeis call is made.
        s.h.deviceServer()->clearRequests();
        s.h.wait(200ms);
        QVERIFY(!s.h.data().statusTimer);
        QVERIFY(s.h.deviceServer()->requestsTo("/api/imeis").isEmpty());
    }
};

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestNavDrawer)
#include "tst_navdrawer.moc"
