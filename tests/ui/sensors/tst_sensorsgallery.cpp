// Renders the sensors tab of the management screen in each of its views, with sensors and
// empty, the sensor editor, and the add-sensor menu of a hardware that offers every category, at
// the window's first and smallest sizes, in both languages, to <build>/gallery/sensors/ to look at.

#include "state/Data.h"
#include "Gallery.h"
#include "ScreenHarness.h"
#include "ui/kit/AppWindow.h"
#include "ui/sensors/SensorsMainListView.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/shell/management/Management.h"

#include <QTest>

using namespace morvel;
using morvel::testbed::Gallery;
using morvel::testbed::ScreenHarness;

namespace {

// Every entry offers modes 0, 2, 3 and 4, so the editor's mode choice has several options to draw.
Sensors entry(std::int64_t id, const QString& en, const QString& uk, double resolution, double offset,
              const QString& unit, SensorValueNames names = {}) {
    Sensors s;
    s.globalID = id;
    s.sensorNameEN = en;
    s.sensorNameUA = uk;
    s.resolution = resolution;
    s.offset = offset;
    s.unit = unit;
    s.valeNames = std::move(names);
    s.availableModeFunction = {0, 2, 3, 4};
    return s;
}

// All the settings the editor shows are filled with fixed texts, so every field of the editor has
// content. The view code defaults to "2".
TrackerSensorsPtr sensor(const QString& ips, const QString& id, const QString& value, const QString& mode,
                         const QString& view = "2") {
    auto s = std::make_shared<TrackerSensors>();
    s->ipsName = ips;
    s->globalId = id;
    s->value = value;
    s->modeFunction = mode;
    s->transformFunction = "1";
    s->viewFunction = view;
    s->sensorFunction = "4";
    s->pgn = "65262";
    s->startPos = "16";
    s->lenth = "16";
    s->lowerLimit = "1250";
    s->upperLimit = "9000";
    s->holdTime = "10";
    s->averaging = "2";
    return s;
}

// The catalogue has ids 11 to 14. The device list repeats FUEL twice plus a lowercase "fuel", uses
// modes 6 and 7 and an absent id 999, so the list draws its duplicate, unknown and unlabelled
// cases.
void fill(Data& data, bool withSensors) {
    SensorValueNames ignition;
    ignition.insert({"0", "Off"});
    ignition.insert({"1", "On"});
    data.allSensors = {entry(11, "Fuel level", "Рівень пального", 0.4, 0, "%"),
                       entry(12, "Coolant temperature", "Температура охолоджувальної рідини", 1, -40, "°C"),
                       entry(13, "Ignition", "Запалювання", 1, 0, "", ignition),
                       entry(14, "Vehicle speed", "Швидкість", 0.1, 0, "km/h")};
    // The timestamp is 93,784,000 ms before now, which is 26 h 3 min 4 s. This gives the device a
    // last-seen time more than a day old.
    auto d = TrackerData::create({.imei = "352000000000078",
                                  .version = "aster_hv3 / 2.1.0",
                                  .source = "SERVER",
                                  .status = "online",
                                  .timestamp = QString::number(QDateTime::currentMSecsSinceEpoch() - 93'784'000)});
    // Without sensors the device is still listed and selected, so the empty list is drawn for a
    // selected device.
    if (withSensors)
        d->sensors = {sensor("FUEL", "11", "173", "3"), sensor("TEMP", "12", "128", "2"),
                      sensor("IGN", "13", "1", "0"),    sensor("SPEED", "14", "652", "3", "15"),
                      sensor("FUEL", "11", "40", "4"),  sensor("AUX1", "999", "77", "6"),
                      sensor("fuel", "11", "0", "7")};
    data.devices().trackers = {d};
    data.selectedTracker = d;
    // The two catalogue tables' entries.
    data.simpleSensors = {entry(1, "Ignition", "Запалювання", 1, 0, ""),
                          entry(2, "External power", "Зовнішнє живлення", 0.001, 0, "V"),
                          entry(3, "Battery voltage", "Напруга батареї", 0.001, 0, "V")};
    // The simple table's IPS names become IN1, IN2 and IN3 from the ids.
    for (Sensors& s : data.simpleSensors) s.ipsName = QStringLiteral("IN%1").arg(s.globalID);
    data.tachoSensors = {entry(900, "Driver 1 card", "Картка водія 1", 1, 0, ""),
                         entry(901, "Driver 2 card", "Картка водія 2", 1, 0, "")};
    // Ids 900 and 901 minus 899 give TDRV1 and TDRV2.
    for (Sensors& s : data.tachoSensors) s.ipsName = QStringLiteral("TDRV%1").arg(s.globalID - 899);
}

// Every scanned entry shares one fixed PGN and hex value. Only the names, value and unit differ
// between rows.
LibUnitEntity scanned(const QString& ips, const QString& en, const QString& uk, double value, const QString& unit) {
    LibUnitEntity e;
    e.ipsName = ips;
    e.sensorNameEN = en;
    e.sensorNameUA = uk;
    e.fullPgn = QStringLiteral("18FEF100");
    e.hexValue = QStringLiteral("0011");
    e.value = value;
    e.unit = unit;
    return e;
}

// The partition map of the gallery's hardware with all seven sensor categories.
Config everyCategory() {
    // Only the "standard" partition lists sensors. Every other category is present as an empty
    // object.
    return Config::fromJson(
        json::parse(QByteArray("{\"hwMap\":{\"aster_hv3\":{\"cpuMap\":{\"default\":{\"mcuMap\":{\"default\":{"
                               "\"partitionMap\":{\"standard\":{\"sensors\":[\"1\",\"2\",\"3\"]},\"can\":{},"
                               "\"can2\":{},\"ble\":{},\"fls\":{},\"canlog\":{},\"tacho\":{}}}}}}}}}")));
}

}  // namespace

class TestSensorsGallery : public QObject {
    Q_OBJECT
private slots:
    // Each row of the test is one interface language.
    void render_data() { Gallery::addLanguageRows(); }

    void render() {
        QFETCH(QString, language);
        // The first pass draws every view with sensors, the second only the empty list.
        for (bool withSensors : {true, false}) {
            // A new screen per pass, so ticks, selections and scan data from the first pass cannot
            // appear in the empty pictures.
            ScreenHarness h({.language = language});
            h.data().locale = language;
            fill(h.data(), withSensors);
            auto* m = h.push(new Management(h.data()));
            m->selectTab(SidebarTab::sensors);
            auto* page = qobject_cast<SensorsScreen*>(m->tabScreen());
            QVERIFY(page);
            if (!withSensors) {
                // Only the list shows the device's sensors; every other view is drawn the same
                // without them.
                page->setViewMode(SensorsViewMode::mainList);
                QVERIFY(sensors.save(h.window(), QStringLiteral("0_empty"), language));
                continue;
            }
            // File names are "<mode>_sensors" at the initial size and "min_<mode>" at the minimum
            // size.
            for (const QSize size : {AppWindow::kInitialSize, AppWindow::kMinimumSize}) {
                h.window().resize(size);
                QCOMPARE(h.window().size(), size);
                const QString pattern =
                    size == AppWindow::kInitialSize ? QStringLiteral("%1_sensors") : QStringLiteral("min_%1");
                // Modes are walked by integer value up to tachoSensors. The editor is skipped here
                // because it needs a selected sensor, which is set further down.
                for (int mode = 0; mode <= int(SensorsViewMode::tachoSensors); ++mode) {
                    if (SensorsViewMode(mode) == SensorsViewMode::editSensor) continue;
                    // The raw editor cannot be reached through a plain mode switch. It is opened
                    // with a PGN, a data string and a bus type instead.
                    if (SensorsViewMode(mode) == SensorsViewMode::editRawSensor)
                        page->setToEditRawPage(QStringLiteral("18FEF200"), QStringLiteral("0102030405060708"),
                                               QStringLiteral("CAN"));
                    else
                        page->setViewMode(SensorsViewMode(mode));
                    QVERIFY(sensors.save(h.window(), pattern.arg(mode), language));
                }
            }
            // Back to the first size, so the pictures from here on match the initial-size views
            // above.
            h.window().resize(AppWindow::kInitialSize);
            // The list with two rows ticked and the delete button shown.
            page->setViewMode(SensorsViewMode::mainList);
            QTRY_VERIFY(qobject_cast<SensorsMainListView*>(page->view()));
            auto* list = qobject_cast<SensorsMainListView*>(page->view());
            // Wait until all seven sensors from fill are rows, so the ticks below land on real
            // rows.
            QTRY_COMPARE(list->model()->rowCount(), 7);
            list->model()->tick(1, true, false);
            // Ticking place 1, then Shift-ticking place 2, leaves two rows ticked.
            list->model()->tick(2, true, true);
            QVERIFY(sensors.save(h.window(), QStringLiteral("0_ticked"), language));
            // Their deletion asked for.
            (void)list->confirmAndBatchDelete();
            QVERIFY(h.waitUntil([&] { return h.topDialog() != nullptr; }));
            QVERIFY(sensors.save(h.window(), QStringLiteral("0_delete_ticked"), language));
            // Escape dismisses the dialog. Waiting for no dialogs keeps it out of the editor
            // pictures that follow.
            QVERIFY(h.key(h.topDialog(), Qt::Key_Escape));
            QTRY_COMPARE(h.dialogCount(), 0);
            // The editor of the speed sensor.
            h.data().selectedSensor = h.data().selectedTracker->sensors[3];
            page->setViewMode(SensorsViewMode::editSensor);
            QVERIFY(sensors.save(h.window(), QStringLiteral("2_editor"), language));
            // 1000 × 560 is an extra size between the initial and minimum sizes, used for the
            // editor only.
            h.window().resize(1000, 560);
            QVERIFY(sensors.save(h.window(), QStringLiteral("2_editor_small"), language));
            h.window().resize(AppWindow::kMinimumSize);
            QVERIFY(sensors.save(h.window(), QStringLiteral("min_2"), language));
            // A CAN scan's decoded sensors and raw lines, each under its toolbar of round buttons.
            h.data().scanState().scanType = QStringLiteral("CAN");
            h.data().scanState().scanResult =
                QList<LibUnitEntity>{scanned("SPEED", "Vehicle speed", "Швидкість", 62, "km/h"),
                                     scanned("RPM", "Engine speed", "Оберти двигуна", 1450.5, "rpm")};
            h.data().scanState().rawScan = {"SCAN:0CF00400::F87D7D0000F0FFFF", "SCAN:18FEF100::FF00000000000000"};
            for (const QSize size : {AppWindow::kInitialSize, AppWindow::kMinimumSize}) {
                h.window().resize(size);
                const QString prefix = size == AppWindow::kInitialSize ? QString() : QStringLiteral("min_");
                page->setViewMode(SensorsViewMode::scannedSensors);
                QVERIFY(sensors.save(h.window(), prefix + QStringLiteral("4_results"), language));
                page->setViewMode(SensorsViewMode::rawSensors);
                QVERIFY(sensors.save(h.window(), prefix + QStringLiteral("6_lines"), language));
            }
            // The add-sensor menu of a hardware whose partition map offers every category.
            h.data().config = everyCategory();
            h.data().notifyListeners();
            for (const QSize size : {AppWindow::kInitialSize, AppWindow::kMinimumSize}) {
                h.window().resize(size);
                page->setViewMode(SensorsViewMode::addCategoryMenu);
                QVERIFY(sensors.save(h.window(),
                                     size == AppWindow::kInitialSize ? QStringLiteral("1_categories")
                                                                     : QStringLiteral("min_1_categories"),
                                     language));
            }
        }
    }

private:
    // Every picture of this test is saved under the gallery named "sensors".
    const Gallery sensors{QStringLiteral("sensors")};
};

QTEST_MAIN(TestSensorsGallery)
#include "tst_sensorsgallery.moc"
