// The settings schemes at the size of a real scheme set: 300 versions of 300 settings, where the
// versions of one hardware share most of their settings and texts.
// - the worker's whole all-schemes job (decode, build, cache files), into an empty cache and into
//   a cache that already holds the same set;
// - the longest stretch the UI thread is kept from its event loop while the set is downloaded from
//   a scheme server (on a thread of its own) and installed, the first time and when it replaces
//   the set;
// - the peak memory of the job above the reply itself, and the memory the kept set takes;
// - the whole process's resident memory with 10,000 devices and the set loaded.
#include "state/Data.h"
#include "model/FilePathManager.h"
#include "SchemeSet.h"
#include "state/Schemes.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <string>

using namespace morvel;
using namespace morvel::bench;

namespace {

using namespace morvel::benchdata;

const QByteArray& reply() {
    static const QByteArray body = allSchemesReply();
    return body;
}

// The processor time of the whole process, every thread of it.
double processCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The processor time of the jobs run so far: the job spreads over several threads, so on a busy
// machine its wall time tells less than this.
double jobCpuNs = 0;

// The worker's job as the application runs it.
schemes::AllSchemesDecoding wholeJob(const QByteArray& body, const QString& folder) {
    const double before = processCpuNs();
    schemes::AllSchemesDecoding decoded = schemes::decodeAndCacheAllSchemes(body, folder);
    jobCpuNs += processCpuNs() - before;
    return decoded;
}

void reportJobCpu(benchmark::State& state) {
    state.counters["job_cpu_ms"] = jobCpuNs / 1e6 / static_cast<double>(state.iterations());
    jobCpuNs = 0;
}

// ---- memory ------------------------------------------------------------------------------------

double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

// A line "<name>: <n> kB" of /proc/self/status, in bytes.
double statusBytes(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) * 1024.0;
    return 0;
}

// Starts a new peak of the resident memory.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

// ---- a scheme server on a thread of its own ------------------------------------------------------

// Answers every request with the scheme set, as fast as the socket takes it, on its own thread, so
// that the UI thread of the benchmark does nothing but the application's own work.
class SchemeServer : public LoopbackServer {
public:
    explicit SchemeServer(const QByteArray& body)
        : LoopbackServer("127.0.0.84", 0,
                         [body](int fd) { sendReply(fd, body.constData(), static_cast<std::size_t>(body.size())); }) {}
};

// ---- benchmarks -------------------------------------------------------------------------------------

void reportReply(benchmark::State& state) { state.counters["reply_MiB"] = mib(static_cast<double>(reply().size())); }

void BM_AllSchemesJob_EmptyCache(benchmark::State& state) {
    const QByteArray& body = reply();
    QTemporaryDir dir;
    for (auto _ : state) {
        state.PauseTiming();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        state.ResumeTiming();
        schemes::AllSchemesDecoding decoded = wholeJob(body, dir.path());
        if (decoded.schemes.size() != kHardware * kVersionsPerHardware) state.SkipWithError("schemes were lost");
        state.PauseTiming();
        decoded = {};
        state.ResumeTiming();
    }
    state.counters["files"] = static_cast<double>(QDir(dir.path()).entryList(QDir::Files).size());
    reportJobCpu(state);
    reportReply(state);
}

void BM_AllSchemesJob_Unchanged(benchmark::State& state) {
    const QByteArray& body = reply();
    QTemporaryDir dir;
    wholeJob(body, dir.path());
    jobCpuNs = 0;
    for (auto _ : state) {
        schemes::AllSchemesDecoding decoded = wholeJob(body, dir.path());
        if (decoded.schemes.size() != kHardware * kVersionsPerHardware) state.SkipWithError("schemes were lost");
        state.PauseTiming();
        decoded = {};
        state.ResumeTiming();
    }
    reportJobCpu(state);
    reportReply(state);
}

// Peak memory of the job above the reply (which stands in memory before it starts), and the heap the
// kept schemes take once their documents are gone.
void BM_AllSchemesJob_Memory(benchmark::State& state) {
    const QByteArray& body = reply();
    QTemporaryDir dir;
    double peakAbove = 0;
    double kept = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double heapBefore = heapInUse();
        const double residentBefore = statusBytes("VmRSS");
        resetPeak();
        schemes::AllSchemesDecoding decoded = wholeJob(body, dir.path());
        peakAbove = statusBytes("VmHWM") - residentBefore;
        malloc_trim(0);
        kept = heapInUse() - heapBefore;
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["peak_above_reply_MiB"] = mib(peakAbove);
    state.counters["kept_MiB"] = mib(kept);
    reportReply(state);
}

void BM_DownloadUiGap(benchmark::State& state) {
    QTemporaryDir dir;
    FilePathManager::setExecutableDirectory(dir.path());
    SchemeServer server(reply());
    Gap first;
    Gap again;
    for (auto _ : state) {
        Data data(DataEndpoints{QStringLiteral("http://127.0.0.85:1"), server.baseUrl(), QStringLiteral("127.0.0.85")});
        const Gap a = longestGap([&] { return data.getAllSettingsForDevice(); });
        if (data.settingsSchemes.size() != kHardware * kVersionsPerHardware) state.SkipWithError("not installed");
        const Gap b = longestGap([&] { return data.getAllSettingsForDevice(); });
        first.widen(a);
        again.widen(b);
    }
    reportGap(state, first);
    reportGap(state, again, "gap_replacing");
}

// The whole process as it stands with 10,000 devices and the scheme set loaded (the set downloaded
// from the server as at a start).
void BM_ProcessMemory(benchmark::State& state) {
    QTemporaryDir dir;
    FilePathManager::setExecutableDirectory(dir.path());
    double resident = 0;
    for (auto _ : state) {
        auto server = std::make_unique<SchemeServer>(allSchemesReply());
        Data data(
            DataEndpoints{QStringLiteral("http://127.0.0.85:1"), server->baseUrl(), QStringLiteral("127.0.0.85")});
        data.devices().trackers = devicelist::decode(accountDevices(10000)).devices;
        QCoro::waitFor(data.getAllSettingsForDevice());
        server.reset();
        malloc_trim(0);
        resident = statusBytes("VmRSS");
        if (data.settingsSchemes.isEmpty() || data.devices().trackers.size() != 10000)
            state.SkipWithError("not loaded");
    }
    state.counters["resident_MiB"] = mib(resident);
}

}  // namespace

// The process memory first, before the other benchmarks leave their fixtures behind.
BENCHMARK(BM_ProcessMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_AllSchemesJob_EmptyCache)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AllSchemesJob_Unchanged)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AllSchemesJob_Memory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DownloadUiGap)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
