// Renders the raw bus data screen (empty, BLE and CAN lines), the raw bit-range editor (CAN wide
// with a selection, BLE narrow in the reverse order) and the fuel-level constructor (wide, with
// its fields stacked in a narrow view, and in the sensors tab at the smallest window; the
// editor's narrow layout there too), in both languages, to
// <build>/gallery/sensors_raw/ to look at.

#include "state/Data.h"
#include "Gallery.h"
#include "ScreenHarness.h"
#include "ui/sensors/constructor/ConstructorDUT.h"
#include "ui/sensors/raw/EditRawSensor.h"
#include "ui/sensors/raw/RawSensors.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/kit/AppWindow.h"
#include "ui/shell/management/Management.h"

#include <QTest>

using namespace morvel;
using morvel::testbed::Gallery;
using morvel::testbed::ScreenHarness;

namespace {

QStringList bleLines() {
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines << QStringLiteral("SCAN:A1B2C3D4E5%1:%2:0201061AFF4C000215%3")
                     .arg(i, 2, 10, QChar(u'0'))
                     .arg(60 + i * 3)
                     .arg(QString(40 + i * 4, QChar(u'A' + i)));
    return lines;
}

QStringList canLines() {
    return {"SCAN:0CF00400::F87D7D0000F0FFFF", "SCAN:18FEF100::FF00000000000000", "SCAN:18FEEE00::7A6B5C4D3E2F1A0B",
            "SCAN:18FEF200::0102030405060708"};
}

TrackerDataPtr device() {
    auto d = TrackerData::create({.imei = QStringLiteral("352000000000083"), .version = QStringLiteral("K1 / 2.0")});
    auto s = std::make_shared<TrackerSensors>();
    s->globalId = QStringLiteral("5000");
    s->ipsName = QStringLiteral("spn3");
    s->extNum = QStringLiteral("81");
    d->sensors << s;
    return d;
}

}  // namespace

class TestRawGallery : public QObject {
    Q_OBJECT
private slots:
    void render_data() { Gallery::addLanguageRows(); }
    void render() {
        QFETCH(QString, language);
        ScreenHarness h({.language = language});
        Data& data = h.data();
        h.window().resize(1280, 760);
        const auto none = [] {};
        const RawSensors::EditAction noEdit = [](QString, QString, QString, std::function<void()>) {};

        data.scanState().scanType = QStringLiteral("CAN");
        h.push(new RawSensors(data, none, noEdit, QStringLiteral("CAN"), none));
        QVERIFY(raw.save(h.window(), QStringLiteral("raw_empty"), language));

        data.scanState().rawScan = canLines();
        h.navigator().replace(new RawSensors(data, none, noEdit, QStringLiteral("CAN"), none));
        // Hexadecimal lines under the bus's own column names: the same in every language.
        if (Gallery::drawsWordlessPictures(language)) QVERIFY(raw.save(h.window(), QStringLiteral("raw_can"), {}));

        data.scanState().scanType = QStringLiteral("BLE");
        data.scanState().rawScan = bleLines();
        h.navigator().replace(new RawSensors(data, none, noEdit, QStringLiteral("BLE"), none));
        QVERIFY(raw.save(h.window(), QStringLiteral("raw_ble"), language));

        auto tracker = device();
        auto* editor = new EditRawSensor(data, QStringLiteral("18FEF200"), QStringLiteral("0102030405060708"),
                                         QStringLiteral("CAN"), none, tracker);
        h.navigator().replace(editor);
        QTRY_VERIFY(editor->isVisible());
        editor->onBitTap(12);
        editor->onBitTap(5);
        QVERIFY(raw.save(h.window(), QStringLiteral("edit_raw_can_wide"), language));

        h.window().resize(1280, 760);
        h.navigator().replace(new ConstructorDUT(data, tracker, none));
        QVERIFY(raw.save(h.window(), QStringLiteral("constructor_wide"), language));
        {
            // The fields one above the other, as in a view narrower than 680. The sensors tab
            // never leaves the constructor so little room (740 at the smallest window), so the
            // view is shown by itself, 620 wide.
            ConstructorDUT stacked(data, tracker, none);
            stacked.resize(620, 480);
            stacked.show();
            QTRY_VERIFY(stacked.isVisible());
            QTRY_VERIFY(!stacked.fieldsSideBySide());
            QVERIFY(raw.save(stacked, QStringLiteral("constructor_narrow"), language));
        }

        // The narrow layouts as the application shows them: in the sensors tab of the management
        // screen, at the smallest window, where the tab leaves less room than the wide layouts take.
        h.window().resize(AppWindow::kMinimumSize);
        tracker->source = QStringLiteral("SERVER");
        tracker->status = QStringLiteral("online");
        data.devices().trackers = {tracker};
        data.selectedTracker = tracker;
        auto* m = new Management(data);
        h.navigator().replace(m);
        m->selectTab(SidebarTab::sensors);
        auto* page = qobject_cast<SensorsScreen*>(m->tabScreen());
        QVERIFY(page);
        page->setToEditRawPage(QStringLiteral("A1B2C3D4E5F6"), QString(64, u'0').replace(0, 8, "0201061A"),
                               QStringLiteral("BLE"));
        auto* ble = qobject_cast<EditRawSensor*>(page->view());
        QVERIFY(ble);
        QTRY_VERIFY(ble->isVisible());
        ble->setReverse(true);
        ble->onBitTap(3);
        QTRY_VERIFY(!ble->isWide());
        QVERIFY(raw.save(h.window(), QStringLiteral("edit_raw_ble_narrow"), language));
        page->setViewMode(SensorsViewMode::constructorDut);
        auto* constructor = qobject_cast<ConstructorDUT*>(page->view());
        QVERIFY(constructor);
        QTRY_VERIFY(constructor->isVisible());
        // The tab leaves the constructor 740 px even here: its fields still stand side by side.
        QVERIFY(raw.save(h.window(), QStringLiteral("constructor_min"), language));
    }

private:
    const Gallery raw{QStringLiteral("sensors_raw")};
};

QTEST_MAIN(TestRawGallery)
#include "tst_rawgallery.moc"
