// The long tables on their real screens, offscreen in the main window: the raw bus data screen
// with 5,000 lines and with 480,000 (a raw scan file near its size bound), and the scanned BLE
// table with 1,000 and 10,000 sensors. Each is measured as the longest turn of the window's thread
// while it is built and shown until its table is painted with all its rows, and while one search
// keystroke is typed or taken back until the table is painted with the new rows (a search of a
// long raw list runs on workers), and while the lines shown are replaced by those of a new scan,
// from the scan's start until the new lines are painted. Beside them, the workers' jobs: the raw
// scan file made and read back, and the grouping of a BLE result.
#include "state/Data.h"
#include "ScreenHarness.h"
#include "ui/kit/Navigator.h"
#include "ui/sensors/raw/RawScanFile.h"
#include "ui/sensors/raw/RawSensors.h"
#include "ui/sensors/scan/ScanRules.h"
#include "ui/sensors/scan/SensorScan.h"
#include "link/ScanRepository.h"
#include "SignedIn.h"
#include "ui/sensors/scan/ScannedSensorsView.h"
#include "state/TextController.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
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

// The table shown by a screen, and whether the screen has finished what its last action started.
struct Shown {
    QTableView* table = nullptr;
    std::function<bool()> settled = [] { return true; };
};

// Each iteration builds a screen that `make` returns and shows it, until its table is painted and
// its rows are all there: the longest turn of the window's thread on the way and the whole time.
// Taking the screen down again is not measured.
template <typename Make, typename Find>
void measureBuild(benchmark::State& state, ScreenHarness& h, Make make, Find find) {
    bench::TurnSamples samples;
    for (auto _ : state) {
        Screen* screen = nullptr;
        bench::PaintCount* paints = nullptr;
        Shown shown;
        const bench::Turns turns = bench::longestTurn(
            [&] {
                screen = make();
                shown = find(screen);
                paints = new bench::PaintCount(shown.table->viewport());
                h.navigator().push(screen);
            },
            [&] { return paints->count > 0 && shown.settled(); });
        samples.add(turns);
        state.PauseTiming();
        h.navigator().pop();
        QCoreApplication::processEvents();
        delete screen;
        state.ResumeTiming();
    }
    samples.report(state);
}

// Each iteration types a digit into the search field or takes it back, in turn (a search that
// narrows, and the whole list again), until the table is painted with the new rows: "turn" is the
// typed digit, "erase" the digit taken back.
void measureKeystrokes(benchmark::State& state, QLineEdit* field, const Shown& shown) {
    auto* paints = new bench::PaintCount(shown.table->viewport());
    while (paints->count == 0 || !shown.settled()) QCoreApplication::processEvents();
    bench::TurnSamples typing, erasing;
    bool typed = false;
    for (auto _ : state) {
        int before = 0;
        (typed ? erasing : typing)
            .add(bench::longestTurn(
                [&] {
                    before = paints->count;
                    QTest::keyClick(field, typed ? Qt::Key_Backspace : Qt::Key_1);
                },
                [&] { return paints->count > before && shown.settled(); }));
        typed = !typed;
    }
    typing.report(state);
    erasing.report(state, "erase");
}

RawSensors* newRawScreen(ScreenHarness& h) {
    return new RawSensors(
        h.data(), [] {}, [](QString, QString, QString, std::function<void()>) {}, QStringLiteral("CAN"), [] {});
}

Shown rawShown(Screen* screen) {
    auto* raw = static_cast<RawSensors*>(screen);
    return {raw->table(), [raw] { return !raw->model()->isFiltering(); }};
}

void setUpRaw(ScreenHarness& h, int n) {
    h.window().resize(1000, 760);
    h.data().scanState().scanType = QStringLiteral("CAN");
    h.data().scanState().rawScan = rawLines(n);
    QCoreApplication::processEvents();
}

void BM_RawBuild(benchmark::State& state) {
    ScreenHarness h;
    setUpRaw(h, int(state.range(0)));
    measureBuild(
        state, h, [&h] { return newRawScreen(h); }, rawShown);
}

void BM_RawKeystroke(benchmark::State& state) {
    ScreenHarness h;
    setUpRaw(h, int(state.range(0)));
    auto* screen = h.push(newRawScreen(h));
    measureKeystrokes(state, screen->findChild<QLineEdit*>(QStringLiteral("rawSearchField")), rawShown(screen));
}

// A scan repository whose CAN scan gives the lines it was handed (once) and whose decoding gives
// nothing: the lines as the device server's reply leaves them, read on a worker.
class HandedScan : public ScanRepository {
public:
    explicit HandedScan(QStringList* next) : next(next) {}
    QCoro::Task<ServerResult<QStringList>> getScanRawCan(QString, QString, QString) override {
        co_return ServerResult<QStringList>::ok(std::exchange(*next, QStringList()));
    }
    QCoro::Task<ServerResult<QStringList>> getScanRaw2Can(QString, QString, QString) override { co_return {}; }
    QCoro::Task<ServerResult<QStringList>> getScanRawCanLog(QString, QString, QString) override { co_return {}; }
    QCoro::Task<ServerResult<QStringList>> getScanRawBle(QString, QString, QString) override { co_return {}; }
    QCoro::Task<QList<LibUnitEntity>> decodeRawScan(QString, QStringList, ScanDecoder) override { co_return {}; }

private:
    QStringList* next;
};

// The raw screen showing the lines of a scan, and a new CAN scan of as many lines that replaces
// them (the scan's flow from its start, as the scan button starts it, until the screen shows the
// new lines and has painted them): the old lines, held by the state and the screen, are let go of.
void BM_RawRescan(benchmark::State& state) {
    ScreenHarness h;
    testbed::signIn(h);
    setUpRaw(h, int(state.range(0)));
    h.data().scanState().canRawScan = h.data().scanState().rawScan;
    h.data().selectedTracker = TrackerData::create({.imei = "352000000000083", .source = "SERVER"});
    QStringList next;
    setScanRepositoryFactory([&next](Data&) { return std::make_unique<HandedScan>(&next); });
    auto* screen = static_cast<RawSensors*>(h.push(newRawScreen(h)));
    const Shown shown = rawShown(screen);
    auto* paints = new bench::PaintCount(shown.table->viewport());
    while (paints->count == 0 || !shown.settled()) QCoreApplication::processEvents();
    bench::TurnSamples samples;
    for (auto _ : state) {
        state.PauseTiming();
        next = rawLines(int(state.range(0)));
        const QStringList scanned = next;
        state.ResumeTiming();
        bool finished = false;
        int before = paints->count, after = 0;
        std::optional<QCoro::Task<>> running;
        samples.add(bench::longestTurn(
            [&] {
                before = paints->count;
                running.emplace([](RawSensors* screen, Data* data, bool* finished) -> QCoro::Task<> {
                    const QPointer<QWidget> page = screen;
                    const QPointer<RawSensors> self = screen;
                    std::function<void()> rebuild = [self] {
                        if (self) self->requestRefresh();
                    };
                    co_await scanSensors(page, data, QStringLiteral("CAN"), true, std::move(rebuild));
                    *finished = true;
                }(screen, &h.data(), &finished));
            },
            [&] {
                return finished && screen->model()->rowCount() == scanned.size() && paints->count > before &&
                       shown.settled() && ++after >= 20;
            },
            60000));
        if (!h.data().scanState().rawScan.isSharedWith(scanned)) state.SkipWithError("the new scan was not kept");
    }
    setScanRepositoryFactory({});
    samples.report(state);
}

// The raw scan file of the lines made, and read back, as the workers of the download and the
// upload do.
void BM_RawFileWrite(benchmark::State& state) {
    const QStringList lines = rawLines(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rawScanFileBytes(lines));
}

void BM_RawFileRead(benchmark::State& state) {
    const QByteArray file = rawScanFileBytes(rawLines(int(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(readRawScanFile(file, QStringLiteral("CAN")));
}

// The grouping of a BLE result by MAC, made once for a table, and the rows of one search.
void BM_ScannedGroups(benchmark::State& state) {
    const QList<LibUnitEntity> entries = bleEntries(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ScannedGroups(entries, scantype::ble));
}

void BM_ScannedRows(benchmark::State& state) {
    const ScannedGroups groups(bleEntries(int(state.range(0))), scantype::ble);
    for (auto _ : state) benchmark::DoNotOptimize(groups.rows(QStringLiteral("a1b2c3")));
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

Shown scannedShown(Screen* screen) { return {static_cast<ScanHost*>(screen)->view->dataTable()->table()}; }

void setUpScanned(ScreenHarness& h, int n) {
    h.window().resize(1000, 760);
    h.data().scanState().bleScanResult = bleEntries(n);
    pickScanType(h.data(), scantype::ble);
    QCoreApplication::processEvents();
}

void BM_ScannedBuild(benchmark::State& state) {
    ScreenHarness h;
    setUpScanned(h, int(state.range(0)));
    measureBuild(
        state, h, [&h] { return new ScanHost(h.data()); }, scannedShown);
}

void BM_ScannedKeystroke(benchmark::State& state) {
    ScreenHarness h;
    setUpScanned(h, int(state.range(0)));
    auto* screen = h.push(new ScanHost(h.data()));
    measureKeystrokes(state, screen->findChild<QLineEdit*>(), scannedShown(screen));
}

BENCHMARK(BM_RawBuild)->Arg(5000)->Arg(480000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_RawKeystroke)->Arg(5000)->Arg(480000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_RawRescan)->Arg(480000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawFileWrite)->Arg(480000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawFileRead)->Arg(480000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannedGroups)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannedRows)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannedBuild)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ScannedKeystroke)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    morvel::bench::TracingApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
