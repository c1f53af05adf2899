// The cold start of the application, measured on the real binary (offscreen), with a scheme cache
// of 300 versions of 300 settings and no scheme server to be reached:
// - from the start of the process to the login page painted, and with a token file (unattended
//   sign-in) to the dashboard painted; each run is paired with a start of a minimal Qt Widgets
//   window, and `ratio` is the application's time over the window's (wall times; `*_cpu_ms` are
//   the processor times of the whole processes, every thread, until they ended);
// - the reading of the scheme cache on one thread and on several.
//
// MORVEL_BENCH_APP, when set, names another build of the application to start.
#include "model/FilePathManager.h"
#include "SchemeSet.h"
#include "state/Schemes.h"
#include "TokenFile.h"
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

#include <sys/resource.h>

using namespace morvel;
using namespace morvel::benchdata;
using morvel::testbed::tokenFileFor;

namespace {

QString appBinary() {
    const QString other = qEnvironmentVariable("MORVEL_BENCH_APP");
    return other.isEmpty() ? QStringLiteral(MORVEL_APP_BINARY) : other;
}

// A data folder (settings, logs, caches) with the scheme cache filled; with a token file when asked.
class DataFolder {
public:
    explicit DataFolder(bool withToken) {
        FilePathManager::setExecutableDirectory(dir.path());
        cache = FilePathManager::getDevicesSettingsPath();
        for (int h = 0; h < kHardware; ++h)
            for (int v = 0; v < kVersionsPerHardware; ++v)
                if (!schemes::writeCacheFile(cache, QStringLiteral("hw%1_hv1").arg(h), QStringLiteral("1.%1").arg(v),
                                             schemeDocument(h, v)))
                    qFatal("cannot fill the scheme cache");
        QFile settings(dir.filePath(QStringLiteral("settings/settings.json")));
        if (!settings.open(QIODevice::WriteOnly) || settings.write(R"({"lang":"en","ip":"127.0.0.1"})") < 0)
            qFatal("cannot write the settings file");
        if (withToken) {
            QFile token(FilePathManager::getDotTokenFilePath());
            if (!token.open(QIODevice::WriteOnly) || token.write(tokenFileFor("bench-token")) < 0)
                qFatal("cannot write the token file");
        }
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
    }
    QString path() const { return dir.path(); }
    QString configHome() const { return dir.filePath(QStringLiteral("config")); }
    QString cacheFolder() const { return cache; }

private:
    QTemporaryDir dir;
    QString cache;
};

// The processor time of the ended child processes so far, in milliseconds.
double childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Start {
    double wallMs = 0;  // to the first screen painted
    double cpuMs = 0;   // the whole process, to its end
};

// From the start of the program to its line "first screen painted: <screen>"; none when it did
// not come.
std::optional<Start> timeToFirstScreen(const QString& program, const QStringList& arguments, const QString& configHome,
                                       const QString& screen) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("MORVEL_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    // The preferences and the secret key stay in the bench's folder.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    const QByteArray marker = "first screen painted: " + screen.toUtf8();
    const double cpuBefore = childrenCpuMs();
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray seen;
    std::optional<double> elapsed;
    while (clock.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(50);
        seen += process.readAllStandardError();
        if (seen.contains(marker)) {
            elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    if (!elapsed) return std::nullopt;
    return Start{*elapsed, childrenCpuMs() - cpuBefore};
}

void coldStart(benchmark::State& state, bool withToken) {
    DataFolder folder(withToken);
    const QStringList arguments{QStringLiteral("--data-dir"),       folder.path(),
                                QStringLiteral("--scheme-server"),  QStringLiteral("http://127.0.0.1:1"),
                                QStringLiteral("--account-server"), QStringLiteral("http://127.0.0.1:1"),
                                QStringLiteral("--device-server"),  QStringLiteral("127.0.0.1"),
                                QStringLiteral("--no-real-ports")};
    const QString screen = withToken ? QStringLiteral("dashboard") : QStringLiteral("loginPage");
    double app = 0, minimal = 0, appCpu = 0, minimalCpu = 0;
    for (auto _ : state) {
        const std::optional<Start> window = timeToFirstScreen(QStringLiteral(MORVEL_MINIMAL_WINDOW), {},
                                                              folder.configHome(), QStringLiteral("minimal"));
        const std::optional<Start> started = timeToFirstScreen(appBinary(), arguments, folder.configHome(), screen);
        if (!window || !started) {
            state.SkipWithError("the first screen was not painted");
            return;
        }
        state.SetIterationTime(started->wallMs / 1000.0);
        app += started->wallMs;
        minimal += window->wallMs;
        appCpu += started->cpuMs;
        minimalCpu += window->cpuMs;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = app / n;
    state.counters["minimal_window_ms"] = minimal / n;
    state.counters["ratio"] = app / minimal;
    state.counters["app_cpu_ms"] = appCpu / n;
    state.counters["minimal_window_cpu_ms"] = minimalCpu / n;
}

void BM_ColdStartToLoginPage(benchmark::State& state) { coldStart(state, false); }
BENCHMARK(BM_ColdStartToLoginPage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_ColdStartWithTokenFileToDashboard(benchmark::State& state) { coldStart(state, true); }
BENCHMARK(BM_ColdStartWithTokenFileToDashboard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// The whole scheme cache read as start-up reads it; the argument is the number of threads (0: as
// many as the machine gives).
void BM_ReadSchemeCache(benchmark::State& state) {
    static DataFolder folder(false);
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        QList<schemes::CachedScheme> read = schemes::readCacheFolder(folder.cacheFolder(), threads);
        if (read.size() != kHardware * kVersionsPerHardware) state.SkipWithError("schemes missing");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_ReadSchemeCache)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return bench::runBenchmarks(argc, argv);
}
