// The sensors page's lists at length, on the offscreen platform: the device sensor list (built
// and painted the first time, and one search keystroke through to the repainted list) with 100
// and 1,000 sensors, and the simple-sensor catalogue table (built and painted, and one tick
// through to the repainted table) at the shipped catalogue's length and at 1,000 entries.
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

void BM_SensorListBuildAndPaint(benchmark::State& state) {
    ListPage f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        f.page->setViewMode(SensorsViewMode::mainList);
        settle();
        f.list()->repaint();
        benchmark::DoNotOptimize(f.list()->model()->rowCount());
    }
}

// One key of typing the text and then erasing it, through to the repainted list.
[[gnu::noinline]] void keystroke(ListPage& f, QLineEdit* field, const QString& typed, qsizetype i) {
    const qsizetype step = i % (2 * typed.size());
    if (step < typed.size())
        QTest::keyClick(field, typed[step].toLatin1());
    else
        QTest::keyClick(field, Qt::Key_Backspace);
    settle();
    f.list()->repaint();
    benchmark::DoNotOptimize(f.list()->model()->rowCount());
}

// Typing "FUEL_1" and erasing it, one key a keystroke: each runs the page's rows and repaints.
void BM_SensorListKeystroke(benchmark::State& state) {
    ListPage f(static_cast<int>(state.range(0)));
    auto* field = f.list()->findChild<QLineEdit*>(QStringLiteral("sensorSearchField"));
    field->setFocus();
    const QString typed = QStringLiteral("FUEL_1");
    qsizetype i = 0;
    for (auto _ : state) keystroke(f, field, typed, i++);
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

void BM_CatalogueBuildAndPaint(benchmark::State& state) {
    CatalogueHost host(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CatalogueTableView* view = host.build();
        settle();
        view->repaint();
        state.PauseTiming();
        delete view;
        state.ResumeTiming();
    }
}

// A click on a row ticks it; the table follows and is repainted.
void BM_CatalogueTick(benchmark::State& state) {
    CatalogueHost host(static_cast<int>(state.range(0)));
    CatalogueTableView* view = host.build();
    settle();
    QTableView* table = view->table();
    qsizetype i = 0;
    for (auto _ : state) {
        const QRect cell = table->visualRect(table->model()->index(int(i++ % 10), 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        settle();
        view->repaint();
    }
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
