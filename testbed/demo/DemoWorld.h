#pragma once
// The demo world: everything the application meets on a developer's desk without hardware. Three
// simulated trackers on pseudo-terminals (one locked with a port password), the fake device
// server on its own loopback address with a demo account whose devices stand in two folders and a
// firmware version table, the fake account server that admits the demo account, and the fake
// settings-scheme server with a scheme for each simulated hardware.

#include "FakeServers.h"
#include "FakeTracker.h"

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace morvel::testbed {

class DemoWorld {
public:
    static constexpr const char* kUser = "demo";
    static constexpr const char* kPassword = "demo";
    static constexpr const char* kToken = "demo-account-token";
    static constexpr const char* kLockedPassword = "4321";

    // Starts everything; false (with errorString()) when a server cannot listen or a
    // pseudo-terminal cannot be opened.
    bool start(const QHostAddress& deviceServerAddress = QHostAddress(QStringLiteral("127.0.0.50")));
    QString errorString() const { return error; }

    // The application's arguments that point it at this world (ports, servers).
    QStringList applicationArguments() const;
    // What a person needs to know to try it.
    QString instructions() const;

    QList<QPair<QString, QString>> ports() const;  // port name, pseudo-terminal link
    FakeDeviceServer& deviceServer() { return device; }
    FakeAccountServer& accountServer() { return account; }
    FakeSchemeServer& schemeServer() { return scheme; }
    // The IMEIs of the account's devices, in the order of the account's list.
    static QStringList accountImeis();

private:
    FakeDeviceServer device;
    FakeAccountServer account;
    FakeSchemeServer scheme;
    QList<std::shared_ptr<FakeTracker>> trackers;
    QStringList portNames;
    QString error;
};

}  // namespace morvel::testbed
