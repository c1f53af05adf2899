#pragma once
// The demo world: everything the application meets on a developer's desk without hardware. Three
// simulated trackers on pseudo-terminals (one locked with a port password), the fake device
// server on its own loopback address with a demo account whose fleet of 60 devices stands in three
// folders (more than a page of cards, and one folder of more than a page) and a firmware version
// table, the fake account server that admits the demo account, and the fake
// settings-scheme server with a scheme for each simulated hardware (every editor kind, both
// languages, an advanced group for PRO mode). The trackers report the status codes of a working
// tracker (one of them roams without a GPS fix), hold a value for every setting of their scheme,
// take the firmware update that the version table offers, restart locked on "INFO:kill", and count
// their work time from their last start. The
// hardware partition map offers every sensor category (TR10 all but CAN2 and CAN-Log); each
// simulated tracker answers the bus scans with a few frames, and the device server's decoder
// names the sensors in the frames it knows.

#include "DemoServers.h"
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
    // The port password (setting 0012) of the trackers that start unlocked.
    static constexpr const char* kPortPassword = "1357";

    // The bus devices every simulated tracker sees: a BLE beacon with a temperature and a humidity
    // sensor, and an engine's CAN frame.
    static constexpr const char* kBeaconMac = "C0FFEE000001";
    static constexpr const char* kEngineFrameId = "0CF00400";
    // The CAN-Log interface's odometer frame.
    static constexpr const char* kOdometerFrameId = "0000CA01";

    // Starts everything; false (with errorString()) when a server cannot listen or a
    // pseudo-terminal cannot be opened. The device server takes its fixed ports on the address
    // given, or without one on a loopback address of its own that no other process uses
    // (FakeDeviceServer::start()); the account and scheme servers take free ports on
    // `servicesAddress`.
    bool start(const QHostAddress& deviceServerAddress = QHostAddress(),
               const QHostAddress& servicesAddress = QHostAddress(QHostAddress::LocalHost));
    QString errorString() const { return error; }

    // The application's arguments that point it at this world (ports, servers).
    QStringList applicationArguments() const;
    // What a person needs to know to try it.
    QString instructions() const;

    QList<QPair<QString, QString>> ports() const;  // port name, pseudo-terminal link
    FakeDeviceServer& deviceServer() { return device; }
    FakeAccountServer& accountServer() { return account; }
    FakeSchemeServer& schemeServer() { return scheme; }
    // The simulated tracker behind the port name ("COM4"), or null.
    FakeTracker* tracker(const QString& port) const;
    // The IMEIs of the account's devices, in the order of the account's list: more than the
    // dashboard's page holds at any window size up to a full-HD screen.
    static QStringList accountImeis();
    // The account's devices the walks open, first in its list: with the simulated trackers before
    // them they stand on the dashboard's first page at every window size.
    static QStringList walkedImeis();
    // The folder of the account that holds more devices than the folder screen's page at any
    // window size up to a full-HD screen.
    static QString pagedFolder();
    // What a device of this hardware ("TR10", "TR20") holds at the start: setting id -> value for
    // every setting of its scheme, by id; the port password (0012), of which the scheme gives no
    // value, is `portPassword`.
    static QList<QPair<QString, QString>> deviceSettings(const QString& hw, const QString& portPassword);

    // What the servers hold and do for the account's devices (DemoServers.h); null before start().
    DemoServers* servers() const { return serverSide.get(); }
    // Receives what the servers tell a person (the recovery PIN, writes to account devices); may be
    // set before or after start().
    void setNoticeHandler(NoticeCallback handler) { notices = std::move(handler); }

private:
    // Answers the decoder's request with the sensors of the frames it knows.
    void answerDecoder(const RecordedRequest& request);

    FakeDeviceServer device;
    FakeAccountServer account;
    FakeSchemeServer scheme;
    QList<std::shared_ptr<FakeTracker>> trackers;
    QStringList portNames;
    QString error;
    std::unique_ptr<DemoServers> serverSide;
    NoticeCallback notices;
};

}  // namespace morvel::testbed
