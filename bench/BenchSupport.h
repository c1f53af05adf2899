#pragma once
// What the benchmarks share: the running of the registered benchmarks, the measuring of the
// longest stretch the window's thread spends away from its event loop, and a loopback HTTP server
// on a thread of its own.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QApplication>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace morvel::bench {

// Runs the benchmarks named on the command line (all without a filter); `afterRun` drops what they
// left behind before the library shuts down. The application object is the caller's.
inline int runBenchmarks(int argc, char** argv, const std::function<void()>& afterRun = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (afterRun) afterRun();
    benchmark::Shutdown();
    return 0;
}

// ---- the window's thread between two turns of its event loop ---------------------------------

inline double threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

struct Gap {
    double wallMs = 0;  // the longest time between two turns of the thread's event loop
    double cpuMs = 0;   // the most processor time the thread spent between two turns
    void widen(const Gap& o) {
        wallMs = std::max(wallMs, o.wallMs);
        cpuMs = std::max(cpuMs, o.cpuMs);
    }
};

// The longest stretches of the window's thread between two turns of its event loop while the task
// that `start` returns runs. On a loaded machine the wall time also holds the waits for a
// processor; the processor time is the thread's own work.
// Widens `gap` by the stretch since its last call, each time it is called.
class TurnClock {
public:
    explicit TurnClock(Gap& gap) : gap(gap) { clock.start(); }
    void operator()() {
        const qint64 now = clock.nsecsElapsed();
        const double cpu = threadCpuNs();
        gap.wallMs = std::max(gap.wallMs, static_cast<double>(now - last) / 1e6);
        gap.cpuMs = std::max(gap.cpuMs, (cpu - lastCpu) / 1e6);
        last = now;
        lastCpu = cpu;
    }
    double elapsedMs() const { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

private:
    Gap& gap;
    QElapsedTimer clock;
    qint64 last = 0;
    double lastCpu = threadCpuNs();
};

template <typename Start>
Gap longestGap(Start start) {
    Gap gap;
    TurnClock turn(gap);
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { turn(); });
    tick.start();
    QCoro::waitFor(start());
    tick.stop();
    turn();
    return gap;
}

// What a user's action costs the window's thread: the longest single turn of its event loop while
// `action` runs in a turn of its own and the events it leaves behind (layouts, paints, slices of
// work posted for later) are handled, until `done` holds; and the whole time until then. Without
// `done`, ten passes of the loop after the action; work that goes on longer needs a `done`. Gives
// up after `limitMs`.
struct Turns {
    Gap longest;
    double wholeMs = 0;
};

inline Turns longestTurn(const std::function<void()>& action, const std::function<bool()>& done = {},
                         int limitMs = 20000) {
    Turns turns;
    TurnClock turn(turns.longest);
    bool ran = false;
    const bool traced = qEnvironmentVariableIsSet("MORVEL_TURN_TRACE");
    if (traced) fprintf(stderr, "measured:\n");
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] { turn(); });
    QTimer::singleShot(0, [&] {
        turn();
        action();
        ran = true;
        turn();
    });
    tick.start();
    // Without a condition: a few passes more, for the layouts and paints the action posted.
    int after = 0;
    while (turn.elapsedMs() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!ran) continue;
        if (done ? done() : ++after >= 10) break;
    }
    turns.wholeMs = turn.elapsedMs();
    tick.stop();
    turn();
    if (traced)
        fprintf(stderr, "measured: longest %.2f ms (processor %.2f)\n", turns.longest.wallMs, turns.longest.cpuMs);
    return turns;
}

inline void reportTurns(benchmark::State& state, const Turns& turns, const std::string& name = "turn") {
    state.counters[name + "_ms"] = turns.longest.wallMs;
    state.counters[name + "_cpu_ms"] = turns.longest.cpuMs;
    state.counters[name + "_whole_ms"] = turns.wholeMs;
}

// The turns of each iteration of a benchmark; reported as the medians over the iterations, and
// the longest turn of the first iteration (<name>_first_ms), which finds no cache filled.
class TurnSamples {
public:
    void add(const Turns& turns) { samples.push_back(turns); }
    void report(benchmark::State& state, const std::string& name = "turn") const {
        if (samples.empty()) return;
        state.counters[name + "_first_ms"] = samples.front().longest.wallMs;
        const auto median = [this](auto field) {
            std::vector<double> values;
            for (const Turns& t : samples) values.push_back(field(t));
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        reportTurns(state,
                    Turns{.longest = {.wallMs = median([](const Turns& t) { return t.longest.wallMs; }),
                                      .cpuMs = median([](const Turns& t) { return t.longest.cpuMs; })},
                          .wholeMs = median([](const Turns& t) { return t.wholeMs; })},
                    name);
    }

private:
    std::vector<Turns> samples;
};

// Counts the paints of a widget, for a `done` that waits for the frame an action leads to.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count;
        return false;
    }
};

// The counters <name>_ms and <name>_cpu_ms.
inline void reportGap(benchmark::State& state, const Gap& gap, const std::string& name = "gap") {
    state.counters[name + "_ms"] = gap.wallMs;
    state.counters[name + "_cpu_ms"] = gap.cpuMs;
}

// ---- what a long turn handled ----------------------------------------------------------------

// An application that, with MORVEL_TURN_TRACE=<ms> set, prints each event handled straight from the
// event loop that took longer than that much of the thread's processor time: the receiver's class
// and name, the event's type and the time; longestTurn() marks the start and end of what it
// measures. For finding what a long turn does.
class TracingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        static const double limit =
            qEnvironmentVariableIsSet("MORVEL_TURN_TRACE") ? qEnvironmentVariable("MORVEL_TURN_TRACE").toDouble() : -1;
        if (limit < 0 || depth > 0) {
            ++depth;
            const bool handled = QApplication::notify(receiver, event);
            --depth;
            return handled;
        }
        const int type = event->type();
        const QByteArray name = receiver->metaObject()->className() + QByteArray(" ") + receiver->objectName().toUtf8();
        const double start = threadCpuNs();
        ++depth;
        const bool handled = QApplication::notify(receiver, event);
        --depth;
        const double ms = (threadCpuNs() - start) / 1e6;
        if (ms >= limit) fprintf(stderr, "turn %.2f ms: %s event %d\n", ms, name.constData(), type);
        return handled;
    }

private:
    int depth = 0;
};

// ---- a loopback HTTP server ----------------------------------------------------------------------

// An HTTP server on a thread of its own, so that the window's thread does only the program's work:
// each request is answered by `answer`, which writes the whole response to the socket. It listens
// on `defaultHost`, or on MORVEL_BENCH_ADDRESS where several runs share the machine; port 0 takes
// a free one.
class LoopbackServer {
public:
    using Answer = std::function<void(int fd)>;
    LoopbackServer(const char* defaultHost, quint16 port, Answer answer)
        : host(qEnvironmentVariableIsEmpty("MORVEL_BENCH_ADDRESS") ? QByteArray(defaultHost)
                                                                   : qgetenv("MORVEL_BENCH_ADDRESS")),
          answer(std::move(answer)) {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, host.constData(), &address.sin_addr);
        const int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0)
            qFatal("the bench server cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
        thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    const QByteArray& address() const { return host; }
    QString baseUrl() const { return QStringLiteral("http://%1:%2").arg(QString::fromLatin1(host)).arg(boundPort); }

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
    // A whole response with its length.
    static void sendReply(int fd, const char* body, std::size_t size) {
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(size) +
            "\r\nConnection: close\r\n\r\n";
        sendAll(fd, head.data(), head.size());
        sendAll(fd, body, size);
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

    QByteArray host;
    Answer answer;
    int listener = -1;
    quint16 boundPort = 0;
    std::thread thread;
};

}  // namespace morvel::bench
