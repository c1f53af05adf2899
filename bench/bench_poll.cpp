// The window's thread while replies come in, measured as the longest stretch between two turns of
// its event loop (wall time and the thread's own processor time):
// - one cycle of the dashboard's device poll over 10,000 account devices, a tenth of which change
//   (and the first cycle, which fills the empty list with them);
// - a device-server reply of nearly 32 MiB without a length, streamed slowly;
// - the all-schemes download, a reply of some 40 MiB without a length, sent as fast as it goes.
// The servers run on threads of their own, so the window's thread does only the program's work.
#include "Data.h"
#include "FilePathManager.h"
#include "shell/dashboard/DevicePoll.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

using namespace morvel;

namespace {

// The loopback address to listen on; MORVEL_BENCH_ADDRESS picks another where several runs share
// the machine.
QByteArray benchHost() {
    return qEnvironmentVariableIsEmpty("MORVEL_BENCH_ADDRESS") ? QByteArrayLiteral("127.0.0.86")
                                                              : qgetenv("MORVEL_BENCH_ADDRESS");
}

// An HTTP server on a thread of its own: each request is answered by `answer`, which writes the
// whole response to the socket.
class RawServer {
public:
    using Answer = std::function<void(int fd)>;
    RawServer(quint16 port, Answer answer) : answer(std::move(answer)) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, benchHost().constData(), &address.sin_addr);
        const int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0)
            qFatal("the bench server cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~RawServer() {
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        thread.join();
    }
    QString baseUrl() const { return QStringLiteral("http://%1:%2").arg(QString::fromLatin1(benchHost())).arg(boundPort); }

    static void sendAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    // The status line and headers of a body without a length, which ends with the connection.
    static void sendHead(int fd) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n";
        sendAll(fd, head.data(), head.size());
    }

private:
    void serve() {
        for (;;) {
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0) return;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(client, buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<std::size_t>(n));
            }
            answer(client);
            ::shutdown(client, SHUT_WR);
            while (::read(client, buffer, sizeof buffer) > 0) {}
            ::close(client);
        }
    }

    Answer answer;
    int listener = -1;
    quint16 boundPort = 0;
    std::thread thread;
};

double threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

struct Gap {
    double wallMs = 0;
    double cpuMs = 0;
    void widen(const Gap& o) {
        wallMs = std::max(wallMs, o.wallMs);
        cpuMs = std::max(cpuMs, o.cpuMs);
    }
};

// The longest stretches of the window's thread between two turns of its event loop while the task
// runs.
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

void report(benchmark::State& state, const Gap& gap) {
    state.counters["gap_ms"] = gap.wallMs;
    state.counters["gap_cpu_ms"] = gap.cpuMs;
}

QString imeiOf(int i) { return QStringLiteral("35%1").arg(i, 13, 10, QChar(u'0')); }

// GET /api/imeis for n devices; `round` turns another tenth of them offline.
std::string pollReply(int n, int round) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        list.push_back(Json{{"imei", json::toStd(imeiOf(i))},
                            {"hw", "A10"},
                            {"sw", "1." + std::to_string(i % 9)},
                            {"description", "Truck " + std::to_string(i) + " of fleet " + std::to_string(i % 37)},
                            {"folder", "Fleet " + std::to_string(i % 50)},
                            {"status", (i + round) % 10 == 0 ? "offline" : "online"},
                            {"timestamp", "2024-05-01 10:00:00"},
                            {"mcu", "0.9"},
                            {"password", nullptr}});
    }
    const QByteArray body = json::dump(list);
    return body.toStdString();
}

Data* signedIn(Data& data) {
    data.userInfo.token = QStringLiteral("bench-token");
    data.userInfo.jwt = QStringLiteral("bench-jwt");
    return &data;
}

void BM_PollUiGap(benchmark::State& state) {
    constexpr int kDevices = 10000;
    std::atomic<int> round{0};
    RawServer server(deviceserver::kMainPort, [&round](int fd) {
        const std::string body = pollReply(kDevices, round.load());
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        RawServer::sendAll(fd, head.data(), head.size());
        RawServer::sendAll(fd, body.data(), body.size());
    });
    Data data(DataEndpoints{QStringLiteral("http://127.0.0.85:1"), QStringLiteral("http://127.0.0.85:1"),
                            QString::fromLatin1(benchHost())});
    signedIn(data);
    // The first cycle fills the list with the account's devices.
    const Gap fill = longestGap([&] { return devicepoll::runCycle(data); });
    if (data.trackers.size() != kDevices) state.SkipWithError("the list was not filled");
    Gap gap;
    for (auto _ : state) {
        round.fetch_add(1);
        gap.widen(longestGap([&] { return devicepoll::runCycle(data); }));
    }
    if (data.trackers.size() != kDevices) state.SkipWithError("devices were lost");
    report(state, gap);
    state.counters["fill_gap_ms"] = fill.wallMs;
    state.counters["fill_gap_cpu_ms"] = fill.cpuMs;
}

// A reply just under the cap, without a length, in pieces of 64 KiB a millisecond or so apart.
void BM_LargeSlowReplyUiGap(benchmark::State& state) {
    constexpr std::size_t kSize = 32 * 1024 * 1024 - 4096;
    const std::string piece(64 * 1024, ' ');
    RawServer server(deviceserver::kMainPort, [&piece](int fd) {
        RawServer::sendHead(fd);
        std::size_t sent = 0;
        while (sent < kSize) {
            const std::size_t n = std::min(piece.size(), kSize - sent);
            RawServer::sendAll(fd, piece.data(), n);
            sent += n;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    Data data(DataEndpoints{QStringLiteral("http://127.0.0.85:1"), QStringLiteral("http://127.0.0.85:1"),
                            QString::fromLatin1(benchHost())});
    signedIn(data);
    Gap gap;
    qsizetype received = 0;
    for (auto _ : state) {
        gap.widen(longestGap([&]() -> QCoro::Task<> {
            const DeviceServerReply reply = co_await data.deviceServer().request(deviceserver::request(
                QStringLiteral("bench"), "GET", QStringLiteral("/api/data"), {}, 120, OnTimeout::Error));
            received = reply.body.size();
        }));
    }
    if (received != qsizetype(kSize)) state.SkipWithError("the reply did not come whole");
    state.counters["reply_MiB"] = static_cast<double>(received) / (1024.0 * 1024.0);
    report(state, gap);
}

// The all-schemes download on an idle machine: a reply of some 40 MiB (an empty set padded with
// blanks, so that the worker's part is short) without a length, as fast as the socket takes it.
void BM_AllSchemesDownloadUiGap(benchmark::State& state) {
    std::string body = R"({"response":{"all":[)";
    body.append(40 * 1024 * 1024, ' ');
    body += "]}}";
    RawServer server(0, [&body](int fd) {
        RawServer::sendHead(fd);
        RawServer::sendAll(fd, body.data(), body.size());
    });
    QTemporaryDir dir;
    FilePathManager::setExecutableDirectory(dir.path());
    Gap gap;
    for (auto _ : state) {
        Data data(DataEndpoints{QStringLiteral("http://127.0.0.85:1"), server.baseUrl(), QStringLiteral("127.0.0.85")});
        gap.widen(longestGap([&] { return data.getAllSettingsForDevice(); }));
    }
    state.counters["reply_MiB"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
    report(state, gap);
}

}  // namespace

BENCHMARK(BM_PollUiGap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LargeSlowReplyUiGap)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AllSchemesDownloadUiGap)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
