// The fake tracker of the test bed, driven through the POSIX back end as the request engine
// drives it. Every serial test leans on it, so its protocol has to be right.

#include "BuildSettings.h"
#include "FakeTracker.h"
#include "link/SerialBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace morvel;
using morvel::testbed::FakeTracker;

namespace {

// The application side of the line: writes lines and collects the reply lines.
class Line {
public:
    // Maps the port name SIM1 to the tracker's slave path in a POSIX back end, then opens it
    // through that back end, so the test talks to the tracker the same way the request engine
    // does. Receive errors are only logged.
    explicit Line(FakeTracker& tracker) : backend(makePosixBackend({{QStringLiteral("SIM1"), tracker.slavePath()}})) {
        SerialPortError error;
        port = backend->open(QStringLiteral("SIM1"), &error);
        // Every test that builds a Line needs the open port, so a failed open ends the whole test
        // run at once.
        if (!port) qFatal("cannot open the fake tracker: %s", qPrintable(error.message));
        // raw collects every byte received since the last clear. chunks keeps each delivery as it
        // arrived, which lets chunkedReply check that a reply came in several pieces.
        port->startReading(
            [this](const QByteArray& bytes) {
                raw += bytes;
                chunks << bytes;
            },
            [](const SerialPortError& error) { qWarning() << "receive error:" << error.message; });
    }

    // Each line is UTF-8 encoded and ends with CR LF, the line end the tracker waits for. The
    // error of each write is not looked at.
    void write(const QStringList& lines) {
        for (const QString& line : lines) {
            SerialPortError error;
            port->write(line.toUtf8() + "\r\n", 100, &error);
        }
    }

    // Splits everything received on CR LF. For example, "A\r\nB\r\nC" gives A, B, C, and dropping
    // the last piece leaves A and B. An empty buffer gives one empty piece and so an empty list.
    QStringList replyLines() const {
        QStringList out = QString::fromUtf8(raw).split(QStringLiteral("\r\n"));
        // When raw ends with CR LF, the last piece is an empty string. Otherwise it is a line that
        // has not ended yet, so it is never counted as a reply line.
        out.removeLast();  // the text after the last CR LF
        return out;
    }

    // Writes the lines and waits for the reply line `last`.
    QStringList exchange(const QStringList& lines, const QString& last) {
        // Both buffers are cleared before writing, so an earlier exchange's reply cannot satisfy
        // the wait or show up in the result.
        raw.clear();
        chunks.clear();
        write(lines);
        // qWaitFor runs the event loop, which lets the read callback fill raw, for at most 3000
        // ms. On a time-out it only warns, and the partial reply is still returned, so the
        // caller's comparison fails and shows what did arrive.
        if (!QTest::qWaitFor([&] { return replyLines().contains(last); }, 3000))
            qWarning() << "no" << last << "in" << replyLines();
        return replyLines();
    }

    // Members are destroyed in reverse order, so the port is destroyed before the back end that
    // opened it.
    std::unique_ptr<SerialBackend> backend;
    std::unique_ptr<SerialPort> port;
    QByteArray raw;
    QList<QByteArray> chunks;
};

// Sensor definitions without the SENS: prefix, which is added when they are sent. In a SENS:data
// reply their first two fields follow the position number, as in SENS:DATA:1:7:7:0.
const QString kSensorA = QStringLiteral("7:7:1:0:0:3:0:FLS7:10:4000:0:0:0:0:0");
const QString kSensorB = QStringLiteral("8:8:1:0:0:4:0:TEMP:0:100:0:0:0:0:0");

}  // namespace

// Each test builds its own FakeTracker and Line, so no settings, scripts or lock state carry over
// from one test to the next.
class TestFakeTracker : public QObject {
    Q_OBJECT

private slots:
    // Each row holds a command and the complete reply a fresh tracker gives to it, ending with its
    // FINISH line.
    void builtInReplies_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("reply");
        QTest::newRow("status") << QStringLiteral("INFO:stat")
                                << QStringList{FakeTracker::defaultStatusLine(), QStringLiteral("INFO:STAT:FINISH")};
        QTest::newRow("settings") << QStringLiteral("SETT:read")
                                  << QStringList{
                                         QStringLiteral("SETT:0001:60"), QStringLiteral("SETT:0002:gps.example.net"),
                                         QStringLiteral("SETT:0003:21000"), QStringLiteral("SETT:0004:internet"),
                                         QStringLiteral("SETT:READ:FINISH")};
        QTest::newRow("sensors") << QStringLiteral("SENS:read")
                                 << QStringList{QStringLiteral("SENS:1:1:0:0:0:1:0:FLS1:0:4095:0:0:0:0:0"),
                                                QStringLiteral("SENS:2:2:0:0:0:2:0:IGN:0:1:0:0:0:0:0"),
                                                QStringLiteral("SENS:READ:FINISH")};
        QTest::newRow("values") << QStringLiteral("SENS:data")
                                << QStringList{QStringLiteral("SENS:DATA:1:1:1:0"), QStringLiteral("SENS:DATA:2:2:2:0"),
                                               QStringLiteral("SENS:DATA:FINISH")};
        QTest::newRow("delete") << QStringLiteral("SENS:delete:0") << QStringList{QStringLiteral("SENS:DELL:FINISH")};
    }

    void builtInReplies() {
        QFETCH(QString, command);
        QFETCH(QStringList, reply);
        FakeTracker tracker;
        Line line(tracker);
        // exchange waits for the row's last line, then the whole list is compared, so any extra
        // line before the FINISH line fails the test.
        QCOMPARE(line.exchange({command}, reply.last()), reply);  // exactly: no echo, nothing else
    }

    // Other tests index into this line: the firmware versions sit at fields 5 and 6 and the work
    // time at field 24, all within the 27 fields checked here.
    void defaultStatusLineHasAllFields() {
        const QStringList parts = FakeTracker::defaultStatusLine().split(QLatin1Char(':'));
        QCOMPARE(parts.size(), 27);
        QCOMPARE(parts.value(2), QStringLiteral("860000000000001"));
    }

    void unknownLineGetsNoAnswer() {
        FakeTracker tracker;
        Line line(tracker);
        line.write({QStringLiteral("NOPE:what")});
        // waitForLines makes sure the tracker has actually read the line. The short wait after it
        // then gives any reply time to arrive, so an empty raw means no reply was sent rather than
        // a reply not yet arrived.
        QVERIFY(tracker.waitForLines(1));
        QTest::qWait(100);
        QCOMPARE(line.raw, QByteArray());
    }

    void settingsAreWrittenOnSave() {
        FakeTracker tracker;
        Line line(tracker);
        // The second data line adds the new key 0099, and its value keeps its colons: everything
        // after the key becomes the value.
        line.write({QStringLiteral("SETT:0003:21001"), QStringLiteral("SETT:0099:a:b:c")});
        // Both lines must have reached the tracker before the unchanged value is checked.
        // Otherwise the check could pass only because the lines had not arrived yet.
        QVERIFY(tracker.waitForLines(2));
        QCOMPARE(tracker.setting(QStringLiteral("0003")), QStringLiteral("21000"));  // not before the save

        // A save is answered with a plain text line before its FINISH line.
        QCOMPARE(line.exchange({QStringLiteral("SETT:save")}, QStringLiteral("SETT:SAVE:FINISH")),
                 (QStringList{QStringLiteral("Save file settings"), QStringLiteral("SETT:SAVE:FINISH")}));
        QCOMPARE(tracker.settingsSaves(), 1);
        // The expected order shows that an updated key keeps its place and a new key is appended
        // after the existing ones.
        const QList<QPair<QString, QString>> expected = {{QStringLiteral("0001"), QStringLiteral("60")},
                                                         {QStringLiteral("0002"), QStringLiteral("gps.example.net")},
                                                         {QStringLiteral("0003"), QStringLiteral("21001")},
                                                         {QStringLiteral("0004"), QStringLiteral("internet")},
                                                         {QStringLiteral("0099"), QStringLiteral("a:b:c")}};
        QCOMPARE(tracker.settings(), expected);
        // Reading back returns the new key in the same KEY:value form it was written in.
        QVERIFY(line.exchange({QStringLiteral("SETT:read")}, QStringLiteral("SETT:READ:FINISH"))
                    .contains(QStringLiteral("SETT:0099:a:b:c")));

        // A save without data lines changes nothing.
        line.exchange({QStringLiteral("SETT:save")}, QStringLiteral("SETT:SAVE:FINISH"));
        QCOMPARE(tracker.settings(), expected);
    }

    void sensorsAreReplacedOnSave() {
        FakeTracker tracker;
        Line line(tracker);
        // SENS:delete:0 leaves the tracker with no sensors, so the save below is checked starting
        // from an empty list.
        line.exchange({QStringLiteral("SENS:delete:0")}, QStringLiteral("SENS:DELL:FINISH"));
        QCOMPARE(tracker.sensors(), QStringList());

        const QStringList reply = line.exchange(
            {QStringLiteral("SENS:") + kSensorA, QStringLiteral("SENS:") + kSensorB, QStringLiteral("SENS:save")},
            QStringLiteral("SENS:SAVE:FINISH"));
        QCOMPARE(reply, (QStringList{QStringLiteral("Save file sensors"), QStringLiteral("SENS:SAVE:FINISH")}));
        // The stored list holds exactly the sent definitions, in the order they were sent, with
        // the prefix stripped.
        QCOMPARE(tracker.sensors(), (QStringList{kSensorA, kSensorB}));
        QCOMPARE(tracker.sensorSaves(), 1);

        tracker.setSensorValue(1, QStringLiteral("21.5"));
        QCOMPARE(line.exchange({QStringLiteral("SENS:data")}, QStringLiteral("SENS:DATA:FINISH")),
                 (QStringList{QStringLiteral("SENS:DATA:1:7:7:0"), QStringLiteral("SENS:DATA:2:8:8:21.5"),
                              QStringLiteral("SENS:DATA:FINISH")}));
    }

    // The tracker starts locked in every row. Any command or data line is answered with
    // UART:CLOSE, a password that does not match exactly gives UART:OPEN:ERROR, and after
    // UART:OPEN:OK later commands are answered normally.
    void lock_data() {
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("reply");
        QTest::addColumn<bool>("lockedAfter");
        const QString pw = QString::fromUtf8(build::kDefaultUnlockPassword);
        QTest::newRow("command refused") << QStringList{QStringLiteral("SETT:read")}
                                         << QStringList{QStringLiteral("UART:CLOSE")} << true;
        QTest::newRow("data line refused")
            << QStringList{QStringLiteral("SETT:0001:1")} << QStringList{QStringLiteral("UART:CLOSE")} << true;
        QTest::newRow("wrong password") << QStringList{QStringLiteral("UART:OPEN:0000")}
                                        << QStringList{QStringLiteral("UART:OPEN:ERROR")} << true;
        // One extra character after the right password is still refused, so the whole rest of the
        // line has to match.
        QTest::newRow("password with more") << QStringList{QStringLiteral("UART:OPEN:") + pw + QStringLiteral("x")}
                                            << QStringList{QStringLiteral("UART:OPEN:ERROR")} << true;
        QTest::newRow("right password") << QStringList{QStringLiteral("UART:OPEN:") + pw}
                                        << QStringList{QStringLiteral("UART:OPEN:OK")} << false;
        QTest::newRow("unlock, then a command")
            << QStringList{QStringLiteral("UART:OPEN:") + pw, QStringLiteral("SENS:delete:0")}
            << QStringList{QStringLiteral("UART:OPEN:OK"), QStringLiteral("SENS:DELL:FINISH")} << false;
    }

    void lock() {
        QFETCH(QStringList, sent);
        QFETCH(QStringList, reply);
        QFETCH(bool, lockedAfter);
        FakeTracker tracker;
        tracker.setLocked(true);
        Line line(tracker);
        QCOMPARE(line.exchange(sent, reply.last()), reply);
        QCOMPARE(tracker.isLocked(), lockedAfter);
        // In every row setting 0001 keeps its default of 60.
        QCOMPARE(tracker.setting(QStringLiteral("0001")), QStringLiteral("60"));
    }

    void passwordCanBeChanged() {
        FakeTracker tracker;
        tracker.setLocked(true);
        // setPassword replaces the build's default password, which is then refused like any other
        // wrong one.
        tracker.setPassword(QStringLiteral("9876"));
        Line line(tracker);
        QCOMPARE(line.exchange({QStringLiteral("UART:OPEN:9876")}, QStringLiteral("UART:OPEN:OK")),
                 QStringList{QStringLiteral("UART:OPEN:OK")});
        QVERIFY(!tracker.isLocked());
    }

    // A save of the password setting changes the password; other saves and trackers without a
    // password setting leave it.
    void passwordFollowsItsSetting() {
        const QString standard = QString::fromUtf8(build::kDefaultUnlockPassword);
        FakeTracker plain;
        plain.setSetting(QStringLiteral("0012"), QStringLiteral("5555"));
        // Without a password setting, setting 0012 is just an ordinary setting and the password
        // stays the build default.
        QCOMPARE(plain.password(), standard);

        FakeTracker tracker;
        tracker.setPasswordSetting(QStringLiteral("0012"));
        // setPasswordSetting takes the key's value at the time of the call. The key is not held
        // yet, so the default stays, and the call is repeated after the value is set.
        QCOMPARE(tracker.password(), standard);  // the setting is not held yet
        tracker.setSetting(QStringLiteral("0012"), QStringLiteral("5555"));
        tracker.setPasswordSetting(QStringLiteral("0012"));
        QCOMPARE(tracker.password(), QStringLiteral("5555"));

        Line line(tracker);
        // Saving a different key leaves the password alone, even though a save happens.
        line.exchange({QStringLiteral("SETT:0001:30"), QStringLiteral("SETT:save")},
                      QStringLiteral("SETT:SAVE:FINISH"));
        QCOMPARE(tracker.password(), QStringLiteral("5555"));
        line.write({QStringLiteral("SETT:0012:7777")});
        // waitForLine waits until this exact line has been received, so the check below runs after
        // the data line arrived but before any save.
        QVERIFY(tracker.waitForLine(QStringLiteral("SETT:0012:7777")));
        QCOMPARE(tracker.password(), QStringLiteral("5555"));  // not before the save
        line.exchange({QStringLiteral("SETT:save")}, QStringLiteral("SETT:SAVE:FINISH"));
        QCOMPARE(tracker.password(), QStringLiteral("7777"));
        // Locking again shows the old password is now refused and only the newly saved one
        // unlocks.
        tracker.setLocked(true);
        QCOMPARE(line.exchange({QStringLiteral("UART:OPEN:5555")}, QStringLiteral("UART:OPEN:ERROR")),
                 QStringList{QStringLiteral("UART:OPEN:ERROR")});
        QCOMPARE(line.exchange({QStringLiteral("UART:OPEN:7777")}, QStringLiteral("UART:OPEN:OK")),
                 QStringList{QStringLiteral("UART:OPEN:OK")});
    }

    // field is the status-line index of the updated part's version. The first version given to
    // updatesFirmware lands in field 5 (cpu) and the second in field 6 (mcu).
    void firmwareUpdate_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("version");
        QTest::newRow("microcontroller") << QStringLiteral("FOTA:update:mcu") << 6 << QStringLiteral("0.9.2");
        QTest::newRow("processor") << QStringLiteral("FOTA:update:cpu") << 5 << QStringLiteral("1.2.4");
    }

    // The transfer ends first; the restart follows with the new version, locked, and only the
    // updated part's version changes.
    void firmwareUpdate() {
        QFETCH(QString, command);
        QFETCH(int, field);
        QFETCH(QString, version);
        FakeTracker tracker;
        tracker.updatesFirmware(QStringLiteral("1.2.4"), QStringLiteral("0.9.2"), 500);
        // A snapshot of the fields from before the update, so that after the restart exactly one
        // field can be shown to differ.
        const QStringList before = tracker.statusLine().split(QLatin1Char(':'));
        Line line(tracker);

        const QStringList transfer = line.exchange({command}, QStringLiteral("FOTA:UPDT:FINISH"));
        QCOMPARE(transfer.last(), QStringLiteral("FOTA:UPDT:FINISH"));
        for (const QString& l : transfer) QVERIFY2(l.startsWith(u"FOTA"), qPrintable(l));
        // After FOTA:UPDT:FINISH the tracker has not restarted yet: the status fields are
        // unchanged and it is still unlocked.
        QCOMPARE(tracker.statusLine().split(QLatin1Char(':')), before);  // not restarted yet
        QVERIFY(!tracker.isLocked());

        // raw is cleared so that the restart lines are checked on their own. They must be exactly
        // Start and Activate PDP [OK].
        line.raw.clear();
        QVERIFY(QTest::qWaitFor([&] { return line.replyLines().contains(u"Activate PDP [OK]"); }, 3000));
        QCOMPARE(line.replyLines(), (QStringList{QStringLiteral("Start"), QStringLiteral("Activate PDP [OK]")}));
        QVERIFY(tracker.isLocked());
        QStringList expected = before;
        expected[field] = version;
        QCOMPARE(tracker.statusLine().split(QLatin1Char(':')), expected);

        const QString pw = QString::fromUtf8(build::kDefaultUnlockPassword);
        // The restart left the tracker locked, so it has to be unlocked before INFO:stat gets a
        // real answer.
        line.exchange({QStringLiteral("UART:OPEN:") + pw}, QStringLiteral("UART:OPEN:OK"));
        QVERIFY(!tracker.isLocked());
        // The status line sent over the wire matches the tracker's own status line, new version
        // included.
        QCOMPARE(line.exchange({QStringLiteral("INFO:stat")}, QStringLiteral("INFO:STAT:FINISH")).first(),
                 expected.join(QLatin1Char(':')));
    }

    void uptimeRestarts_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("restart") << QStringLiteral("INFO:kill") << QStringLiteral("INFO:KILL:FINISH");
        QTest::newRow("firmware update") << QStringLiteral("FOTA:update:mcu") << QStringLiteral("Activate PDP [OK]");
    }

    // A tracker that counts its work time reports the seconds since it started: from the value of
    // its status line, growing with the clock, and from 0 again once it has restarted.
    void uptimeRestarts() {
        QFETCH(QString, command);
        QFETCH(QString, lastLine);
        FakeTracker tracker;
        QStringList fields = FakeTracker::defaultStatusLine().split(QLatin1Char(':'));
        // The work time starts at 93784 in field 24. countsUptime then makes that field count the
        // seconds on from this value.
        fields[24] = QStringLiteral("93784");
        tracker.setStatusLine(fields.join(QLatin1Char(':')));
        tracker.countsUptime();
        tracker.restartsLockedOnKill();
        tracker.updatesFirmware(QStringLiteral("1.2.4"), QStringLiteral("0.9.2"), 100);
        Line line(tracker);
        // Reads field 24 of the first reply line. A missing field converts to 0.
        const auto worktime = [&] {
            const QStringList reply = line.exchange({QStringLiteral("INFO:stat")}, QStringLiteral("INFO:STAT:FINISH"));
            return reply.value(0).split(QLatin1Char(':')).value(24).toLongLong();
        };
        const qint64 first = worktime();
        // Allows up to 5 seconds of delay between setting the line and reading it.
        QVERIFY2(first >= 93784 && first < 93784 + 5, qPrintable(QString::number(first)));
        // QTRY_VERIFY keeps asking until a later reading is larger, which shows the value grows
        // with the clock.
        QTRY_VERIFY(worktime() > first);
        // The other fields stay as they were set.
        QStringList reported = line.exchange({QStringLiteral("INFO:stat")}, QStringLiteral("INFO:STAT:FINISH"))
                                   .value(0)
                                   .split(QLatin1Char(':'));
        QCOMPARE(reported.size(), fields.size());
        // The counting field is overwritten with the set value so the comparison checks only that
        // all other fields are untouched.
        reported[24] = fields[24];
        QCOMPARE(reported, fields);

        // The buffer is cleared so lastLine has to come from this command, not from an earlier
        // reply.
        line.raw.clear();
        line.write({command});
        QVERIFY(QTest::qWaitFor([&] { return line.replyLines().contains(lastLine); }, 3000));
        // Both kinds of restart leave the tracker locked, so the worktime query below needs the
        // unlock first.
        QVERIFY(tracker.isLocked());
        line.exchange({QStringLiteral("UART:OPEN:") + QString::fromUtf8(build::kDefaultUnlockPassword)},
                      QStringLiteral("UART:OPEN:OK"));
        const qint64 afterRestart = worktime();
        // After the restart the count starts again near 0, not from 93784.
        QVERIFY2(afterRestart >= 0 && afterRestart < 5, qPrintable(QString::number(afterRestart)));
    }

    // Every fake's link stands in one folder of the process's own, which goes with the last link
    // in it, and comes again with the next fake.
    void linkFolderGoesWithTheLastTracker() {
        auto first = std::make_unique<FakeTracker>();
        auto second = std::make_unique<FakeTracker>();
        // Both fakes' links are in the same folder, named with this process's id.
        const QString folder = QFileInfo(first->slavePath()).path();
        QCOMPARE(QFileInfo(second->slavePath()).path(), folder);
        QVERIFY(folder.contains(QString::number(QCoreApplication::applicationPid())));
        QVERIFY(QFileInfo(folder).isDir());
        // Destroying one fake leaves the folder and the other fake's link in place.
        first.reset();
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(QFileInfo::exists(second->slavePath()));
        // hangUp on the last remaining fake already removes the folder, without destroying the
        // fake.
        second->hangUp();
        QVERIFY(!QFileInfo(folder).exists());
        second.reset();
        // A new fake creates the folder again at the same path.
        FakeTracker next;
        QVERIFY(next.isOpen());
        QVERIFY(QFileInfo::exists(next.slavePath()));
        QCOMPARE(QFileInfo(next.slavePath()).path(), folder);
    }

    // Scripts are checked newest first. A script given a count stops answering once that many
    // lines have used it, and then older scripts or the built-in reply answer instead.
    void scripts() {
        FakeTracker tracker;
        Line line(tracker);
        tracker.onLine(QStringLiteral("SENS:SCAN:2:10"),
                       {QStringLiteral("SCAN:18FEF1FE::FF00"), QStringLiteral("SENS:SCAN:FINISH")});
        // A predicate and a reply function with a count of 1: the reply is built from the incoming
        // line, so INFO:stat comes back as INFO:STAT.
        tracker.onLine([](const QString& l) { return l.startsWith(QLatin1String("INFO:")); },
                       [](const QString& l) {
                           return QStringList{l.toUpper(), QStringLiteral("INFO:STAT:FINISH")};
                       },
                       1);
        tracker.onLine(QStringLiteral("SENS:SCAN:2:10"), {QStringLiteral("SENS:SCAN:FINISH")}, 1);  // added last: first

        // The newest SENS:SCAN script answers first and is then used up, so the second send below
        // reaches the older script with the scan line.
        QCOMPARE(line.exchange({QStringLiteral("SENS:SCAN:2:10")}, QStringLiteral("SENS:SCAN:FINISH")),
                 QStringList{QStringLiteral("SENS:SCAN:FINISH")});
        QCOMPARE(line.exchange({QStringLiteral("SENS:SCAN:2:10")}, QStringLiteral("SENS:SCAN:FINISH")),
                 (QStringList{QStringLiteral("SCAN:18FEF1FE::FF00"), QStringLiteral("SENS:SCAN:FINISH")}));
        QCOMPARE(line.exchange({QStringLiteral("INFO:stat")}, QStringLiteral("INFO:STAT:FINISH")),
                 (QStringList{QStringLiteral("INFO:STAT"), QStringLiteral("INFO:STAT:FINISH")}));
        // Used up: the built-in answer again.
        QCOMPARE(line.exchange({QStringLiteral("INFO:stat")}, QStringLiteral("INFO:STAT:FINISH")).first(),
                 FakeTracker::defaultStatusLine());

        // clearScripts drops the scripts that are still active, so later commands get the built-in
        // replies.
        tracker.clearScripts();
        QCOMPARE(line.exchange({QStringLiteral("SENS:delete:0")}, QStringLiteral("SENS:DELL:FINISH")),
                 QStringList{QStringLiteral("SENS:DELL:FINISH")});
    }

    // Row false gives INFO:stat an empty script reply, which silences only that command. Row true
    // silences the whole tracker.
    void silence_data() {
        QTest::addColumn<bool>("wholeDevice");
        QTest::newRow("one command") << false;
        QTest::newRow("whole device") << true;
    }

    void silence() {
        QFETCH(bool, wholeDevice);
        FakeTracker tracker;
        if (wholeDevice) {
            tracker.setSilent(true);
        } else {
            tracker.onLine(QStringLiteral("INFO:stat"), {});
        }
        Line line(tracker);
        line.write({QStringLiteral("INFO:stat"), QStringLiteral("SETT:0001:5"), QStringLiteral("SETT:save")});
        // All three lines must have been read before silence is judged. The wait after it gives
        // any reply time to arrive.
        QVERIFY(tracker.waitForLines(3));
        if (wholeDevice) {
            QTest::qWait(100);
            QCOMPARE(line.raw, QByteArray());
            // A silent tracker does not apply the save either: setting 0001 keeps 60.
            QCOMPARE(tracker.setting(QStringLiteral("0001")), QStringLiteral("60"));
        } else {
            // Only INFO:stat goes unanswered, and the save is still replied to. QTRY_COMPARE
            // retries until the reply has arrived.
            QTRY_COMPARE(line.replyLines(),
                         (QStringList{QStringLiteral("Save file settings"), QStringLiteral("SETT:SAVE:FINISH")}));
        }
    }

    void chunkedReply() {
        FakeTracker tracker;
        // The fault tests name the first argument as the chunk size in bytes.
        tracker.setChunking(7, 30);
        Line line(tracker);
        const QStringList reply = line.exchange({QStringLiteral("SETT:read")}, QStringLiteral("SETT:READ:FINISH"));
        // Four settings lines plus the FINISH line.
        QCOMPARE(reply.size(), 5);
        QCOMPARE(reply.last(), QStringLiteral("SETT:READ:FINISH"));
        // Reassembling the lines from the pieces is Line's job, so exchange still returns whole
        // lines.
        QVERIFY2(line.chunks.size() >= 5, "the reply came in one block");
        // Lines are cut across chunks.
        QVERIFY(std::any_of(line.chunks.cbegin(), line.chunks.cend(),
                            [](const QByteArray& c) { return !c.endsWith("\r\n"); }));
    }

    void delayedReply() {
        FakeTracker tracker;
        // 290 rather than 300 leaves 10 ms of slack for timer rounding.
        tracker.setReplyDelay(300);
        Line line(tracker);
        QElapsedTimer clock;
        clock.start();
        line.exchange({QStringLiteral("SENS:delete:0")}, QStringLiteral("SENS:DELL:FINISH"));
        QVERIFY(clock.elapsed() >= 290);
    }

    void rawBytesAreSentUnchanged() {
        FakeTracker tracker;
        Line line(tracker);
        const QByteArray bytes("\xd0\xb0SETT:0001:5\r\nSETT:00", 21);
        // sendRaw writes the bytes as given, with no CR LF added and no text conversion.
        tracker.sendRaw(bytes);
        // raw is compared, not replyLines, because the bytes end in an unfinished line that
        // replyLines would drop.
        QTRY_COMPARE(line.raw, bytes);
    }

    // Each received line records its decoded text without the CR LF, its raw bytes with the CR LF,
    // and a millisecond time, and it also emits lineReceived.
    void receivedLinesAreRecorded() {
        FakeTracker tracker;
        QSignalSpy spy(&tracker, &FakeTracker::lineReceived);
        Line line(tracker);
        SerialPortError error;
        // One write with a line and the start of the next; a line ends only at CR LF.
        line.port->write("SETT:0001:\xd0\xb0 \r\nSETT:00", 100, &error);
        QVERIFY(tracker.waitForLines(1));
        // The extra wait shows that the unfinished SETT:00 is held back and not counted as a
        // second line.
        QTest::qWait(50);
        QCOMPARE(tracker.received().size(), 1);
        // This write completes the held start: SETT:00 plus 02:x\nstill gives SETT:0002:x\nstill.
        // The lone LF stays inside the text.
        line.port->write("02:x\nstill\r\n", 100, &error);
        QVERIFY(tracker.waitForLines(2));

        const auto received = tracker.received();
        QCOMPARE(received[0].text, QStringLiteral("SETT:0001:") + QChar(0x430) + QLatin1Char(' '));
        QCOMPARE(received[0].raw, QByteArray("SETT:0001:\xd0\xb0 \r\n"));
        QCOMPARE(received[1].text, QStringLiteral("SETT:0002:x\nstill"));
        // Times do not decrease and lie within the tracker's elapsed time.
        QVERIFY(received[0].atMs <= received[1].atMs);
        QVERIFY(received[1].atMs <= tracker.elapsedMs());
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), received[1].text);

        tracker.clearReceived();
        QCOMPARE(tracker.received().size(), 0);
    }

    void hangUpEndsTheLine() {
        FakeTracker tracker;
        Line line(tracker);
        // reply sends lines without any command having been received.
        tracker.reply({QStringLiteral("one")});
        QTRY_COMPARE(line.replyLines(), QStringList{QStringLiteral("one")});
        tracker.hangUp();
        QVERIFY(!tracker.isOpen());
        // After hangUp, reply sends nothing and leaves no bytes pending.
        tracker.reply({QStringLiteral("two")});  // harmless when closed
        QCOMPARE(tracker.pendingOutput(), 0);
    }
};

// Runs without a GUI, on QCoreApplication, whose event loop the waits and the read callbacks need.
QTEST_GUILESS_MAIN(TestFakeTracker)
#include "tst_faketracker.moc"
