#pragma once
// The maker's servers as the tests and the demo see them.
//
// The device server answers on its four fixed ports (8390, 8195, 8181, 8150) of one loopback
// address. Its fake takes an address of its own that no other process uses (LoopbackAddress.h), so
// test files, and whole test runs of two checkouts, can run side by side: a test starts it with
// start() and points the state at host(). The account server and the settings-scheme server
// listen on any free port.

#include "FakeHttpServer.h"
#include "LoopbackAddress.h"

namespace morvel::testbed {

class FakeDeviceServer : public FakeHttpServer {
    Q_OBJECT
public:
    static constexpr quint16 kMainPort = 8390;
    static constexpr quint16 kDecoderPort = 8195;
    static constexpr quint16 kTachoTestPort = 8181;
    static constexpr quint16 kConfigPort = 8150;

    using FakeHttpServer::FakeHttpServer;

    // Listens on all four ports of a loopback address of its own, free at this moment
    // (freeLoopbackAddress(), and another one when that is taken meanwhile); false when none was
    // found.
    bool start();
    // Listens on all four ports of the address; false (with nothing listening) when any is taken.
    bool start(const QHostAddress& address);
    // The host to configure as the device server's host ("127.31.7.204").
    QString host() const { return address().toString(); }
};

// The account server and the settings-scheme server: plain fake servers on a free port.
class FakeAccountServer : public FakeHttpServer {
    Q_OBJECT
public:
    using FakeHttpServer::FakeHttpServer;
    bool start(const QHostAddress& address = QHostAddress::LocalHost) { return listenOn(address, 0) != 0; }
};

class FakeSchemeServer : public FakeHttpServer {
    Q_OBJECT
public:
    using FakeHttpServer::FakeHttpServer;
    bool start(const QHostAddress& address = QHostAddress::LocalHost) { return listenOn(address, 0) != 0; }
};

}  // namespace morvel::testbed
