// The serial back ends: the POSIX back end against the fake tracker, the failure paths of the
// libserialport back end, and the port list of the composite.

#include "FakeTracker.h"
#include "link/SerialBackend.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

using namespace morvel;
using morvel::testbed::FakeTracker;

namespace {

// A port opened through the POSIX back end with everything it receives collected.
struct Client {
    std::unique_ptr<SerialBackend> backend;
    std::unique_ptr<SerialPort> port;
    QByteArray received;
    int errors = 0;
    SerialPortError lastError;

    explicit Client(const QString& path) : backend(makePosixBackend({{QStringLiteral("SIM1"), path}})) {}

    bool open() {
        port = backend->open(QStringLiteral("SIM1"), &lastError);
        if (!port) return false;
        port->startReading([this](const QByteArray& bytes) { received += bytes; },
                           [this](const SerialPortError& error) {
                               ++errors;
                               lastError = error;
                           });
        return true;
    }

    int send(const QByteArray& bytes) {
        SerialPortError error;
        const int n = port->write(bytes, 100, &error);
        if (n < 0) qWarning() << "write failed:" << error.message;
        return n;
    }
};

}  // namespace

class TestBackends : public QObject {
    Q_OBJECT

private slots:
    void posixExchangeWithTracker() {
        FakeTracker tracker;
        QVERIFY2(tracker.isOpen(), qPrintable(tracker.errorString()));
        Client client(tracker.slavePath());
        QCOMPARE(client.backend->listPorts(), QStringList{QStringLiteral("SIM1")});
        QVERIFY2(client.open(), qPrintable(client.lastError.message));
        QCOMPARE(client.port->name(), QStringLiteral("SIM1"));
        QVERIFY(client.port->isOpen());

        SerialPortError error;
        QVERIFY(client.port->flush(&error));
        QCOMPARE(client.send("INFO:stat\r\n"), 11);
        QVERIFY(client.port->drain(&error));
        const QByteArray expected = FakeTracker::defaultStatusLine().toUtf8() + "\r\nINFO:STAT:FINISH\r\n";
        QTRY_COMPARE(client.received, expected);
        QCOMPARE(tracker.receivedLines(), QStringList{QStringLiteral("INFO:stat")});
        QCOMPARE(client.errors, 0);
    }

    void posixConfiguresTheLine() {
        FakeTracker tracker;
        Client client(tracker.slavePath());
        QVERIFY(client.open());
        const QByteArray path = tracker.slavePath().toLocal8Bit();
        // While the port is open the terminal is exclusive: others cannot open it (root can,
        // and then sees the flag).
        if (const int other = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK); other >= 0) {
            int exclusive = 0;
            QCOMPARE(::ioctl(other, TIOCGEXCL, &exclusive), 0);
            QCOMPARE(exclusive, 1);
            ::close(other);
        } else {
            QCOMPARE(errno, EBUSY);
        }
        client.port->close();
        QVERIFY(!client.port->isOpen());

        // The terminal keeps its settings after the close (the fake holds its side open); the
        // close also has to drop the exclusive mode, or this open would be refused.
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(fd >= 0);
        int exclusive = 1;
        QCOMPARE(::ioctl(fd, TIOCGEXCL, &exclusive), 0);
        QCOMPARE(exclusive, 0);
        termios tio{};
        QCOMPARE(::tcgetattr(fd, &tio), 0);
        ::close(fd);
        QCOMPARE(::cfgetospeed(&tio), speed_t(B115200));
        QCOMPARE(::cfgetispeed(&tio), speed_t(B115200));
        QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
        QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
        QCOMPARE(tio.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        QCOMPARE(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR), tcflag_t(0));
        QCOMPARE(tio.c_lflag & (ECHO | ICANON | ISIG), tcflag_t(0));
        QCOMPARE(tio.c_oflag & OPOST, tcflag_t(0));
    }

    void posixFlushKeepsWhatWasWritten() {
        // A pseudo-terminal's drain returns before the other end has read the line; the flush
        // before the next line must not throw the last one away. The tracker reads only in the
        // event loop, so both lines wait unread when the flush comes.
        FakeTracker tracker;
        Client client(tracker.slavePath());
        QVERIFY(client.open());
        SerialPortError error;
        QCOMPARE(client.send("SETT:0001:30\r\n"), 14);
        QVERIFY(client.port->drain(&error));
        QVERIFY(client.port->flush(&error));
        QCOMPARE(client.send("SETT:0002:40\r\n"), 14);
        QVERIFY(client.port->drain(&error));
        QTRY_COMPARE(tracker.receivedLines(),
                     (QStringList{QStringLiteral("SETT:0001:30"), QStringLiteral("SETT:0002:40")}));
    }

    void posixFlushDiscardsWaitingInput() {
        FakeTracker tracker;
        Client client(tracker.slavePath());
        client.port = client.backend->open(QStringLiteral("SIM1"), &client.lastError);
        QVERIFY(client.port);

        tracker.sendRaw("stale reply\r\n");
        QTRY_COMPARE(tracker.unreadByPort(), 13);
        SerialPortError error;
        QVERIFY(client.port->flush(&error));
        QCOMPARE(tracker.unreadByPort(), 0);

        client.port->startReading([&](const QByteArray& bytes) { client.received += bytes; },
                                  [](const SerialPortError&) {});
        tracker.sendRaw("fresh\r\n");
        QTRY_COMPARE(client.received, QByteArray("fresh\r\n"));
    }

    void posixSecondOpenFails() {
        FakeTracker tracker;
        auto backend = makePosixBackend({{QStringLiteral("SIM1"), tracker.slavePath()}});
        SerialPortError error;
        auto first = backend->open(QStringLiteral("SIM1"), &error);
        QVERIFY(first);

        error = {};
        QVERIFY(!backend->open(QStringLiteral("SIM1"), &error));
        QVERIFY(!error.message.isEmpty());
        // Told apart from a port that cannot be had at all: this one may be free in a moment.
        QVERIFY(error.busy);
        // Another back end (as another part of the program would have) is refused as well.
        auto other = makePosixBackend({{QStringLiteral("X"), tracker.slavePath()}});
        error = {};
        QVERIFY(!other->open(QStringLiteral("X"), &error));
        QVERIFY(error.busy);

        first->close();
        first->close();  // harmless
        auto again = backend->open(QStringLiteral("SIM1"), &error);
        QVERIFY2(again, qPrintable(error.message));
    }

    void posixReopenKeepsTalking() {
        // Between two exchanges the port is closed; the tracker must not see a hang-up.
        FakeTracker tracker;
        for (int round = 0; round < 3; ++round) {
            Client client(tracker.slavePath());
            QVERIFY(client.open());
            client.send("SENS:delete:0\r\n");
            QTRY_COMPARE(client.received, QByteArray("SENS:DELL:FINISH\r\n"));
            QCOMPARE(client.errors, 0);
        }
        QCOMPARE(tracker.received().size(), 3);
    }

    void posixHangUpIsOneReceiveError() {
        auto tracker = std::make_unique<FakeTracker>();
        Client client(tracker->slavePath());
        QVERIFY(client.open());
        tracker->sendRaw("last words\r\n");
        QTRY_COMPARE(client.received, QByteArray("last words\r\n"));

        QCOMPARE(client.errors, 0);
        tracker->hangUp();
        QTRY_COMPARE(client.errors, 1);
        QVERIFY(!client.lastError.message.isEmpty());
        QTest::qWait(100);  // a hung-up descriptor stays readable; the error must not repeat
        QCOMPARE(client.errors, 1);

        SerialPortError error;
        client.send("INFO:stat\r\n");  // may fail; must neither hang nor crash
        client.port->close();
        QVERIFY(!client.port->isOpen());
        QCOMPARE(client.port->write("x", 100, &error), -1);
        QVERIFY(!client.port->flush(&error));
        QVERIFY(!client.port->drain(&error));
    }

    void posixCallbackMayCloseOrDestroyThePort_data() {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("close") << false;
        QTest::newRow("destroy") << true;
    }

    void posixCallbackMayCloseOrDestroyThePort() {
        // The request engine closes and releases the port from inside the receive callback when
        // the device reports its lock.
        QFETCH(bool, destroy);
        FakeTracker tracker;
        auto backend = makePosixBackend({{QStringLiteral("SIM1"), tracker.slavePath()}});
        SerialPortError error;
        std::unique_ptr<SerialPort> port = backend->open(QStringLiteral("SIM1"), &error);
        QVERIFY(port);
        int calls = 0;
        port->startReading(
            [&](const QByteArray&) {
                ++calls;
                if (destroy) {
                    port.reset();
                } else {
                    port->close();
                }
            },
            [&](const SerialPortError&) { ++calls; });
        tracker.sendRaw("UART:CLOSE\r\n");
        QTRY_COMPARE(calls, 1);
        tracker.sendRaw("more\r\n");
        tracker.hangUp();
        QTest::qWait(100);
        QCOMPARE(calls, 1);
    }

    void posixStopReadingStopsDelivery() {
        FakeTracker tracker;
        Client client(tracker.slavePath());
        QVERIFY(client.open());
        tracker.sendRaw("one\r\n");
        QTRY_COMPARE(client.received, QByteArray("one\r\n"));
        client.port->stopReading();
        tracker.sendRaw("two\r\n");
        QTRY_COMPARE(tracker.unreadByPort(), 5);
        QCOMPARE(client.received, QByteArray("one\r\n"));
        // Reading again picks up what waited.
        client.port->startReading([&](const QByteArray& bytes) { client.received += bytes; },
                                  [](const SerialPortError&) {});
        QTRY_COMPARE(client.received, QByteArray("one\r\ntwo\r\n"));
    }

    void posixWriteGivesUpAfterItsTimeOut() {
        // A terminal whose other side reads nothing: the write must end after its time-out with
        // what went out, not block for ever.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(master >= 0);
        QCOMPARE(::grantpt(master), 0);
        QCOMPARE(::unlockpt(master), 0);
        auto backend = makePosixBackend({{QStringLiteral("P"), QString::fromLocal8Bit(::ptsname(master))}});
        SerialPortError error;
        auto port = backend->open(QStringLiteral("P"), &error);
        QVERIFY2(port, qPrintable(error.message));
        const QByteArray big(4 * 1024 * 1024, 'x');
        const int n = port->write(big, 100, &error);
        QVERIFY2(n >= 0, qPrintable(error.message));
        QVERIFY(n < big.size());
        port->close();
        ::close(master);
    }

    void openFailures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("unknown name") << QStringLiteral("COM9") << QString();
        QTest::newRow("missing device") << QStringLiteral("SIM1") << QStringLiteral("/dev/pts/no-such-terminal");
        QTest::newRow("not a terminal") << QStringLiteral("SIM1") << QStringLiteral("/dev/null");
    }

    void openFailures() {
        QFETCH(QString, name);
        QFETCH(QString, path);
        auto backend = makePosixBackend({{QStringLiteral("SIM1"), path}});
        SerialPortError error;
        QVERIFY(!backend->open(name, &error));
        QVERIFY(!error.message.isEmpty());
        QVERIFY(error.code != 0);
        QVERIFY(!error.busy);
    }

    // The group the user is told to join: the one that owns the device file, when its members may
    // read and write it (crw-rw---- root dialout); none when joining it would not help.
    void portGroups_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("named");
        QTest::newRow("rw-rw----") << 0660 << true;
        QTest::newRow("rw-rw-rw-") << 0666 << true;
        QTest::newRow("rw-r-----") << 0640 << false;
        QTest::newRow("rw--w----") << 0620 << false;
        QTest::newRow("rw-------") << 0600 << false;
    }
    void portGroups() {
        QFETCH(int, mode);
        QFETCH(bool, named);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ttyUSB0"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
        const group* own = ::getgrgid(::getegid());
        QVERIFY(own);
        QCOMPARE(portGroupOf(path), named ? QString::fromLocal8Bit(own->gr_name) : QString());
        QCOMPARE(portGroupOf(dir.filePath(QStringLiteral("gone"))), QString());
    }

    // A device file the user may not open is refused with EACCES, which tells the refusal. Root
    // opens every file, so this is seen only as another user (the scan's tests reach it through a
    // seam).
    void posixTellsAPortTheUserMayNotOpen() {
        if (::geteuid() == 0) QSKIP("root may open any file");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ttyUSB0"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        auto backend = makePosixBackend({{QStringLiteral("/dev/ttyUSB0"), path}});
        SerialPortError error;
        QVERIFY(!backend->open(QStringLiteral("/dev/ttyUSB0"), &error));
        QCOMPARE(error.code, EACCES);
        QCOMPARE(portRefusalOf(error), PortRefusal::permissionDenied);
        QCOMPARE(error.group, QString());  // its group may not open it either
    }

    void libSerialPortOpenFailures_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing device") << QStringLiteral("/dev/ttyMORVEL-no-such-port");
        QTest::newRow("not a path") << QStringLiteral("no-such-port");
        QTest::newRow("not a terminal") << QStringLiteral("/dev/null");
    }

    void libSerialPortOpenFailures() {
        QFETCH(QString, name);
        auto backend = makeLibSerialPortBackend();
        SerialPortError error;
        QVERIFY(!backend->open(name, &error));
        QVERIFY2(!error.message.isEmpty(), "the library's message must reach the caller");
        QVERIFY(!error.busy);
        QVERIFY(!backend->listPorts().contains(name));
    }

    void compositeListsNamedPortsFirst() {
        FakeTracker first;
        FakeTracker second;
        const QList<QPair<QString, QString>> named = {{QStringLiteral("SIM2"), first.slavePath()},
                                                      {QStringLiteral("SIM1"), second.slavePath()}};
        const QStringList real = makeLibSerialPortBackend()->listPorts();

        auto simulatedOnly = makeCompositeBackend(named, false);
        QCOMPARE(simulatedOnly->listPorts(), (QStringList{QStringLiteral("SIM2"), QStringLiteral("SIM1")}));

        auto both = makeCompositeBackend(named, true);
        QCOMPARE(both->listPorts(), QStringList({QStringLiteral("SIM2"), QStringLiteral("SIM1")}) + real);

        QCOMPARE(makeCompositeBackend({}, false)->listPorts(), QStringList());
    }

    void compositeOpensTheNamedPort() {
        FakeTracker tracker;
        auto backend = makeCompositeBackend({{QStringLiteral("SIM1"), tracker.slavePath()}}, false);
        SerialPortError error;
        auto port = backend->open(QStringLiteral("SIM1"), &error);
        QVERIFY2(port, qPrintable(error.message));
        QCOMPARE(port->write("INFO:stat\r\n", 100, &error), 11);
        QVERIFY(tracker.waitForLine(QStringLiteral("INFO:stat")));

        // Without real ports, a name outside the list is refused; with them, it goes to the
        // library, which does not know it either.
        QVERIFY(!backend->open(QStringLiteral("/dev/ttyMORVEL-none"), &error));
        QVERIFY(!error.message.isEmpty());
        error = {};
        QVERIFY(!makeCompositeBackend({}, true)->open(QStringLiteral("/dev/ttyMORVEL-none"), &error));
        QVERIFY(!error.message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBackends)
#include "tst_backends.moc"
