// Decoding the all-schemes reply: 300 versions of 300 settings each, as the worker decodes it
// (JSON parse and scheme build), and with the cache files written as well. Reports the reply size
// and the peak resident memory of the process.
#include "Schemes.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace morvel;

namespace {

QByteArray generatedReply(int versions, int settings) {
    Json list = Json::array();
    for (int v = 0; v < versions; ++v) {
        Json doc{{"i18n",
                  {{"groups", {{"en", {{"1", "General"}}}, {"uk", {{"1", "Загальні"}}}}},
                   {"errors", {{"en", {{"wrong_value", "Wrong value"}}}}}}}};
        Json items = Json::object();
        for (int s = 0; s < settings; ++s) {
            const std::string id = std::to_string(1000 + s);
            items["setting_" + id] =
                Json{{"id", id},
                     {"use", true},
                     {"key", "setting_" + id},
                     {"type", "string"},
                     {"value", "30"},
                     {"def_value", "60"},
                     {"val_regex", "^[0-9]{1,5}$"},
                     {"group", 1 + s % 5},
                     {"order", s},
                     {"need_reboot", s % 7 == 0},
                     {"i18n",
                      {{"en", {{"name", "Setting " + id}, {"desc", "What setting " + id + " does"}}},
                       {"uk", {{"name", "Параметр " + id}, {"desc", "Опис параметра " + id}}}}}};
        }
        doc["settings"] = std::move(items);
        list.push_back(Json{{"hw_version", "hw" + std::to_string(v % 16) + "_hv1"},
                            {"sw_version", "1." + std::to_string(v)},
                            {"template", {{"error", "none"}, {"version", v}, {"response", std::move(doc)}}}});
    }
    return json::dump(Json{{"response", {{"all", std::move(list)}}}});
}

const QByteArray& reply() {
    static const QByteArray body = generatedReply(300, 300);
    return body;
}

void reportMemory(benchmark::State& state) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    state.counters["reply_MiB"] = static_cast<double>(reply().size()) / (1024.0 * 1024.0);
}

void BM_DecodeAllSchemes(benchmark::State& state) {
    const QByteArray& body = reply();
    for (auto _ : state) {
        schemes::AllSchemesDecoding decoded = schemes::decodeAllSchemes(body);
        if (decoded.schemes.size() != 300) state.SkipWithError("not every scheme was decoded");
        benchmark::DoNotOptimize(decoded);
    }
    reportMemory(state);
}

void BM_DecodeAndCacheAllSchemes(benchmark::State& state) {
    const QByteArray& body = reply();
    QTemporaryDir dir;
    for (auto _ : state) {
        schemes::AllSchemesDecoding decoded = schemes::decodeAllSchemes(body);
        for (schemes::DecodedScheme& entry : decoded.schemes) {
            if (!schemes::writeCacheFile(dir.path(), entry.hw, entry.sw, entry.document))
                state.SkipWithError("cache write failed");
            entry.document = Json();
        }
        benchmark::DoNotOptimize(decoded);
    }
    reportMemory(state);
}

}  // namespace

BENCHMARK(BM_DecodeAllSchemes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeAndCacheAllSchemes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
