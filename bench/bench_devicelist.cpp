// The device list at scale: merging the account's list into the current one (the part that runs
// on the UI thread once the reply is decoded), decoding the reply (on a worker), one search
// keystroke and building one page, over 1k, 10k and 100k devices.
#include "state/Data.h"
#include "model/FilePathManager.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace morvel;

namespace {

QString imeiOf(int i) { return QStringLiteral("35%1").arg(i, 13, 10, QChar(u'0')); }

QString descriptionOf(int i) {
    // One in five descriptions is not ASCII, as in a bilingual fleet.
    if (i % 5 == 0) return QStringLiteral("Вантажівка %1").arg(i);
    return QStringLiteral("Truck %1 of fleet %2").arg(i).arg(i % 37);
}

// The reply of GET /api/imeis for n devices.
QByteArray replyBody(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        Json d = Json::object();
        d["imei"] = json::toStd(imeiOf(i));
        d["hw"] = "A10";
        d["sw"] = "1." + std::to_string(i % 9);
        d["description"] = json::toStd(descriptionOf(i));
        d["folder"] = "Fleet " + std::to_string(i % 50);
        d["status"] = i % 3 ? "online" : "offline";
        d["timestamp"] = "2024-05-01 10:00:00";
        d["mcu"] = "0.9";
        d["password"] = nullptr;
        list.push_back(std::move(d));
    }
    return json::dump(list);
}

// The list as it stands before a fetch: the account's n devices and n/10 COM twins among them.
QList<TrackerDataPtr> currentList(const QList<TrackerDataPtr>& server) {
    QList<TrackerDataPtr> list;
    for (qsizetype i = 0; i < server.size(); ++i) {
        list << server[i];
        if (i % 10 == 0) {
            list << TrackerData::create({.imei = server[i]->imei,
                                         .version = "A10 / 1.0",
                                         .statuses = {},
                                         .sensors = {},
                                         .source = "COM",
                                         .description = {},
                                         .folder = "USB",
                                         .status = "online",
                                         .timestamp = {},
                                         .uuid = {}});
        }
    }
    return list;
}

struct Fixture {
    explicit Fixture(int n) : body(replyBody(n)) {
        reply = devicelist::decode(body).devices;
        current = currentList(devicelist::decode(body).devices);
        data.devices().trackers = current;
        data.refreshFolders();
        data.sortDevices();
    }
    QByteArray body;
    QList<TrackerDataPtr> reply;    // a fresh decode of the same reply
    QList<TrackerDataPtr> current;  // the list before the fetch
    Data data;
};

void BM_Merge(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        f.data.devices().trackers = f.current;
        f.data.devices().trackers = devicelist::merge(f.data.devices().trackers, f.reply);
        f.data.refreshFolders();
        f.data.sortDevices();
        benchmark::DoNotOptimize(f.data.devices().trackers.size());
    }
    state.SetComplexityN(state.range(0));
}

void BM_Decode(benchmark::State& state) {
    const QByteArray body = replyBody(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto decoded = devicelist::decode(body);
        benchmark::DoNotOptimize(decoded.devices.size());
    }
    state.SetComplexityN(state.range(0));
}

// Typing "truck 1" one character at a time, then a digit token: each keystroke filters the whole
// list and builds the page.
void BM_SearchKeystroke(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    const QStringList keystrokes{"t", "tr", "tru", "truc", "truck", "truck ", "truck 1", "вант", "352", "35, truck 12"};
    qsizetype i = 0;
    for (auto _ : state) {
        f.data.devices().currentPage = 0;
        auto page = f.data.getTrackers(keystrokes[i++ % keystrokes.size()]);
        benchmark::DoNotOptimize(page.size());
    }
    state.SetComplexityN(state.range(0));
}

void BM_BuildPage(benchmark::State& state) {
    Fixture f(static_cast<int>(state.range(0)));
    f.data.devices().pageSize = 20;
    for (auto _ : state) {
        f.data.devices().currentPage = 1 << 30;  // lowered to the last page
        auto page = f.data.getTrackers(QString());
        benchmark::DoNotOptimize(page.size());
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Merge)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_Decode)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNLogN);
BENCHMARK(BM_SearchKeystroke)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);
BENCHMARK(BM_BuildPage)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    FilePathManager::setExecutableDirectory(dir.path());
    return bench::runBenchmarks(argc, argv);
}
