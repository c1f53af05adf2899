// The dashboard on the real main window (offscreen) with 10,000 and 100,000 account devices, each
// action measured as the longest single turn of the window's thread (wall and the thread's own
// processor time) while the action and what it posts are handled:
// - opening the dashboard on a list the account's list has filled, up to its first paint with the
//   cards of the first page;
// - search keystrokes: "truck 1" typed one character at a time, a digit token, then taken back, 40
//   keystrokes, the worst one counted;
// - one cycle of the device poll with a tenth of the devices changed, the dashboard shown;
// - the poll's first cycle, which fills an empty list with every device, the dashboard shown;
// - the account's list fetched into an empty list (as the dashboard's first fill and the side
//   menu's rescan do), the dashboard shown;
// - the list emptied at the start of the side menu's rescan, the dashboard shown;
// - the change to the folder view on a list of 2,000 folders, up to the first paint of its tiles,
//   each with the number of devices of the whole list in its folder.
// The device server runs on a thread of its own, so the window's thread does only the program's
// work.
#include "state/Data.h"
#include "ScreenHarness.h"
#include "SignedIn.h"
#include "ui/shell/cards/DeviceCard.h"
#include "ui/shell/cards/DeviceGrid.h"
#include "ui/shell/cards/Folders.h"
#include "ui/shell/cards/TileGrid.h"
#include "ui/shell/dashboard/Dashboard.h"
#include "ui/shell/dashboard/DevicePoll.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

using namespace morvel;
using namespace morvel::bench;
using morvel::testbed::ScreenHarness;

namespace {

// The loopback address the device server listens on by default.
constexpr const char* kBenchHost = "127.0.0.87";

QString imeiOf(int i) { return QStringLiteral("35%1").arg(i, 13, 10, QChar(u'0')); }

std::string descriptionOf(int i) {
    // One in five descriptions is not ASCII, as in a bilingual fleet.
    if (i % 5 == 0) return "Вантажівка " + std::to_string(i);
    return "Truck " + std::to_string(i) + " of fleet " + std::to_string(i % 37);
}

// GET /api/imeis for n devices; `round` turns another tenth of them offline.
std::string listReply(int n, int round) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        list.push_back(Json{{"imei", json::toStd(imeiOf(i))},
                            {"hw", "A10"},
                            {"sw", "1." + std::to_string(i % 9)},
                            {"description", descriptionOf(i)},
                            {"folder", "Fleet " + std::to_string(i % 50)},
                            {"status", (i + round) % 10 == 0 ? "offline" : "online"},
                            {"timestamp", "2024-05-01 10:00:00"},
                            {"mcu", "0.9"},
                            {"password", nullptr}});
    }
    return json::dump(list).toStdString();
}

constexpr int kComDevices = 3;

// The account's n devices as a fetch leaves them, and a few COM devices before them.
QList<TrackerDataPtr> filledList(int n) {
    QList<TrackerDataPtr> list = devicelist::decode(QByteArray::fromStdString(listReply(n, 0))).devices;
    for (int i = 0; i < kComDevices; ++i) {
        list.insert(i, TrackerData::create({.imei = QStringLiteral("86%1").arg(i, 13, 10, QChar(u'0')),
                                            .version = QStringLiteral("A10 / 1.0"),
                                            .statuses = {},
                                            .sensors = {},
                                            .source = QStringLiteral("COM"),
                                            .description = {},
                                            .folder = QStringLiteral("USB"),
                                            .status = QStringLiteral("online"),
                                            .timestamp = {},
                                            .uuid = {}}));
    }
    return list;
}

// Counts the paints of device cards (or of another kind of tile), so that an action can wait for
// the first page on screen.
template <typename Tile = DeviceCard>
class PaintCounter : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<Tile*>(watched)) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A signed-in harness whose device server is a loopback server answering the account's list of
// `devices` devices (another tenth changed at each request).
struct World {
    explicit World(int devices)
        : count(devices), h({.serverSecond = std::chrono::seconds(1)}),
          server(kBenchHost, deviceserver::kMainPort, [this](int fd) {
              const std::string body = listReply(count, round.fetch_add(1));
              LoopbackServer::sendReply(fd, body.data(), body.size());
          }) {
        testbed::signIn(h);
        h.data().ip = QString::fromLatin1(server.address());
        // The poll's own timer never fires during a measure: the cycles are run by the benchmark.
        h.setPollPeriod(std::chrono::hours(1));
        h.window().resize(1280, 800);
        // The screen under the dashboard, so that a dashboard can be popped again.
        h.push(new testbed::EmptyScreen);
        settle();
    }

    // Pushes a dashboard and waits for its first page on screen. A COM device in the list keeps the
    // dashboard from filling the list itself.
    Dashboard* show() {
        if (h.data().devices().trackers.isEmpty()) h.data().devices().trackers = filledList(0);
        auto* dashboard = h.push(new Dashboard(h.data()));
        settle();
        return dashboard;
    }
    static void settle() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    }

    int count;
    std::atomic<int> round{0};
    ScreenHarness h;
    LoopbackServer server;
};

// Runs a task to its end inside longestTurn, then a few passes more for the refreshes it posted.
Turns taskTurns(const std::function<QCoro::Task<>()>& start) {
    auto finished = std::make_shared<bool>(false);
    int after = 0;
    std::optional<QCoro::Task<>> running;
    return longestTurn(
        [&] {
            running.emplace([](std::function<QCoro::Task<>()> start, std::shared_ptr<bool> finished) -> QCoro::Task<> {
                co_await start();
                *finished = true;
            }(start, finished));
        },
        [&] { return *finished && ++after >= 20; }, 60000);
}

void BM_DashboardFirstPaint(benchmark::State& state) {
    World w(int(state.range(0)));
    // The list as the account's list leaves it, fetched before the dashboard opens.
    w.h.data().devices().trackers = filledList(0);
    QCoro::waitFor(w.h.data().checkMyDevices(w.h.data().userInfo.token));
    if (w.h.data().devices().trackers.size() != w.count + kComDevices) state.SkipWithError("the list was not filled");
    Turns worst;
    for (auto _ : state) {
        Dashboard* dashboard = nullptr;
        PaintCounter<> counter;
        // The cards of the first page have painted once the page size fits the window.
        const Turns turns = longestTurn(
            [&] {
                dashboard = new Dashboard(w.h.data());
                w.h.navigator().push(dashboard);
            },
            [&] {
                auto* grid = dashboard->findChild<TileGrid*>(QStringLiteral("trackerGrid"));
                return counter.paints > 0 && grid && grid->count() == w.h.data().devices().pageSize &&
                       grid->count() > 1;
            });
        worst.longest.widen(turns.longest);
        worst.wholeMs = std::max(worst.wholeMs, turns.wholeMs);
        state.PauseTiming();
        w.h.navigator().pop();
        World::settle();
        state.ResumeTiming();
    }
    reportTurns(state, worst);
}

void BM_DashboardKeystroke(benchmark::State& state) {
    World w(int(state.range(0)));
    w.h.data().devices().trackers = filledList(w.count);
    w.h.data().refreshFolders();
    Dashboard* dashboard = w.show();
    QLineEdit* field = dashboard->appBar()->searchField();
    field->setFocus();
    World::settle();
    // Typed one character at a time, then taken back: 40 keystrokes.
    const QString typed = QStringLiteral("truck 1,35");
    Turns worst;
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            for (const QChar c : typed) {
                const Turns turns = longestTurn([&] { QTest::keyClick(field, c.toLatin1()); });
                worst.longest.widen(turns.longest);
                worst.wholeMs = std::max(worst.wholeMs, turns.wholeMs);
            }
            for (qsizetype i = 0; i < typed.size(); ++i) {
                const Turns turns = longestTurn([&] { QTest::keyClick(field, Qt::Key_Backspace); });
                worst.longest.widen(turns.longest);
                worst.wholeMs = std::max(worst.wholeMs, turns.wholeMs);
            }
        }
    }
    if (!field->text().isEmpty()) state.SkipWithError("the search field was not emptied");
    reportTurns(state, worst);
}

void BM_DashboardPoll(benchmark::State& state) {
    World w(int(state.range(0)));
    w.show();
    // The first cycle fills the list; the measured ones change a tenth of it.
    const Turns fill = taskTurns([&] { return devicepoll::runCycle(w.h.data()); });
    if (w.h.data().devices().trackers.size() != w.count + kComDevices) state.SkipWithError("the list was not filled");
    Turns worst;
    for (auto _ : state) {
        const Turns turns = taskTurns([&] { return devicepoll::runCycle(w.h.data()); });
        worst.longest.widen(turns.longest);
        worst.wholeMs = std::max(worst.wholeMs, turns.wholeMs);
    }
    if (w.h.data().devices().trackers.size() != w.count + kComDevices) state.SkipWithError("devices were lost");
    reportTurns(state, worst);
    reportTurns(state, fill, "fill");
}

void BM_DashboardAccountFill(benchmark::State& state) {
    World w(int(state.range(0)));
    w.show();
    Turns worst;
    for (auto _ : state) {
        state.PauseTiming();
        w.h.data().clearTrackers();
        World::settle();
        state.ResumeTiming();
        const Turns turns =
            taskTurns([&]() -> QCoro::Task<> { (void)co_await w.h.data().checkMyDevices(w.h.data().userInfo.token); });
        worst.longest.widen(turns.longest);
        worst.wholeMs = std::max(worst.wholeMs, turns.wholeMs);
    }
    if (w.h.data().devices().trackers.size() != w.count) state.SkipWithError("the list was not filled");
    reportTurns(state, worst);
}

// The side menu's rescan empties the list at once (Data::clearTrackers) before it fills it again:
// the dashboard shown on the full list, the list emptied, until the dashboard has shown it empty.
void BM_DashboardRescanClear(benchmark::State& state) {
    World w(int(state.range(0)));
    Turns worst;
    for (auto _ : state) {
        state.PauseTiming();
        w.h.data().devices().trackers = filledList(w.count);
        w.show();
        state.ResumeTiming();
        const Turns turns = longestTurn([&] { w.h.data().clearTrackers(); });
        worst.longest.widen(turns.longest);
        worst.wholeMs = std::max(worst.wholeMs, turns.wholeMs);
        state.PauseTiming();
        if (!w.h.data().devices().trackers.isEmpty()) state.SkipWithError("the list was not emptied");
        w.h.navigator().pop();
        World::settle();
        state.ResumeTiming();
    }
    reportTurns(state, worst);
}

constexpr int kManyFolders = 2000;

void BM_DashboardFolders(benchmark::State& state) {
    World w(int(state.range(0)));
    w.h.data().devices().trackers = filledList(w.count);
    for (qsizetype i = kComDevices; i < w.h.data().devices().trackers.size(); ++i)
        w.h.data().devices().trackers[i]->folder = QStringLiteral("Fleet %1").arg(i % kManyFolders);
    w.h.data().refreshFolders();
    Dashboard* dashboard = w.show();
    auto* folders = dashboard->findChild<TileGrid*>(QStringLiteral("folderGrid"));
    // The folders of the list and the COM devices' one.
    if (!folders || w.h.data().devices().folders.size() != kManyFolders + 1) state.SkipWithError("no folder grid");
    Turns worst;
    for (auto _ : state) {
        PaintCounter<FolderWidget> counter;
        const Turns turns = longestTurn([&] { w.h.data().changeDashboardType(1); },
                                        [&] { return counter.paints > 0 && folders->count() == kManyFolders + 1; });
        worst.longest.widen(turns.longest);
        worst.wholeMs = std::max(worst.wholeMs, turns.wholeMs);
        state.PauseTiming();
        // Back to the devices. The change of view notifies, as every change of the state does, so the
        // next folder view counts the list again.
        w.h.data().changeDashboardType(0);
        World::settle();
        state.ResumeTiming();
    }
    if (!folders->tileAt(0)) state.SkipWithError("no folder tile");
    reportTurns(state, worst);
}

// Each run on a world of its own; the medians of five runs are reported.
void measured(benchmark::internal::Benchmark* b) {
    b->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

BENCHMARK(BM_DashboardFirstPaint)->Apply(measured);
BENCHMARK(BM_DashboardKeystroke)->Apply(measured);
BENCHMARK(BM_DashboardPoll)->Apply(measured);
BENCHMARK(BM_DashboardAccountFill)->Apply(measured);
BENCHMARK(BM_DashboardRescanClear)->Apply(measured);
BENCHMARK(BM_DashboardFolders)->Apply(measured);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TracingApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
