// The process's resident memory while the dashboard's device poll runs over 10,000 account devices
// with the scheme set loaded (downloaded as at a start), the polls back to back (a poll period of
// nothing), the process's memory set as the application sets it at its start: settled (once the
// first poll has filled the list), after 50 polls and after 3,600 (an hour of polls at one a
// second), and the highest figure seen on the way (sampled every ten polls). What the bench itself
// made to serve (the replies' texts) is given back to the system before the first poll.
//
// MORVEL_BENCH_POLLS, when set (above 50), is the number of polls in place of 3,600.
#include "model/FilePathManager.h"
#include "platform/ProcessMemory.h"
#include "state/Data.h"
#include "ui/shell/dashboard/DevicePoll.h"

#include "BenchSupport.h"
#include "SchemeSet.h"

#include <QCoreApplication>
#include <QTemporaryDir>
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

void BM_PollMemory(benchmark::State& state) {
    QTemporaryDir dir;
    FilePathManager::setExecutableDirectory(dir.path());
    std::vector<QByteArray> replies;
    for (int r = 0; r < kRounds; ++r) replies.push_back(accountDevices(kDevices, r));
    std::atomic<int> served{0};
    LoopbackServer devices("127.0.0.88", deviceserver::kMainPort, [&](int fd) {
        const QByteArray& body = replies[static_cast<std::size_t>(served.fetch_add(1) % kRounds)];
        LoopbackServer::sendReply(fd, body.constData(), static_cast<std::size_t>(body.size()));
    });
    QByteArray schemeSet = allSchemesReply();
    const int polls = pollCount();
    double settled = 0, after50 = 0, last = 0, highest = 0, wallMs = 0, cpuMs = 0;
    for (auto _ : state) {
        auto schemes = std::make_unique<LoopbackServer>("127.0.0.88", 0, [&schemeSet](int fd) {
            LoopbackServer::sendReply(fd, schemeSet.constData(), static_cast<std::size_t>(schemeSet.size()));
        });
        Data data(DataEndpoints{QStringLiteral("http://127.0.0.85:1"), schemes->baseUrl(),
                                QString::fromLatin1(devices.address())});
        data.userInfo.token = QStringLiteral("bench-token");
        data.userInfo.jwt = QStringLiteral("bench-jwt");
        QCoro::waitFor(data.getAllSettingsForDevice());
        schemes.reset();
        schemeSet = QByteArray();
        if (data.settingsSchemes.isEmpty()) state.SkipWithError("the scheme set was not loaded");
        releaseBenchData();

        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = processCpuMs();
        // The pool at its full size, as after any burst of work: its idle workers then take the
        // polls' jobs in turn.
        fillThreadPool();
        for (int i = 1; i <= polls; ++i) {
            QCoro::waitFor(devicepoll::runCycle(data));
            if (i == 1 && data.trackers.size() != kDevices) state.SkipWithError("the list was not filled");
            if (i == 1) settled = residentMiB();
            if (i == 50) after50 = residentMiB();
            if (i % 10 == 0) highest = std::max(highest, residentMiB());
        }
        last = residentMiB();
        wallMs = static_cast<double>(clock.elapsed()) / polls;
        cpuMs = (processCpuMs() - cpuBefore) / polls;
        if (data.trackers.size() != kDevices) state.SkipWithError("devices were lost");
    }
    state.counters["polls"] = polls;
    state.counters["settled_MiB"] = settled;
    state.counters["after_50_MiB"] = after50;
    state.counters["after_last_MiB"] = last;
    state.counters["highest_MiB"] = highest;
    state.counters["last_over_settled"] = last / settled;
    state.counters["poll_wall_ms"] = wallMs;
    state.counters["poll_cpu_ms"] = cpuMs;
}

}  // namespace

BENCHMARK(BM_PollMemory)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv) {
    // As the application does, before any thread is started.
    platform::tuneProcessMemory();
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
