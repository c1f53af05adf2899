// The loopback addresses the test bed takes: each one is another, has the device server's four
// ports free, and is passed over when anything listens on one of them; an address where nothing
// listens refuses connections; the fake device server starts on an address of its own.

#include "FakeServers.h"
#include "LoopbackAddress.h"

#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace morvel::testbed;

namespace {

constexpr quint16 kPorts[] = {FakeDeviceServer::kMainPort, FakeDeviceServer::kDecoderPort,
                              FakeDeviceServer::kTachoTestPort, FakeDeviceServer::kConfigPort};

// An address the helper never draws itself (its own come from 127.1.0.1 upwards), so none was
// handed out before: 127.0.<1-254>.<1-254>, clear of 127.0.0.x too.
QHostAddress candidate() {
    const quint32 c = QRandomGenerator::global()->bounded(1u, 255u);
    const quint32 d = QRandomGenerator::global()->bounded(1u, 255u);
    return QHostAddress((127u << 24) | (c << 8) | d);
}

// The addresses given in turn, the last one again and again.
std::function<QHostAddress()> inTurn(QList<QHostAddress> addresses, int* asked = nullptr) {
    return [addresses, asked, next = 0]() mutable {
        if (asked) ++*asked;
        return addresses[std::min<qsizetype>(next++, addresses.size() - 1)];
    };
}

// Whether each of the four ports can be listened on, checked here without the helper.
bool fourPortsListen(const QHostAddress& address) {
    std::unique_ptr<QTcpServer> servers[std::size(kPorts)];
    for (std::size_t i = 0; i < std::size(kPorts); ++i) {
        servers[i] = std::make_unique<QTcpServer>();
        if (!servers[i]->listen(address, kPorts[i])) return false;
    }
    return true;
}

QAbstractSocket::SocketError connectionTo(const QHostAddress& address, quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(address, port);
    if (socket.waitForConnected(5000)) return QAbstractSocket::UnknownSocketError;  // connected
    return socket.error();
}

}  // namespace

class TestLoopbackAddress : public QObject {
    Q_OBJECT
private slots:
    void successiveAddressesDifferAndHaveTheirPortsFree() {
        QSet<QString> seen;
        for (int i = 0; i < 20; ++i) {
            const QHostAddress address = freeLoopbackAddress();
            QVERIFY(!address.isNull());
            QVERIFY2(address.isLoopback(), qPrintable(address.toString()));
            QVERIFY2(!address.isEqual(QHostAddress(QHostAddress::LocalHost)), qPrintable(address.toString()));
            QVERIFY2(!seen.contains(address.toString()), qPrintable(address.toString()));
            seen << address.toString();
            QVERIFY2(fourPortsListen(address), qPrintable(address.toString()));
        }
    }

    void takenAddressIsPassedOver_data() {
        QTest::addColumn<int>("takenPort");  // 0: nothing listens on the first candidate
        QTest::addColumn<bool>("firstGiven");
        QTest::newRow("nothing taken") << 0 << true;
        QTest::newRow("main port taken") << int(FakeDeviceServer::kMainPort) << false;
        QTest::newRow("decoder port taken") << int(FakeDeviceServer::kDecoderPort) << false;
        QTest::newRow("tacho test port taken") << int(FakeDeviceServer::kTachoTestPort) << false;
        QTest::newRow("config port taken") << int(FakeDeviceServer::kConfigPort) << false;
    }
    void takenAddressIsPassedOver() {
        QFETCH(int, takenPort);
        QFETCH(bool, firstGiven);
        const QHostAddress first = candidate(), second = candidate();
        QVERIFY(first != second);
        QTcpServer other;
        if (takenPort != 0) QVERIFY(other.listen(first, quint16(takenPort)));
        QCOMPARE(devicePortsFree(first), takenPort == 0);
        const QHostAddress given = pickFreeLoopbackAddress(inTurn({first, second}), 10);
        QCOMPARE(given.toString(), (firstGiven ? first : second).toString());
    }

    void addressIsHandedOutOnce() {
        const QHostAddress first = candidate(), second = candidate();
        QVERIFY(first != second);
        QCOMPARE(pickFreeLoopbackAddress(inTurn({first}), 1).toString(), first.toString());
        QVERIFY(pickFreeLoopbackAddress(inTurn({first}), 3).isNull());
        QCOMPARE(pickFreeLoopbackAddress(inTurn({first, second}), 3).toString(), second.toString());
    }

    void noFreeCandidateGivesNone() {
        const QHostAddress taken = candidate();
        QTcpServer other;
        QVERIFY(other.listen(taken, FakeDeviceServer::kConfigPort));
        int asked = 0;
        QVERIFY(pickFreeLoopbackAddress(inTurn({taken}, &asked), 7).isNull());
        QCOMPARE(asked, 7);
    }

    void nowhereRefusesConnections() {
        const QHostAddress nowhere = nowhereAddress();
        QVERIFY(nowhere.isLoopback());
        for (const quint16 port : kPorts)
            QCOMPARE(connectionTo(nowhere, port), QAbstractSocket::ConnectionRefusedError);
        const QUrl url(nowhereUrl());
        QCOMPARE(url.scheme(), QStringLiteral("http"));
        QVERIFY(QHostAddress(url.host()).isLoopback());
        QCOMPARE(connectionTo(QHostAddress(url.host()), quint16(url.port())), QAbstractSocket::ConnectionRefusedError);
    }

    void deviceServersStartOnAddressesOfTheirOwn() {
        FakeDeviceServer one, two;
        QVERIFY(one.start());
        QVERIFY(two.start());
        QVERIFY2(one.host() != two.host(), qPrintable(one.host()));
        for (FakeDeviceServer* server : {&one, &two}) {
            QVERIFY(server->address().isLoopback());
            for (const quint16 port : kPorts)
                QCOMPARE(connectionTo(server->address(), port), QAbstractSocket::UnknownSocketError);
        }
        // On an address whose last port is taken it keeps none of the others, and then starts
        // elsewhere.
        const QHostAddress taken = candidate();
        QTcpServer other;
        QVERIFY(other.listen(taken, FakeDeviceServer::kConfigPort));
        FakeDeviceServer third;
        QVERIFY(!third.start(taken));
        QVERIFY(third.servers().isEmpty());
        QVERIFY(third.address().isNull());
        QCOMPARE(connectionTo(taken, FakeDeviceServer::kMainPort), QAbstractSocket::ConnectionRefusedError);
        QVERIFY(third.start());
        QCOMPARE(third.servers().size(), 4);
        QVERIFY(third.host() != one.host() && third.host() != two.host());
        QCOMPARE(third.baseUrl().port(), int(FakeDeviceServer::kMainPort));
    }
};

QTEST_MAIN(TestLoopbackAddress)
#include "tst_loopbackaddress.moc"
