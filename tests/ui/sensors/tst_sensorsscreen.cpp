// The sensors page: the categories a device's hardware offers, the view host with its modes and
// their transitions, the menu following the categories, and the refresh of the device's sensor table on both roads.

#include "state/Data.h"
#include "DeviceFixture.h"
#include "ui/sensors/SensorsMainListView.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/sensors/catalogue/AddSensorCategoryView.h"
#include "ui/shell/management/Management.h"
#include "ui/kit/Buttons.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>

#include <QTest>

using namespace morvel;
using namespace morvel::testbed;

namespace {

// Hardware "MV4" with CPU firmware "2.1": MCU "7" has standard, ble and tacho; every other MCU
// version falls to nothing. Hardware "MV5" lists only a "default" CPU entry with every category.
Config partitionFixture() {
    return Config::fromJson(json::parse(
        QByteArray("{\"hwMap\":{"
                   "\"MV4\":{\"cpuMap\":{\"2.1\":{\"mcuMap\":{\"7\":{\"partitionMap\":{"
                   "\"standard\":{\"sensors\":[\"1\"]},\"ble\":{\"sensors\":[]},\"tacho\":{\"sensors\":[]},"
                   "\"other\":{\"sensors\":[]}}}}}}},"
                   "\"MV5\":{\"cpuMap\":{\"default\":{\"mcuMap\":{\"default\":{\"partitionMap\":{"
                   "\"standard\":{},\"can\":{},\"can2\":{},\"ble\":{},\"fls\":{},\"canlog\":{},\"tacho\":{}}}}}}}"
                   "}}")));
}

QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(MORVEL_TEST_DATA "/open/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The page over a device whose list holds KEEP and KEPT; on a server device the fake device server
// of this file answers the reads.
struct Refresh : SensorsPageFixture {
    explicit Refresh(const QString& source, const QString& imei = "352000000000078")
        : SensorsPageFixture(
              TrackerData::create(
                  {.imei = imei, .sensors = {reportedSensor("KEEP"), reportedSensor("KEPT")}, .source = source}),
              {.deviceServer = source == "SERVER"}) {}
    void tickFirst() {
        auto* table = list()->table();
        QTRY_COMPARE(table->model()->rowCount(), int(device->sensors.size()));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(0, colCheck)).center());
        QTRY_COMPARE(list()->model()->selection().count(), 1);
    }
    bool refresh() {
        if (!h.click("refreshSensors")) return false;
        return h.waitUntil([&] { return h.overlayShown(); }, std::chrono::milliseconds(2000)) || true;
    }
};

}  // namespace

class TestSensorsScreen : public QObject {
    Q_OBJECT
private slots:
    void categoriesOfTheHardware_data();
    void categoriesOfTheHardware();
    void modeTexts();
    void rawEditorReturnsWhereItCameFrom();
    void modeChangeReplacesTheView();
    void focusMovesIntoTheNewView();
    void menuFollowsTheCategories();
    void serverRefresh();
    void failedServerRefreshKeepsTheList_data();
    void failedServerRefreshKeepsTheList();
    void comRefresh();
    void failedComRefreshKeepsTheList();
    void leavingTheTabStartsAfresh();
    void backButtonInOnePlace_data();
    void backButtonInOnePlace();
};

void TestSensorsScreen::categoriesOfTheHardware_data() {
    QTest::addColumn<bool>("withConfig");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("mcu");
    QTest::addColumn<QString>("flags");  // the set flags, in order: s c 2 b f l t

    QTest::newRow("listed combination") << true << "MV4 / 2.1"
                                        << "7"
                                        << "s..b..t";
    QTest::newRow("no blanks") << true << "MV4/2.1"
                               << "7"
                               << "s..b..t";
    QTest::newRow("blanks inside a piece are removed") << true << " M V4 / 2 .1 "
                                                       << "7"
                                                       << "s..b..t";
    QTest::newRow("three pieces use the first two") << true << "MV4 / 2.1 / 9"
                                                    << "7"
                                                    << "s..b..t";
    QTest::newRow("other MCU version") << true << "MV4 / 2.1"
                                       << "8"
                                       << ".......";
    QTest::newRow("default CPU entry") << true << "MV5 / 9.9"
                                       << "1"
                                       << "sc2bflt";
    QTest::newRow("unknown hardware") << true << "MV9 / 2.1"
                                      << "7"
                                      << ".......";
    QTest::newRow("version without a slash") << true << "MV4"
                                             << "7"
                                             << ".......";
    QTest::newRow("no partition map") << false << "MV4 / 2.1"
                                      << "7"
                                      << ".......";
}

void TestSensorsScreen::categoriesOfTheHardware() {
    QFETCH(bool, withConfig);
    QFETCH(QString, version);
    QFETCH(QString, mcu);
    QFETCH(QString, flags);
    const std::optional<Config> config = withConfig ? std::optional(partitionFixture()) : std::nullopt;
    const SensorCategoryFlags f = categoryFlags(devicePartitions(config, version, mcu));
    const QString got = QString(f.hasStandard ? "s" : ".") + (f.hasCan ? "c" : ".") + (f.hasCan2 ? "2" : ".") +
                        (f.hasBle ? "b" : ".") + (f.hasFls ? "f" : ".") + (f.hasCanLog ? "l" : ".") +
                        (f.hasTacho ? "t" : ".");
    QCOMPARE(got, flags);
}

void TestSensorsScreen::modeTexts() {
    QCOMPARE(sensorsViewModeText(SensorsViewMode::mainList), QStringLiteral("SensorsViewMode.mainList"));
    QCOMPARE(sensorsViewModeText(SensorsViewMode::scannedSensors), QStringLiteral("SensorsViewMode.scannedSensors"));
    QCOMPARE(sensorsViewModeText(SensorsViewMode::tachoSensors), QStringLiteral("SensorsViewMode.tachoSensors"));
}

void TestSensorsScreen::rawEditorReturnsWhereItCameFrom() {
    SensorsPageFixture f(TrackerData::create({.imei = "352000000000078", .version = "MV4 / 2.1", .source = "COM"}),
                         {.listed = false});
    auto* page = f.open();

    // Opened by the scanned view with its own back action.
    page->setViewMode(SensorsViewMode::scannedSensors);
    page->setToEditRawPage("0", QString(16, '0'), "CAN",
                           [page] { page->setViewMode(SensorsViewMode::scannedSensors); });
    QCOMPARE(page->viewMode(), SensorsViewMode::editRawSensor);
    QCOMPARE(page->rawSensorHex, QString(16, '0'));
    QCOMPARE(page->rawSensorType, QStringLiteral("CAN"));
    page->rawSensorBack();
    QCOMPARE(page->viewMode(), SensorsViewMode::scannedSensors);

    // Opened without a back action (by the raw data screen): back shows the raw data screen.
    page->setViewMode(SensorsViewMode::rawSensors);
    page->setToEditRawPage("18FEF100", "0011223344556677", "CAN2");
    QCOMPARE(page->viewMode(), SensorsViewMode::editRawSensor);
    QCOMPARE(page->rawSensorId, QStringLiteral("18FEF100"));
    page->rawSensorBack();
    QCOMPARE(page->viewMode(), SensorsViewMode::rawSensors);
}

void TestSensorsScreen::modeChangeReplacesTheView() {
    SensorsPageFixture f(TrackerData::create({.imei = "352000000000078", .version = "MV4 / 2.1", .source = "COM"}),
                         {.listed = false});
    auto* page = f.open();
    QPointer<QWidget> first = page->view();
    QVERIFY(first);
    page->setViewMode(SensorsViewMode::addCategoryMenu);
    QVERIFY(page->view() != first);
    QVERIFY(page->view()->isVisibleTo(page));
    // The old view goes on the next turn of the event loop, so a view may switch from its own handler.
    QTRY_VERIFY(!first);
    // One view at a time in the host.
    QTRY_COMPARE(page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

// A view left from the keyboard hands the focus to the first control of the view that replaces it.
void TestSensorsScreen::focusMovesIntoTheNewView() {
    SensorsPageFixture f(TrackerData::create({.imei = "352000000000078", .version = "MV4 / 2.1", .source = "COM"}),
                         {.listed = false});
    auto* page = f.open();
    auto* add = f.h.find<QWidget>(QStringLiteral("addSensors"));
    QTRY_VERIFY(add->isVisible());
    add->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), add);
    QTest::keyClick(add, Qt::Key_Space);
    QTRY_VERIFY(page->view() && !page->view()->isAncestorOf(add));
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QVERIFY2(page->view()->isAncestorOf(focused), qPrintable(focused->objectName()));
}

// The menu offers the categories of the device as they are when it opens and when they change
// while it is shown: a partition map that arrives later brings its cards, one that goes away
// takes them.
void TestSensorsScreen::menuFollowsTheCategories() {
    SensorsPageFixture f(TrackerData::create({.imei = "352000000000078", .version = "MV5 / 2.0", .source = "COM"}),
                         {.listed = false});
    auto* page = f.open();
    const auto cards = [page] {
        auto* menu = qobject_cast<AddSensorCategoryView*>(page->view());
        return menu ? int(menu->cards().size()) : -1;
    };
    page->setViewMode(SensorsViewMode::addCategoryMenu);
    QTRY_COMPARE(cards(), 0);
    f.h.data().config = partitionFixture();
    f.h.data().notifyListeners();
    QTRY_COMPARE(cards(), 7);
    // Leaving the menu and opening it again shows the same cards at once.
    page->setViewMode(SensorsViewMode::mainList);
    page->setViewMode(SensorsViewMode::addCategoryMenu);
    QCOMPARE(cards(), 7);
    f.h.data().config.reset();
    f.h.data().notifyListeners();
    QTRY_COMPARE(cards(), 0);
    // A menu made while the map was being set, before any refresh, has the new cards too.
    page->setViewMode(SensorsViewMode::mainList);
    f.h.data().config = partitionFixture();
    page->setViewMode(SensorsViewMode::addCategoryMenu);
    QCOMPARE(cards(), 7);
}

void TestSensorsScreen::serverRefresh() {
    Refresh r("SERVER");
    r.h.deviceServer()->setRoute("GET", "/api/sensors", CannedReply::json(fixture("sensors_ok.json")));
    r.h.deviceServer()->setRoute("GET", "/api/values", CannedReply::json(fixture("values_ok.json")));
    r.openList();
    r.tickFirst();
    QVERIFY(r.refresh());
    QTRY_COMPARE(ipsNames(r.device->sensors), (QStringList{"", "FUEL"}));
    QTRY_VERIFY(!r.h.overlayShown());
    QCOMPARE(r.h.deviceServer()->requestsTo("/api/sensors").size(), 1);
    // The list read again holds other records: the tick did not move onto one of them.
    QTRY_COMPARE(r.list()->model()->rowCount(), 2);
    QVERIFY(r.list()->model()->selection().isEmpty());
    QVERIFY(!r.h.find<QWidget>("deleteSelectedSensors")->isVisible());
}

void TestSensorsScreen::failedServerRefreshKeepsTheList_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::newRow("Error body") << QByteArray("error");
    QTest::newRow("status ERROR") << QByteArray("status");
    QTest::newRow("server fails") << QByteArray("500");
}

void TestSensorsScreen::failedServerRefreshKeepsTheList() {
    QFETCH(QByteArray, kind);
    Refresh r("SERVER");
    const CannedReply reply = kind == "error"    ? CannedReply::errorBody()
                              : kind == "status" ? CannedReply::json("{\"status\":\"ERROR\",\"body\":[]}")
                                                 : CannedReply::text("Not found", 500);
    r.h.deviceServer()->setRoute("GET", "/api/sensors", reply);
    r.h.deviceServer()->setRoute("GET", "/api/values", CannedReply::json(fixture("values_ok.json")));
    r.openList();
    r.tickFirst();
    const SensorList before = r.device->sensors;
    QVERIFY(r.refresh());
    QTRY_COMPARE(r.h.toastText(), QStringLiteral("The problem with receiving data from the server"));
    QTRY_VERIFY(!r.h.overlayShown());
    QCOMPARE(r.device->sensors, before);
    QVERIFY(!r.list()->showsEmptyState());
    QCOMPARE(r.list()->model()->rowCount(), 2);
    QVERIFY(!r.h.data().sensorTableUnread(r.device));
    // The tick is still on the very same sensor.
    QCOMPARE(r.list()->model()->selection().ticked(), QList<TrackerSensorsPtr>{before[0]});
}

void TestSensorsScreen::comRefresh() {
    Refresh r("COM", "860000000000001");
    FakeTracker* tracker = r.h.addTracker();
    QVERIFY(tracker);
    tracker->setSensors({"7:0:2:1:1:4:3:FUEL:0:100::0:8:10:2", "8:1:2:1:1:4:3:TEMP:0:100::0:8:10:2"});
    r.openList();
    QVERIFY(r.refresh());
    QTRY_COMPARE(ipsNames(r.device->sensors), (QStringList{"FUEL", "TEMP"}));
    QTRY_VERIFY(!r.h.overlayShown());
    QTRY_COMPARE(r.list()->model()->rowCount(), 2);
    // A device that sends no sensor lines leaves the list as it was.
    const SensorList before = r.device->sensors;
    tracker->setSensors({});
    QVERIFY(r.refresh());
    QTRY_VERIFY(!r.h.overlayShown());
    QTest::qWait(50);
    QCOMPARE(r.device->sensors, before);
}

void TestSensorsScreen::failedComRefreshKeepsTheList() {
    Refresh r("COM", "860000000000001");
    FakeTracker* tracker = r.h.addTracker();
    QVERIFY(tracker);
    r.openList();
    r.tickFirst();
    const SensorList before = r.device->sensors;
    tracker->setSilent(true);
    QVERIFY(r.refresh());
    QTRY_COMPARE_WITH_TIMEOUT(r.h.toastText(), QStringLiteral("The device is not connected."), 30000);
    QTRY_VERIFY(!r.h.overlayShown());
    QCOMPARE(r.device->sensors, before);
    QCOMPARE(r.list()->model()->selection().ticked(), QList<TrackerSensorsPtr>{before[0]});
}

void TestSensorsScreen::leavingTheTabStartsAfresh() {
    DeviceFixture f(
        TrackerData::create(
            {.imei = "352000000000078", .version = "MV4 / 2.1", .sensors = {reportedSensor("A")}, .source = "SERVER"}),
        {.window = QSize(1280, 760)});
    ScreenHarness& h = f.h;
    auto* page = f.openTab<SensorsScreen>(SidebarTab::sensors);
    QVERIFY(page);
    QTRY_VERIFY(page->view());
    QVERIFY(h.type("sensorSearchField", "A"));
    page->scanBle = true;
    page->setViewMode(SensorsViewMode::addCategoryMenu);
    const QPointer<SensorsScreen> first = page;
    f.openTab(SidebarTab::settings);
    f.openTab(SidebarTab::sensors);
    QTRY_VERIFY(!first);
    auto* again = qobject_cast<SensorsScreen*>(f.management()->tabScreen());
    QVERIFY(again);
    QCOMPARE(again->viewMode(), SensorsViewMode::mainList);
    QVERIFY(again->sensorSearchController.text().isEmpty());
    QVERIFY(!again->scanBle);
    QTRY_VERIFY(qobject_cast<SensorsMainListView*>(again->view()));
    QTRY_COMPARE(h.find<QLineEdit>("sensorSearchField", again)->text(), QString());
}

QTEST_MAIN(TestSensorsScreen)
// Every view with a round back button at its foot shows it in the same place: in the lower right
// corner, 8 from the right and 8 from the bottom, clear of the buttons beside it; at the window's
// default and minimum sizes.
void TestSensorsScreen::backButtonInOnePlace_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("window");
    const QList<QPair<const char*, SensorsViewMode>> modes{
        {"category menu", SensorsViewMode::addCategoryMenu}, {"editor", SensorsViewMode::editSensor},
        {"simple table", SensorsViewMode::simpleSensors},    {"constructor", SensorsViewMode::constructorDut},
        {"raw editor", SensorsViewMode::editRawSensor},      {"tacho table", SensorsViewMode::tachoSensors}};
    for (const auto& [name, mode] : modes)
        for (QSize window : {QSize(1280, 740), QSize(940, 510)})
            QTest::addRow("%s %dx%d", name, window.width(), window.height()) << int(mode) << window;
}

void TestSensorsScreen::backButtonInOnePlace() {
    QFETCH(int, mode);
    QFETCH(QSize, window);
    SensorsPageFixture f(
        TrackerData::create(
            {.imei = "352000000000078", .version = "MV5 / 2.1", .sensors = {reportedSensor("KEEP")}, .source = "COM"}),
        {.window = window, .listed = false});
    auto* page = f.open();
    f.h.data().selectedSensor = f.device->sensors[0];
    if (SensorsViewMode(mode) == SensorsViewMode::editRawSensor)
        page->setToEditRawPage("18FEF100", "0011223344556677", "CAN");
    else
        page->setViewMode(SensorsViewMode(mode));
    QWidget* view = page->view();
    QVERIFY(view);
    QWidget* back = nullptr;
    QList<QWidget*> buttons;
    QTRY_VERIFY(view->isVisible());
    for (auto* b : view->findChildren<IconButtonBackground*>()) {
        if (!b->isVisible()) continue;
        buttons << b;
        if (b->objectName().endsWith(QLatin1String("Back")) || b->objectName().endsWith(QLatin1String("BackButton")))
            back = b;
    }
    QVERIFY(back);
    const QRect place(back->mapTo(page, QPoint(0, 0)), back->size());
    QCOMPARE(page->width() - 1 - place.right(), 8);
    QCOMPARE(page->height() - 1 - place.bottom(), 8);
    for (QWidget* other : buttons) {
        if (other == back) continue;
        const QRect theirs(other->mapTo(page, QPoint(0, 0)), other->size());
        if (std::abs(theirs.center().y() - place.center().y()) > place.height()) continue;  // not in its row
        QVERIFY2(theirs.right() + 8 <= place.left(), qPrintable(other->objectName() + " touches the back button"));
    }
}

#include "tst_sensorsscreen.moc"
