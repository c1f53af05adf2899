#pragma once
// The maker's servers as the tests and the demo see them.
//
// The device server answers on its four fixed ports (8390, 8195, 8181, 8150) of one loopback
// address; each test picks an address of its own (127.0.0.2, 127.0.0.3, ...) so that tests can run
// side by side. The account server and the settings-scheme server listen on any free port.

#include "FakeHttpServer.h"

namespace morvel::testbed {

class FakeDeviceServer : public FakeHttpServer {
    Q_OBJECT
public:
    static constexpr quint16 kMainPort = 8390;
    static constexpr quint16 kDecoderPort = 8195;
    static constexpr quint16 kTachoTestPort = 8181;
    static constexpr quint16 kConfigPort = 8150;

    using FakeHttpServer::FakeHttpServer;

    // Listens on all four ports of the address; false (with nothing listening) when any is taken.
    bool start(const QHostAddress& address);
    // The host to configure as the device server's host ("127.0.0.2").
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
