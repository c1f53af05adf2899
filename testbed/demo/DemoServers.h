#pragma once
// The demo world's server side: what the maker's device server and account server do for the
// account's devices, so that every workflow on an account device can be tried by hand.
//
// DemoDeviceServer keeps a small fleet (each device's status, settings, sensors and their values,
// keys, SIM plan, tachograph group, folder and description, firmware version) and answers every
// request the screens make for an account device from it; a write changes what it holds, so a
// read back shows it. It starts from the routes DemoWorld set: the account's list (GET /api/imeis)
// gives the devices, the firmware version table (GET /version) the firmware an update installs,
// and the scheme server's document the settings each device holds (every setting of the scheme of
// its hardware and firmware, with the scheme's value, or one made for its kind; a device whose
// version has no scheme holds the ids 0001, 0002, 0003 and 0012). The replies are set as the
// requests come in (requestReceived, DirectConnection), as DemoWorld's decoder does.
//
// DemoAccountServer answers the account server's four form actions: sign-in (any unknown name is
// admitted, as before; a registered or recovered account needs its password), registration of a
// new name, password recovery (the PIN goes to the notice callback, as an e-mail would go out)
// and the recovery check with that PIN, after which the notice callback tells the name and the new
// password that sign in from then on.

#include "FakeServers.h"
#include "model/Json.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

namespace morvel::testbed {

using NoticeCallback = std::function<void(const QString&)>;

// One device of the device server's list reply (GET /api/imeis), as the server words it: the
// status "online" or "offline", the timestamp the last contact in milliseconds since the epoch, as
// text.
Json deviceListEntry(const QString& imei, const QString& hw, const QString& sw, const QString& mcu,
                     const QString& description, const QString& folder, bool online, qint64 lastContactMs);

class DemoDeviceServer {
public:
    // IMEIs the server knows that are not in the account at start: added from the side menu they
    // join it. kForeignImei belongs to another company's account (401); any other IMEI is unknown
    // to the server (404).
    static QStringList spareImeis();
    static constexpr const char* kForeignImei = "350000000000900";
    // The ids a device holds when no scheme covers its version.
    static QStringList fallbackSettingIds();

    struct Sim {
        QString status = QStringLiteral("Enabled");  // "Enabled" or "Disabled", as the server words it
        QString description = QStringLiteral("Online");
        QString simOperator = QStringLiteral("Kyivstar");
        double volume = 0, volumeTx = 0, volumeRx = 0;
        int sms = 0, smsTx = 0, smsRx = 0;
        int resets = 0;  // connectivity resets asked for
    };
    struct Device {
        QString imei, hw, sw, mcu, description, folder, status;
        // The last contact of an offline device, in milliseconds since the epoch; an online one
        // reports every sending period (its setting 0001), so its last contact is always recent.
        qint64 silentSinceMs = 0;
        QString imsi;                             // the SIM id; an emnify card holds "8988303"
        QList<QPair<QString, QString>> settings;  // id, value, in the device's order
        Json sensors = Json::array();             // the sensor entries as the server lists them
        QStringList values;                       // the current value of each sensor, by position
        QStringList keys;                         // iButton keys
        QString uuid;                             // tachograph group
        std::optional<Sim> sim;                   // for an emnify card
        qint64 startedAtMs = 0;                   // the last start, in milliseconds since the epoch
        bool online = true;
        int reboots = 0;
        int updates = 0;  // firmware updates started
    };

    DemoDeviceServer(FakeDeviceServer& server, const QByteArray& schemeDocument, NoticeCallback notice);

    // What the server holds now (null / empty when it does not hold the device).
    const Device* device(const QString& imei) const;
    // The account's IMEIs in the order of the list.
    QStringList accountImeis() const;
    QString setting(const QString& imei, const QString& id) const;
    // The device's last contact with the server at `nowMs`, in milliseconds since the epoch: the
    // last report of its sending period while it is online.
    qint64 lastContactMs(const Device& d, qint64 nowMs) const;

private:
    void handle(const RecordedRequest& request);
    void reply(const RecordedRequest& request, const QByteArray& body, int status = 200);
    QByteArray listBody() const;
    QByteArray statusBody(const Device& d) const;
    Device* find(const QString& imei);
    Device* findByIccid(const QString& iccid);
    Device makeDevice(const QString& imei, const QString& hw, const QString& sw, const QString& mcu) const;
    QList<QPair<QString, QString>> schemeSettings(const QString& hw, const QString& sw) const;
    QStringList rawScan(const QString& path, const QString& canNum) const;
    void notice(const QString& text) const;

    FakeDeviceServer& server;
    NoticeCallback noticeCallback;
    QByteArray schemes;
    QList<Device> account;                                 // in the list's order
    std::map<QString, Device> spares;                      // known to the server, in no account
    QHash<QString, QPair<QString, QString>> versionTable;  // hw -> newest sw, mcu
};

class DemoAccountServer {
public:
    static constexpr const char* kDemoEmail = "demo@example.com";

    struct Account {
        QString password, email, token;
    };

    DemoAccountServer(FakeAccountServer& server, const QString& demoUser, const QString& demoPassword,
                      const QString& demoToken, NoticeCallback notice);

    // The account of the name (case-insensitive), or null.
    const Account* account(const QString& user) const;
    // The PIN last sent to the e-mail and not yet used, or "".
    QString pendingPin(const QString& email) const;

private:
    void handle(const RecordedRequest& request);
    void answer(const QByteArray& body);
    QString userOfEmail(const QString& email) const;

    FakeAccountServer& server;
    NoticeCallback noticeCallback;
    QString demoToken;
    std::map<QString, Account> accounts;  // by lower-cased name
    QHash<QString, QString> pins;         // lower-cased e-mail -> PIN
};

// Both, installed on the demo world's servers.
class DemoServers {
public:
    DemoServers(FakeDeviceServer& device, FakeAccountServer& account, const QByteArray& schemeDocument,
                const QString& demoUser, const QString& demoPassword, const QString& demoToken, NoticeCallback notice)
        : deviceSide(device, schemeDocument, notice), accountSide(account, demoUser, demoPassword, demoToken, notice) {}
    DemoDeviceServer& device() { return deviceSide; }
    DemoAccountServer& account() { return accountSide; }

private:
    DemoDeviceServer deviceSide;
    DemoAccountServer accountSide;
};

}  // namespace morvel::testbed
