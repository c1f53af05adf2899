// The serial worker against fake trackers on pseudo-terminals: one start shared by early
// requests, request numbering, stray responses, the port scan's choice of ports, failed
// requests, device-locked notices reaching the UI thread, and a UI thread that keeps running
// while an exchange waits on the worker.
#include "BuildSettings.h"
#include "FakeTracker.h"
#include "link/SerialBackend.h"
#include "link/SerialWorker.h"
#include "TaskFailure.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <map>
#include <memory>

using namespace morvel;
using morvel::testbed::failureOf;
using morvel::testbed::FakeTracker;

namespace {

const QString kPassword = QString::fromLatin1(build::kDefaultUnlockPassword);

QString statusFor(const QString& imei) {
    return FakeTracker::defaultStatusLine().replace(QStringLiteral("860000000000001"), imei);
}

// One fake tracker per named port; the worker is pointed at exactly these ports.
struct Ports {
    explicit Ports(const QStringList& names) {
        QList<QPair<QString, QString>> paths;
        for (const QString& name : names) {
            auto fake = std::make_unique<FakeTracker>();
            paths << qMakePair(name, fake->slavePath());
            fakes[name] = std::move(fake);
        }
        SerialWorker::instance().setBackend(std::shared_ptr<SerialBackend>(makePosixBackend(paths)));
    }
    FakeTracker& operator[](const QString& name) { return *fakes.at(name); }
    std::map<QString, std::unique_ptr<FakeTracker>> fakes;
};

// The long time-outs shortened, so that silent ports cost little; the protocol's own short
// waits stay as they are.
EngineTiming shortTimeouts(int ms) {
    EngineTiming t;
    t.timeoutMs = [ms](Command c) { return std::min(ms, commandTimeoutSeconds(c) * 1000); };
    return t;
}

template <typename T>
T wait(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

}  // namespace

Q_DECLARE_METATYPE(morvel::WorkerPayload)

class TestSerialWorker : public QObject {
    Q_OBJECT
    SerialWorker& worker = SerialWorker::instance();

private slots:
    // Must run first: nothing may have started the worker before it.
    void earlyRequestsShareOneStartAndAreNumberedInOrder() {
        QVERIFY(!worker.isRunning());
        QCOMPARE(worker.startCount(), 0);
        QCOMPARE(worker.nextRequestId(), 0);
        Ports ports({"COM3", "COM4"});
        ports["COM3"].setReplyDelay(1500);  // the real answers come long after the stand-ins below
        ports["COM4"].setReplyDelay(1500);

        auto first = worker.request(Command::INFO, "COM3");
        auto second = worker.request(Command::INFO, "COM4");
        QVERIFY(!first.isReady() && !second.isReady());
        QTRY_COMPARE(worker.nextRequestId(), 2);
        QVERIFY(worker.isRunning());
        QCOMPARE(worker.startCount(), 1);

        // Each caller waits for its own number: the first request sent is number 1.
        worker.onWorkerResponse({1, ExchangeReply{QStringList{"one"}}, std::nullopt});
        worker.onWorkerResponse({2, ExchangeReply{QStringList{"two"}}, std::nullopt});
        QCOMPARE(wait(std::move(first)), QStringList{"one"});
        QCOMPARE(wait(std::move(second)), QStringList{"two"});

        // The worker's own answers for 1 and 2 arrive later and find nobody waiting.
        QVERIFY(ports["COM3"].waitForLine("INFO:stat"));
        QVERIFY(ports["COM4"].waitForLine("INFO:stat"));
        QTest::qWait(1800);
        QCOMPARE(worker.startCount(), 1);
        QCOMPARE(worker.nextRequestId(), 2);
    }

    void strayResponsesAreIgnored() {
        Ports ports({"COM3"});
        const int next = worker.nextRequestId() + 1;
        // A number that has not been given yet is not kept for the request that will get it,
        // and one that was answered already does nothing.
        worker.onWorkerResponse({next, ExchangeReply{QStringList{"bogus"}}, std::nullopt});
        worker.onWorkerResponse({next - 1, std::monostate{}, QStringLiteral("late error")});
        QCOMPARE(wait(worker.request(Command::INFO, "COM3")), QStringList{ports["COM3"].statusLine()});
        QCOMPARE(worker.nextRequestId(), next);
    }

    void stoppingDropsResumptionsAlreadyPosted() {
        // An answer that came in just before the worker was stopped at quitting: its coroutine's
        // resumption is already posted, and the objects the coroutine belongs to are torn down
        // next. It must never run; the worker starts again on the next request.
        Ports ports({"COM3"});
        ports["COM3"].setSilent(true);
        bool resumed = false;
        QCoro::connect(worker.request(Command::INFO, "COM3"), this, [&](const QStringList&) { resumed = true; });
        const int id = worker.nextRequestId();
        worker.onWorkerResponse({id, ExchangeReply{QStringList{"INFO:STAT:answered"}}, std::nullopt});
        worker.stopBetweenExchanges();
        QTest::qWait(300);
        QVERIFY(!resumed);
        QVERIFY(!worker.isRunning());

        ports["COM3"].setSilent(false);
        QCOMPARE(wait(worker.request(Command::INFO, "COM3")), QStringList{ports["COM3"].statusLine()});
    }

    void stoppingWhileTheWorkerStarts() {
        // A request starts the worker and the application quits before the worker's thread has
        // answered with its channel: the start under way is dropped with the thread, and the
        // next request starts the worker again.
        Ports ports({"COM3"});
        worker.stopBetweenExchanges();
        QVERIFY(!worker.isRunning());
        bool answered = false;
        QCoro::connect(worker.request(Command::INFO, "COM3"), this, [&](const QStringList&) { answered = true; });
        worker.stopBetweenExchanges();
        QTest::qWait(300);
        QVERIFY(!answered);
        QCOMPARE(wait(worker.request(Command::INFO, "COM3")), QStringList{ports["COM3"].statusLine()});
    }

    void scanChoosesPorts_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QStringList>("silent");
        QTest::addColumn<QStringList>("probed");

        QTest::newRow("excluded and Bluetooth") << QStringList{"COM1", "COM3", "Bluetooth-Incoming"}
                                                << QStringList{"COM1", "COM2"} << QStringList{} << QStringList{"COM3"};
        QTest::newRow("skipped names, case-sensitive")
            << QStringList{"COM9-debug-console", "COM3", "wlan-debug0", "SOC-uart", "bluetooth0", "COM4"}
            << QStringList{} << QStringList{} << QStringList{"COM3", "bluetooth0", "COM4"};
        QTest::newRow("exclusion is by whole name")
            << QStringList{"COM10", "COM1", "COM2x"} << QStringList{"COM1", "COM2"} << QStringList{}
            << QStringList{"COM10", "COM2x"};
        QTest::newRow("silent port keeps its place") << QStringList{"COM5", "COM3", "COM4"} << QStringList{}
                                                     << QStringList{"COM3"} << QStringList{"COM5", "COM3", "COM4"};
    }

    void scanChoosesPorts() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, excluded);
        QFETCH(QStringList, silent);
        QFETCH(QStringList, probed);
        worker.setTiming(shortTimeouts(800));
        Ports ports(names);
        for (const QString& name : names) {
            ports[name].setStatusLine(
                statusFor(QStringLiteral("86000000000%1").arg(names.indexOf(name), 4, 10, QChar('0'))));
            ports[name].setSilent(silent.contains(name));
        }

        const QList<ComDev> devs = wait(worker.scanPorts(excluded));

        QStringList scanned;
        for (const ComDev& dev : devs) {
            scanned << dev.portName;
            const QStringList expected =
                silent.contains(dev.portName) ? QStringList{} : QStringList{ports[dev.portName].statusLine()};
            QCOMPARE(dev.messages, expected);
        }
        QCOMPARE(scanned, probed);
        for (const QString& name : names)
            QCOMPARE(ports[name].receivedLines(), probed.contains(name) ? QStringList{"INFO:stat"} : QStringList{});
        worker.setTiming({});
    }

    void scanOfOnlyExcludedPortsEndsAtOnce() {
        Ports ports({"COM1", "COM2"});
        QElapsedTimer clock;
        clock.start();
        QVERIFY(wait(worker.scanPorts({"COM1", "COM2"})).isEmpty());
        QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));  // no exchange was begun
        QTest::qWait(400);
        QVERIFY(ports["COM1"].receivedLines().isEmpty());
        QVERIFY(ports["COM2"].receivedLines().isEmpty());
    }

    void failedRequestReachesItsCaller_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<WorkerPayload>("payload");
        QTest::newRow("unknown command") << int(_WorkerAction::request)
                                         << WorkerPayload(WorkerCommand{Command(99), "COM3", {}});
        QTest::newRow("no command") << int(_WorkerAction::request) << WorkerPayload();
        QTest::newRow("write with a scan's payload")
            << int(_WorkerAction::requestSet) << WorkerPayload(WorkerScan{{"COM1"}});
        QTest::newRow("scan without exclusions")
            << int(_WorkerAction::scanPorts) << WorkerPayload(WorkerCommand{Command::INFO, "COM3", {}});
    }

    void failedRequestReachesItsCaller() {
        QFETCH(int, action);
        QFETCH(WorkerPayload, payload);
        Ports ports({"COM3"});
        const std::optional<QString> error = wait(failureOf(worker._sendRequest(_WorkerAction(action), payload)));
        QVERIFY(error.has_value());
        QVERIFY(!error->isEmpty());
        QVERIFY(ports["COM3"].receivedLines().isEmpty());
        // The worker goes on serving.
        QCOMPARE(wait(worker.request(Command::INFO, "COM3")), QStringList{ports["COM3"].statusLine()});
    }

    void deviceLockedNoticesReachTheUiThread_data() {
        QTest::addColumn<QString>("password");    // the tracker's; empty: not locked
        QTest::addColumn<QStringList>("answer");  // scripted answer to SETT:read; empty: built-in
        QTest::addColumn<int>("notices");
        QTest::addColumn<bool>("readsSettings");
        QTest::newRow("default password opens it") << kPassword << QStringList{} << 0 << true;
        // One from the unlock exchange, one from the command that met the lock; the application
        // state's listener opens one dialog for them.
        QTest::newRow("default password refused") << "zz" + kPassword << QStringList{} << 2 << false;
        QTest::newRow("wrong password answer") << QString() << QStringList{"UART:OPEN:ERROR"} << 1 << false;
    }

    void deviceLockedNoticesReachTheUiThread() {
        QFETCH(QString, password);
        QFETCH(QStringList, answer);
        QFETCH(int, notices);
        QFETCH(bool, readsSettings);
        Ports ports({"COM3"});
        FakeTracker& fake = ports["COM3"];
        if (!password.isEmpty()) {
            fake.setLocked(true);
            fake.setPassword(password);
        }
        if (!answer.isEmpty()) fake.onLine("SETT:read", answer);

        QList<StreamComDev> received;
        QList<QThread*> threads;
        QStringList logs;
        // Direct connections: the slots run on whichever thread emits.
        auto c1 = connect(
            &worker, &SerialWorker::passError, this,
            [&](const StreamComDev& n) {
                received << n;
                threads << QThread::currentThread();
            },
            Qt::DirectConnection);
        auto c2 = connect(
            &worker, &SerialWorker::logLine, this,
            [&](const QString& l) {
                logs << l;
                threads << QThread::currentThread();
            },
            Qt::DirectConnection);

        const QStringList lines = wait(worker.request(Command::SettREAD, "COM3"));
        // The notices are sent before the response, so they are all here already.
        QCOMPARE(received.size(), notices);
        QTest::qWait(300);
        disconnect(c1);
        disconnect(c2);
        QCOMPARE(received.size(), notices);
        QCOMPARE(lines.isEmpty(), !readsSettings);
        for (const StreamComDev& n : received)
            QCOMPARE(n.toString(),
                     QStringLiteral("StreamComDev(portName: COM3, messages: [UART:CLOSE], command: Command.SettREAD)"));
        QVERIFY(!logs.isEmpty());
        for (QThread* t : threads) QCOMPARE(t, QCoreApplication::instance()->thread());
        const QString all = logs.join('\n');
        QVERIFY(!all.contains("UART:OPEN:" + kPassword));
        if (!password.isEmpty()) QVERIFY(all.contains("# SEND: UART:OPEN:"));
    }

    void uiEventLoopRunsDuringAnExchange() {
        Ports ports({"COM3"});
        ports["COM3"].setSilent(true);  // the exchange runs its full 5 s
        QElapsedTimer clock;
        clock.start();
        QList<qint64> ticks;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, this, [&] { ticks << clock.elapsed(); });
        timer.start(50);
        bool done = false;
        QCoro::connect(worker.request(Command::INFO, "COM3"), this, [&](const QStringList& lines) {
            QVERIFY(lines.isEmpty());
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 8000);
        timer.stop();
        QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(ticks.size() >= 80, qPrintable(QString::number(ticks.size())));
        qint64 longestGap = ticks.first();
        for (int i = 1; i < ticks.size(); ++i) longestGap = std::max(longestGap, ticks[i] - ticks[i - 1]);
        QVERIFY2(longestGap < 250, qPrintable(QString::number(longestGap)));
    }
};

QTEST_GUILESS_MAIN(TestSerialWorker)
#include "tst_serialworker.moc"
