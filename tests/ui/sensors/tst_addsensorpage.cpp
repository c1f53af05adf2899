// The add-sensor views inside the sensors page: a catalogue table always opens with nothing
// ticked, its done button adds and shows the sensor list, and a scanner card shows the last scan
// of its own bus only; in the management screen's column the menu's cards wrap so that each
// stands whole in view, at any window width.
#include "ScreenHarness.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/sensors/catalogue/CatalogueTableView.h"
#include "ui/sensors/catalogue/AddSensorCategoryView.h"
#include "ui/sensors/scan/ScannedSensorsView.h"
#include "ui/shell/management/Management.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

using namespace morvel;
using namespace morvel::testbed;

namespace {

// Under the key MV5 the config lists seven partitions: standard, with sensors "1" and "2", plus
// can, can2, ble, fls, canlog and tacho. The menu test below expects seven cards.
Config allCategories() {
    return Config::fromJson(json::parse(
        QByteArray("{\"hwMap\":{\"MV5\":{\"cpuMap\":{\"default\":{\"mcuMap\":{\"default\":{\"partitionMap\":{"
                   "\"standard\":{\"sensors\":[\"1\",\"2\"]},\"can\":{},\"can2\":{},\"ble\":{},\"fls\":{},\"canlog\":{}"
                   ",\"tacho\":{}}}}}}}}}")));
}

Sensors entry(std::int64_t id, const QString& ips) {
    Sensors s;
    s.globalID = id;
    s.ipsName = ips;
    // Only the English name is set, and it equals the IPS name.
    s.sensorNameEN = ips;
    return s;
}

struct Page {
    ScreenHarness h;
    SensorsScreen* page = nullptr;
    TrackerDataPtr device;
    // The device is both selected and listed, and the page gets the full config and two catalogue
    // sensors, IGN and PWR1. The page then opens on the add menu.
    Page() {
        device = TrackerData::create({.imei = "860000000000001", .version = "MV5 / 2.0", .source = "COM"});
        h.data().selectedTracker = device;
        h.data().devices().trackers << device;
        h.data().config = allCategories();
        h.data().simpleSensors = {entry(1, "IGN"), entry(2, "PWR1")};
        page = h.push(new SensorsScreen(h.data()));
        page->setViewMode(SensorsViewMode::addCategoryMenu);
    }
    // Taps a control of the view shown (a view just left may linger until its deletion).
    bool tap(const QString& name) {
        // With no view there is nothing to tap. Searching only the current view keeps a lingering
        // view's control with the same name from being clicked.
        if (!page->view()) return false;
        QWidget* w = page->view()->findChild<QWidget*>(name);
        return w && h.click(w);
    }
    template <typename V>
    V* view() {
        V* v = nullptr;
        // Waits until the page's view has type V and is visible, then returns what the last cast
        // gave.
        h.waitUntil([&] { return (v = qobject_cast<V*>(page->view())) != nullptr && v->isVisible(); });
        return v;
    }
};

}  // namespace

class TestAddSensorPage : public QObject {
    Q_OBJECT

private slots:
    void tableReopensUnticked() {
        Page p;
        QVERIFY(p.tap("addSensorCardSimple"));
        auto* table = p.view<SimpleSensorsTableView>();
        QVERIFY(table);
        // toggle writes through to the page's simpleProxies, which the next check polls.
        table->model()->toggle(0);
        QTRY_VERIFY(p.page->simpleProxies.value(0).isChecked);
        QVERIFY(p.tap("simpleSensorsBack"));
        QTRY_VERIFY(p.page->viewMode() == SensorsViewMode::addCategoryMenu);
        QVERIFY(p.tap("addSensorCardSimple"));
        table = p.view<SimpleSensorsTableView>();
        QVERIFY(table);
        // After reopening from the menu, row 0 reads unticked again.
        QCOMPARE(table->model()->data(table->model()->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    }

    void doneAddsAndShowsTheList() {
        Page p;
        QVERIFY(p.tap("addSensorCardSimple"));
        auto* table = p.view<SimpleSensorsTableView>();
        QVERIFY(table);
        // Row 1 is PWR1. Done adds only that sensor, returns to the main list and shows no toast.
        table->model()->toggle(1);
        QVERIFY(p.tap("simpleSensorsDone"));
        QTRY_VERIFY(p.page->viewMode() == SensorsViewMode::mainList);
        QCOMPARE(p.device->sensors.size(), 1);
        QCOMPARE(p.device->sensors[0]->ipsName, QStringLiteral("PWR1"));
        QCOMPARE(p.h.toastText(), QString());
    }

    void scannerCardShowsItsOwnBus() {
        Page p;
        LibUnitEntity e;
        e.ipsName = "SPEED";
        e.fullPgn = "18FEF100";
        // A CAN result and a CAN raw scan are stored before the CAN card is opened.
        p.h.data().scanState().canScanResult = QList<LibUnitEntity>{e};
        p.h.data().scanState().canRawScan = QStringList{"SCAN:18FEF100::0011"};
        QVERIFY(p.tap("addSensorCardCan"));
        auto* scanned = p.view<ScannedSensorsView>();
        QVERIFY(scanned);
        // The CAN card shows the stored CAN results, and only scanCan is set.
        QVERIFY(scanned->showsResults());
        QVERIFY(p.page->scanCan && !p.page->scanBle);
        QVERIFY(p.tap("scannedToolbarBack"));
        QTRY_VERIFY(p.page->viewMode() == SensorsViewMode::addCategoryMenu);
        QVERIFY(p.tap("addSensorCardBle"));
        scanned = p.view<ScannedSensorsView>();
        QVERIFY(scanned);
        // The BLE card opened next shows no results. BLE is the picked scan type, the raw scan is
        // empty, and only scanBle is set.
        QVERIFY(!scanned->showsResults());
        QCOMPARE(p.h.data().scanState().scanType, QStringLiteral("BLE"));
        QCOMPARE(p.h.data().scanState().rawScan, QStringList{});
        QVERIFY(p.page->scanBle && !p.page->scanCan);
    }

    // In the management screen's column, at the smallest window, the first one and a wide one,
    // the seven cards wrap into rows that fit the column: each card stands whole inside the menu's
    // view across and inside the scrolled box, and nothing scrolls sideways.
    void menuCardsStandWholeInTheColumn_data() {
        // 940 is the smallest window, 1280 the first one, and 1400 a wide one.
        QTest::addColumn<int>("width");
        QTest::newRow("940") << 940;
        QTest::newRow("1280") << 1280;
        QTest::newRow("1400") << 1400;
    }
    void menuCardsStandWholeInTheColumn() {
        QFETCH(int, width);
        ScreenHarness h;
        auto device = TrackerData::create({.imei = "860000000000001", .version = "MV5 / 2.0", .source = "COM"});
        h.data().selectedTracker = device;
        h.data().devices().trackers << device;
        h.data().config = allCategories();
        // The window is sized before the management screen is pushed.
        h.window().resize(width, 740);
        auto* m = h.push(new Management(h.data()));
        m->selectTab(SidebarTab::sensors);
        auto* page = qobject_cast<SensorsScreen*>(m->tabScreen());
        QVERIFY(page);
        page->setViewMode(SensorsViewMode::addCategoryMenu);
        AddSensorCategoryView* menu = nullptr;
        QVERIFY(h.waitUntil(
            [&] { return (menu = qobject_cast<AddSensorCategoryView*>(page->view())) && menu->isVisible(); }));
        QCOMPARE(menu->cards().size(), 7);
        auto* scroll = menu->findChild<QScrollArea*>(QStringLiteral("addSensorCategoryScroll"));
        QVERIFY(scroll);
        QWidget* viewport = scroll->viewport();
        QWidget* box = scroll->widget();
        // A card passes when it is visible, lies within the viewport's width, and stands wholly
        // inside the scrolled box.
        const auto inView = [&] {
            for (AddSensorCardWidget* card : menu->cards()) {
                const QRect r(card->mapTo(viewport, QPoint()), card->size());
                const QRect inBox(card->mapTo(box, QPoint()), card->size());
                if (!card->isVisible() || r.left() < 0 || r.right() >= viewport->width() ||
                    !box->rect().contains(inBox))
                    return false;
            }
            return true;
        };
        // The cards are polled because they settle after the resize. On failure the message
        // reports the widths.
        QTRY_VERIFY2(inView(), qPrintable(QStringLiteral("view %1 wide, box %2, tab %3")
                                              .arg(viewport->width())
                                              .arg(box->width())
                                              .arg(m->tabScreen()->width())));
        QTRY_VERIFY2(box->width() <= viewport->width(), qPrintable(QStringLiteral("box %1x%3, view %2x%4")
                                                                       .arg(box->width())
                                                                       .arg(viewport->width())
                                                                       .arg(box->height())
                                                                       .arg(viewport->height())));
        // A maximum of zero means nothing scrolls sideways.
        QCOMPARE(scroll->horizontalScrollBar()->maximum(), 0);
    }
};

QTEST_MAIN(TestAddSensorPage)
#include "tst_addsensorpage.moc"
