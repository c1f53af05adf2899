// The serial request engine against a misbehaving tracker: it vanishes in the middle of an
// exchange, sends garbage, a line without end of several megabytes, or bursts of lock lines.
#include "BuildSettings.h"
#include "link/Command.h"
#include "FakeTracker.h"
#include "link/SerialBackend.h"
#include "link/SerialDriver.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace morvel;
using morvel::testbed::FakeTracker;

namespace {

const QString kPassword = QString::fromLatin1(build::kDefaultUnlockPassword);

struct Bed {
    Bed() : fake(std::make_unique<FakeTracker>()) {
        slave = fake->slavePath();
        backend = std::shared_ptr<SerialBackend>(makePosixBackend({{QStringLiteral("COM3"), slave}}));
        driver = std::make_unique<SerialDriver>(
            backend, [this](const QString& l) { logLines << l; }, [this](const StreamComDev& n) { notices << n; });
    }
    QStringList run(Command c) { return QCoro::waitFor(driver->reqestSet(c, QStringLiteral("COM3"), {})); }
    // Descriptors of this process that still refer to the tracker's port.
    int openDescriptorsOfPort() const {
        int count = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == slave) ++count;
        return count;
    }
    bool logContains(const QString& start) const {
        for (const QString& l : logLines)
            if (l.startsWith(start)) return true;
        return false;
    }

    std::unique_ptr<FakeTracker> fake;
    QString slave;
    std::shared_ptr<SerialBackend> backend;
    std::unique_ptr<SerialDriver> driver;
    QStringList logLines;
    QList<StreamComDev> notices;
};

QByteArray randomBytes(qsizetype n, quint32 seed) {
    QRandomGenerator gen(seed);
    QByteArray out(n, '\0');
    for (qsizetype i = 0; i < n; ++i) out[i] = static_cast<char>(gen.bounded(256));
    return out;
}

const QStringList kSettings{"SETT:0001:5", "SETT:0004:30"};

QByteArray settingsReply() { return "SETT:0001:5\r\nSETT:0004:30\r\nSETT:READ:FINISH\r\n"; }

}  // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void trackerVanishesMidExchange_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("after part of the reply") << QByteArray("SETT:0001:5\r\nSETT:00");
        QTest::newRow("before any reply") << QByteArray();
    }

    void trackerVanishesMidExchange() {
        // The exchange ends at once with the empty result and its log line, long before its
        // time-out, and the port is closed: no descriptor of it is left open.
        QFETCH(QByteArray, before);
        Bed bed;
        FakeTracker* fake = bed.fake.get();
        bed.fake->onLine([](const QString& l) { return l == QStringLiteral("SETT:read"); },
                         [fake, before](const QString&) {
                             if (!before.isEmpty()) fake->sendRaw(before);
                             QTimer::singleShot(150, fake, [fake] { fake->hangUp(); });
                             return QStringList{};
                         });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(bed.run(Command::SettREAD).isEmpty());
        QVERIFY2(clock.elapsed() < 300 + commandTimeoutSeconds(Command::SettREAD) * 1000 - 1000,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(bed.logContains(QStringLiteral("[SerialPortError] PORT: COM3 | [reqestSet] error: ")),
                 qPrintable(bed.logLines.join('\n')));
        QCOMPARE(bed.openDescriptorsOfPort(), 0);
        QVERIFY(bed.notices.isEmpty());
        // Nothing left running: the abandoned time-out passes without a second log line.
        const qsizetype lines = bed.logLines.size();
        QTest::qWait(200);
        QCOMPARE(bed.logLines.size(), lines);
    }

    void garbageAroundTheReply_data() {
        QTest::addColumn<QByteArray>("garbage");
        QTest::newRow("random bytes") << randomBytes(4096, 11) + "\r\n";
        QTest::newRow("NUL bytes") << QByteArray(1000, '\0') + "\r\n";
        QTest::newRow("lone CR and LF") << QByteArray("\r\r\n\n\r\nx\ry\nz\r\n");
        QTest::newRow("broken UTF-8") << QByteArray("\xc3\x28\xe2\x82\xf0\x90\x28\xff\xfe\r\n");
        QTest::newRow("near-miss lines") << QByteArray("SETT:01:x\r\nSETT:READ:FINIS\r\nUART\r\nINFO:STAT:FINISH\r\n");
    }

    void garbageAroundTheReply() {
        // Lines the protocol does not know are skipped; the reply itself still comes through.
        QFETCH(QByteArray, garbage);
        Bed bed;
        FakeTracker* fake = bed.fake.get();
        bed.fake->onLine([](const QString& l) { return l == QStringLiteral("SETT:read"); },
                         [fake, garbage](const QString&) {
                             fake->sendRaw(garbage + "SETT:0001:5\r\n" + garbage + "SETT:0004:30\r\n" + garbage +
                                           "SETT:READ:FINISH\r\n" + garbage);
                             return QStringList{};
                         });
        QCOMPARE(bed.run(Command::SettREAD), kSettings);
        QVERIFY(bed.notices.isEmpty());
        QCOMPARE(bed.fake->receivedLines(), QStringList{"SETT:read"});
    }

    void lineWithoutEndOfMegabytes() {
        // Four megabytes without a line end, then its end and the reply: the long line is dropped
        // (at most its last 64 KiB reach the log as one line, whatever the sizes of the chunks it arrives
        // in) and the reply is read.
        Bed bed;
        FakeTracker* fake = bed.fake.get();
        bed.fake->onLine([](const QString& l) { return l == QStringLiteral("SETT:read"); },
                         [fake](const QString&) {
                             fake->sendRaw(QByteArray(4 * 1024 * 1024, 'A') + "\r\n" + settingsReply());
                             return QStringList{};
                         });
        QCOMPARE(bed.run(Command::SettREAD), kSettings);
        for (const QString& l : std::as_const(bed.logLines))
            QVERIFY2(l.size() < line::LineAssembler::kMaxPendingChars + 200, qPrintable(QString::number(l.size())));
    }

    void lineWithoutEndTimesOut() {
        // A device that only ever sends one endless line: the exchange ends at its time-out.
        Bed bed;
        FakeTracker* fake = bed.fake.get();
        bed.fake->onLine([](const QString& l) { return l == QStringLiteral("INFO:stat"); },
                         [fake](const QString&) {
                             fake->sendRaw(QByteArray(3 * 1024 * 1024, 'B'));
                             return QStringList{};
                         });
        QVERIFY(bed.run(Command::INFO).isEmpty());
        QVERIFY(bed.logContains(QStringLiteral("c.future [onTimeout] PORT: COM3 | command: INFO:stat | timeout: 5")));
    }

    void assemblerMemoryIsBounded_data() {
        QTest::addColumn<int>("chunk");
        QTest::newRow("1 KiB chunks") << 1024;
        QTest::newRow("60 KiB chunks") << 60 * 1024;
        QTest::newRow("one 5 MiB chunk") << 5 * 1024 * 1024;
    }

    void assemblerMemoryIsBounded() {
        QFETCH(int, chunk);
        line::LineAssembler assembler;
        const QByteArray endless(5 * 1024 * 1024, 'C');
        for (qsizetype at = 0; at < endless.size(); at += chunk) {
            QVERIFY(assembler.feed(endless.mid(at, chunk)).isEmpty());
            QVERIFY2(assembler.buffer().size() <= line::LineAssembler::kMaxPendingChars,
                     qPrintable(QString::number(assembler.buffer().size())));
        }
        // What is left of the dropped line ends at its line end; the next line is whole.
        const QStringList after = assembler.feed("CCCC\r\nSETT:0001:5\r\n");
        QCOMPARE(after.size(), 2);
        QVERIFY(after.first().size() <= line::LineAssembler::kMaxPendingChars);
        QCOMPARE(after.last(), QStringLiteral("SETT:0001:5"));
        QVERIFY(assembler.buffer().isEmpty());
        // A line of up to 64 KiB is still a line.
        const QByteArray longest(line::LineAssembler::kMaxPendingChars - 2, 'D');
        QCOMPARE(assembler.feed(longest.left(1000)), QStringList{});
        QCOMPARE(assembler.feed(longest.mid(1000) + "\r\n"), QStringList{QString::fromLatin1(longest)});
    }

    void burstOfLockLinesStartsOneUnlock_data() {
        QTest::addColumn<int>("chunkBytes");
        QTest::addColumn<bool>("unlocked");
        QTest::newRow("one block") << 0 << true;
        QTest::newRow("7-byte chunks") << 7 << true;
        // Still sending lock lines when the unlock opens the port: the unlock fails, reported.
        QTest::newRow("1-byte chunks, still arriving") << 1 << false;
    }

    void burstOfLockLinesStartsOneUnlock() {
        // Forty lock lines in a burst: one unlock, and the repeated command gets the settings.
        QFETCH(int, chunkBytes);
        QFETCH(bool, unlocked);
        Bed bed;
        bed.fake->setChunking(chunkBytes, chunkBytes ? 1 : 0);
        QStringList burst;
        for (int i = 0; i < 40; ++i) burst << QStringLiteral("UART:CLOSE");
        bed.fake->onLine("SETT:read", burst, 1);
        bed.fake->setSettings({{"0001", "5"}, {"0004", "30"}});
        const QStringList lines = bed.run(Command::SettREAD);
        QCOMPARE(bed.fake->receivedLines().count("UART:OPEN:" + kPassword), 1);
        if (unlocked) {
            QCOMPARE(lines, kSettings);
            QVERIFY(bed.notices.isEmpty());
        } else {
            QVERIFY(lines.isEmpty());
            QVERIFY(!bed.notices.isEmpty());
        }
        QCOMPARE(bed.fake->receivedLines().count("SETT:read"), unlocked ? 2 : 1);
    }

    void lockBurstsAfterTheUnlockEndTheExchange() {
        // A device that keeps sending lock lines after accepting the password: still one unlock,
        // one notice, the empty result.
        Bed bed;
        QStringList burst;
        for (int i = 0; i < 40; ++i) burst << QStringLiteral("UART:CLOSE");
        bed.fake->onLine([](const QString& l) { return l.startsWith(QStringLiteral("UART:OPEN:")); },
                         [](const QString&) { return QStringList{"UART:OPEN:OK"}; });
        bed.fake->onLine("SETT:read", burst);
        QVERIFY(bed.run(Command::SettREAD).isEmpty());
        QCOMPARE(bed.fake->receivedLines(), (QStringList{"SETT:read", "UART:OPEN:" + kPassword, "SETT:read"}));
        QCOMPARE(bed.notices.size(), 1);
        QTest::qWait(300);
        QCOMPARE(bed.notices.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_faults.moc"
