// A serial worker that does not start: the requests waiting for it fail instead of waiting for
// ever, and a later request starts the worker afresh. A process has one worker, so this runs in
// its own executable.
#include "link/DevSerialDriver.h"
#include "FakeTracker.h"
#include "link/SerialBackend.h"
#include "link/SerialWorker.h"
#include "TaskFailure.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <memory>

using namespace morvel;
using morvel::testbed::failureOf;
using morvel::testbed::FakeTracker;

class TestSerialWorkerStart : public QObject {
    Q_OBJECT

private slots:
    void failedStartFailsWaitingRequestsThenRecovers() {
        SerialWorker& worker = SerialWorker::instance();
        FakeTracker fake;
        worker.setBackend(std::shared_ptr<SerialBackend>(makePosixBackend({{"COM3", fake.slavePath()}})));
        worker.setStartTimeoutMs(500);
        worker._simulateStartFailure(true);

        DevSerialDriverImpl facade;
        const QString imei = DevSerialDriverImpl::_getImei(fake.statusLine());
        QVERIFY(QCoro::waitFor(facade.registerScannedPort("COM3", {fake.statusLine()})).has_value());

        QElapsedTimer clock;
        clock.start();
        auto first = failureOf(worker.request(Command::INFO, "COM3"));
        auto second = failureOf(worker.request(Command::SettREAD, "COM3"));
        auto third = failureOf(facade.getSettings(imei));  // the facade passes the failure on
        const std::optional<QString> e1 = QCoro::waitFor(std::move(first));
        const std::optional<QString> e2 = QCoro::waitFor(std::move(second));
        const std::optional<QString> e3 = QCoro::waitFor(std::move(third));
        QVERIFY(e1.has_value());
        QVERIFY(e2.has_value());
        QVERIFY(e3.has_value());
        QCOMPARE(*e1, QStringLiteral("the serial worker did not start"));
        QCOMPARE(*e2, *e1);
        QCOMPARE(*e3, *e1);
        QVERIFY(!facade.lock().isLocked());  // the failed operation gave the lock back
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(worker.startCount(), 1);  // both waited for the one start
        QVERIFY(!worker.isRunning());
        QCOMPARE(worker.nextRequestId(), 0);  // no request was numbered or sent
        QVERIFY(fake.receivedLines().isEmpty());

        // The next request starts the worker again and gets its answer.
        worker._simulateStartFailure(false);
        QCOMPARE(QCoro::waitFor(worker.request(Command::INFO, "COM3")), QStringList{fake.statusLine()});
        QCOMPARE(worker.startCount(), 2);
        QVERIFY(worker.isRunning());
        QCOMPARE(worker.nextRequestId(), 1);
        // A start timer left over from the failed start does not disturb the running worker.
        QTest::qWait(700);
        QVERIFY(worker.isRunning());
        QCOMPARE(QCoro::waitFor(worker.request(Command::INFO, "COM3")), QStringList{fake.statusLine()});
        QCOMPARE(QCoro::waitFor(facade.getStatus(imei)), fake.statusLine());
    }

    void anEarlierStartsWaitDoesNotEndALaterStart() {
        // The worker starts, is stopped at once (the application quit), and starts again later
        // while its first start's wait is still running: only the later start's own wait may end
        // it. The later start is held back here, so it is still waiting when the first wait ends.
        SerialWorker& worker = SerialWorker::instance();
        FakeTracker fake;
        worker.setBackend(std::shared_ptr<SerialBackend>(makePosixBackend({{"COM3", fake.slavePath()}})));
        worker.stopBetweenExchanges();
        worker.setStartTimeoutMs(600);
        QCOMPARE(QCoro::waitFor(worker.request(Command::INFO, "COM3")), QStringList{fake.statusLine()});
        worker.stopBetweenExchanges();

        worker.setStartTimeoutMs(3000);
        worker._simulateStartFailure(true);
        bool failed = false;
        QCoro::connect(failureOf(worker.request(Command::INFO, "COM3")), &worker,
                       [&](const std::optional<QString>& error) { failed = error.has_value(); });
        QTest::qWait(1200);  // the first start's wait of 600 has passed
        QVERIFY(!failed);
        QTRY_VERIFY_WITH_TIMEOUT(failed, 5000);  // its own wait ends it
        worker._simulateStartFailure(false);
        QCOMPARE(QCoro::waitFor(worker.request(Command::INFO, "COM3")), QStringList{fake.statusLine()});
    }
};

QTEST_GUILESS_MAIN(TestSerialWorkerStart)
#include "tst_serialworkerstart.moc"
