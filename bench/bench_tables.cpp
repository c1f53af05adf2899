// The long tables on their real screens, offscreen in the main window: the raw bus data screen
// with 5,000 lines and with 480,000 (a raw scan file near its size bound), and the scanned BLE
// table with 1,000 and 10,000 sensors. Each is measured building and painting for the first time, and
// taking one search keystroke (the filter and the repaint that follows it).
#include "state/Data.h"
#include "ScreenHarness.h"
#include "ui/kit/Navigator.h"
#include "ui/sensors/raw/RawSensors.h"
#include "ui/sensors/scan/ScanRules.h"
#include "ui/sensors/scan/ScannedSensorsView.h"
#include "state/TextController.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

using namespace morvel;
using morvel::testbed::ScreenHarness;

namespace {

// CAN lines of distinct frame ids, 32 characters each as a scan writes them.
QStringList rawLines(int n) {
    QStringList lines;
    lines.reserve(n);
    for (int i = 0; i < n; ++i)
        lines << QStringLiteral("SCAN:%1:0:%2")
                     .arg(uint(0x0C000000 + i), 8, 16, QChar(u'0'))
                     .arg(quint64(i) * 0x9E3779B97F4A7C15ull, 16, 16, QChar(u'0'))
                     .toUpper();
    return lines;
}

// n BLE sensors, two per beacon.
QList<LibUnitEntity> bleEntries(int n) {
    QList<LibUnitEntity> entries;
    entries.reserve(n);
    for (int i = 0; i < n; ++i) {
        LibUnitEntity e;
        e.globalID = 7;
        e.ipsName = i % 2 ? QStringLiteral("bleHum") : QStringLiteral("bleTmp");
        e.sensorNameEN = i % 2 ? QStringLiteral("Humidity (BLE)") : QStringLiteral("Temperature (BLE)");
        e.sensorNameUA = e.sensorNameEN;
        e.fullPgn = QStringLiteral("%1").arg(quint64(0xA1B2C3000000ull + i / 2), 12, 16, QChar(u'0')).toUpper();
        e.hexValue = QStringLiteral("0102");
        e.value = 21.5 + i % 7;
        e.unit = QStringLiteral("°C");
        entries << e;
    }
    return entries;
}

// Paints the whole window now, as the first frame after the screen appears.
void paintNow(ScreenHarness& h) {
    QCoreApplication::processEvents();
    h.window().repaint();
}

// Each iteration builds a screen that `make` returns, shows it and paints it; taking it down again
// is not measured.
template <typename Make>
void measureBuild(benchmark::State& state, ScreenHarness& h, Make make) {
    for (auto _ : state) {
        Screen* screen = make();
        h.navigator().push(screen);
        paintNow(h);
        state.PauseTiming();
        h.navigator().pop();
        QCoreApplication::processEvents();
        delete screen;
        state.ResumeTiming();
    }
}

// Each iteration types a digit into the search field or takes it back, in turn (a search that
// narrows, and the whole list again), and paints.
void measureKeystrokes(benchmark::State& state, ScreenHarness& h, QLineEdit* field) {
    paintNow(h);
    bool typed = false;
    for (auto _ : state) {
        if (typed)
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClick(field, Qt::Key_1);
        typed = !typed;
        paintNow(h);
    }
}

RawSensors* newRawScreen(ScreenHarness& h) {
    return new RawSensors(
        h.data(), [] {}, [](QString, QString, QString, std::function<void()>) {}, QStringLiteral("CAN"), [] {});
}

void setUpRaw(ScreenHarness& h, int n) {
    h.window().resize(1000, 760);
    h.data().scanType = QStringLiteral("CAN");
    h.data().rawScan = rawLines(n);
    QCoreApplication::processEvents();
}

void BM_RawBuild(benchmark::State& state) {
    ScreenHarness h;
    setUpRaw(h, int(state.range(0)));
    measureBuild(state, h, [&h] { return newRawScreen(h); });
}

void BM_RawKeystroke(benchmark::State& state) {
    ScreenHarness h;
    setUpRaw(h, int(state.range(0)));
    auto* screen = h.push(newRawScreen(h));
    measureKeystrokes(state, h, screen->findChild<QLineEdit*>(QStringLiteral("rawSearchField")));
}

// A screen holding the scanned view with the page's search, as the sensors page.
class ScanHost : public Screen {
public:
    explicit ScanHost(Data& data) {
        auto* column = new QVBoxLayout(this);
        ScannedSensorsActions actions;
        actions.onSearchChanged = [this] { view->refresh(); };
        view = new ScannedSensorsView(data, &search, actions, this);
        column->addWidget(view);
    }
    TextController search;
    ScannedSensorsView* view = nullptr;

protected:
    void refresh() override {}
};

void setUpScanned(ScreenHarness& h, int n) {
    h.window().resize(1000, 760);
    h.data().bleScanResult = bleEntries(n);
    pickScanType(h.data(), scantype::ble);
    QCoreApplication::processEvents();
}

void BM_ScannedBuild(benchmark::State& state) {
    ScreenHarness h;
    setUpScanned(h, int(state.range(0)));
    measureBuild(state, h, [&h] { return new ScanHost(h.data()); });
}

void BM_ScannedKeystroke(benchmark::State& state) {
    ScreenHarness h;
    setUpScanned(h, int(state.range(0)));
    auto* screen = h.push(new ScanHost(h.data()));
    measureKeystrokes(state, h, screen->findChild<QLineEdit*>());
}

BENCHMARK(BM_RawBuild)->Arg(5000)->Arg(480000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_RawKeystroke)->Arg(5000)->Arg(480000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ScannedBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ScannedKeystroke)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
