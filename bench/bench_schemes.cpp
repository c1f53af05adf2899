// The settings schemes at the size of a real scheme set: 300 versions of 300 settings, where the
// versions of one hardware share most of their settings and texts.
// - the worker's whole all-schemes job (decode, build, cache files), into an empty cache and into
//   a cache that already holds the same set;
// - the longest stretch the UI thread is kept from its event loop while the set is downloaded from
//   a scheme server (on a thread of its own) and installed, the first time and when it replaces
//   the set;
// - the peak memory of the job above the reply itself, and the memory the kept set takes;
// - the whole process's resident memory with 10,000 devices and the set loaded.
#include "Data.h"
#include "FilePathManager.h"
#include "SchemeSet.h"
#include "Schemes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

using namespace morvel;

namespace {

using namespace morvel::benchdata;

QByteArray schemeSet() {
    Json list = Json::array();
    for (int h = 0; h < kHardware; ++h)
        for (int v = 0; v < kVersionsPerHardware; ++v)
            list.push_back(Json{{"hw_version", "hw" + std::to_string(h) + "_hv1"},
                                {"sw_version", "1." + std::to_string(v)},
                                {"template", {{"error", "none"}, {"version", v}, {"response", schemeDocument(h, v)}}}});
    return json::dump(Json{{"response", {{"all", std::move(list)}}}});
}

const QByteArray& reply() {
    static const QByteArray body = schemeSet();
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
class SchemeServer {
public:
    explicit SchemeServer(const QByteArray& body) : body(body) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = 0;
        ::inet_pton(AF_INET, host.constData(), &address.sin_addr);
        const int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0)
            qFatal("the scheme server cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~SchemeServer() {
        stopping = true;
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        thread.join();
    }
    QString baseUrl() const { return QStringLiteral("http://%1:%2").arg(QString::fromLatin1(host)).arg(port); }

private:
    void serve() {
        while (!stopping) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            const std::string head =
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n";
            sendAll(client, head.data(), head.size());
            sendAll(client, body.constData(), static_cast<std::size_t>(body.size()));
            ::shutdown(client, SHUT_WR);
            while (::read(client, buffer, sizeof buffer) > 0) {}
            ::close(client);
        }
    }
    static void sendAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    QByteArray body;
    // The loopback address to listen on; MORVEL_BENCH_ADDRESS picks another where several runs share
    // the machine.
    const QByteArray host = qEnvironmentVariableIsEmpty("MORVEL_BENCH_ADDRESS") ? QByteArrayLiteral("127.0.0.84")
                                                                                : qgetenv("MORVEL_BENCH_ADDRESS");
    int listener = -1;
    quint16 port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

double threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

struct Gap {
    double wallMs = 0;  // the longest time between two turns of the UI thread's event loop
    double cpuMs = 0;   // the most processor time the UI thread spent between two turns
};

// The longest stretches of the UI thread between two turns of its event loop while the task runs.
// On a loaded machine the wall time also holds the waits for a processor; the processor time is
// the UI thread's own work.
template <typename Start>
Gap longestGap(Start start) {
    QElapsedTimer clock;
    qint64 last = 0;
    double lastCpu = threadCpuNs();
    Gap gap;
    const auto turn = [&] {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuNs();
        gap.wallMs = std::max(gap.wallMs, static_cast<double>(now - last) / 1e6);
        gap.cpuMs = std::max(gap.cpuMs, (cpu - lastCpu) / 1e6);
        last = now;
        lastCpu = cpu;
    };
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, turn);
    clock.start();
    tick.start();
    QCoro::waitFor(start());
    tick.stop();
    turn();
    return gap;
}

// ---- the device list -------------------------------------------------------------------------------

QByteArray deviceList(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        list.push_back(Json{{"imei", json::toStd(QStringLiteral("35%1").arg(i, 13, 10, QChar(u'0')))},
                            {"hw", "hw" + std::to_string(i % kHardware) + "_hv1"},
                            {"sw", "1." + std::to_string(i % kVersionsPerHardware)},
                            {"description", "Truck " + std::to_string(i) + " of fleet " + std::to_string(i % 37)},
                            {"folder", "Fleet " + std::to_string(i % 50)},
                            {"status", i % 3 ? "online" : "offline"},
                            {"timestamp", "2024-05-01 10:00:00"},
                            {"mcu", "0.9"},
                            {"password", nullptr}});
    }
    return json::dump(list);
}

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
        first = {std::max(first.wallMs, a.wallMs), std::max(first.cpuMs, a.cpuMs)};
        again = {std::max(again.wallMs, b.wallMs), std::max(again.cpuMs, b.cpuMs)};
    }
    state.counters["gap_ms"] = first.wallMs;
    state.counters["gap_cpu_ms"] = first.cpuMs;
    state.counters["gap_replacing_ms"] = again.wallMs;
    state.counters["gap_replacing_cpu_ms"] = again.cpuMs;
}

// The whole process as it stands with 10,000 devices and the scheme set loaded (the set downloaded
// from the server as at a start).
void BM_ProcessMemory(benchmark::State& state) {
    QTemporaryDir dir;
    FilePathManager::setExecutableDirectory(dir.path());
    double resident = 0;
    for (auto _ : state) {
        auto server = std::make_unique<SchemeServer>(schemeSet());
        Data data(
            DataEndpoints{QStringLiteral("http://127.0.0.85:1"), server->baseUrl(), QStringLiteral("127.0.0.85")});
        data.trackers = Data::_decodeDeviceList(deviceList(10000)).devices;
        QCoro::waitFor(data.getAllSettingsForDevice());
        server.reset();
        malloc_trim(0);
        resident = statusBytes("VmRSS");
        if (data.settingsSchemes.isEmpty() || data.trackers.size() != 10000) state.SkipWithError("not loaded");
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
