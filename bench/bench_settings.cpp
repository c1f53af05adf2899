// The settings tab at scale, on the real screen in the real window (offscreen): a scheme of 300
// settings in 10 groups of 30 (text, secret text, whole and real numbers with units, drop-downs,
// long word-wrapped names and descriptions, some invalid values). Measured: building the screen
// with every group closed up to its first paint, opening one group, opening all ten one after
// the other (each shown before the next is opened), and a refresh of the state with all ten open;
// and the longest turn of the window's thread when the tab is opened, when one group is opened on
// it, and while the list with every group open is paged down to its end. Rows are built as they
// come into view, so opening a group builds the rows the view shows (and, in the turns after, the
// next view's worth).
#include "state/Data.h"
#include "model/Json.h"
#include "ScreenHarness.h"
#include "ui/tools/settings/SettingsScreen.h"
#include "BenchSupport.h"
#include "SettingsScheme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

using namespace morvel;
using morvel::testbed::EmptyScreen;
using morvel::testbed::ScreenHarness;
using namespace morvel::benchdata;

namespace {

// Lets the window take every posted event (layout requests, updates) and paints it.
void settle(QWidget& window) {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    window.repaint();
}

struct World {
    World() : h({.language = QStringLiteral("en")}) {
        h.window().resize(1280, 740);
        device = TrackerData::create(
            {.imei = QStringLiteral("352000000000080"), .version = kSettingsVersion, .source = QStringLiteral("COM")});
        for (int i = 0; i < kGroups * kPerGroup; ++i) device->settings[idOf(i)] = settingValueOf(i);
        device->originalSettings = device->settings;
        h.data().devices().trackers << device;
        h.data().selectedTracker = device;
        auto s = std::make_shared<FinalSettings>(FinalSettings::fromJson(settingsSchemeDocument()));
        s->name = kSettingsVersion;
        h.data().settingsSchemes.insert(kSettingsVersion, s);
        h.push(new EmptyScreen);
        settle(h.window());
    }
    // A new settings screen pushed, refreshed and painted.
    SettingsScreen* open() {
        auto* screen = new SettingsScreen(h.data());
        h.navigator().push(screen);
        if (screen->refreshCount() == 0) screen->refreshNow();
        settle(h.window());
        return screen;
    }
    void close() {
        h.navigator().pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle(h.window());
    }

    ScreenHarness h;
    TrackerDataPtr device;
};

// Made at the first benchmark and dropped before the application goes.
std::unique_ptr<World> theWorld;

World& world() {
    if (!theWorld) theWorld = std::make_unique<World>();
    return *theWorld;
}

void BM_BuildClosed(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        SettingsScreen* screen = w.open();
        benchmark::DoNotOptimize(screen->listedGroups().size());
        state.PauseTiming();
        w.close();
        state.ResumeTiming();
    }
}

void BM_OpenOneGroup(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        SettingsScreen* screen = w.open();
        state.ResumeTiming();
        screen->setExpanded(1, true);
        settle(w.h.window());
        benchmark::DoNotOptimize(screen->panel(1)->rows().size());
        state.PauseTiming();
        w.close();
        state.ResumeTiming();
    }
}

void BM_OpenAllGroups(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        SettingsScreen* screen = w.open();
        state.ResumeTiming();
        for (std::int64_t g = 1; g <= kGroups; ++g) {
            screen->setExpanded(g, true);
            settle(w.h.window());
        }
        benchmark::DoNotOptimize(screen->panel(kGroups)->rows().size());
        state.PauseTiming();
        w.close();
        state.ResumeTiming();
    }
}

// One notification of the state (as after a keystroke) with all ten groups open.
void BM_RefreshAllOpen(benchmark::State& state) {
    World& w = world();
    SettingsScreen* screen = w.open();
    for (std::int64_t g = 1; g <= kGroups; ++g) {
        screen->setExpanded(g, true);
        settle(w.h.window());
    }
    int i = 0;
    for (auto _ : state) {
        // A value changed elsewhere, so the refresh has something to write.
        w.device->settings[idOf(2)] = QString::number(++i % 500);
        w.h.data().notifyListeners();
        settle(w.h.window());
        benchmark::DoNotOptimize(screen->refreshCount());
    }
    w.close();
}

// The longest turn of the window's thread when the user opens the tab (every group closed) and
// when the user opens one group of 30 on it: what the action costs one frame.
void BM_OpenScreenTurn(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        SettingsScreen* screen = nullptr;
        const bench::Turns turns = bench::longestTurn([&] {
            screen = new SettingsScreen(w.h.data());
            w.h.navigator().push(screen);
        });
        bench::reportTurns(state, turns);
        benchmark::DoNotOptimize(screen->listedGroups().size());
        state.PauseTiming();
        w.close();
        state.ResumeTiming();
    }
}

void BM_OpenGroupTurn(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        SettingsScreen* screen = w.open();
        state.ResumeTiming();
        const bench::Turns turns = bench::longestTurn([&] { screen->setExpanded(1, true); });
        bench::reportTurns(state, turns);
        benchmark::DoNotOptimize(screen->panel(1)->rows().size());
        state.PauseTiming();
        w.close();
        state.ResumeTiming();
    }
}

// With every group open, the list paged down from its top to its end: the longest turn of any
// page, rows being built as they come into view.
void BM_PageDownTurn(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        state.PauseTiming();
        SettingsScreen* screen = w.open();
        for (std::int64_t g = 1; g <= kGroups; ++g) {
            screen->setExpanded(g, true);
            settle(w.h.window());
        }
        QScrollBar* bar = screen->findChild<QScrollArea*>(QStringLiteral("settingsList"))->verticalScrollBar();
        state.ResumeTiming();
        bench::Turns worst;
        int pages = 0;
        while (bar->value() < bar->maximum()) {
            const bench::Turns turns = bench::longestTurn([bar] { bar->setValue(bar->value() + bar->pageStep()); });
            worst.longest.widen(turns.longest);
            worst.wholeMs += turns.wholeMs;
            ++pages;
        }
        bench::reportTurns(state, worst);
        state.counters["pages"] = pages;
        state.PauseTiming();
        w.close();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_BuildClosed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenOneGroup)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenAllGroups)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RefreshAllOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenScreenTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenGroupTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageDownTurn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv, [] { theWorld.reset(); });
}
