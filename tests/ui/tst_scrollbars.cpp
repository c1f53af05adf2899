// The one scroll bar look of the application, as drawn on real screens: the settings list and the
// raw bit-range editor's bit grid show a bar whose handle stands out from its groove (3:1 at the
// least), and both bars are drawn alike.

#include "state/Data.h"
#include "model/Json.h"
#include "LogCapture.h"
#include "Pixels.h"
#include "ScreenHarness.h"
#include "ui/sensors/raw/EditRawSensor.h"
#include "ui/tools/settings/SettingsScreen.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace morvel;
using morvel::testbed::LogCapture;
using morvel::testbed::ScreenHarness;

namespace {

// One group of thirty text settings: more rows than a small window shows.
std::shared_ptr<FinalSettings> longScheme() {
    Json settings = Json::object();
    for (int i = 1; i <= 30; ++i) {
        const std::string id = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')).toStdString();
        settings[id] = Json{
            {"id", id},           {"use", true},
            {"key", "key_" + id}, {"type", "text"},
            {"val_regex", ""},    {"group", 1},
            {"order", i},         {"i18n", {{"en", {{"name", "Setting " + id}}}, {"uk", {{"name", "Setting " + id}}}}}};
    }
    const Json doc{{"i18n", {{"groups", {{"en", {{"1", "Main"}}}, {"uk", {{"1", "Main"}}}}}}}, {"settings", settings}};
    auto s = std::make_shared<FinalSettings>(FinalSettings::fromJson(doc));
    s->name = QStringLiteral("kite_hv2 / 1.2");
    return s;
}

// What a shown vertical bar draws down its middle: its two colours (the groove's and the handle's,
// the commoner first) and its width.
struct BarLook {
    QColor first, second;
    int secondCount = 0;
    int width = 0;
};

BarLook lookOf(QScrollBar* bar) {
    QWidget* window = bar->window();
    const QImage drawn = window->grab(QRect(bar->mapTo(window, QPoint(0, 0)), bar->size())).toImage();
    const auto colours = testbed::coloursByFrequency(drawn, QRect(drawn.width() / 2, 0, 1, drawn.height()));
    BarLook look;
    look.width = bar->width();
    if (colours.size() >= 1) look.first = colours[0].colour;
    if (colours.size() >= 2) {
        look.second = colours[1].colour;
        look.secondCount = colours[1].count;
    }
    return look;
}

}  // namespace

class TestScrollBars : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { LogCapture::install(); }
    void cleanupTestCase() { LogCapture::uninstall(); }

    void oneLookThatStandsOut() {
        // The settings list at the smallest window, its group opened.
        ScreenHarness settingsHost;
        settingsHost.window().resize(940, 510);
        auto device = TrackerData::create({.imei = QStringLiteral("352000000000070"),
                                           .version = QStringLiteral("kite_hv2 / 1.2"),
                                           .source = QStringLiteral("COM")});
        for (int i = 1; i <= 30; ++i) device->settings[QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'))] = "1";
        device->originalSettings = device->settings;
        settingsHost.data().devices().trackers << device;
        settingsHost.data().selectedTracker = device;
        settingsHost.data().settingsSchemes.insert(QStringLiteral("kite_hv2 / 1.2"), longScheme());
        auto* settings = settingsHost.push(new SettingsScreen(settingsHost.data()));
        settings->setExpanded(1, true);
        QScrollBar* settingsBar = settingsHost.find<QScrollArea>(QStringLiteral("settingsList"))->verticalScrollBar();
        QTRY_VERIFY(settingsBar->isVisible());

        // The bit grid of a long payload in the editor's narrow layout, lower than the grid.
        ScreenHarness rawHost;
        auto tracker = TrackerData::create({.imei = QStringLiteral("352000000000082")});
        EditRawSensor editor(rawHost.data(), QStringLiteral("A1B2C3D4E5F6"), QString(64, u'A'), QStringLiteral("BLE"),
                             {}, tracker);
        editor.resize(700, 900);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QScrollBar* gridBar = editor.findChild<QScrollArea*>(QStringLiteral("rawGridScroll"))->verticalScrollBar();
        QTRY_VERIFY(gridBar->isVisible());
        ScreenHarness::wait(std::chrono::milliseconds(100));

        const BarLook a = lookOf(settingsBar), b = lookOf(gridBar);
        for (const auto& [name, look] : {std::pair{"settings list", a}, std::pair{"bit grid", b}}) {
            // Groove and handle both drawn, the handle shorter than the bar.
            QVERIFY2(look.secondCount >= 8, name);
            const double ratio = testbed::contrastRatio(look.first, look.second);
            QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                  .arg(QLatin1String(name), look.second.name(), look.first.name())
                                                  .arg(ratio, 0, 'f', 2)));
        }
        // The same look: the same two colours and the same width.
        const QSet<QRgb> coloursA{a.first.rgb(), a.second.rgb()}, coloursB{b.first.rgb(), b.second.rgb()};
        QCOMPARE(coloursA, coloursB);
        QCOMPARE(a.width, b.width);
    }
};

QTEST_MAIN(TestScrollBars)
#include "tst_scrollbars.moc"
