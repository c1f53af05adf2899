#include "LoopbackAddress.h"

#include "FakeServers.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTcpServer>

#include <chrono>
#include <memory>
#include <random>
#include <unistd.h>

namespace morvel::testbed {

namespace {

constexpr quint16 kPorts[] = {FakeDeviceServer::kMainPort, FakeDeviceServer::kDecoderPort,
                              FakeDeviceServer::kTachoTestPort, FakeDeviceServer::kConfigPort};
constexpr int kTries = 500;

QMutex& lock() {
    static QMutex mutex;
    return mutex;
}

// The addresses handed out in this process; under lock().
QSet<quint32>& handedOut() {
    static QSet<quint32> addresses;
    return addresses;
}

// The process's own generator: two processes started in the same instant differ by their pids,
// two with the same pid (one after the other) by the time, and both by the system's entropy.
std::mt19937& generator() {
    static std::mt19937 engine = [] {
        const auto now = static_cast<quint64>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         static_cast<quint64>(std::chrono::system_clock::now().time_since_epoch().count());
        std::random_device entropy;
        std::seed_seq seed{static_cast<quint32>(::getpid()), static_cast<quint32>(now), static_cast<quint32>(now >> 32),
                           entropy(), entropy()};
        return std::mt19937(seed);
    }();
    return engine;
}

// 127.1.0.1 - 127.254.255.254: clear of 127.0.0.0/24 (the machine's own 127.0.0.1 and whatever
// else uses the first addresses) and of addresses ending in 0 or 255.
QHostAddress randomLoopbackAddress() {
    std::uniform_int_distribution<quint32> second(1, 254), third(0, 255), fourth(1, 254);
    std::mt19937& engine = generator();
    const quint32 b = second(engine), c = third(engine), d = fourth(engine);
    return QHostAddress((127u << 24) | (b << 16) | (c << 8) | d);
}

}  // namespace

bool devicePortsFree(const QHostAddress& address) {
    // Bound as the fake binds them (QTcpServer allows an address whose port is only in TIME_WAIT),
    // and all held at once, so a port taken while the others are checked is found too.
    std::unique_ptr<QTcpServer> probes[std::size(kPorts)];
    for (std::size_t i = 0; i < std::size(kPorts); ++i) {
        probes[i] = std::make_unique<QTcpServer>();
        if (!probes[i]->listen(address, kPorts[i])) return false;
    }
    return true;
}

QHostAddress pickFreeLoopbackAddress(const std::function<QHostAddress()>& candidate, int tries) {
    for (int i = 0; i < tries; ++i) {
        const QHostAddress address = candidate();
        const quint32 key = address.toIPv4Address();
        {
            QMutexLocker locked(&lock());
            if (handedOut().contains(key)) continue;
        }
        if (!devicePortsFree(address)) continue;
        QMutexLocker locked(&lock());
        if (handedOut().contains(key)) continue;
        handedOut().insert(key);
        return address;
    }
    return {};
}

QHostAddress freeLoopbackAddress() {
    return pickFreeLoopbackAddress(
        [] {
            QMutexLocker locked(&lock());
            return randomLoopbackAddress();
        },
        kTries);
}

QHostAddress nowhereAddress() { return freeLoopbackAddress(); }

QString nowhereUrl() {
    return QStringLiteral("http://%1:%2").arg(nowhereAddress().toString()).arg(FakeDeviceServer::kMainPort);
}

}  // namespace morvel::testbed
