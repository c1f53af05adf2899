// Reboot with unlock, the password to a port, and the firmware update of a tracker on a COM
// port, through the real serial worker and facade against fake trackers.
#include "BuildSettings.h"
#include "link/DevSerialDriver.h"
#include "FakeTracker.h"
#include "link/SerialWorker.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>

using namespace morvel;
using morvel::testbed::FakeTracker;

namespace {

// The build's default unlock password, which a reboot sends when no port password is known.
const QString kDefault = QString::fromLatin1(build::kDefaultUnlockPassword);
const QString kImei = QStringLiteral("860000000000001");

// Replaces colon-separated fields 5 and 6 of the fake's default status line, the two fields
// _parseVersions reads: in "INFO:STAT:1:2:3:4:5" they are "4" and "5".
QString statusWith(const QString& firmware, const QString& mcu) {
    QStringList f = FakeTracker::defaultStatusLine().split(':');
    f[5] = firmware;
    f[6] = mcu;
    return f.join(':');
}

// A tracker that takes a firmware image on "FOTA:update:<part>", restarts, reports its start
// after `bootDelayMs`, and comes back locked with the new versions.
void takesFirmware(FakeTracker& fake, const QString& part, const QString& newFirmware, const QString& newMcu,
                   int bootDelayMs = 700) {
    // On the exact line "FOTA:update:<part>" the fake reports download and finish, locks itself
    // and swaps its status line, so the next status query shows the new versions. A negative delay
    // never sends the start report, which stands for a tracker that does not come back. The
    // handler captures the fake by reference, so the fake must outlive it.
    fake.onLine([part](const QString& l) { return l == "FOTA:update:" + part; },
                [&fake, newFirmware, newMcu, bootDelayMs](const QString&) {
                    fake.reply({"FOTA:DOWNLOAD:100", "FOTA:UPDT:FINISH"});
                    fake.setLocked(true);
                    fake.setStatusLine(statusWith(newFirmware, newMcu));
                    if (bootDelayMs >= 0) fake.sendRaw("Start\r\nmodem up\r\nActivate PDP [OK]\r\n", bootDelayMs);
                    return QStringList{};
                });
}

// Each test builds its own Bed, which re-points the shared SerialWorker singleton at a POSIX
// backend that maps COM3 to the fake's slave path and replaces its timing. WAIT gets 2500 ms;
// every other command gets its table timeout in seconds times 1000. The reboot hooks read the
// stored port password and record each overlay key shown. COM3 is registered with the fake's
// status line before any test step runs.
struct Bed {
    Bed() {
        SerialWorker::instance().setBackend(
            std::shared_ptr<SerialBackend>(makePosixBackend({{"COM3", fake.slavePath()}})));
        EngineTiming timing;
        timing.timeoutMs = [](Command c) { return c == Command::WAIT ? 2500 : commandTimeoutSeconds(c) * 1000; };
        SerialWorker::instance().setTiming(timing);
        facade.setRebootTiming({.restartWaitMs = 2000, .bootWaitMs = 300, .retryPauseMs = 100, .tries = 4});
        facade.setRebootHooks(
            {[this](const QString&) { return password; }, [this](const QString& k) { overlay << k; }});
        QCoro::waitFor(facade.registerScannedPort("COM3", {fake.statusLine()}));
    }
    QStringList unlockLines() const {
        QStringList out;
        for (const QString& l : fake.receivedLines())
            if (l.startsWith("UART:OPEN:")) out << l;
        return out;
    }

    FakeTracker fake;
    DevSerialDriverImpl facade;
    // No value means the hook reports no stored port password, so the default is sent.
    std::optional<QString> password;
    QStringList overlay;
};

}  // namespace

class TestReboot : public QObject {
    Q_OBJECT

private slots:
    // A known password is sent as stored, even when empty ("UART:OPEN:" with nothing after it);
    // only an unknown one falls back to the default.
    void rebootUsesThePortPassword_data() {
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("sent");
        QTest::newRow("setting 0012") << true << "4321"
                                      << "UART:OPEN:4321";
        QTest::newRow("empty 0012") << true << ""
                                    << "UART:OPEN:";
        QTest::newRow("no 0012") << false << "" << QString("UART:OPEN:" + kDefault);
    }

    // Expects exactly the kill and one unlock line, the two overlay keys in that order, and the
    // tracker unlocked afterwards.
    void rebootUsesThePortPassword() {
        QFETCH(bool, known);
        QFETCH(QString, password);
        QFETCH(QString, sent);
        Bed bed;
        bed.fake.setPassword(known ? password : kDefault);
        if (known) bed.password = password;
        bed.fake.restartsLockedOnKill();
        QVERIFY(QCoro::waitFor(bed.facade.rebootDevice(kImei)));
        QCOMPARE(bed.fake.receivedLines(), (QStringList{"INFO:kill", sent}));
        QCOMPARE(bed.overlay, (QStringList{"waitingForReboot", "passwordVerificationTitle"}));
        QVERIFY(!bed.fake.isLocked());
    }

    // With tries set to 4, a wrong password is sent four times, unchanged, and then the reboot
    // reports failure.
    void rebootGivesUpAfterFourRefusals() {
        Bed bed;
        bed.password = QStringLiteral("1111");
        bed.fake.setPassword("2222");
        bed.fake.restartsLockedOnKill();
        QVERIFY(!QCoro::waitFor(bed.facade.rebootDevice(kImei)));
        QCOMPARE(bed.unlockLines(), QStringList(4, "UART:OPEN:1111"));
    }

    // The fake answers the first default unlock with ERROR and the second in the normal way, so
    // the retry succeeds after two unlock lines.
    void rebootSucceedsOnSecondTry() {
        Bed bed;
        bed.fake.restartsLockedOnKill();
        bed.fake.onLine("UART:OPEN:" + kDefault, {"UART:OPEN:ERROR"}, 1);
        QVERIFY(QCoro::waitFor(bed.facade.rebootDevice(kImei)));
        QCOMPARE(bed.unlockLines().size(), 2);
    }

    // An IMEI that was never registered fails within 250 ms after only the first overlay key; the
    // 400 ms wait shows nothing is sent to the tracker later either.
    void rebootOfUnmappedDevice() {
        Bed bed;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!QCoro::waitFor(bed.facade.rebootDevice("000000000000000")));
        QVERIFY(clock.elapsed() < 250);
        QCOMPARE(bed.overlay, QStringList{"waitingForReboot"});
        QTest::qWait(400);
        QVERIFY(bed.fake.receivedLines().isEmpty());
    }

    // setPassword returns the tracker's first reply line for both acceptance and refusal.
    void setPasswordGivesFirstLine() {
        Bed bed;
        bed.fake.setLocked(true);
        QCOMPARE(QCoro::waitFor(bed.facade.setPassword(kDefault, "COM3")), QStringLiteral("UART:OPEN:OK"));
        QCOMPARE(QCoro::waitFor(bed.facade.setPassword("nope", "COM3")), QStringLiteral("UART:OPEN:ERROR"));
    }

    // Versions need at least seven fields; the six-field line gives an empty list.
    void parseVersions() {
        QCOMPARE(DevSerialDriverImpl::_parseVersions(statusWith("2.0", "1.0")), (QStringList{"2.0", "1.0"}));
        QVERIFY(DevSerialDriverImpl::_parseVersions("INFO:STAT:1:2:3:4").isEmpty());
        QCOMPARE(DevSerialDriverImpl::_parseVersions("INFO:STAT:1:2:3:4:5"), (QStringList{"4", "5"}));
    }

    // The MCU step runs before the CPU step. When the MCU does not come back, or comes back with
    // an MCU version other than the wanted one, the CPU is never updated and the result is "UPDATE
    // ERROR".
    void safeFotaRoads_data() {
        QTest::addColumn<QString>("wantedFirmware");
        QTest::addColumn<QString>("wantedMcu");
        QTest::addColumn<QString>("mcuAfterUpdate");  // what the device reports after its MCU step
        QTest::addColumn<bool>("comesBack");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("fotaLines");
        QTest::newRow("already current") << "1.2.3"
                                         << "0.9.1"
                                         << "" << true << "UPDATE OK" << QStringList{};
        QTest::newRow("firmware only") << "1.3.0"
                                       << "0.9.1"
                                       << "" << true << "UPDATE OK" << QStringList{"FOTA:update:cpu"};
        QTest::newRow("both") << "1.3.0"
                              << "1.0.0"
                              << "1.0.0" << true << "UPDATE OK" << QStringList{"FOTA:update:mcu", "FOTA:update:cpu"};
        QTest::newRow("MCU does not come back") << "1.3.0"
                                                << "1.0.0"
                                                << "1.0.0" << false << "UPDATE ERROR" << QStringList{"FOTA:update:mcu"};
        QTest::newRow("MCU keeps its old version")
            << "1.3.0"
            << "1.0.0"
            << "0.9.1" << true << "UPDATE ERROR" << QStringList{"FOTA:update:mcu"};
    }

    void safeFotaRoads() {
        QFETCH(QString, wantedFirmware);
        QFETCH(QString, wantedMcu);
        QFETCH(QString, mcuAfterUpdate);
        QFETCH(bool, comesBack);
        QFETCH(QString, result);
        QFETCH(QStringList, fotaLines);
        Bed bed;
        // The MCU update keeps firmware "1.2.3" and reports mcuAfterUpdate; when comesBack is
        // false the delay of -1 means the start report never arrives.
        takesFirmware(bed.fake, "mcu", "1.2.3", mcuAfterUpdate, comesBack ? 700 : -1);
        // After a CPU update the MCU version stays at what the MCU step left, or at "0.9.1" when
        // there was no MCU step.
        takesFirmware(bed.fake, "cpu", wantedFirmware, mcuAfterUpdate.isEmpty() ? "0.9.1" : mcuAfterUpdate);
        QCOMPARE(QCoro::waitFor(bed.facade.safeFOTA(kImei, wantedFirmware, wantedMcu, kDefault)), result);
        QStringList sentFota;
        for (const QString& l : bed.fake.receivedLines())
            if (l.startsWith("FOTA:")) sentFota << l;
        QCOMPARE(sentFota, fotaLines);
        // With nothing to update, the only line sent is one status query.
        if (fotaLines.isEmpty()) QCOMPARE(bed.fake.receivedLines(), QStringList{"INFO:stat"});
    }

    // An update aimed at an empty or blank version (a hardware missing from the version table, or
    // a table that never arrived) is refused before anything reaches the tracker.
    void safeFotaWithoutTarget_data() {
        QTest::addColumn<QString>("wantedFirmware");
        QTest::addColumn<QString>("wantedMcu");
        QTest::newRow("both empty") << ""
                                    << "";
        QTest::newRow("no firmware") << ""
                                     << "1.0.0";
        QTest::newRow("no MCU") << "1.3.0"
                                << "";
        QTest::newRow("blank MCU") << "1.3.0"
                                   << " ";
    }
    // clearReceived drops what Bed's setup exchanged, and the 100 ms wait gives any late write
    // time to arrive before the check that nothing was sent.
    void safeFotaWithoutTarget() {
        QFETCH(QString, wantedFirmware);
        QFETCH(QString, wantedMcu);
        Bed bed;
        takesFirmware(bed.fake, "mcu", "1.2.3", "1.0.0");
        takesFirmware(bed.fake, "cpu", "1.3.0", "1.0.0");
        bed.fake.clearReceived();
        QCOMPARE(QCoro::waitFor(bed.facade.safeFOTA(kImei, wantedFirmware, wantedMcu, kDefault)),
                 QStringLiteral("UPDATE ERROR"));
        QTest::qWait(100);
        QCOMPARE(bed.fake.receivedLines(), QStringList{});
    }

    // A status line with too few fields to hold versions, and an unregistered IMEI, both give
    // "CONNECT ERROR".
    void safeFotaWithoutVersions() {
        Bed bed;
        bed.fake.setStatusLine("INFO:STAT:860000000000001:2:3:4");
        QCOMPARE(QCoro::waitFor(bed.facade.safeFOTA(kImei, "1", "1", kDefault)), QStringLiteral("CONNECT ERROR"));
        QCOMPARE(QCoro::waitFor(bed.facade.safeFOTA("000000000000000", "1", "1", kDefault)),
                 QStringLiteral("CONNECT ERROR"));
    }
};

QTEST_GUILESS_MAIN(TestReboot)
#include "tst_reboot.moc"
