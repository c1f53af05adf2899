// The HTTP client against a loopback server on a thread of its own, beside Qt's network access
// manager and the curl command line on the same server in the same run:
// - 1,000 small device-server requests, one after another;
// - a 28 MiB download, read as the server calls read it (a bounded read buffer, ReplyBody);
// - hostile replies (8,000 header lines, a gzip bomb of 1 GiB against the account cap, a body of
//   1,000,000 chunks) taken under their caps.
// Each reports the wall time, the processor time of the window's thread (of the curl processes
// for the command line) and the window's thread's longest turn (gap_ms).
#include "BenchSupport.h"
#include "model/AuthHttpClient.h"
#include "model/ReplyBody.h"
#include "model/ReplySizeLimit.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QTemporaryFile>

#include <QCoro/QCoroNetworkReply>

#include <sys/resource.h>
#include <zlib.h>

using namespace morvel;
using namespace morvel::bench;

namespace {

constexpr int kSmallRequests = 1000;
constexpr qsizetype kDownloadBytes = 28 * 1024 * 1024;

QByteArray smallBody() {
    return QByteArrayLiteral("[{\"imei\":\"350000000000001\",\"status\":\"online\",\"timestamp\":\"2026-12-17\"}]");
}

QByteArray downloadBody() {
    QByteArray body(kDownloadBytes, 'x');
    for (qsizetype i = 0; i < body.size(); i += 61) body[i] = '\n';
    return body;
}

QByteArray gzippedZeros(qint64 size) {
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[64 * 1024];
    for (qint64 left = size; left > 0;) {
        const qint64 n = std::min<qint64>(left, zeros.size());
        left -= n;
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        s.avail_in = uInt(n);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            s.next_out = reinterpret_cast<Bytef*>(buffer);
            s.avail_out = sizeof buffer;
            deflate(&s, flush);
            out.append(buffer, qsizetype(sizeof buffer - s.avail_out));
        } while (s.avail_out == 0);
    }
    deflateEnd(&s);
    return out;
}

// A server that writes the same raw response to every connection.
std::unique_ptr<LoopbackServer> rawServer(QByteArray raw) {
    return std::make_unique<LoopbackServer>("127.0.0.86", 0, [raw](int fd) {
        LoopbackServer::sendAll(fd, raw.constData(), static_cast<std::size_t>(raw.size()));
    });
}

std::unique_ptr<LoopbackServer> replyServer(QByteArray body) {
    return std::make_unique<LoopbackServer>("127.0.0.86", 0, [body](int fd) {
        LoopbackServer::sendReply(fd, body.constData(), static_cast<std::size_t>(body.size()));
    });
}

const QByteArray& hostile(int which) {
    static const QByteArray replies[3] = {
        [] {
            QByteArray out = "HTTP/1.1 200 OK\r\n";
            for (int i = 0; i < 8000; ++i) {
                const char name[] = {char('a' + i % 26), char('a' + i / 26 % 26), char('a' + i / 676 % 26), 0};
                out += QByteArray(name) + ":\r\n";
            }
            return out + "Content-Length: 2\r\n\r\nok";
        }(),
        [] {
            const QByteArray bomb = gzippedZeros(qint64(1) << 30);
            return "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + QByteArray::number(bomb.size()) +
                   "\r\n\r\n" + bomb;
        }(),
        [] {
            QByteArray out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
            for (int i = 0; i < 1000000; ++i) out += "1\r\nx\r\n";
            return out + "0\r\n\r\n";
        }(),
    };
    return replies[which];
}

enum class Client { ours, platform };

// One request as the server calls make it: a deadline-free read under the cap, the body taken by
// ReplyBody through a bounded read buffer.
QCoro::Task<qint64> fetch(Client client, AuthHttpClient& ours, QNetworkAccessManager& platform, QUrl url, qint64 cap) {
    QNetworkRequest request(url);
    QPointer<QNetworkReply> reply = client == Client::ours ? ours.get(request) : platform.get(request);
    ReplySizeLimit limit(reply.data(), cap);
    reply->setReadBufferSize(1024 * 1024);
    ReplyBody body(reply.data(), cap);
    co_await reply.data();
    qint64 size = -1;
    if (reply && !limit.exceeded() && reply->error() == QNetworkReply::NoError) size = (co_await body.take()).size();
    if (reply) reply->deleteLater();
    co_return size;
}

QCoro::Task<> fetchMany(Client client, AuthHttpClient& ours, QNetworkAccessManager& platform, QUrl url, int count,
                        qint64 cap, qint64* last) {
    for (int i = 0; i < count; ++i) *last = co_await fetch(client, ours, platform, url, cap);
}

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
    Gap gap;
};

Run runClient(Client client, const QUrl& url, int count, qint64 cap, qint64* last) {
    AuthHttpClient ours([] { return QString(); }, [] { return QString(); });
    QNetworkAccessManager platform;
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuNs();
    Run run;
    run.gap = longestGap([&] { return fetchMany(client, ours, platform, url, count, cap, last); });
    run.cpuMs = (threadCpuNs() - cpu) / 1e6;
    run.wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    return run;
}

double childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The command line fetching the address `count` times in one process, one connection each.
Run runCurl(const QUrl& url, int count) {
    QTemporaryFile config;
    config.open();
    for (int i = 0; i < count; ++i) config.write("url = \"" + url.toEncoded() + "\"\noutput = \"/dev/null\"\n");
    config.flush();
    const double cpu = childrenCpuMs();
    QElapsedTimer wall;
    wall.start();
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("--no-keepalive"), QStringLiteral("-K"), config.fileName()});
    curl.waitForFinished(600000);
    Run run;
    run.wallMs = static_cast<double>(wall.nsecsElapsed()) / 1e6;
    run.cpuMs = childrenCpuMs() - cpu;
    return run;
}

void report(benchmark::State& state, const Run& run) {
    state.SetIterationTime(run.wallMs / 1e3);
    state.counters["wall_ms"] = run.wallMs;
    state.counters["cpu_ms"] = run.cpuMs;
    reportGap(state, run.gap);
}

// Arguments: 0 this client, 1 Qt's manager, 2 the curl command line.
void BM_SmallRequests(benchmark::State& state) {
    auto server = replyServer(smallBody());
    QUrl url(server->baseUrl());
    url.setPath(QStringLiteral("/api/imeis"));
    for (auto _ : state) {
        qint64 last = 0;
        const Run run = state.range(0) == 2
                            ? runCurl(url, kSmallRequests)
                            : runClient(Client(state.range(0)), url, kSmallRequests, kDeviceServerReplyLimit, &last);
        if (state.range(0) != 2 && last != smallBody().size()) state.SkipWithError("a reply was lost");
        report(state, run);
    }
}

void BM_Download28MiB(benchmark::State& state) {
    auto server = replyServer(downloadBody());
    QUrl url(server->baseUrl());
    url.setPath(QStringLiteral("/schemes"));
    for (auto _ : state) {
        qint64 last = 0;
        const Run run = state.range(0) == 2 ? runCurl(url, 1)
                                            : runClient(Client(state.range(0)), url, 1, kSchemeServerReplyLimit, &last);
        if (state.range(0) != 2 && last != kDownloadBytes) state.SkipWithError("the body was not whole");
        report(state, run);
    }
}

// Arguments: the reply (0 header lines, 1 gzip bomb, 2 chunks, all under the account server's cap;
// 3 the gzip bomb under the scheme server's), the client (0 this one, 1 Qt's).
void BM_Hostile(benchmark::State& state) {
    auto server = rawServer(hostile(state.range(0) == 3 ? 1 : int(state.range(0))));
    const qint64 cap = state.range(0) == 3 ? kSchemeServerReplyLimit : kAccountServerReplyLimit;
    QUrl url(server->baseUrl());
    for (auto _ : state) {
        qint64 last = 0;
        const Run run = runClient(Client(state.range(1)), url, 1, cap, &last);
        state.counters["body_bytes"] = double(last);
        report(state, run);
    }
}

}  // namespace

BENCHMARK(BM_SmallRequests)
    ->ArgName("client")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_Download28MiB)
    ->ArgName("client")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_Hostile)
    ->ArgNames({"reply", "client"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
