// Renders the add-sensor menu (every card, and none), the two catalogue tables, and the
// scanned-sensor view (empty, a CAN result, a BLE result grouped by MAC, a search that finds
// nothing) in both languages to <build>/gallery/sensors/ to look at.

#include "DeviceFixture.h"
#include "Gallery.h"
#include "ui/sensors/catalogue/AddSensorCategoryView.h"
#include "ui/sensors/catalogue/CatalogueTableView.h"
#include "ui/sensors/scan/ScanRules.h"
#include "ui/sensors/scan/ScannedSensorsView.h"

#include <QTest>
#include <QVBoxLayout>

using namespace morvel;
using morvel::testbed::DeviceFixture;
using morvel::testbed::Gallery;
using morvel::testbed::ScreenHarness;

namespace {

class Page : public Screen {
public:
    // The column has no margins and takes the view as its child, so the saved picture shows the
    // view edge to edge.
    explicit Page(QWidget* view) {
        setObjectName(QStringLiteral("galleryPage"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
    }

protected:
    // There is nothing to reload, because each view is saved just as it was built.
    void refresh() override {}
};

// Each language gets its own real names, so each language's picture shows its own texts.
Sensors entry(std::int64_t id, const QString& ips, const QString& en, const QString& ua) {
    Sensors s;
    s.globalID = id;
    s.ipsName = ips;
    s.sensorNameEN = en;
    s.sensorNameUA = ua;
    return s;
}

// The id fills fullPgn, and every entry shares the same hexValue.
LibUnitEntity scanned(const QString& ips, const QString& en, const QString& ua, const QString& id, double value,
                      const QString& unit) {
    LibUnitEntity e;
    e.ipsName = ips;
    e.sensorNameEN = en;
    e.sensorNameUA = ua;
    e.fullPgn = id;
    e.hexValue = QStringLiteral("0011");
    e.value = value;
    e.unit = unit;
    return e;
}

}  // namespace

class TestAddSensorGallery : public QObject {
    Q_OBJECT
private slots:
    // Adds one data row per language, which render fetches as language.
    void render_data() { Gallery::addLanguageRows(); }

    void render() {
        QFETCH(QString, language);
        // Opens a 1280×740 window in the row's language.
        DeviceFixture f(
            TrackerData::create({.imei = QStringLiteral("860000000000001"), .source = QStringLiteral("COM")}),
            {.language = language, .window = QSize(1280, 740), .listed = false});
        ScreenHarness& h = f.h;
        Data& data = h.data();

        // All seven categories are flagged, giving the full menu.
        AddSensorCategories all{true, true, true, true, true, true, true};
        show(h, new AddSensorCategoryView(all, {}, 570, 1280), "add_menu", language);
        show(h, new AddSensorCategoryView({}, {}, 570, 1280), "add_menu_empty", language);

        QList<ProxieSensor> simple{{entry(1, "IGN", "Ignition", "Запалювання"), true},
                                   {entry(2, "PWR1", "External power", "Зовнішнє живлення"), false},
                                   {entry(3, "BAT", "Battery voltage", "Напруга батареї"), true},
                                   {entry(4, "ODO", "Odometer", "Одометр"), false}};
        // Two of the four rows are ticked, so the picture shows both tick states.
        show(h, new SimpleSensorsTableView(data, {.height = 570, .width = 1280, .proxies = &simple}), "simple_table",
             language);
        QList<ProxieSensor> tacho{{entry(900, "TDRV1", "Driver 1 card", "Картка водія 1"), false},
                                  {entry(901, "TDRV2", "Driver 2 card", "Картка водія 2"), false}};
        show(h, new TachoSensorsTableView(data, {.height = 570, .width = 1280, .proxies = &tacho}), "tacho_table",
             language);

        TextController search;
        // CAN is picked before any result exists, so this view is the empty one.
        pickScanType(data, scantype::can);
        show(h, new ScannedSensorsView(data, &search, {}), "scanned_empty", language);
        data.scanState().canScanResult =
            QList<LibUnitEntity>{scanned("SPEED", "Vehicle speed", "Швидкість", "18FEF100", 62, "km/h"),
                                 scanned("RPM", "Engine speed", "Оберти двигуна", "0CF00400", 1450.5, "rpm"),
                                 scanned("FUEL", "Fuel level", "Рівень палива", "18FEFC00", 48, "%")};
        // CAN is picked again after its results are set, before the view that shows them is built.
        pickScanType(data, scantype::can);
        show(h, new ScannedSensorsView(data, &search, {}), "scanned_can", language);
        // T1 and H1 share one id and T2 has another, so the BLE result forms two groups.
        data.scanState().bleScanResult =
            QList<LibUnitEntity>{scanned("T1", "Temperature", "Температура", "AABBCCDDEEFF", 21.5, "°C"),
                                 scanned("H1", "Humidity", "Вологість", "AABBCCDDEEFF", 40, "%"),
                                 scanned("T2", "Temperature", "Температура", "112233445566", 3, "°C")};
        pickScanType(data, scantype::ble);
        show(h, new ScannedSensorsView(data, &search, {}), "scanned_ble", language);
        // The same search controller feeds the view, so "zzz" filters the BLE results above down
        // to none.
        search.setText(QStringLiteral("zzz"));
        show(h, new ScannedSensorsView(data, &search, {}), "scanned_no_match", language);
    }

private:
    // Each view stays on the stack only while it is saved. The pop leaves the stack as it was for
    // the next view.
    void show(ScreenHarness& h, QWidget* view, const QString& name, const QString& language) {
        h.push(new Page(view));
        QVERIFY(sensors.save(h.window(), name, language));
        h.navigator().pop();
    }
    // The gallery is named "sensors", which matches the folder the pictures go to.
    const Gallery sensors{QStringLiteral("sensors")};
};

QTEST_MAIN(TestAddSensorGallery)
#include "tst_addsensorgallery.moc"
