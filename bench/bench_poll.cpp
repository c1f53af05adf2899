// The window's thread while replies come in, measured as the longest stretch between two turns of
// its event loop (wall time and the thread's own processor time):
// - one cycle of the dashboard's device poll over 10,000 account devices, a tenth of which change
//   (and the first cycle, which fills the empty list with them);
// - a device-server reply of nearly 32 MiB without a length, streamed slowly;
// - the all-schemes download, a reply of some 40 MiB without a length, sent as fast as it goes;
// - a raw BLE scan of 480,000 lines from the device server, read into its lines.
// The servers run on threads of their own, so the window's thread does only the program's work.
#include "state/Data.h"
#include "link/DevScanDataSourse.h"
#include "model/FilePathManager.h"
#include "ui/shell/dashboard/DevicePoll.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace morvel;
using namespace morvel::bench;

namespace {

// The loopback address the servers listen on by default.
constexpr const char* kBenchHost = "127.0.0.86";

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
    LoopbackServer server(kBenchHost, deviceserver::kMainPort, [&round](int fd) {
        const std::string body = pollReply(kDevices, round.load());
        LoopbackServer::sendReply(fd, body.data(), body.size());
    });
    Data data(DataEndpoints{QStringLiteral("http://127.0.0.85:1"), QStringLiteral("http://127.0.0.85:1"),
                            QString::fromLatin1(server.address())});
    signedIn(data);
    // The first cycle fills the list with the account's devices.
    const Gap fill = longestGap([&] { return devicepoll::runCycle(data); });
    if (data.devices().trackers.size() != kDevices) state.SkipWithError("the list was not filled");
    Gap gap;
    for (auto _ : state) {
        round.fetch_add(1);
        gap.widen(longestGap([&] { return devicepoll::runCycle(data); }));
    }
    if (data.devices().trackers.size() != kDevices) state.SkipWithError("devices were lost");
    reportGap(state, gap);
    reportGap(state, fill, "fill_gap");
}

// A reply just under the cap, without a length, in pieces of 64 KiB a millisecond or so apart.
void BM_LargeSlowReplyUiGap(benchmark::State& state) {
    constexpr std::size_t kSize = 32 * 1024 * 1024 - 4096;
    const std::string piece(64 * 1024, ' ');
    LoopbackServer server(kBenchHost, deviceserver::kMainPort, [&piece](int fd) {
        LoopbackServer::sendHead(fd);
        std::size_t sent = 0;
        while (sent < kSize) {
            const std::size_t n = std::min(piece.size(), kSize - sent);
            LoopbackServer::sendAll(fd, piece.data(), n);
            sent += n;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    Data data(DataEndpoints{QStringLiteral("http://127.0.0.85:1"), QStringLiteral("http://127.0.0.85:1"),
                            QString::fromLatin1(server.address())});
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
    reportGap(state, gap);
}

// The all-schemes download on an idle machine: a reply of some 40 MiB (an empty set padded with
// blanks, so that the worker's part is short) without a length, as fast as the socket takes it.
void BM_AllSchemesDownloadUiGap(benchmark::State& state) {
    std::string body = R"({"response":{"all":[)";
    body.append(40 * 1024 * 1024, ' ');
    body += "]}}";
    LoopbackServer server(kBenchHost, 0, [&body](int fd) {
        LoopbackServer::sendHead(fd);
        LoopbackServer::sendAll(fd, body.data(), body.size());
    });
    QTemporaryDir dir;
    FilePathManager::setExecutableDirectory(dir.path());
    Gap gap;
    for (auto _ : state) {
        Data data(DataEndpoints{QStringLiteral("http://127.0.0.85:1"), server.baseUrl(), QStringLiteral("127.0.0.85")});
        gap.widen(longestGap([&] { return data.getAllSettingsForDevice(); }));
    }
    state.counters["reply_MiB"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
    reportGap(state, gap);
}

// A raw scan near its size bound: 480,000 lines of a BLE bus, as the device server sends them.
void BM_RawScanReplyUiGap(benchmark::State& state) {
    constexpr int kLines = 480000;
    std::string body = R"({"status":"OK","body":[)";
    for (int i = 0; i < kLines; ++i) {
        if (i > 0) body += ',';
        body += "\"" + std::to_string(1700000000 + i) + ";AABBCCDDEE" + std::to_string(10 + i % 90) +
                ";-61;0201061AFF4C000215\"";
    }
    body += "]}";
    LoopbackServer server(kBenchHost, deviceserver::kMainPort,
                          [&body](int fd) { LoopbackServer::sendReply(fd, body.data(), body.size()); });
    Data data(DataEndpoints{QStringLiteral("http://127.0.0.85:1"), QStringLiteral("http://127.0.0.85:1"),
                            QString::fromLatin1(server.address())});
    signedIn(data);
    DevScanDataSourseImpl source(data.httpClient());
    Gap gap;
    // The lines are kept, as the sensors page keeps them, until the next scan.
    QStringList lines;
    for (auto _ : state) {
        gap.widen(longestGap([&]() -> QCoro::Task<> {
            QStringList read = co_await source.getBleRaw(QString::fromLatin1(server.address()),
                                                         QStringLiteral("350000000000001"), data.userInfo.token);
            lines = std::move(read);
        }));
        state.PauseTiming();
        if (lines.size() != kLines) state.SkipWithError("the scan did not come whole");
        lines = QStringList();
        state.ResumeTiming();
    }
    state.counters["reply_MiB"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
    reportGap(state, gap);
}

}  // namespace

BENCHMARK(BM_PollUiGap)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LargeSlowReplyUiGap)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AllSchemesDownloadUiGap)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawScanReplyUiGap)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
