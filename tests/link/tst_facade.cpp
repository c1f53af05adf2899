// The device facade against several fake trackers at once, through the one serial worker:
// discovery and its port map, IMEI-addressed reads and writes, the order of lines on the wire,
// and the lock that runs device operations one at a time in call order.
#include "link/DevSerialDriver.h"
#include "FakeTracker.h"
#include "PortHolder.h"
#include "link/SerialBackend.h"
#include "link/SerialWorker.h"
#include "RefusingPorts.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>

using namespace morvel;
using morvel::testbed::FakeTracker;

Q_DECLARE_METATYPE(morvel::PortRefusal)

namespace {

QString statusFor(const QString& imei) {
    return FakeTracker::defaultStatusLine().replace(QStringLiteral("860000000000001"), imei);
}

const QString kImeiA = QStringLiteral("860000000000011");
const QString kImeiB = QStringLiteral("860000000000022");

// One fake tracker per named port, the worker pointed at exactly these ports, and one log of
// every line any of the trackers received: "<port> <line>", with the time it arrived.
struct Bed {
    explicit Bed(const QStringList& names) {
        clock.start();
        QList<QPair<QString, QString>> paths;
        for (const QString& name : names) {
            auto fake = std::make_unique<FakeTracker>();
            paths << qMakePair(name, fake->slavePath());
            QObject::connect(fake.get(), &FakeTracker::lineReceived, fake.get(), [this, name](const QString& line) {
                wire << name + ' ' + line;
                at << clock.elapsed();
            });
            fakes[name] = std::move(fake);
        }
        SerialWorker::instance().setBackend(std::shared_ptr<SerialBackend>(makePosixBackend(paths)));
        facade.setExcludedPortsProvider([] { return QStringList{"COM1", "COM2"}; });
    }
    FakeTracker& operator[](const QString& name) { return *fakes.at(name); }
    qint64 arrival(const QString& entry) const { return at.value(wire.indexOf(entry), -1); }
    void clearWire() {
        wire.clear();
        at.clear();
    }

    QElapsedTimer clock;
    std::map<QString, std::unique_ptr<FakeTracker>> fakes;
    QStringList wire;
    QList<qint64> at;
    DevSerialDriverImpl facade;
};

template <typename T>
T wait(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// Every IMEI-addressed operation, with its result as a list (getStatus: its one line, if any).
using Operation = std::function<QCoro::Task<QStringList>(DevSerialDriverImpl&, const QString& imei)>;

QCoro::Task<QStringList> statusAsList(DevSerialDriverImpl& f, QString imei) {
    const QString line = co_await f.getStatus(imei);
    co_return line.isEmpty() ? QStringList{} : QStringList{line};
}

const std::map<QString, Operation>& operations() {
    static const std::map<QString, Operation> ops{
        {"getStatus", [](DevSerialDriverImpl& f, const QString& i) { return statusAsList(f, i); }},
        {"getSettings", [](DevSerialDriverImpl& f, const QString& i) { return f.getSettings(i); }},
        {"getSensors", [](DevSerialDriverImpl& f, const QString& i) { return f.getSensors(i); }},
        {"getSensorsValue", [](DevSerialDriverImpl& f, const QString& i) { return f.getSensorsValue(i); }},
        {"getCanRaw", [](DevSerialDriverImpl& f, const QString& i) { return f.getCanRaw(i); }},
        {"getCan2Raw", [](DevSerialDriverImpl& f, const QString& i) { return f.getCan2Raw(i); }},
        {"getCanLogRaw", [](DevSerialDriverImpl& f, const QString& i) { return f.getCanLogRaw(i); }},
        {"getBleRaw", [](DevSerialDriverImpl& f, const QString& i) { return f.getBleRaw(i); }},
        {"setSettings", [](DevSerialDriverImpl& f, const QString& i) { return f.setSettings(i, {"SETT:0001:5"}); }},
        {"setSensors", [](DevSerialDriverImpl& f,
                          const QString& i) { return f.setSensors(i, {"SENS:1:1:0:0:0:1:0:T:0:1:0:0:0:0:0"}); }},
    };
    return ops;
}

// The worker's ports, where another program takes a port for a moment: armed, the next open first
// has a holder lock the port's device and let it go holdMs later, so that the open finds the port
// in use. Opens run on the worker thread; so do the holder's hold and release.
class ContendedBackend final : public SerialBackend {
public:
    ContendedBackend(QList<QPair<QString, QString>> ports, int holdMs, const QElapsedTimer& clock)
        : paths(ports), inner(makePosixBackend(std::move(ports))), holdMs(holdMs), clock(clock) {}

    void arm() { armed = true; }
    bool held() const { return heldOnce; }
    // When the holder let the port go, on the clock given; -1 before.
    qint64 releasedAt() const { return released; }

    QStringList listPorts() override { return inner->listPorts(); }
    std::unique_ptr<SerialPort> open(const QString& portName, SerialPortError* error) override {
        if (armed.exchange(false)) {
            for (const auto& [name, path] : paths)
                if (name == portName) heldOnce = holder.hold(path);
            QTimer::singleShot(holdMs, [this] {
                holder.release();
                released = clock.elapsed();
            });
        }
        return inner->open(portName, error);
    }

private:
    QList<QPair<QString, QString>> paths;
    std::unique_ptr<SerialBackend> inner;
    int holdMs;
    const QElapsedTimer& clock;
    testbed::PortHolder holder;
    std::atomic<bool> armed{false};
    std::atomic<bool> heldOnce{false};
    std::atomic<qint64> released{-1};
};

}  // namespace

class TestFacade : public QObject {
    Q_OBJECT
    SerialWorker& worker = SerialWorker::instance();

private slots:
    void initTestCase() {
        // Silent ports cost 1.5 s instead of the long time-outs; the short protocol waits stay.
        EngineTiming timing;
        timing.timeoutMs = [](Command c) { return std::min(1500, commandTimeoutSeconds(c) * 1000); };
        worker.setTiming(timing);
    }

    void discoveryFindsExactlyTheRightTrackers() {
        Bed bed({"COM1", "COM3", "Bluetooth-Incoming", "COM4", "COM9-debug-console", "COM5"});
        bed["COM3"].setStatusLine(statusFor(kImeiA));
        bed["COM5"].setStatusLine(statusFor(kImeiB));
        bed["COM4"].setSilent(true);
        for (const char* other : {"COM1", "Bluetooth-Incoming", "COM9-debug-console"})
            bed[other].setStatusLine(statusFor("86000000000099" + QString::number(bed.fakes.size() % 10)));

        QCOMPARE(wait(bed.facade.getDevList()), (QStringList{statusFor(kImeiA), statusFor(kImeiB)}));
        QCOMPARE(bed.wire, (QStringList{"COM3 INFO:stat", "COM4 INFO:stat", "COM5 INFO:stat"}));
        QCOMPARE(bed.facade.portByImei(), (QHash<QString, QString>{{kImeiA, "COM3"}, {kImeiB, "COM5"}}));

        // The reads go to each tracker's own port.
        QCOMPARE(wait(bed.facade.getStatus(kImeiB)), statusFor(kImeiB));
        QCOMPARE(wait(bed.facade.getSettings(kImeiA)),
                 (QStringList{"SETT:0001:60", "SETT:0002:gps.example.net", "SETT:0003:21000", "SETT:0004:internet"}));
        QCOMPARE(bed.wire.mid(3), (QStringList{"COM5 INFO:stat", "COM3 SETT:read"}));
    }

    // A port the scan may not open (on Linux: the user is not in the port's group) or that another
    // program holds is kept with why, and with the group that owns it for the first; a port that
    // fails to open for any other reason is not. The trackers that answer are found all the same.
    void discoveryKeepsTheRefusedPorts_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<PortRefusal>("refusal");
        QTest::addColumn<QString>("group");
        QTest::newRow("permission denied") << EACCES << PortRefusal::permissionDenied << "dialout";
        QTest::newRow("operation not permitted") << EPERM << PortRefusal::permissionDenied << "uucp";
        QTest::newRow("busy") << EBUSY << PortRefusal::inUse << "";
        QTest::newRow("locked by another") << EWOULDBLOCK << PortRefusal::inUse << "";
        QTest::newRow("no such device") << ENOENT << PortRefusal::none << "";
        QTest::newRow("input/output error") << EIO << PortRefusal::none << "";
    }
    void discoveryKeepsTheRefusedPorts() {
        QFETCH(int, code);
        QFETCH(PortRefusal, refusal);
        QFETCH(QString, group);
        Bed bed({"COM3"});
        bed["COM3"].setStatusLine(statusFor(kImeiA));
        worker.setBackend(testbed::refusingPorts(makePosixBackend({{"COM3", bed["COM3"].slavePath()}}),
                                                 {{"/dev/ttyUSB0", code, group}}));
        QCOMPARE(wait(bed.facade.getDevList()), QStringList{statusFor(kImeiA)});
        const QList<RefusedPort> expected =
            refusal == PortRefusal::none ? QList<RefusedPort>{} : QList<RefusedPort>{{"/dev/ttyUSB0", refusal, group}};
        QCOMPARE(bed.facade.refusedPorts(), expected);
    }

    // A port held open by another (here by the test itself, through a second open of the back end)
    // is refused by the exclusive lock of the real POSIX back end, and told as in use; once it is
    // let go, the next scan finds its tracker and refuses nothing.
    void discoveryTellsAPortInUse() {
        Bed bed({"COM3"});
        bed["COM3"].setStatusLine(statusFor(kImeiA));
        auto other = makePosixBackend({{"COM3", bed["COM3"].slavePath()}});
        SerialPortError error;
        std::unique_ptr<SerialPort> held = other->open("COM3", &error);
        QVERIFY2(held, qPrintable(error.message));
        QCOMPARE(wait(bed.facade.getDevList()), QStringList{});
        QCOMPARE(bed.facade.refusedPorts(), (QList<RefusedPort>{{"COM3", PortRefusal::inUse, ""}}));
        held.reset();
        QCOMPARE(wait(bed.facade.getDevList()), QStringList{statusFor(kImeiA)});
        QCOMPARE(bed.facade.refusedPorts(), QList<RefusedPort>{});
    }

    void rediscoveryForgetsTrackersThatAreGone() {
        Bed bed({"COM3", "COM4"});
        bed["COM3"].setStatusLine(statusFor(kImeiA));
        bed["COM4"].setStatusLine(statusFor(kImeiB));
        QCOMPARE(wait(bed.facade.getDevList()).size(), 2);
        bed["COM4"].setSilent(true);
        QCOMPARE(wait(bed.facade.getDevList()), QStringList{statusFor(kImeiA)});
        bed.clearWire();
        QCOMPARE(wait(bed.facade.getStatus(kImeiB)), QString());
        QVERIFY(bed.wire.isEmpty());
    }

    void sameImeiOnTwoPortsMapsToTheFirstProbed() {
        Bed bed({"COM4", "COM3"});
        bed["COM4"].setStatusLine(statusFor(kImeiA));
        bed["COM3"].setStatusLine(statusFor(kImeiA) + ":other");
        QCOMPARE(wait(bed.facade.getDevList()), (QStringList{statusFor(kImeiA), statusFor(kImeiA) + ":other"}));
        QCOMPARE(bed.facade.portByImei(), (QHash<QString, QString>{{kImeiA, "COM4"}}));
        bed.clearWire();
        QCOMPARE(wait(bed.facade.getSensors(kImeiA)).size(), 2);
        QCOMPARE(bed.wire, QStringList{"COM4 SENS:read"});
    }

    void unknownImeiTouchesNoPort_data() {
        QTest::addColumn<QString>("operation");
        for (const auto& [name, op] : operations()) QTest::newRow(qPrintable(name)) << name;
    }

    void unknownImeiTouchesNoPort() {
        QFETCH(QString, operation);
        Bed bed({"COM3"});
        bed["COM3"].setStatusLine(statusFor(kImeiA));
        QCOMPARE(wait(bed.facade.getDevList()).size(), 1);
        bed.clearWire();
        const int requests = worker.nextRequestId();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(wait(operations().at(operation)(bed.facade, kImeiB)).isEmpty());
        QVERIFY2(clock.elapsed() < 300, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(worker.nextRequestId(), requests);  // nothing was sent to the worker
        QTest::qWait(400);
        QVERIFY(bed.wire.isEmpty());
    }

    void setSensorsOrderOnTheWire() {
        Bed bed({"COM3"});
        bed["COM3"].setStatusLine(statusFor(kImeiA));
        QCOMPARE(wait(bed.facade.getDevList()).size(), 1);
        bed.clearWire();
        const QStringList sensors{"SENS:1:1:0:0:0:1:0:FLS9:0:4095:0:0:0:0:0", "SENS:2:2:0:0:0:2:0:IGN9:0:1:0:0:0:0:0"};

        QCOMPARE(wait(bed.facade.setSensors(kImeiA, sensors)), sensors);  // read back after the write
        QCOMPARE(bed.wire, (QStringList{"COM3 SENS:delete:0", "COM3 " + sensors[0], "COM3 " + sensors[1],
                                        "COM3 SENS:save", "COM3 SENS:read"}));
        // 1 s after each of the first two exchanges, plus the 300 ms before every opening.
        const qint64 afterDelete = bed.arrival("COM3 " + sensors[0]) - bed.arrival("COM3 SENS:delete:0");
        const qint64 afterSave = bed.arrival("COM3 SENS:read") - bed.arrival("COM3 SENS:save");
        QVERIFY2(afterDelete >= 1280 && afterDelete < 2300, qPrintable(QString::number(afterDelete)));
        QVERIFY2(afterSave >= 1280 && afterSave < 2300, qPrintable(QString::number(afterSave)));
        QCOMPARE(bed["COM3"].sensorSaves(), 1);
    }

    void setSettingsOrderOnTheWire() {
        Bed bed({"COM3"});
        bed["COM3"].setStatusLine(statusFor(kImeiA));
        QCOMPARE(wait(bed.facade.getDevList()).size(), 1);
        bed.clearWire();

        const QStringList read = wait(bed.facade.setSettings(kImeiA, {"SETT:0001:30", "SETT:0005:x"}));
        QCOMPARE(read, (QStringList{"SETT:0001:30", "SETT:0002:gps.example.net", "SETT:0003:21000",
                                    "SETT:0004:internet", "SETT:0005:x"}));
        QCOMPARE(bed.wire, (QStringList{"COM3 SETT:0001:30", "COM3 SETT:0005:x", "COM3 SETT:save", "COM3 SETT:read"}));
        const qint64 afterSave = bed.arrival("COM3 SETT:read") - bed.arrival("COM3 SETT:save");
        QVERIFY2(afterSave >= 1280 && afterSave < 2300, qPrintable(QString::number(afterSave)));
    }

    void settingsWriteWithoutReadBackIsEmpty() {
        Bed bed({"COM3"});
        bed["COM3"].setStatusLine(statusFor(kImeiA));
        QCOMPARE(wait(bed.facade.getDevList()).size(), 1);
        bed["COM3"].onLine("SETT:read", {});  // stored, but the read-back gets no answer
        QVERIFY(wait(bed.facade.setSettings(kImeiA, {"SETT:0001:30"})).isEmpty());
        QCOMPARE(bed["COM3"].settingsSaves(), 1);
    }

    void unacknowledgedSettingsSaveIsNotSaved() {
        // The device took the settings line by line but never answered the save: the read-back
        // shows what was sent, and still the write does not count as saved.
        Bed bed({"COM3"});
        bed["COM3"].setStatusLine(statusFor(kImeiA));
        QCOMPARE(wait(bed.facade.getDevList()).size(), 1);
        bed["COM3"].setSilentSettingsSave(true);
        bed.clearWire();
        const SettingsWrite write = wait(bed.facade.writeSettings(kImeiA, {"SETT:0001:30", "SETT:0005:x"}));
        QCOMPARE(bed.wire, (QStringList{"COM3 SETT:0001:30", "COM3 SETT:0005:x", "COM3 SETT:save", "COM3 SETT:read"}));
        QVERIFY(write.readBack.has_value());
        QVERIFY(write.readBack->contains("SETT:0001:30"));
        QVERIFY(write.readBack->contains("SETT:0005:x"));
        QVERIFY(!write.saved);
    }

    void sensorWriteCutShortByAHangUp_data() {
        // Where the tracker hangs up, and what the report must then say. Columns: the line on
        // which it hangs up (a sensor line by its index), before or after answering it, the steps
        // the report gives (deleteSent, deleted, saveSent, saved, a read-back), and what the
        // device holds.
        using Held = SensorTableWrite::Held;
        using At = FakeTracker::HangUp;
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("at");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("held");
        QTest::newRow("on the delete") << "SENS:delete:0" << int(At::OnReceipt) << "S----" << int(Held::OldOrNone);
        QTest::newRow("after the delete") << "SENS:delete:0" << int(At::AfterReply) << "SD---" << int(Held::None);
        QTest::newRow("on the first sensor") << "0" << int(At::OnReceipt) << "SD---" << int(Held::None);
        QTest::newRow("after the last sensor") << "1" << int(At::AfterReply) << "SD---" << int(Held::None);
        QTest::newRow("on the save") << "SENS:save" << int(At::OnReceipt) << "SDS--" << int(Held::NoneOrNew);
        QTest::newRow("after the save") << "SENS:save" << int(At::AfterReply) << "SDSC-" << int(Held::New);
        QTest::newRow("on the read-back") << "SENS:read" << int(At::OnReceipt) << "SDSC-" << int(Held::New);
        QTest::newRow("after the read-back") << "SENS:read" << int(At::AfterReply) << "SDSCR" << int(Held::New);
    }

    void sensorWriteCutShortByAHangUp() {
        QFETCH(QString, line);
        QFETCH(int, at);
        QFETCH(QString, steps);
        QFETCH(int, held);
        const QStringList old{"1:1:0:0:0:1:0:OLD:0:4095:0:0:0:0:0"};
        const QStringList sent{"SENS:1:1:0:0:0:1:0:FLS9:0:4095:0:0:0:0:0", "SENS:2:2:0:0:0:2:0:IGN9:0:1:0:0:0:0:0"};
        QStringList newTable;
        for (const QString& l : sent) newTable << l.mid(5);
        Bed bed({"COM3"});
        bed.facade.setWritePauseMs(100);
        FakeTracker& fake = bed["COM3"];
        fake.setStatusLine(statusFor(kImeiA));
        QCOMPARE(wait(bed.facade.getDevList()).size(), 1);
        fake.setSensors(old);
        bool ok = false;
        const int index = line.toInt(&ok);
        fake.hangUpOn(ok ? sent.at(index) : line, FakeTracker::HangUp(at));

        const SensorTableWrite report = wait(bed.facade.writeSensorTable(kImeiA, sent));
        QVERIFY(!fake.isOpen());  // it did hang up
        const QString got = QString(report.deleteSent ? "S" : "-") + (report.deleted ? "D" : "-") +
                            (report.saveSent ? "S" : "-") + (report.saved ? "C" : "-") + (report.readBack ? "R" : "-");
        QCOMPARE(got, steps);
        QCOMPARE(int(report.held()), held);
        if (report.readBack) QCOMPARE(*report.readBack, sent);

        // What the tracker really holds is one of the tables the report allows.
        const QStringList holds = fake.sensors();
        switch (SensorTableWrite::Held(held)) {
        case SensorTableWrite::Held::Unchanged:
            QCOMPARE(holds, old);
            break;
        case SensorTableWrite::Held::OldOrNone:
            QVERIFY(holds == old || holds.isEmpty());
            break;
        case SensorTableWrite::Held::None:
            QVERIFY(holds.isEmpty());
            break;
        case SensorTableWrite::Held::NoneOrNew:
            QVERIFY(holds.isEmpty() || holds == newTable);
            break;
        case SensorTableWrite::Held::New:
            QCOMPARE(holds, newTable);
            break;
        }
    }

    void sensorWriteGoesOnThroughAMomentsContention() {
        // Between the delete and the save, another program holds the port for half a second (as
        // the system probes a port): the save waits for the port instead of leaving the device
        // without its sensors, and no line goes out twice.
        Bed bed({"COM3"});
        bed["COM3"].setStatusLine(statusFor(kImeiA));
        QCOMPARE(wait(bed.facade.getDevList()).size(), 1);
        auto contended = std::make_shared<ContendedBackend>(
            QList<QPair<QString, QString>>{{"COM3", bed["COM3"].slavePath()}}, 500, bed.clock);
        worker.setBackend(contended);
        QObject::connect(&bed["COM3"], &FakeTracker::lineReceived, &bed["COM3"], [&](const QString& line) {
            if (line == "SENS:delete:0") contended->arm();
        });
        bed.clearWire();
        const QStringList sent{"SENS:1:1:0:0:0:1:0:FLS9:0:4095:0:0:0:0:0", "SENS:2:2:0:0:0:2:0:IGN9:0:1:0:0:0:0:0"};

        const SensorTableWrite report = wait(bed.facade.writeSensorTable(kImeiA, sent));

        QVERIFY(contended->held());
        QVERIFY(contended->releasedAt() >= 0);
        QVERIFY(bed.arrival("COM3 " + sent[0]) >= contended->releasedAt());
        QVERIFY(report.deleted && report.saved);
        QCOMPARE(report.held(), SensorTableWrite::Held::New);
        QCOMPARE(report.readBack, std::optional(sent));
        QCOMPARE(bed.wire, (QStringList{"COM3 SENS:delete:0", "COM3 " + sent[0], "COM3 " + sent[1], "COM3 SENS:save",
                                        "COM3 SENS:read"}));
        QCOMPARE(bed["COM3"].sensorSaves(), 1);
    }

    void sensorWriteReportsWhatNeverWentOut() {
        // An IMEI no scan found: nothing is sent, the old table stands.
        Bed bed({"COM3"});
        const SensorTableWrite report =
            wait(bed.facade.writeSensorTable(kImeiB, {"SENS:1:1:0:0:0:1:0:T:0:1:0:0:0:0:0"}));
        QVERIFY(!report.deleteSent && !report.deleted && !report.saveSent && !report.saved && !report.readBack);
        QCOMPARE(report.held(), SensorTableWrite::Held::Unchanged);
        QVERIFY(bed.wire.isEmpty());
    }

    void operationsRunOneAfterAnotherInCallOrder() {
        Bed bed({"COM3", "COM4"});
        bed["COM3"].setStatusLine(statusFor(kImeiA));
        bed["COM4"].setStatusLine(statusFor(kImeiB));
        QCOMPARE(wait(bed.facade.getDevList()).size(), 2);
        bed.clearWire();
        bed["COM3"].setReplyDelay(400);  // a slow first device must not be overtaken

        auto sensors = bed.facade.getSensors(kImeiA);
        auto values = bed.facade.getSensorsValue(kImeiA);
        auto write = bed.facade.setSettings(kImeiB, {"SETT:0001:1"});
        auto status = bed.facade.getStatus(kImeiB);
        QCOMPARE(wait(std::move(status)), statusFor(kImeiB));
        QCOMPARE(wait(std::move(write)).size(), 4);
        QCOMPARE(wait(std::move(values)).size(), 2);
        QCOMPARE(wait(std::move(sensors)).size(), 2);

        // The write's read-back is a second turn of the lock, behind the status read.
        QCOMPARE(bed.wire, (QStringList{"COM3 SENS:read", "COM3 SENS:data", "COM4 SETT:0001:1", "COM4 SETT:save",
                                        "COM4 INFO:stat", "COM4 SETT:read"}));
        // No exchange starts before the one ahead of it got its (delayed) answer.
        QVERIFY(bed.arrival("COM3 SENS:data") - bed.arrival("COM3 SENS:read") >= 400 + 250);
        QVERIFY(bed.arrival("COM4 SETT:0001:1") - bed.arrival("COM3 SENS:data") >= 400 + 250);
    }

    void readsIssuedDuringDiscoveryUseThePortFound_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("line");
        QTest::newRow("getStatus") << "getStatus"
                                   << "INFO:stat";
        QTest::newRow("getSettings") << "getSettings"
                                     << "SETT:read";
        QTest::newRow("getSensors") << "getSensors"
                                    << "SENS:read";
    }

    void readsIssuedDuringDiscoveryUseThePortFound() {
        QFETCH(QString, operation);
        QFETCH(QString, line);
        Bed bed({"COM3", "COM4"});
        bed["COM4"].setStatusLine(statusFor(kImeiA));
        bed["COM3"].setSilent(true);  // the discovery takes a while

        auto discovery = bed.facade.getDevList();
        auto read = operations().at(operation)(bed.facade, kImeiA);
        const bool readWaited = !read.isReady();
        const QStringList lines = wait(std::move(read));
        const bool discoveryDone = discovery.isReady();
        QCOMPARE(wait(std::move(discovery)), QStringList{statusFor(kImeiA)});
        QVERIFY(readWaited);
        QVERIFY(discoveryDone);  // the read came after the whole discovery
        QVERIFY(!lines.isEmpty());
        QCOMPARE(bed.wire, (QStringList{"COM3 INFO:stat", "COM4 INFO:stat", "COM4 " + line}));
    }

    void registerScannedPortReplacesTheMapping() {
        Bed bed({"COM3", "COM7"});
        bed["COM3"].setStatusLine(statusFor(kImeiA));
        bed["COM7"].setStatusLine(statusFor(kImeiA));
        bed["COM7"].setSilent(true);
        QCOMPARE(wait(bed.facade.getDevList()), QStringList{statusFor(kImeiA)});
        QCOMPARE(bed.facade.portByImei().value(kImeiA), QStringLiteral("COM3"));
        bed["COM7"].setSilent(false);

        const std::optional<QString> first =
            wait(bed.facade.registerScannedPort("COM7", {statusFor(kImeiA), statusFor(kImeiB)}));
        QCOMPARE(first, std::optional<QString>(statusFor(kImeiA)));
        QCOMPARE(bed.facade.portByImei(), (QHash<QString, QString>{{kImeiA, "COM7"}}));
        bed.clearWire();
        QCOMPARE(wait(bed.facade.getStatus(kImeiA)), statusFor(kImeiA));
        QCOMPARE(bed.wire, QStringList{"COM7 INFO:stat"});
    }

    void registerScannedPortWithNoLinesDoesNotWait() {
        Bed bed({"COM3"});
        bed["COM3"].setSilent(true);
        auto discovery = bed.facade.getDevList();  // holds the lock for the whole probe
        QVERIFY(bed.facade.lock().isLocked());

        auto none = bed.facade.registerScannedPort("COM7", {});
        const bool noneReady = none.isReady();
        auto some = bed.facade.registerScannedPort("COM7", {statusFor(kImeiA)});
        const bool someReady = some.isReady();
        QCOMPARE(wait(std::move(none)), std::optional<QString>());
        QCOMPARE(wait(std::move(some)), std::optional<QString>(statusFor(kImeiA)));
        const bool discoveryDone = discovery.isReady();
        QVERIFY(wait(std::move(discovery)).isEmpty());
        QVERIFY(noneReady);
        QVERIFY(!someReady);  // a mapping waits for its turn
        QVERIFY(discoveryDone);
        QCOMPARE(bed.facade.portByImei(), (QHash<QString, QString>{{kImeiA, "COM7"}}));
    }

    void requestSetGoesToTheNamedPort() {
        Bed bed({"COM3"});
        bed["COM3"].onLine("UART:OPEN:abcd", {"UART:OPEN:OK"});
        QCOMPARE(wait(bed.facade.requestSet(Command::PASS, "COM3", {"UART:OPEN:abcd"})), QStringList{"UART:OPEN:OK"});
        QCOMPARE(bed.wire, QStringList{"COM3 UART:OPEN:abcd"});
    }
};

QTEST_GUILESS_MAIN(TestFacade)
#include "tst_facade.moc"
