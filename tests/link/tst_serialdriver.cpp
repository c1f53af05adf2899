// The serial request engine against a fake tracker on a pseudo-terminal, through the POSIX
// back end: framing, collection, time-outs, the automatic unlock and the COM-log texts.
#include "BuildSettings.h"
#include "FakeTracker.h"
#include "PortHolder.h"
#include "link/SerialBackend.h"
#include "link/SerialDriver.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace morvel;
using morvel::testbed::FakeTracker;

namespace {

const QString kPassword = QString::fromLatin1(build::kDefaultUnlockPassword);

struct Bed {
    explicit Bed(int trackers = 1, EngineTiming timing = {}) {
        QList<QPair<QString, QString>> ports;
        for (int i = 0; i < trackers; ++i) {
            auto t = std::make_unique<FakeTracker>();
            ports << qMakePair(QStringLiteral("COM%1").arg(i + 3), t->slavePath());
            fakes.push_back(std::move(t));
        }
        backend = std::shared_ptr<SerialBackend>(makePosixBackend(ports));
        driver = std::make_unique<SerialDriver>(
            backend, [this](const QString& l) { logLines << l; }, [this](const StreamComDev& n) { notices << n; },
            timing);
    }
    FakeTracker& fake(int i = 0) { return *fakes.at(i); }

    std::vector<std::unique_ptr<FakeTracker>> fakes;
    std::shared_ptr<SerialBackend> backend;
    std::unique_ptr<SerialDriver> driver;
    QStringList logLines;
    QList<StreamComDev> notices;
};

QStringList run(Bed& bed, Command c, const QString& port = QStringLiteral("COM3"), QStringList data = {}) {
    return QCoro::waitFor(bed.driver->reqestSet(c, port, std::move(data)));
}

}  // namespace

class TestSerialDriver : public QObject {
    Q_OBJECT

private slots:
    void infoExchangeOnTheWire() {
        Bed bed;
        const QString status = bed.fake().statusLine();
        bed.fake().onLine("INFO:stat", {status, status + ":x", "INFO:STAT:FINISH"});
        QElapsedTimer clock;
        clock.start();
        const QStringList lines = run(bed, Command::INFO);
        QCOMPARE(lines, (QStringList{status, status + ":x"}));
        QCOMPARE(bed.fake().received().size(), 1);
        QCOMPARE(bed.fake().received().first().raw, QByteArray("INFO:stat\r\n"));
        QVERIFY(clock.elapsed() >= 300);  // the pause before the port is opened
        QVERIFY(bed.logLines.contains("# PORT: COM3 | resultByte: 11 # SEND: INFO:stat"));
        QVERIFY(bed.logLines.contains("[reader.stream] PORT: COM3 | [INFO] RECIEVE LINE: INFO:STAT:FINISH"));
        QCOMPARE(bed.driver->lastCommand().value("COM3"), Command::INFO);
    }

    void linesSplitAcrossChunksAndNoise() {
        Bed bed;
        bed.fake().setChunking(3, 2);
        bed.fake().onLine("SETT:read", {"SETT:0001:5", "noise line", "SETT:0002:", "  SETT:0003:x y  ",
                                        "SETT:READ:FINISH", "SETT:0004:late"});
        QCOMPARE(run(bed, Command::SettREAD), (QStringList{"SETT:0001:5", "SETT:0002:", "SETT:0003:x y"}));
    }

    void timeoutsOfShortCommands_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("seconds");
        for (Command c : {Command::INFO, Command::SettREAD, Command::SettSAVE, Command::SensREAD, Command::SensDATA,
                          Command::SensDELL, Command::PASS, Command::REBOOT})
            QTest::newRow(commandInfo(c).name) << int(c) << commandTimeoutSeconds(c);
    }

    void timeoutsOfShortCommands() {
        // A silent device: the exchange ends empty after the command's own time-out, and the
        // lines collected before are dropped.
        QFETCH(int, command);
        QFETCH(int, seconds);
        Bed bed;
        const Command c = Command(command);
        bed.fake().setSilent(true);
        QElapsedTimer clock;
        clock.start();
        const QStringList lines = run(bed, c, "COM3", c == Command::PASS ? QStringList{"UART:OPEN:x"} : QStringList{});
        const qint64 ms = clock.elapsed();
        QVERIFY(lines.isEmpty());
        QVERIFY2(ms >= 300 + seconds * 1000 - 20, qPrintable(QString::number(ms)));
        QVERIFY2(ms < 300 + seconds * 1000 + 1500, qPrintable(QString::number(ms)));
        QString text = commandText(c);
        text.remove('\r').remove('\n');
        QVERIFY(bed.logLines.contains(
            QStringLiteral("c.future [onTimeout] PORT: COM3 | command: %1 | timeout: %2").arg(text).arg(seconds)));
    }

    void timeoutsOfLongCommandsFollowTheTable() {
        // The long time-outs, scaled down by 100, run side by side on six trackers.
        EngineTiming timing;
        timing.timeoutMs = [](Command c) { return commandTimeoutSeconds(c) * 10; };
        const QList<Command> commands{Command::SensSAVE, Command::SCANmod2, Command::SCANmod3, Command::SCANmod8,
                                      Command::SCANBLE,  Command::FOTAcpu,  Command::FOTAmcu,  Command::WAIT};
        Bed bed(commands.size(), timing);
        QList<qint64> elapsed(commands.size(), -1);
        QElapsedTimer clock;
        clock.start();
        int done = 0;
        for (int i = 0; i < commands.size(); ++i) {
            bed.fake(i).setSilent(true);
            QCoro::connect(bed.driver->reqestSet(commands[i], QStringLiteral("COM%1").arg(i + 3), {}), this,
                           [&, i](const QStringList& lines) {
                               QVERIFY(lines.isEmpty());
                               elapsed[i] = clock.elapsed();
                               ++done;
                           });
        }
        QTRY_COMPARE_WITH_TIMEOUT(done, commands.size(), 10000);
        for (int i = 0; i < commands.size(); ++i) {
            const int expected = 300 + commandTimeoutSeconds(commands[i]) * 10;
            QVERIFY2(elapsed[i] >= expected - 20 && elapsed[i] < expected + 1000,
                     qPrintable(QStringLiteral("%1: %2 ms").arg(commandName(commands[i])).arg(elapsed[i])));
        }
    }

    void collectedLinesWithoutFinishAreDropped() {
        Bed bed;
        QStringList fifty;
        for (int i = 0; i < 50; ++i) fifty << QStringLiteral("SETT:%1:v").arg(i, 4, 10, QChar('0'));
        bed.fake().onLine("SETT:read", fifty);
        QVERIFY(run(bed, Command::SettREAD).isEmpty());
    }

    void pacingOfMultiLineWrites() {
        Bed bed;
        bed.fake().onLine("SETT:save", {"Save file settings", "SETT:SAVE:FINISH"});
        const QStringList result =
            run(bed, Command::SettSAVE, "COM3", {"SETT:0001:1", "SETT:0002:2\r\n", "SETT:0003:3"});
        QCOMPARE(result, QStringList{"Save file settings"});
        const auto rx = bed.fake().received();
        QCOMPARE(rx.size(), 4);
        QCOMPARE(rx[1].raw, QByteArray("SETT:0002:2\r\n"));  // an already framed line gets no second CR LF
        QCOMPARE(rx[3].raw, QByteArray("SETT:save\r\n"));
        // 100 ms after each line; arrival times carry the fake's own scheduling jitter.
        for (int i = 1; i < rx.size(); ++i) QVERIFY2(rx[i].atMs - rx[i - 1].atMs >= 60, qPrintable(QString::number(i)));
        QVERIFY(rx.last().atMs - rx.first().atMs >= 3 * 100 - 30);
    }

    void longWriteOutlastsItsTimeout() {
        Bed bed;
        QStringList sixty;
        for (int i = 0; i < 60; ++i) sixty << QStringLiteral("SETT:%1:v").arg(i, 4, 10, QChar('0'));
        bed.fake().onLine("SETT:save", {"Save file settings", "SETT:SAVE:FINISH"});
        QVERIFY(run(bed, Command::SettSAVE, "COM3", sixty).isEmpty());
        QCOMPARE(bed.fake().receivedLines().size(), 61);
        QCOMPARE(bed.fake().receivedLines().last(), QStringLiteral("SETT:save"));
    }

    void confirmedWrites_data() {
        // A write counts only when the device confirmed it: its end line came, and no line of its
        // reply reported an error.
        QTest::addColumn<QStringList>("reply");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("save report and end line") << QStringList{"Save file sensors", "SENS:SAVE:FINISH"} << true;
        QTest::newRow("end line alone") << QStringList{"SENS:SAVE:FINISH"} << true;
        QTest::newRow("an error, then the end line") << QStringList{"SENS:SAVE:ERROR", "SENS:SAVE:FINISH"} << false;
        QTest::newRow("an error inside the end line") << QStringList{"SENS:SAVE:FINISH ERROR"} << false;
        QTest::newRow("an error after the end line") << QStringList{"SENS:SAVE:FINISH", "ERROR"} << true;
        QTest::newRow("no end line") << QStringList{"Save file sensors"} << false;
    }

    void confirmedWrites() {
        QFETCH(QStringList, reply);
        QFETCH(bool, confirmed);
        EngineTiming timing;
        timing.timeoutMs = [](Command) { return 600; };
        Bed bed(1, timing);
        bed.fake().onLine("SENS:save", reply);
        const ExchangeReply written =
            QCoro::waitFor(bed.driver->send(Command::SensSAVE, "COM3", {"SENS:1:0:0:1:0:0:3:A:0:1:0:0:8:0:0"}));
        QCOMPARE(written.confirmed(), confirmed);
        if (confirmed) QCOMPARE(written.lines, reply.filter("Save file"));
        QCOMPARE(bed.fake().receivedLines().size(), 2);

        // A line the engine refuses is no confirmed write either.
        QVERIFY(!QCoro::waitFor(bed.driver->send(Command::SensSAVE, "COM3", {"SENS:1\r\nSENS:delete:0"})).confirmed());
    }

    void lineWithControlCharactersIsRefused() {
        Bed bed;
        const QStringList result =
            run(bed, Command::SettSAVE, "COM3", {"SETT:0001:1", "SETT:0002:x\r\nSETT:0008:evil", "SETT:0003:3"});
        QVERIFY(result.isEmpty());
        QTest::qWait(400);
        QVERIFY(bed.fake().receivedLines().isEmpty());  // nothing at all was written
        QCOMPARE(bed.logLines.size(), 1);
        QVERIFY(bed.logLines.first().startsWith(
            "[reqestSet] PORT: COM3 | COMMAND: SettSAVE | refused a line holding CR or LF"));
        QVERIFY(!bed.logLines.first().contains("evil"));
    }

    void nonAsciiValueSurvivesRoundTrip() {
        Bed bed;
        // The device reports a value with bytes above 0x7F; written back unchanged it must be
        // the same bytes.
        bed.fake().onLine("SETT:read", {});
        bed.fake().onLine([](const QString& l) { return l == "SETT:read"; },
                          [&bed](const QString&) {
                              bed.fake().sendRaw(QByteArray("SETT:0100:caf\xE9\r\nSETT:READ:FINISH\r\n"));
                              return QStringList{};
                          });
        const QStringList read = run(bed, Command::SettREAD);
        QCOMPARE(read.size(), 1);
        bed.fake().onLine("SETT:save", {"SETT:SAVE:FINISH"});
        run(bed, Command::SettSAVE, "COM3", read);
        QCOMPARE(bed.fake().received().at(1).raw, QByteArray("SETT:0100:caf\xE9\r\n"));
    }

    void automaticUnlockSucceeds() {
        Bed bed;
        bed.fake().setLocked(true);
        bed.fake().setSettings({{"0001", "5"}, {"0012", "4321"}});
        const QStringList lines = run(bed, Command::SettREAD);
        QCOMPARE(lines, (QStringList{"SETT:0001:5", "SETT:0012:4321"}));
        QCOMPARE(bed.fake().receivedLines(), (QStringList{"SETT:read", "UART:OPEN:" + kPassword, "SETT:read"}));
        QVERIFY(bed.notices.isEmpty());
        // The COM log shows the unlock, the answer and the repeated command, with secrets masked.
        const QString all = bed.logLines.join('\n');
        QVERIFY(all.contains("[reader.stream] PORT: COM3 | [SettREAD] RECIEVE LINE: UART:CLOSE"));
        QVERIFY(all.contains("# SEND: UART:OPEN:****"));
        QVERIFY(all.contains("[reader.stream] PORT: COM3 | [SettREAD] RECIEVE LINE: SETT:0012:****"));
        QVERIFY(!all.contains(kPassword == "4321" ? "unused" : "4321"));
        QVERIFY(!all.contains("UART:OPEN:" + kPassword));
        QCOMPARE(all.count("# SEND: SETT:read"), 2);
    }

    // A written line with a secret tells neither the secret nor its length in the COM log: two
    // secrets of different length give the same log. A line without one keeps its byte count.
    void writtenSecretsDoNotTellTheirLength_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("lines");  // %1 stands for the secret
        QTest::addColumn<QString>("shown");      // how the line with the secret is logged
        QTest::newRow("unlock") << int(Command::PASS) << QStringList{"UART:OPEN:%1"} << "UART:OPEN:****";
        QTest::newRow("port password among settings")
            << int(Command::SettSAVE) << QStringList{"SETT:0004:60", "SETT:0012:%1", "SETT:0001:5"} << "SETT:0012:****";
        QTest::newRow("owner token") << int(Command::SettSAVE) << QStringList{"SETT:0008:%1"} << "SETT:0008:****";
    }
    void writtenSecretsDoNotTellTheirLength() {
        QFETCH(int, command);
        QFETCH(QStringList, lines);
        QFETCH(QString, shown);
        const QStringList secrets{"Zq", "Zq9xZq9xZq9xZq9xZq9x"};
        QList<QStringList> logs;
        for (const QString& secret : secrets) {
            Bed bed;
            bed.fake().setPassword(secret);
            QStringList data;
            for (const QString& l : lines) data << (l.contains("%1") ? l.arg(secret) : l);
            run(bed, Command(command), "COM3", data);
            QCOMPARE(bed.fake().receivedLines().first(), data.first());
            QVERIFY2(!bed.logLines.join('\n').contains("Zq"), qPrintable(bed.logLines.join('\n')));
            logs << bed.logLines;
        }
        QCOMPARE(logs[0], logs[1]);
        QVERIFY2(logs[0].contains("# PORT: COM3 | resultByte: **** # SEND: " + shown), qPrintable(logs[0].join('\n')));
        for (const QString& l : lines) {
            if (l.contains("%1")) continue;
            QVERIFY(
                logs[0].contains(QStringLiteral("# PORT: COM3 | resultByte: %1 # SEND: %2").arg(l.size() + 2).arg(l)));
        }
    }

    void automaticUnlockFails() {
        Bed bed;
        bed.fake().setLocked(true);
        bed.fake().setPassword("9999");
        QVERIFY(run(bed, Command::SettREAD).isEmpty());
        QCOMPARE(bed.fake().receivedLines(), (QStringList{"SETT:read", "UART:OPEN:" + kPassword}));
        // One notice from the unlock exchange, one from the command that met the lock.
        QCOMPARE(bed.notices.size(), 2);
        for (const auto& n : bed.notices) {
            QCOMPARE(n.toString(),
                     QStringLiteral("StreamComDev(portName: COM3, messages: [UART:CLOSE], command: Command.SettREAD)"));
        }
    }

    void unlockWithoutAnswer_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("unlockReply");  // what the device sends back to the password
        QTest::newRow("status, silent") << int(Command::INFO) << QStringList{};
        QTest::newRow("settings, silent") << int(Command::SettREAD) << QStringList{};
        QTest::newRow("sensors, only noise") << int(Command::SensREAD) << QStringList{"noise", "Start"};
    }

    void unlockWithoutAnswer() {
        // A locked device that gives the default password no answer: nothing more is sent after
        // the password (the command is repeated only on a device that answered the unlock), the
        // result is empty, and the device-locked notice names the command that met the lock.
        QFETCH(int, command);
        QFETCH(QStringList, unlockReply);
        const Command c = Command(command);
        Bed bed;
        bed.fake().setLocked(true);
        bed.fake().onLine([](const QString& l) { return l.startsWith("UART:OPEN:"); },
                          [unlockReply](const QString&) { return unlockReply; });
        QVERIFY(run(bed, c).isEmpty());
        QString sent = commandText(c);
        sent.remove('\r').remove('\n');
        QCOMPARE(bed.fake().receivedLines(), (QStringList{sent, "UART:OPEN:" + kPassword}));
        QCOMPARE(bed.notices.size(), 1);
        QCOMPARE(bed.notices.first().toString(),
                 QStringLiteral("StreamComDev(portName: COM3, messages: [UART:CLOSE], command: %1)")
                     .arg(commandTextForm(c)));
        QTest::qWait(500);
        QCOMPARE(bed.fake().receivedLines().size(), 2);
        QCOMPARE(bed.notices.size(), 1);
    }

    void repeatAfterUnlockGetsNoSecondUnlock() {
        Bed bed;
        // A device that accepts the password but stays locked for commands.
        bed.fake().onLine([](const QString& l) { return l.startsWith("UART:OPEN:"); },
                          [](const QString&) { return QStringList{"UART:OPEN:OK"}; });
        bed.fake().onLine("INFO:stat", {"UART:CLOSE"});
        QVERIFY(run(bed, Command::INFO).isEmpty());
        QCOMPARE(bed.fake().receivedLines(), (QStringList{"INFO:stat", "UART:OPEN:" + kPassword, "INFO:stat"}));
        QCOMPARE(bed.notices.size(), 1);
        QCOMPARE(bed.notices.first().command, Command::INFO);
    }

    void severalLockLinesInOneChunkStartOneUnlock() {
        Bed bed;
        bed.fake().onLine("SENS:read", {"UART:CLOSE", "UART:CLOSE", "UART:CLOSE"}, 1);
        bed.fake().setSensors({"1:1:1:1:1:1:1:T1:0:0:0:0:8:0:0"});
        const QStringList lines = run(bed, Command::SensREAD);
        QCOMPARE(lines, QStringList{"SENS:1:1:1:1:1:1:1:T1:0:0:0:0:8:0:0"});
        QCOMPARE(bed.fake().receivedLines().count("UART:OPEN:" + kPassword), 1);
    }

    void rebootMeetingLockEndsAtOnce() {
        Bed bed;
        bed.fake().setLocked(true);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(run(bed, Command::REBOOT).isEmpty());
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(bed.fake().receivedLines(), QStringList{"INFO:kill"});
        QVERIFY(bed.notices.isEmpty());
    }

    void wrongPasswordAnswerEndsExchange() {
        Bed bed;
        bed.fake().onLine("SETT:read", {"UART:OPEN:ERROR", "SETT:0001:1"});
        QVERIFY(run(bed, Command::SettREAD).isEmpty());
        QCOMPARE(bed.notices.size(), 1);
    }

    void passExchangeEndsAtFirstUartLine() {
        Bed bed;
        bed.fake().onLine("UART:OPEN:abcd", {"hello", "xx UART yy", "UART:OPEN:OK"});
        QCOMPARE(run(bed, Command::PASS, "COM3", {"UART:OPEN:abcd"}), QStringList{"xx UART yy"});
        QVERIFY(!bed.driver->lastCommand().contains("COM3"));  // PASS never becomes the last command
    }

    void nestedExchangesEndWithTheirParent() {
        // The exchange times out while its unlock still waits for an answer: the result comes
        // back at the outer time-out, and the port is already closed and free again.
        EngineTiming timing;
        timing.timeoutMs = [](Command c) { return c == Command::INFO ? 800 : commandTimeoutSeconds(c) * 1000; };
        Bed bed(1, timing);
        bed.fake().onLine("INFO:stat", {"UART:CLOSE"});
        bed.fake().onLine([](const QString& l) { return l.startsWith("UART:OPEN:"); },
                          [](const QString&) { return QStringList{}; });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(run(bed, Command::INFO).isEmpty());
        QVERIFY2(clock.elapsed() < 1600, qPrintable(QString::number(clock.elapsed())));
        SerialPortError err;
        auto port = bed.backend->open("COM3", &err);
        QVERIFY2(port != nullptr, qPrintable(err.message));
        port->close();
        QTest::qWait(2500);  // the abandoned unlock's own time-out passes without effect
        QVERIFY(bed.notices.isEmpty());
        QCOMPARE(bed.fake().receivedLines().count("INFO:stat"), 1);
    }

    void busyPortIsOpenedAgainForAWhile_data() {
        // Another handle holds the port as the exchange starts and lets it go after holdMs
        // (-1: never). Within the bound the exchange goes on once the port is free; past it the
        // exchange fails as busy. Either way nothing was written before the port was had.
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("held for half a second") << 500 << true;
        QTest::newRow("held past the bound") << -1 << false;
    }

    void busyPortIsOpenedAgainForAWhile() {
        QFETCH(int, holdMs);
        QFETCH(bool, confirmed);
        Bed bed;
        bed.fake().onLine("SETT:save", {"Save file settings", "SETT:SAVE:FINISH"});
        testbed::PortHolder holder;
        QVERIFY(holder.hold(bed.fake().slavePath()));
        qint64 releasedAt = -1;
        QTimer release;
        release.setSingleShot(true);
        connect(&release, &QTimer::timeout, this, [&] {
            holder.release();
            releasedAt = bed.fake().elapsedMs();
        });
        if (holdMs >= 0) release.start(holdMs);
        QElapsedTimer clock;
        clock.start();

        const ExchangeReply reply =
            QCoro::waitFor(bed.driver->send(Command::SettSAVE, "COM3", {"SETT:0001:5", "SETT:0002:x"}));

        QCOMPARE(reply.confirmed(), confirmed);
        // Every retry is in the COM log, with the port and what holds it.
        const QStringList retries =
            bed.logLines.filter(QRegularExpression("^\\[_initPort\\] PORT: COM3 \\| BUSY: COM3 open Error! \\(.* is in "
                                                   "use \\(lock\\): .*\\) \\| open again in "
                                                   "100 ms \\(retry \\d+, \\d+ ms waited\\)$"));
        QVERIFY2(!retries.isEmpty(), qPrintable(bed.logLines.join('\n')));
        if (confirmed) {
            QCOMPARE(reply.lines, QStringList{"Save file settings"});
            // Each line once, and the first only after the other handle let the port go.
            QCOMPARE(bed.fake().receivedLines(), (QStringList{"SETT:0001:5", "SETT:0002:x", "SETT:save"}));
            QVERIFY(releasedAt >= 0);
            QVERIFY(bed.fake().received().first().atMs >= releasedAt);
            QVERIFY(bed.logLines.filter("| ERROR: ").isEmpty());
        } else {
            QVERIFY(reply.lines.isEmpty());
            QVERIFY(!reply.sent);
            QVERIFY(bed.fake().receivedLines().isEmpty());
            // Given up after about two seconds, saying that the port stayed in use.
            QVERIFY2(clock.elapsed() >= 300 + 1900, qPrintable(QString::number(clock.elapsed())));
            QVERIFY2(bed.logLines.last().contains(QRegularExpression(
                         "^\\[_initPort\\] PORT: COM3 \\| ERROR: COM3 open Error! .* \\| still in use after \\d+ ms$")),
                     qPrintable(bed.logLines.last()));
            QCOMPARE(retries.size(), bed.logLines.size() - 1);
        }
    }

    void portThatCannotBeOpenedIsNotTriedAgain() {
        // Only a port held by another handle is worth another try: a missing one fails at once.
        Bed bed;
        const QString path = bed.fake().slavePath();
        bed.fakes.clear();  // the tracker's end closes, and its link goes with it
        QElapsedTimer clock;
        clock.start();
        QVERIFY(run(bed, Command::INFO).isEmpty());
        QVERIFY2(clock.elapsed() < 300 + 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(bed.logLines.size(), 1);
        QVERIFY(bed.logLines.first().startsWith("[_initPort] PORT: COM3 | ERROR: COM3 open Error! ("));
        QVERIFY(!bed.logLines.first().contains("still in use"));
        QVERIFY(!QFileInfo::exists(path));
    }

    void probeGivesComDev() {
        Bed bed;
        const QString status = bed.fake().statusLine();
        const ComDev dev = QCoro::waitFor(bed.driver->reqestComDev("COM3", {}));
        QCOMPARE(dev.portName, QStringLiteral("COM3"));
        QCOMPARE(dev.messages, QStringList{status});
        QCOMPARE(bed.logLines.first(), QStringLiteral("[reqestComDev] COM3 []"));
        QCOMPARE(ComDev({"COM5", {"a", "b"}}).toString(), QStringLiteral("ComDev(portName: COM5, messages: [a, b])"));
    }

    void libserialportMissingPort() {
        QStringList logs;
        SerialDriver driver(std::shared_ptr<SerialBackend>(makeLibSerialPortBackend()),
                            [&](const QString& l) { logs << l; }, {});
        QVERIFY(QCoro::waitFor(driver.reqest(Command::INFO, "/dev/ttyNOSUCHPORT")).isEmpty());
        QCOMPARE(logs.size(), 1);
        QVERIFY2(
            logs.first().startsWith("[_initPort] PORT: /dev/ttyNOSUCHPORT | ERROR: /dev/ttyNOSUCHPORT open Error! ("),
            qPrintable(logs.first()));
    }
};

QTEST_GUILESS_MAIN(TestSerialDriver)
#include "tst_serialdriver.moc"
