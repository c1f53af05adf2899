// The dashboard on the screen harness: the first fill (COM scan and account list together, no
// device lost), the poll as the screen runs it (period, lifecycle notices, one timer, stopped when
// the screen goes), the app bar (view toggle online only, search, the account dialog with the
// screen blurred behind it), the body's empty states and the page size handed to the state.
#include "ui/shell/cards/DeviceGrid.h"
#include "ui/shell/cards/Folders.h"
#include "AccessibleTree.h"
#include "FakeServers.h"
#include "LogCapture.h"
#include "RefusingPorts.h"
#include "ScreenHarness.h"
#include "SignedIn.h"
#include "ui/shell/dashboard/Dashboard.h"
#include "ui/shell/dashboard/DashboardRules.h"
#include "ui/shell/dashboard/NavDrawer.h"
#include "link/SerialWorker.h"

#include "ui/shell/cards/DeviceCard.h"
#include "ui/shell/cards/TileGrid.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <cerrno>

using namespace morvel;
using namespace morvel::testbed;
using namespace std::chrono_literals;

namespace {

const QString kComImei = QStringLiteral("860000000000001");  // the fake tracker's IMEI

int imeisRequests(ScreenHarness& h) { return int(h.deviceServer()->requestsTo("/api/imeis", 8390).size()); }

QString imeiOf(int i) { return QStringLiteral("3500000000000%1").arg(i, 2, 10, QChar('0')); }

// The account's list as the poll gets it, every device online but the ones named offline.
QByteArray listReply(int count, const QStringList& offline) {
    QStringList items;
    for (int i = 1; i <= count; ++i)
        items << QStringLiteral("{\"imei\":\"%1\",\"hw\":\"A10\",\"sw\":\"1.0\",\"status\":\"%2\"}")
                     .arg(imeiOf(i),
                          offline.contains(imeiOf(i)) ? QStringLiteral("offline") : QStringLiteral("online"));
    return ('[' + items.join(',') + ']').toUtf8();
}

// A dashboard of `count` online account devices, all on one page.
Dashboard* dashboardOf(ScreenHarness& h, int count) {
    signIn(h);
    for (int i = 1; i <= count; ++i) {
        h.data().devices().trackers << listedDevice(imeiOf(i), "SERVER");
        h.data().devices().trackers.last()->status = QStringLiteral("online");
    }
    h.window().resize(1280, 740);
    return h.push(new Dashboard(h.data()));
}

}  // namespace

class TestDashboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { LogCapture::install(); }
    void init() { LogCapture::clear(); }

    // ---- the first fill ----

    void firstFillJoinsTheComScanAndTheAccountList() {
        ScreenHarness h({.deviceServer = true});
        QVERIFY(h.addTracker());
        signIn(h);
        // The account lists the COM device too: both entries stay, the COM one first.
        h.deviceServer()->setRoute(
            "GET", "/api/imeis",
            CannedReply::json(R"([{"imei":"350000000000001","hw":"A10","sw":"1.0","folder":"Depot"},
                                       {"imei":"860000000000001","hw":"A10","sw":"1.0"}])")
                .after(300ms),
            8390);
        h.setPollPeriod(1h);
        auto* dashboard = h.push(new Dashboard(h.data()));
        QVERIFY(h.waitUntil([&] { return h.overlayShown(); }));
        QCOMPARE(h.overlayText(), AppLocalizations::current().pleaseWait());
        QVERIFY(h.waitUntil([&] { return !h.overlayShown(); }, 10s));
        QCOMPARE(deviceKeys(h.data().devices().trackers),
                 (QStringList{kComImei + "_COM", "350000000000001_SERVER", kComImei + "_SERVER"}));
        QCOMPARE(imeisRequests(h), 1);
        auto* grid = h.find<TrackerGridView>("trackerGridView");
        QVERIFY(grid);
        QTRY_COMPARE(grid->devices().size(), 3);
        QVERIFY(grid->isVisible());
        QVERIFY(dashboard->isVisible());
    }

    void offlineFirstFillScansOnlyThePorts() {
        ScreenHarness h({.deviceServer = true});
        QVERIFY(h.addTracker());
        signIn(h, QStringLiteral("OFFLINE"));
        h.setPollPeriod(50ms);
        h.push(new Dashboard(h.data()));
        QVERIFY(h.waitUntil([&] { return h.data().devices().trackers.size() == 1 && !h.overlayShown(); }, 10s));
        QCOMPARE(h.data().devices().trackers[0]->source, QStringLiteral("COM"));
        h.wait(200ms);
        QVERIFY(h.deviceServer()->requests().isEmpty());  // no poll and no account list
        QVERIFY(!h.data().statusTimer);
        auto* toggle = h.find<QToolButton>("dashboardViewToggle");
        QVERIFY(toggle);
        QVERIFY(!toggle->isVisible());
        QVERIFY(h.find<QToolButton>("dashboardAccountButton")->isVisible());
    }

    void aFilledListGetsNoFirstFill() {
        ScreenHarness h({.deviceServer = true});
        signIn(h);
        const TrackerDataPtr kept = listedDevice("350000000000001", "SERVER");
        h.data().devices().trackers = {kept};
        h.setPollPeriod(1h);
        h.push(new Dashboard(h.data()));
        h.wait(300ms);
        QVERIFY(!h.overlayShown());
        QCOMPARE(imeisRequests(h), 0);
        QCOMPARE(h.data().devices().trackers, QList<TrackerDataPtr>{kept});
    }

    // ---- the poll ----

    void pollRunsAfterItsPeriodAndAppliesTheReply() {
        ScreenHarness h({.deviceServer = true});
        signIn(h);
        const TrackerDataPtr twin = listedDevice("350000000000002", "COM");
        h.data().devices().trackers = {listedDevice("350000000000001", "SERVER"),
                                       listedDevice("350000000000002", "SERVER"), twin};
        h.deviceServer()->setRoute(
            "GET", "/api/imeis",
            CannedReply::json(R"([{"imei":"350000000000001","status":"offline"},{"imei":"350000000000003"}])"), 8390);
        h.setPollPeriod(400ms);
        auto* dashboard = h.push(new Dashboard(h.data()));
        QCOMPARE(h.data().mainContext.data(), dashboard);
        QCOMPARE(imeisRequests(h), 0);  // not at once
        QVERIFY(h.waitUntil([&] { return imeisRequests(h) >= 1; }, 5s));
        QVERIFY(
            h.waitUntil([&] { return deviceKeys(h.data().devices().trackers).contains("350000000000003_SERVER"); }));
        QCOMPARE(deviceKeys(h.data().devices().trackers),
                 (QStringList{"350000000000002_COM", "350000000000001_SERVER", "350000000000003_SERVER"}));
        QCOMPARE(h.data().devices().trackers[1]->status, QStringLiteral("offline"));
        QTRY_COMPARE(h.find<TrackerGridView>("trackerGridView")->devices().size(), 3);
    }

    void lifecycleNotices_data() {
        QTest::addColumn<AppLifecycleState>("notice");
        QTest::addColumn<bool>("running");
        QTest::newRow("inactive") << AppLifecycleState::inactive << false;
        QTest::newRow("paused") << AppLifecycleState::paused << false;
        QTest::newRow("detached") << AppLifecycleState::detached << false;
        QTest::newRow("hidden") << AppLifecycleState::hidden << true;
        QTest::newRow("resumed") << AppLifecycleState::resumed << true;
    }

    void lifecycleNotices() {
        QFETCH(AppLifecycleState, notice);
        QFETCH(bool, running);
        ScreenHarness h({.deviceServer = true});
        signIn(h);
        h.data().devices().trackers = {listedDevice("350000000000001", "SERVER")};
        h.deviceServer()->setRoute("GET", "/api/imeis", CannedReply::json(R"([{"imei":"350000000000001"}])"), 8390);
        h.setPollPeriod(60ms);
        h.push(new Dashboard(h.data()));
        QVERIFY(h.data().statusTimer);
        h.lifecycle(notice);
        QCOMPARE(bool(h.data().statusTimer), running);
        h.wait(100ms);
        const int before = imeisRequests(h);
        h.wait(300ms);
        QCOMPARE(imeisRequests(h) > before, running);
        // Back in front: one poll again.
        h.lifecycle(AppLifecycleState::resumed);
        QVERIFY(h.data().statusTimer);
    }

    void repeatedResumesKeepOneTimer() {
        ScreenHarness h({.deviceServer = true});
        signIn(h);
        h.data().devices().trackers = {listedDevice("350000000000001", "SERVER")};
        h.deviceServer()->setRoute("GET", "/api/imeis", CannedReply::json(R"([{"imei":"350000000000001"}])"), 8390);
        h.setPollPeriod(200ms);
        h.push(new Dashboard(h.data()));
        h.lifecycle(AppLifecycleState::paused);
        h.lifecycle(AppLifecycleState::resumed);
        const QTimer* timer = h.data().statusTimer.data();
        QVERIFY(timer);
        h.lifecycle(AppLifecycleState::resumed);
        h.lifecycle(AppLifecycleState::resumed);
        QCOMPARE(h.data().statusTimer.data(), timer);
        // One timer: about one request per period, not three.
        h.wait(1100ms);
        QVERIFY2(imeisRequests(h) <= 6, qPrintable(QString::number(imeisRequests(h))));
    }

    void closingTheDashboardStopsThePoll() {
        ScreenHarness h({.deviceServer = true});
        signIn(h);
        h.data().devices().trackers = {listedDevice("350000000000001", "SERVER")};
        h.setPollPeriod(50ms);
        QPointer<Dashboard> dashboard = h.push(new Dashboard(h.data()));
        QVERIFY(h.data().statusTimer);
        h.navigator().reset(new EmptyScreen);
        QVERIFY(h.waitUntil([&] { return dashboard.isNull(); }));
        QVERIFY(!h.data().statusTimer);
        // Its lifecycle observer went with it.
        h.lifecycle(AppLifecycleState::resumed);
        QVERIFY(!h.data().statusTimer);
    }

    // ---- app bar and body ----

    void viewToggleSwitchesBetweenDevicesAndFolders() {
        ScreenHarness h({.deviceServer = true});
        signIn(h);
        h.data().devices().trackers = {listedDevice("350000000000001", "SERVER", "Depot"),
                                       listedDevice("350000000000002", "SERVER", "Yard")};
        h.data().refreshFolders();
        h.setPollPeriod(1h);
        h.push(new Dashboard(h.data()));
        auto* toggle = h.find<QToolButton>("dashboardViewToggle");
        QVERIFY(toggle && toggle->isVisible());
        QCOMPARE(toggle->toolTip(), AppLocalizations::current().changeView());
        const QString deviceGlyph = toggle->text();
        QVERIFY(h.click(toggle));
        QCOMPARE(h.data().dashboardType, 1);
        QTRY_VERIFY(toggle->text() != deviceGlyph);
        auto* folders = h.find<FolderGridView>("folderGridView");
        QTRY_COMPARE(folders->names().size(), 2);
        QVERIFY(folders->isVisible());
        QCOMPARE(folders->names().first(), QStringLiteral("Depot"));
        QVERIFY(h.click(toggle));
        QCOMPARE(h.data().dashboardType, 0);
        QTRY_COMPARE(toggle->text(), deviceGlyph);
    }

    void theDeviceGridCatchesUpWithWhatChangedBehindTheFolders() {
        // Behind the folder view the device grid passes over the changes of the list and of the
        // search; shown again, it shows the list as it is now.
        ScreenHarness h({.deviceServer = true});
        signIn(h);
        h.data().devices().trackers = {listedDevice("350000000000001", "SERVER", "Depot"),
                                       listedDevice("350000000000002", "SERVER", "Yard")};
        h.data().refreshFolders();
        h.setPollPeriod(1h);
        h.push(new Dashboard(h.data()));
        auto* grid = h.find<TrackerGridView>("trackerGridView");
        QTRY_COMPARE(grid->devices().size(), 2);
        auto* toggle = h.find<QToolButton>("dashboardViewToggle");
        QVERIFY(h.click(toggle));
        QTRY_VERIFY(h.find<FolderGridView>("folderGridView")->isVisible());
        h.data().devices().trackers << listedDevice("350000000000003", "SERVER", "Depot")
                                    << listedDevice("350000000000004", "SERVER", "Depot");
        h.data().refreshFolders();
        h.data().devices().searchController.setText(QStringLiteral("350000000000003,350000000000004"));
        QTest::qWait(20);
        QCOMPARE(grid->devices().size(), 2);
        QVERIFY(h.click(toggle));
        QTRY_VERIFY(grid->isVisible());
        QTRY_COMPARE(grid->devices().size(), 2);
        QCOMPARE(grid->devices().first()->imei, QStringLiteral("350000000000003"));
    }

    // The folder tiles are built ahead in the opening's last turns, behind the device view. The
    // folder view shows each tile bound to its own folder and count whether it comes after them,
    // during them (the tiles are then built as the view needs them), or the dashboard goes first.
    void folderTilesBuiltAheadShowTheirOwnFolders_data() {
        QTest::addColumn<QString>("when");
        QTest::newRow("after the opening") << "after";
        QTest::newRow("during the opening") << "during";
        QTest::newRow("dashboard closed during the opening") << "closed";
    }
    void folderTilesBuiltAheadShowTheirOwnFolders() {
        QFETCH(QString, when);
        ScreenHarness h({.deviceServer = true});
        signIn(h);
        h.window().resize(1280, 740);
        // 40 folders, the nth holding n devices: more than a screenful of tiles.
        for (int folder = 1; folder <= 40; ++folder)
            for (int i = 0; i < folder; ++i)
                h.data().devices().trackers
                    << listedDevice(QStringLiteral("35%1%2").arg(folder, 6, 10, QChar('0')).arg(i, 7, 10, QChar('0')),
                                    "SERVER", QStringLiteral("Depot %1").arg(folder, 2, 10, QChar('0')));
        h.data().refreshFolders();
        h.setPollPeriod(1h);
        QPointer<Dashboard> dashboard = h.push(new Dashboard(h.data()));
        auto* folders = dashboard->findChild<FolderGridView*>(QStringLiteral("folderGridView"));
        QVERIFY(folders);
        if (when == "closed") {
            h.navigator().replace(new EmptyScreen);
            QVERIFY(h.waitUntil([&] { return dashboard.isNull(); }));
            return;
        }
        if (when == "after") {
            // Built while the device view is shown, and never shown themselves.
            QTRY_VERIFY(folders->grid()->builtTiles() >= 8);
            QVERIFY(!folders->isVisible());
            QTest::qWait(50);
        }
        h.data().changeDashboardType(1);
        QTRY_VERIFY(folders->isVisible());
        QTRY_COMPARE(folders->grid()->count(), 40);
        QTRY_VERIFY(folders->grid()->tileAt(0) && folders->grid()->tileAt(0)->isVisible());
        int shown = 0;
        for (int index = 0; index < 40; ++index) {
            auto* tile = qobject_cast<FolderWidget*>(folders->grid()->tileAt(index));
            if (!tile) continue;
            ++shown;
            QVERIFY(tile->isVisible());
            QCOMPARE(tile->folderName(), QStringLiteral("Depot %1").arg(index + 1, 2, 10, QChar('0')));
            auto* count = tile->findChild<QLabel*>(QStringLiteral("folderCount"));
            QCOMPARE(count->text(), AppLocalizations::current().deviceCount(index + 1));
            // The count's lines are laid in full inside the tile.
            QVERIFY(count->geometry().bottom() < tile->height());
            QVERIFY(count->height() >= count->heightForWidth(count->width()));
        }
        QVERIFY2(shown >= 8, qPrintable(QString::number(shown)));
        QVERIFY(!folders->grid()->tileAt(39));
    }

    // A first fill that may not open the only port does not tell "No devices found": the empty
    // state counts the port and its tip names it with the fix; no toast says it a second time.
    void aRefusedPortIsToldInPlaceOfNoDevices() {
        ScreenHarness h({.deviceServer = true});
        signIn(h, QStringLiteral("OFFLINE"));
        SerialWorker::instance().setBackend(refusingPorts(nullptr, {{"/dev/ttyUSB0", EACCES, "dialout"}}));
        h.setPollPeriod(1h);
        h.push(new Dashboard(h.data()));
        QVERIFY(h.waitUntil([&] { return !h.data().devices().refusedPorts.isEmpty() && !h.overlayShown(); }, 10s));
        auto* empty = h.find<QWidget>("noDevices");
        QVERIFY(empty);
        QTRY_VERIFY(empty->isVisible());
        auto* heading = empty->findChild<QLabel*>(QStringLiteral("emptyStateHeading"));
        QTRY_COMPARE(heading->text(), QStringLiteral("The port could not be opened"));
        const auto tipSays = [&](const QString& text) {
            for (QLabel* label : empty->findChildren<QLabel*>())
                if (label->isVisible() && label->text() == text) return true;
            return false;
        };
        QVERIFY(tipSays(QStringLiteral("You may not open the port /dev/ttyUSB0. Add your user to the group \"dialout\" "
                                       "(sudo usermod -aG dialout $USER), then log out and log in again.")));
        QVERIFY(!tipSays(AppLocalizations::current().ensureDeviceOnline()));
        QCOMPARE(accessibleFaultText(empty), QString());
        h.wait(200ms);
        QCOMPARE(h.toastText(), QString());
    }

    void emptyStates_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("folders");  // the devices' folders; empty: no device
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no device") << 0 << QStringList{} << ""
                                   << "noDevices";
        QTest::newRow("no device matches") << 0 << QStringList{"Depot"} << "999"
                                           << "noDevices";
        QTest::newRow("devices") << 0 << QStringList{"Depot"} << ""
                                 << "dashboardContent";
        QTest::newRow("no folder") << 1 << QStringList{} << ""
                                   << "noFolders";
        QTest::newRow("no folder name contains the query") << 1 << QStringList{"Depot"} << "yard"
                                                           << "noFolders";
        QTest::newRow("a folder name contains it, in any case") << 1 << QStringList{"Depot"} << "EPO"
                                                                << "dashboardContent";
    }

    void emptyStates() {
        QFETCH(int, type);
        QFETCH(QStringList, folders);
        QFETCH(QString, query);
        QFETCH(QString, shown);
        ScreenHarness h({.deviceServer = true});
        signIn(h);
        int n = 1;
        for (const QString& folder : folders)
            h.data().devices().trackers << listedDevice(QStringLiteral("35000000000000%1").arg(n++), "SERVER", folder);
        h.data().refreshFolders();
        h.data().dashboardType = type;
        h.setPollPeriod(1h);
        h.push(new Dashboard(h.data()));
        if (folders.isEmpty()) h.wait(200ms);  // the first fill of an empty list finds nothing
        QVERIFY(h.type("dashboardSearch", query));
        for (const QString name : {"noDevices", "noFolders", "dashboardContent"}) {
            auto* page = h.find<QWidget>(name);
            QVERIFY(page);
            QTRY_COMPARE(page->isVisible(), name == shown);
        }
        QCOMPARE(h.data().devices().searchController.text(), query);
    }

    void pageSizeFollowsTheContentArea() {
        ScreenHarness h({.deviceServer = true});
        signIn(h);
        for (int i = 1; i <= 40; ++i)
            h.data().devices().trackers << listedDevice(QStringLiteral("3500000000%1").arg(i, 5, 10, QChar('0')),
                                                        "SERVER");
        h.setPollPeriod(1h);
        h.window().resize(1000, 700);
        h.push(new Dashboard(h.data()));
        auto* content = h.find<QWidget>("dashboardContent");
        QVERIFY(content);
        QTRY_COMPARE(h.data().devices().pageSize, dashboard::pageSizeFor(content->size()));
        QTRY_COMPARE(h.find<TrackerGridView>("trackerGridView")->devices().size(), h.data().devices().pageSize);
        QVERIFY(h.find<QWidget>("paginationBar")->isVisible());
        const int before = h.data().devices().pageSize;
        h.window().resize(500, 450);
        QTRY_VERIFY(h.data().devices().pageSize < before);
        QTRY_COMPARE(h.data().devices().pageSize, dashboard::pageSizeFor(content->size()));
    }

    // The page size comes from the window alone: after the folders (no paging bar under them) and
    // back, the dashboard of 25 devices at 1280 by 740 is drawn as it was, 21 cards in three whole
    // rows, no scroll bar, and the paging bar.
    void pageSizeDoesNotDependOnWhatWasShownBefore() {
        ScreenHarness h({.deviceServer = true});
        h.setPollPeriod(1h);
        dashboardOf(h, 25);
        h.data().refreshFolders();
        auto* grid = h.find<TrackerGridView>("trackerGridView");
        auto* body = h.find<QWidget>("dashboardBody");
        auto* bar = h.find<QWidget>("paginationBar");
        const auto settled = [&] {
            h.wait(100ms);
            return grid->grid()->count() == h.data().devices().pageSize && h.data().devices().pageSize > 0;
        };
        QVERIFY(h.waitUntil(settled));
        const auto look = [&] {
            QStringList faults;
            if (!bar->isVisible()) faults << "no paging bar";
            if (grid->grid()->verticalScrollBar()->isVisible()) faults << "a scroll bar";
            for (int i = 0; i < grid->grid()->count(); ++i) {
                QWidget* tile = grid->grid()->tileAt(i);
                if (!tile || tile->visibleRegion() != QRegion(tile->rect()))
                    faults << QStringLiteral("card %1 cut").arg(i);
            }
            return faults;
        };
        QCOMPARE(h.data().devices().pageSize, 21);
        QCOMPARE(look(), QStringList{});
        const QImage before = body->grab().toImage();

        QVERIFY(h.click("dashboardViewToggle"));
        QTRY_VERIFY(h.find<FolderGridView>("folderGridView")->isVisible());
        h.wait(100ms);
        QVERIFY(h.click("dashboardViewToggle"));
        QTRY_VERIFY(grid->isVisible());
        QVERIFY(h.waitUntil(settled));
        QCOMPARE(h.data().devices().pageSize, 21);
        QCOMPARE(look(), QStringList{});
        QCOMPARE(body->grab().toImage(), before);
    }

    // ---- the keyboard ----

    // The arrow keys move the focus between the cards as they stand, and on past the page's edge:
    // Right from the last card of page 1 to the first of page 2, Left back to the last of page 1;
    // Up from the top row goes to the page before; on the first page it stays.
    void arrowKeysMoveBetweenCardsAndPages() {
        ScreenHarness h({.deviceServer = true});
        h.setPollPeriod(1h);
        dashboardOf(h, 25);
        auto* grid = h.find<TrackerGridView>("trackerGridView");
        QTRY_COMPARE(grid->grid()->count(), 21);
        const int columns = grid->grid()->columns();
        QCOMPARE(columns, 7);
        const auto focusedImei = [&]() -> QString {
            auto* card = qobject_cast<DeviceCard*>(QApplication::focusWidget());
            return card && card->tracker() ? card->tracker()->imei : QString();
        };
        const auto press = [&](Qt::Key key) {
            QVERIFY(h.keyOnFocus(key));
            h.wait(50ms);
        };
        QVERIFY(grid->grid()->focusIndex(0));
        QTRY_COMPARE(focusedImei(), imeiOf(1));
        press(Qt::Key_Right);
        QCOMPARE(focusedImei(), imeiOf(2));
        press(Qt::Key_Down);
        QCOMPARE(focusedImei(), imeiOf(2 + columns));
        press(Qt::Key_Left);
        QCOMPARE(focusedImei(), imeiOf(1 + columns));
        press(Qt::Key_Up);
        QCOMPARE(focusedImei(), imeiOf(1));
        press(Qt::Key_Up);  // nothing before the first page
        QCOMPARE(h.data().devices().currentPage, 0);
        QCOMPARE(focusedImei(), imeiOf(1));
        press(Qt::Key_End);
        QCOMPARE(focusedImei(), imeiOf(21));
        press(Qt::Key_Right);
        QTRY_COMPARE(h.data().devices().currentPage, 1);
        QTRY_COMPARE(focusedImei(), imeiOf(22));
        press(Qt::Key_Left);
        QTRY_COMPARE(h.data().devices().currentPage, 0);
        QTRY_COMPARE(focusedImei(), imeiOf(21));
        press(Qt::Key_Down);  // from the bottom row: page 2, same column, the last card there
        QTRY_COMPARE(h.data().devices().currentPage, 1);
        QTRY_COMPARE(focusedImei(), imeiOf(25));
        press(Qt::Key_Up);  // back to the bottom row of page 1, the column kept
        QTRY_COMPARE(h.data().devices().currentPage, 0);
        QTRY_COMPARE(focusedImei(), imeiOf(14 + 3 + 1));
    }

    // Enter and Return press a focused button of the screen as Space does: the paging bar's next
    // page, and the account button, which opens the credentials.
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }
    void enterPressesTheFocusedButton() {
        QFETCH(int, key);
        ScreenHarness h({.deviceServer = true});
        h.setPollPeriod(1h);
        dashboardOf(h, 25);
        auto* next = h.find<QToolButton>("nextPageButton");
        QTRY_VERIFY(next->isVisible() && next->isEnabled());
        next->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(next->hasFocus());
        QVERIFY(h.keyOnFocus(Qt::Key(key)));
        QTRY_COMPARE(h.data().devices().currentPage, 1);
        auto* account = h.find<QToolButton>("dashboardAccountButton");
        account->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(account->hasFocus());
        QVERIFY(h.keyOnFocus(Qt::Key(key)));
        QVERIFY(h.waitUntil([&] { return h.dialogCount() == 1; }));
    }

    // The poll changes another device, then the focused card's own: the focus stays on the card,
    // which shows its device's new state.
    void focusOnACardOutlivesThePoll() {
        ScreenHarness h({.deviceServer = true});
        h.setPollPeriod(100ms);
        h.deviceServer()->setRoute("GET", "/api/imeis", CannedReply::json(listReply(6, {})), 8390);
        dashboardOf(h, 6);
        auto* grid = h.find<TrackerGridView>("trackerGridView");
        QTRY_COMPARE(grid->grid()->count(), 6);
        auto* card = qobject_cast<DeviceCard*>(grid->grid()->tileAt(2));
        QVERIFY(card);
        card->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(card->hasFocus());
        const TrackerDataPtr own = card->tracker();

        for (const QString& changed : {imeiOf(5), own->imei}) {
            h.deviceServer()->setRoute("GET", "/api/imeis", CannedReply::json(listReply(6, {changed})), 8390);
            QVERIFY(h.waitUntil([&] {
                return h.data().getTrackers({}).size() == 6 &&
                       h.data().getTrackers({})[changed == own->imei ? 2 : 4]->status == QStringLiteral("offline");
            }));
            h.wait(250ms);  // a few polls more
            QCOMPARE(QApplication::focusWidget(), card);
            QCOMPARE(card->tracker(), own);
        }
        QCOMPARE(own->status, QStringLiteral("offline"));
        QVERIFY(card->accessibleName().contains(AppLocalizations::current().offlineLabel(), Qt::CaseInsensitive));
    }

    // Tab walks the cards left to right, top to bottom, then the paging bar; Shift+Tab goes back.
    void tabWalksTheCardsInVisualOrder() {
        ScreenHarness h({.deviceServer = true});
        h.setPollPeriod(1h);
        dashboardOf(h, 30);
        auto* grid = h.find<TrackerGridView>("trackerGridView");
        QTRY_COMPARE(h.data().devices().pageSize, 21);  // 7 x 3 in the window of 1280 by 740
        QTRY_COMPARE(grid->grid()->count(), h.data().devices().pageSize);
        const int count = grid->grid()->count();
        auto* next = h.find<QToolButton>("nextPageButton");
        QTRY_VERIFY(next->isVisible() && next->isEnabled());
        // Reused tiles: a page further on and back binds them again.
        h.data().changeCurrentPage(1);
        QTRY_COMPARE(grid->grid()->count(), 30 - count);
        h.data().changeCurrentPage(0);
        QTRY_COMPARE(grid->grid()->count(), count);

        QList<DeviceCard*> visual;
        for (int i = 0; i < count; ++i) visual << qobject_cast<DeviceCard*>(grid->grid()->tileAt(i));
        QVERIFY(!visual.contains(nullptr));
        std::stable_sort(visual.begin(), visual.end(),
                         [](QWidget* a, QWidget* b) { return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x(); });
        QVERIFY(visual.first()->y() < visual.last()->y());  // more than one row
        QCOMPARE(visual.first()->tracker()->imei, imeiOf(1));

        h.find<QLineEdit>("dashboardSearch")->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(h.find<QLineEdit>("dashboardSearch")->hasFocus());
        // From the search field on: the view toggle and the account button, then the cards.
        QList<QWidget*> walked;
        for (int i = 0; i < 2 + count + 1; ++i) {
            QVERIFY(h.keyOnFocus(Qt::Key_Tab));
            walked << QApplication::focusWidget();
        }
        QCOMPARE(walked.mid(2, count), (QList<QWidget*>(visual.begin(), visual.end())));
        QCOMPARE(walked.last(), next);
        for (int i = count - 1; i >= 0; --i) {
            QVERIFY(h.keyOnFocus(Qt::Key_Backtab, Qt::ShiftModifier));
            QCOMPARE(QApplication::focusWidget(), visual[i]);
        }
    }

    // The search field, the cards: named for a screen reader, a card as a button that opens its device.
    void searchAndCardsAreNamed() {
        ScreenHarness h({.deviceServer = true});
        h.setPollPeriod(1h);
        signIn(h);
        h.data().devices().trackers << listedDevice("860000000000002", "SERVER", "Fleet", "TR20 / 2.0.0")
                                    << listedDevice("860000000000003", "SERVER", "Fleet", "TR20 / 2.0.0", "Van 7");
        h.data().devices().trackers[0]->status = QStringLiteral("online");
        h.data().devices().trackers[1]->status = QStringLiteral("offline");
        h.push(new Dashboard(h.data()));
        auto* grid = h.find<TrackerGridView>("trackerGridView");
        QTRY_COMPARE(grid->grid()->count(), 2);
        const AppLocalizations& t = AppLocalizations::current();

        QAccessibleInterface* search = QAccessible::queryAccessibleInterface(h.find<QLineEdit>("dashboardSearch"));
        QVERIFY(search);
        QCOMPARE(search->role(), QAccessible::EditableText);
        QCOMPARE(search->text(QAccessible::Name), t.rawSearchLabel());

        const QStringList names{QStringLiteral("860000000000002, TR20 / 2.0.0, ") + t.onlineLabel().toLower(),
                                QStringLiteral("860000000000003, Van 7, ") + t.offlineLabel().toLower()};
        for (int i = 0; i < 2; ++i) {
            QAccessibleInterface* card = QAccessible::queryAccessibleInterface(grid->grid()->tileAt(i));
            QVERIFY(card);
            QCOMPARE(card->role(), QAccessible::Button);
            QCOMPARE(card->text(QAccessible::Name), names[i]);
            QVERIFY(card->state().focusable);
            QAccessibleActionInterface* actions = card->actionInterface();
            QVERIFY(actions);
            QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        }
    }

    // What a screen reader finds on the dashboard, with a page of cards, the paging bar and the
    // side menu closed: every control named, none by a glyph; the cards in the order they are
    // drawn, row by row, also after a page further on and back has bound the tiles again.
    void screenReaderFindsEverythingNamedInOrder() {
        ScreenHarness h({.deviceServer = true});
        h.setPollPeriod(1h);
        auto* dashboard = dashboardOf(h, 30);
        auto* grid = h.find<TrackerGridView>("trackerGridView");
        QTRY_VERIFY(h.find<QWidget>("paginationBar")->isVisible());
        h.find<QLineEdit>("dashboardSearch")->setText(QStringLiteral("35"));  // the clear button shows
        QTRY_COMPARE(grid->grid()->count(), h.data().devices().pageSize);
        h.data().changeCurrentPage(1);
        QTRY_COMPARE(grid->grid()->count(), 30 - h.data().devices().pageSize);
        h.data().changeCurrentPage(0);
        QTRY_COMPARE(grid->grid()->count(), h.data().devices().pageSize);
        h.wait(50ms);
        QCOMPARE(accessibleFaultText(dashboard), QString());

        QStringList cardNames;
        for (const AccessibleNode& n : accessibleNodes(grid))
            if (n.objectName == QLatin1String("deviceCard")) cardNames << n.name.section(',', 0, 0);
        QStringList drawn;
        for (int i = 0; i < grid->grid()->count(); ++i) drawn << imeiOf(i + 1);
        QCOMPARE(cardNames, drawn);

        const AppLocalizations& t = AppLocalizations::current();
        QStringList names;
        for (const AccessibleNode& n : accessibleNodes(h.find<QWidget>("dashboardAppBar"))) names << n.name;
        for (const QString& name : {t.openMenu(), t.rawSearchLabel(), t.clearSearch(), t.changeView()})
            QVERIFY2(names.contains(name), qPrintable(name));
        // And the side menu, open over it.
        dashboard->openDrawer();
        QTRY_VERIFY(dashboard->isDrawerOpen());
        h.wait(400ms);
        QCOMPARE(accessibleFaultText(dashboard->drawer()), QString());
    }

    void appBarIsDrawnInThePrimaryColour() {
        ScreenHarness h({.deviceServer = true});
        signIn(h);
        h.data().devices().trackers = {listedDevice("350000000000001", "SERVER")};
        h.setPollPeriod(1h);
        h.push(new Dashboard(h.data()));
        auto* bar = h.find<QWidget>("dashboardAppBar");
        QVERIFY(bar);
        QCOMPARE(bar->height(), DashboardAppBar::kHeight);
        const QImage image = h.find<QWidget>("dashboard")->grab().toImage();
        QCOMPARE(QColor(image.pixel(bar->width() - 3, 3)).rgb(), AppTheme::current().scheme.primary.rgb());
        // The body below it on the surface colour.
        QCOMPARE(QColor(image.pixel(3, image.height() - 3)).rgb(), AppTheme::current().scheme.surface.rgb());
    }

    void accountButtonOpensTheCredentialsOverABlurredScreen() {
        ScreenHarness h({.deviceServer = true});
        signIn(h);
        h.data().devices().trackers = {listedDevice("350000000000001", "SERVER")};
        h.setPollPeriod(1h);
        auto* dashboard = h.push(new Dashboard(h.data()));
        QVERIFY(h.click("dashboardAccountButton"));
        QVERIFY(h.waitUntil([&] { return h.dialogCount() == 1; }));
        auto* blur = qobject_cast<QGraphicsBlurEffect*>(dashboard->graphicsEffect());
        QVERIFY(blur);
        QTRY_COMPARE(blur->blurRadius(), 4.0);
        // A click outside the dialog closes it, and the screen is sharp again.
        const QList<QWidget*> layer = h.layers().widgets(Layer::dialogs);
        QVERIFY(!layer.isEmpty());
        QWidget* barrier = layer.last();
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(h.waitUntil([&] { return h.dialogCount() == 0; }));
        QTRY_VERIFY(!dashboard->graphicsEffect());
    }
};

QTEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
