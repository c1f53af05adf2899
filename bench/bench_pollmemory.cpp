// The process's resident memory while the dashboard's device poll runs over 10,000 account devices
// with the scheme set loaded (downloaded as at a start), the dashboard shown on the real main
// window (offscreen), the polls back to back (a poll period of nothing, the window's events handled
// between two polls), the process's memory set as the application sets it at its start: settled
// (once the first poll has filled the list), after 10, 50 and 3,600 polls (an hour of polls at one
// a second), the highest figure seen on the way and the slope of the figures sampled every ten
// polls from the tenth on (least squares, MiB per 1,000 polls). What the bench itself made to serve
// (the replies' texts) is given back to the system before the first poll.
//
// MORVEL_BENCH_POLLS, when set (above 50), is the number of polls in place of 3,600.
#include "platform/ProcessMemory.h"
#include "state/Data.h"
#include "ScreenHarness.h"
#include "SignedIn.h"
#include "ui/shell/dashboard/Dashboard.h"
#include "ui/shell/dashboard/DevicePoll.h"

#include "BenchSupport.h"
#include "SchemeSet.h"

#include <QApplication>
#include <QThreadPool>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fstream>
#include <thread>
#include <vector>

using namespace morvel;
using namespace morvel::bench;
using namespace morvel::benchdata;
using morvel::testbed::CannedReply;
using morvel::testbed::ScreenHarness;

namespace {

constexpr int kDevices = 10000;
// The device list's offline third moves with each poll; three replies cover every round.
constexpr int kRounds = 3;

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The bench's own leftovers (building the replies' texts) back to the system, so that the figures
// are the application's.
void releaseBenchData() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Starts every thread of the global pool (each waits until all have started).
void fillThreadPool() {
    QThreadPool* pool = QThreadPool::globalInstance();
    const int n = pool->maxThreadCount();
    std::atomic<int> started{0};
    for (int i = 0; i < n; ++i)
        pool->start([&started, n] {
            started.fetch_add(1);
            while (started.load() < n) std::this_thread::yield();
        });
    pool->waitForDone();
}

int pollCount() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("MORVEL_BENCH_POLLS", &ok);
    return ok && n > 50 ? n : 3600;
}

// Least squares over (poll, MiB): MiB per 1,000 polls.
double slopePerThousand(const std::vector<std::pair<int, double>>& samples) {
    if (samples.size() < 2) return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : samples) {
        sx += x;
        sy += y;
        sxx += double(x) * x;
        sxy += double(x) * y;
    }
    const double n = double(samples.size());
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d * 1000.0;
}

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

void BM_PollMemory(benchmark::State& state) {
    std::vector<QByteArray> replies;
    for (int r = 0; r < kRounds; ++r) replies.push_back(accountDevices(kDevices, r));
    std::atomic<int> served{0};
    LoopbackServer devices("127.0.0.88", deviceserver::kMainPort, [&](int fd) {
        const QByteArray& body = replies[static_cast<std::size_t>(served.fetch_add(1) % kRounds)];
        LoopbackServer::sendReply(fd, body.constData(), static_cast<std::size_t>(body.size()));
    });
    const int polls = pollCount();
    double settled = 0, after10 = 0, after50 = 0, last = 0, highest = 0, wallMs = 0, cpuMs = 0, slope = 0;
    for (auto _ : state) {
        ScreenHarness h({.serverSecond = std::chrono::seconds(1)});
        testbed::signIn(h);
        h.data().ip = QString::fromLatin1(devices.address());
        // The cycles are run by the bench, back to back; the poll's own timer never fires.
        h.setPollPeriod(std::chrono::hours(1));
        h.window().resize(1280, 800);
        h.schemeServer().setRoute("POST", QStringLiteral("/api_alien/new_era_settings/get_json_for_all.php"),
                                  CannedReply::json(allSchemesReply()));
        QCoro::waitFor(h.data().getAllSettingsForDevice());
        // The served reply goes with its route.
        h.schemeServer().setRoute("POST", QStringLiteral("/api_alien/new_era_settings/get_json_for_all.php"),
                                  CannedReply::json("{}"));
        h.schemeServer().clearRequests();
        if (h.data().settingsSchemes.isEmpty()) state.SkipWithError("the scheme set was not loaded");
        // A COM device in the list keeps the dashboard from filling the list itself: the first poll
        // does.
        h.data().devices().trackers << testbed::listedDevice(QStringLiteral("860000000000001"), QStringLiteral("COM"),
                                                             QStringLiteral("USB"));
        h.push(new Dashboard(h.data()));
        settle();
        releaseBenchData();

        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = processCpuMs();
        // The pool at its full size, as after any burst of work: its idle workers then take the
        // polls' jobs in turn.
        fillThreadPool();
        std::vector<std::pair<int, double>> samples;
        for (int i = 1; i <= polls; ++i) {
            QCoro::waitFor(devicepoll::runCycle(h.data()));
            // The dashboard takes the change and paints it.
            settle();
            if (i == 1 && h.data().devices().trackers.size() != kDevices + 1)
                state.SkipWithError("the list was not filled");
            if (i == 1) settled = residentMiB();
            if (i == 10) after10 = residentMiB();
            if (i == 50) after50 = residentMiB();
            if (i % 10 == 0) {
                const double now = residentMiB();
                highest = std::max(highest, now);
                if (i >= 10) samples.emplace_back(i, now);
            }
        }
        last = residentMiB();
        wallMs = static_cast<double>(clock.elapsed()) / polls;
        cpuMs = (processCpuMs() - cpuBefore) / polls;
        slope = slopePerThousand(samples);
        if (h.data().devices().trackers.size() != kDevices + 1) state.SkipWithError("devices were lost");
    }
    state.counters["polls"] = polls;
    state.counters["settled_MiB"] = settled;
    state.counters["after_10_MiB"] = after10;
    state.counters["after_50_MiB"] = after50;
    state.counters["after_last_MiB"] = last;
    state.counters["highest_MiB"] = highest;
    state.counters["last_over_10th"] = last / after10;
    state.counters["slope_MiB_per_1000"] = slope;
    state.counters["poll_wall_ms"] = wallMs;
    state.counters["poll_cpu_ms"] = cpuMs;
}

}  // namespace

BENCHMARK(BM_PollMemory)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    // As the application does, before any thread is started.
    platform::tuneProcessMemory();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
