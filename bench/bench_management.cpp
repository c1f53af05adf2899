// Opening a device on the real main window (offscreen, 1280x740), each action measured from the
// user's tap as the longest single turn of the window's thread (wall and the thread's own
// processor time) while the action and what it posts are handled, up to the first paint of the
// tab's screen (and, for a change of tab, until the screen of the tab left is gone):
// - a tap on a device's card on the dashboard, the device read already: the management screen on
//   its status tab;
// - on the management screen, a tap on each other tab: settings (a scheme of 300 settings in 10
//   groups), sensors (the device's list of 100 and of 1,000 sensors), Tools, backup, sync and SIM
//   card, once the screen has come in, and again while it still fades in (until the fade is over);
// - the frames of the fade-in after the card's tap (`fade_ms`).
// Medians over the iterations; the first iteration of a process apart (`turn_first_ms`).
#include "state/Data.h"
#include "DeviceFixture.h"
#include "ScreenHarness.h"
#include "SignedIn.h"
#include "ui/shell/cards/DeviceCard.h"
#include "ui/shell/cards/TileGrid.h"
#include "ui/shell/dashboard/Dashboard.h"
#include "ui/shell/management/Management.h"

#include "BenchSupport.h"
#include "SettingsScheme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QPointer>
#include <QTest>

#include <benchmark/benchmark.h>

#include <memory>

using namespace morvel;
using namespace morvel::bench;
using namespace morvel::benchdata;
using morvel::testbed::ScreenHarness;

namespace {

// The catalogue the device's sensors are known by.
QList<Sensors> catalogue(int n) {
    QList<Sensors> out;
    for (int i = 1; i <= n; ++i) {
        Sensors s;
        s.globalID = i;
        s.ipsName = QStringLiteral("CAT_%1").arg(i);
        s.sensorNameEN = QStringLiteral("Catalogue sensor number %1 of the modem").arg(i);
        s.sensorNameUA = QStringLiteral("Датчик каталогу номер %1").arg(i);
        s.resolution = i % 3 == 0 ? 0.1 : 1;
        if (i % 4 == 0) s.unit = QStringLiteral("km/h");
        out << s;
    }
    return out;
}

// n sensors of the device: most known to the catalogue, one in twenty unknown.
SensorList deviceSensors(int n) {
    SensorList out;
    for (int i = 0; i < n; ++i) {
        const QString id = i % 20 == 19 ? QStringLiteral("99999") : QString::number(1 + i % 200);
        out << testbed::reportedSensor(QStringLiteral("%1_%2").arg(i % 2 ? "FUEL" : "SPEED").arg(i), id,
                                       QString::number(i));
    }
    return out;
}

void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The rest of the screen's fade-in, its frames, until its effect is gone.
Turns untilFadedIn(QWidget* screen) {
    QPointer<QWidget> s = screen;
    return longestTurn([] {}, [&] { return !s || !s->graphicsEffect(); });
}

// Counts the paints of the management screen's tab screen and of the widgets in it.
class TabPaints : public QObject {
public:
    TabPaints() { qApp->installEventFilter(this); }
    ~TabPaints() override { qApp->removeEventFilter(this); }
    QPointer<Management> management;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !management) return false;
        QWidget* tab = management->tabScreen();
        auto* widget = qobject_cast<QWidget*>(watched);
        if (tab && widget && (widget == tab || tab->isAncestorOf(widget))) ++paints;
        return false;
    }
};

// A signed-in harness on the dashboard with one account device read already (statuses, 300
// settings of a known scheme, `sensors` sensors, SIM card data).
struct World {
    explicit World(int sensors) : h({.language = QStringLiteral("en")}) {
        testbed::signIn(h);
        h.setPollPeriod(std::chrono::hours(1));
        h.window().resize(1280, 740);
        device = TrackerData::create({.imei = QStringLiteral("352000000000081"),
                                      .version = kSettingsVersion,
                                      .sensors = deviceSensors(sensors),
                                      .source = QStringLiteral("SERVER"),
                                      .description = QStringLiteral("Truck 81"),
                                      .folder = QStringLiteral("Fleet"),
                                      .status = QStringLiteral("online")});
        testbed::markRead(*device);
        for (int i = 0; i < kGroups * kPerGroup; ++i) device->settings[idOf(i)] = settingValueOf(i);
        device->originalSettings = device->settings;
        device->emnifyInfo = EmnifyInfo{};
        h.data().allSensors = catalogue(200);
        auto scheme = std::make_shared<FinalSettings>(FinalSettings::fromJson(settingsSchemeDocument()));
        scheme->name = kSettingsVersion;
        h.data().settingsSchemes.insert(kSettingsVersion, scheme);
        h.data().devices().trackers << device;
        h.data().refreshFolders();
        dashboard = h.push(new Dashboard(h.data()));
        settle();
    }

    QWidget* card() const {
        auto* grid = dashboard->findChild<TileGrid*>(QStringLiteral("trackerGrid"));
        return grid ? grid->tileAt(0) : nullptr;
    }

    // A tap on the device's card, until the management screen's tab has painted.
    Turns open(TabPaints& paints) {
        QWidget* tile = card();
        if (!tile) return {};
        const QPoint at = tile->rect().center();
        return longestTurn([&] { QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, at); },
                           [&] {
                               if (!paints.management) paints.management = qobject_cast<Management*>(h.current());
                               return paints.management && paints.paints > 0;
                           });
    }

    void close() {
        h.navigator().pop();
        settle();
    }

    ScreenHarness h;
    TrackerDataPtr device;
    Dashboard* dashboard = nullptr;
};

void BM_OpenDevice(benchmark::State& state) {
    World w(int(state.range(0)));
    TurnSamples samples;
    TurnSamples fades;
    for (auto _ : state) {
        TabPaints paints;
        const Turns turns = w.open(paints);
        samples.add(turns);
        state.PauseTiming();
        if (!paints.management || paints.management->selectedTab() != SidebarTab::status)
            state.SkipWithError("the management screen did not open on the status tab");
        else
            fades.add(untilFadedIn(paints.management));
        settle();
        w.close();
        state.ResumeTiming();
    }
    samples.report(state);
    fades.report(state, "fade");
}

// On the management screen opened on the status tab, a tap on the tab's button until the tab's
// screen has painted and the status tab's screen is gone.
void BM_OpenTab(benchmark::State& state) {
    const auto tab = SidebarTab(state.range(0));
    World w(int(state.range(1)));
    TabPaints paints;
    w.open(paints);
    settle();
    Management* management = paints.management;
    if (!management) {
        state.SkipWithError("the management screen did not open");
        return;
    }
    // The screen has come in (its fade-in over): a tap during the fade draws the whole screen
    // through the fade's effect at each frame, which is the opening's cost, not the tab's.
    QElapsedTimer fading;
    fading.start();
    while (management->graphicsEffect() && fading.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(2);
    }
    settle();
    auto* button = management->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(int(tab)));
    auto* status = management->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(int(SidebarTab::status)));
    if (!button || !button->isVisible()) {
        state.SkipWithError("no such tab shown");
        return;
    }
    TurnSamples samples;
    for (auto _ : state) {
        QPointer<Screen> left = management->tabScreen();
        paints.paints = 0;
        const QPoint at = button->rect().center();
        samples.add(longestTurn([&] { QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at); },
                                [&] { return !left && management->selectedTab() == tab && paints.paints > 0; }));
        state.PauseTiming();
        settle();
        QTest::mouseClick(status, Qt::LeftButton, Qt::NoModifier, status->rect().center());
        settle();
        state.ResumeTiming();
    }
    samples.report(state);
}

// A tap on a tab while the management screen still fades in (just opened from the card, its status
// tab painted), until the tab's screen has painted, the status tab's is gone and the fade is over:
// the tab's build and the frames of the fade that follow it.
void BM_OpenTabFading(benchmark::State& state) {
    const auto tab = SidebarTab(state.range(0));
    World w(int(state.range(1)));
    TurnSamples samples;
    for (auto _ : state) {
        state.PauseTiming();
        TabPaints paints;
        w.open(paints);
        Management* management = paints.management;
        auto* button =
            management ? management->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(int(tab))) : nullptr;
        if (!button || !button->isVisible() || !management->graphicsEffect()) {
            state.SkipWithError("no such tab shown, or the screen has come in already");
            return;
        }
        QPointer<Screen> left = management->tabScreen();
        paints.paints = 0;
        const QPoint at = button->rect().center();
        state.ResumeTiming();
        samples.add(longestTurn([&] { QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, at); },
                                [&] {
                                    return !left && management->selectedTab() == tab && paints.paints > 0 &&
                                           !management->graphicsEffect();
                                }));
        state.PauseTiming();
        settle();
        w.close();
        state.ResumeTiming();
    }
    samples.report(state);
}

void tabs(benchmark::internal::Benchmark* b) {
    for (SidebarTab tab : {SidebarTab::settings, SidebarTab::sensors, SidebarTab::categories, SidebarTab::backup,
                           SidebarTab::upload, SidebarTab::emnify})
        b->Args({int(tab), 100});
    b->Args({int(SidebarTab::sensors), 1000});
    b->ArgNames({"tab", "sensors"})->Unit(benchmark::kMillisecond)->Iterations(5);
}

BENCHMARK(BM_OpenDevice)->Arg(100)->Arg(1000)->ArgName("sensors")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenTab)->Apply(tabs);
BENCHMARK(BM_OpenTabFading)->Apply(tabs);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
