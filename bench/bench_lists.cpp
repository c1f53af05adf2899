// The sensors page's lists at length, on the offscreen platform, each action measured as the
// longest turn of the window's thread until the list is painted: the device sensor list (shown by
// the page, and one search keystroke through to the repainted list) with 100 and 1,000 sensors, and
// the simple-sensor catalogue table (built and painted, and one tick through to the repainted
// table) at the shipped catalogue's length and at 1,000 entries.
#include "state/Data.h"
#include "model/FilePathManager.h"
#include "DeviceFixture.h"
#include "ui/sensors/SensorsMainListView.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/sensors/catalogue/CatalogueTableView.h"
#include "ui/kit/AppTheme.h"
#include "BenchSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

using namespace morvel;
using namespace morvel::testbed;

namespace {

// A catalogue of n entries: some with a unit, a conversion or value names, as the shipped ones.
QList<Sensors> catalogue(int n) {
    QList<Sensors> out;
    for (int i = 1; i <= n; ++i) {
        Sensors s;
        s.globalID = i;
        s.ipsName = QStringLiteral("CAT_%1").arg(i);
        s.sensorNameEN = QStringLiteral("Catalogue sensor number %1 of the modem").arg(i);
        s.sensorNameUA = QStringLiteral("Датчик каталогу номер %1").arg(i);
        s.resolution = i % 3 == 0 ? 0.1 : 1;
        s.offset = i % 5 == 0 ? 0.4 : 0;
        if (i % 4 == 0) s.unit = QStringLiteral("km/h");
        if (i % 7 == 0)
            s.valeNames = {{QStringLiteral("0"), QStringLiteral("Off")}, {QStringLiteral("1"), QStringLiteral("On")}};
        out << s;
    }
    return out;
}

// n sensors of the device: most known to the catalogue, one in twenty unknown, a few names twice.
SensorList deviceSensors(int n, int catalogueSize) {
    SensorList out;
    for (int i = 0; i < n; ++i) {
        const QString id = i % 20 == 19 ? QStringLiteral("99999") : QString::number(1 + i % catalogueSize);
        const QString ips =
            i % 50 == 7 ? QStringLiteral("FUEL_7") : QStringLiteral("%1_%2").arg(i % 2 ? "FUEL" : "SPEED").arg(i);
        out << reportedSensor(ips, id, QString::number(i % 2 ? i : 1));
    }
    return out;
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

struct ListPage : SensorsPageFixture {
    explicit ListPage(int n)
        : SensorsPageFixture(
              TrackerData::create({.imei = "352000000000078", .sensors = deviceSensors(n, 200), .source = "SERVER"}),
              {.language = "en", .window = QSize(1280, 740), .listed = false}) {
        h.data().allSensors = catalogue(200);
        openList();
        settle();
    }
};

// Each iteration shows the list anew (the page builds its view), until its table is painted.
void BM_SensorListBuildAndPaint(benchmark::State& state) {
    ListPage f(static_cast<int>(state.range(0)));
    bench::TurnSamples samples;
    for (auto _ : state) {
        bench::PaintCount* paints = nullptr;
        samples.add(bench::longestTurn(
            [&] {
                f.page->setViewMode(SensorsViewMode::mainList);
                paints = new bench::PaintCount(f.list()->table()->viewport());
            },
            [&] { return paints->count > 0; }));
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    samples.report(state);
    state.counters["rows"] = f.list()->model()->rowCount();
}

// Typing "FUEL_1" and erasing it, one key a keystroke, each until the list is painted with the
// rows of the new text: "turn" is a typed key, "erase" one taken back.
void BM_SensorListKeystroke(benchmark::State& state) {
    ListPage f(static_cast<int>(state.range(0)));
    auto* field = f.list()->findChild<QLineEdit*>(QStringLiteral("sensorSearchField"));
    field->setFocus();
    auto* paints = new bench::PaintCount(f.list()->table()->viewport());
    const QString typed = QStringLiteral("FUEL_1");
    bench::TurnSamples typing, erasing;
    qsizetype i = 0;
    for (auto _ : state) {
        const qsizetype step = i++ % (2 * typed.size());
        int before = 0, refreshes = 0;
        (step < typed.size() ? typing : erasing)
            .add(bench::longestTurn(
                [&] {
                    before = paints->count;
                    refreshes = f.list()->refreshCount();
                    if (step < typed.size())
                        QTest::keyClick(field, typed[step].toLatin1());
                    else
                        QTest::keyClick(field, Qt::Key_Backspace);
                },
                [&] { return f.list()->refreshCount() > refreshes && paints->count > before; }));
    }
    typing.report(state);
    erasing.report(state, "erase");
    state.counters["rows"] = f.list()->model()->rowCount();
}

struct CatalogueHost {
    explicit CatalogueHost(int n) : rows(proxiesOf(n)) {
        window.resize(1280, 570);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) qFatal("the window was never shown");
    }
    static QList<ProxieSensor> proxiesOf(int n) {
        QList<ProxieSensor> out;
        for (const Sensors& s : catalogue(n)) out << ProxieSensor{s, false};
        return out;
    }
    CatalogueTableView* build() {
        auto* view = new SimpleSensorsTableView(data, {.height = 570, .width = 1280, .proxies = &rows}, &window);
        view->setGeometry(0, 0, 1280, 570);
        view->show();
        return view;
    }
    QList<ProxieSensor> rows;
    Data data;
    QWidget window;
};

// Each iteration builds the table and shows it, until it is painted.
void BM_CatalogueBuildAndPaint(benchmark::State& state) {
    CatalogueHost host(static_cast<int>(state.range(0)));
    bench::TurnSamples samples;
    for (auto _ : state) {
        CatalogueTableView* view = nullptr;
        bench::PaintCount* paints = nullptr;
        samples.add(bench::longestTurn(
            [&] {
                view = host.build();
                paints = new bench::PaintCount(view->table()->viewport());
            },
            [&] { return paints->count > 0; }));
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
    samples.report(state);
}

// A click on a row ticks it; the table follows, until it is painted.
void BM_CatalogueTick(benchmark::State& state) {
    CatalogueHost host(static_cast<int>(state.range(0)));
    CatalogueTableView* view = host.build();
    settle();
    QTableView* table = view->table();
    auto* paints = new bench::PaintCount(table->viewport());
    while (paints->count == 0) QCoreApplication::processEvents();
    bench::TurnSamples samples;
    qsizetype i = 0;
    for (auto _ : state) {
        int before = 0;
        const QRect cell = table->visualRect(table->model()->index(int(i++ % 10), 1));
        samples.add(bench::longestTurn(
            [&] {
                before = paints->count;
                QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            },
            [&] { return paints->count > before; }));
    }
    samples.report(state);
    int ticked = 0;
    for (const ProxieSensor& row : host.rows) ticked += row.isChecked;
    state.counters["ticked"] = ticked;
}

BENCHMARK(BM_SensorListBuildAndPaint)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SensorListKeystroke)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueBuildAndPaint)->Arg(27)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueTick)->Arg(27)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::current().apply(app);
    QTemporaryDir dir;
    FilePathManager::setExecutableDirectory(dir.path());
    return bench::runBenchmarks(argc, argv);
}
