#pragma once
// The device link as the rest of the system sees it: operations addressed by a tracker's IMEI.
// One lock lets one device operation run at a time, in call order.

#include "AsyncLock.h"
#include "Command.h"
#include "SerialDriver.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace morvel {

class SerialWorker;

// What a write of the sensor table did, step by step, so that the caller can tell the user what
// the device holds even when the tracker hung up (its port went away) part way:
//
//   deleteSent deleted saveSent saved | the device holds (held())
//   false      -       -        -     | its old table: nothing reached it            Unchanged
//   true       false   -        -     | its old table or none: delete unconfirmed     OldOrNone
//   true       true    false    -     | no sensors: deleted, the save never went out  None
//   true       true    true     false | no sensors, or the new table, unconfirmed     NoneOrNew
//   true       true    true     true  | the new table                                 New
//
// A read-back, when there is one, is what the device holds, whatever the steps say.
struct SensorTableWrite {
    bool deleted = false;  // the device confirmed deleting its sensors
    bool saved = false;    // the device confirmed saving the new ones (tried only after a confirmed delete)
    std::optional<QStringList> readBack;  // the table read afterwards; none when that read failed
    bool deleteSent = false;              // "SENS:delete:0" went out on the port in full
    bool saveSent = false;                // every sensor line and then "SENS:save" went out on the port in full

    enum class Held { Unchanged, OldOrNone, None, NoneOrNew, New };
    // What the steps say the device holds (see the table above).
    Held held() const {
        if (saved) return Held::New;
        if (deleted) return saveSent ? Held::NoneOrNew : Held::None;
        return deleteSent ? Held::OldOrNone : Held::Unchanged;
    }
};

// What a write of the settings did.
struct SettingsWrite {
    bool saved = false;                   // the device confirmed saving the settings
    std::optional<QStringList> readBack;  // the settings read afterwards; none when that read failed
};

class DevSerialDriver {
public:
    virtual ~DevSerialDriver() = default;

    virtual QCoro::Task<QStringList> getDevList() = 0;
    virtual QCoro::Task<QString> getStatus(QString imei) = 0;
    virtual QCoro::Task<QStringList> getSettings(QString imei) = 0;
    virtual QCoro::Task<QStringList> getSensorsValue(QString imei) = 0;
    virtual QCoro::Task<QStringList> getCanRaw(QString imei) = 0;
    virtual QCoro::Task<QStringList> getCan2Raw(QString imei) = 0;
    virtual QCoro::Task<QStringList> getCanLogRaw(QString imei) = 0;
    virtual QCoro::Task<QStringList> getBleRaw(QString imei) = 0;
    // The sensor table read so that a failed read (no answer, no end of reply, unknown IMEI)
    // gives nothing, while a device with no sensors gives an empty list.
    virtual QCoro::Task<std::optional<QStringList>> readSensorTable(QString imei) = 0;
    // The sensor write of an upload, every step checked: the delete, then (only when the device
    // confirmed it) the save of the lines, then the read-back of readSensorTable. The report says
    // which lines went out and which the device confirmed (SensorTableWrite).
    virtual QCoro::Task<SensorTableWrite> writeSensorTable(QString imei, QStringList lines) = 0;
    // The settings write of an upload: the save of the lines, checked, then the read-back as a
    // whole read.
    virtual QCoro::Task<SettingsWrite> writeSettings(QString imei, QStringList lines) = 0;
    // The reads and writes by their first names: the same exchanges, the lines alone (empty when
    // the read or read-back failed).
    QCoro::Task<QStringList> getSensors(QString imei);
    QCoro::Task<QStringList> setSensors(QString imei, QStringList lines);
    QCoro::Task<QStringList> setSettings(QString imei, QStringList lines);
    virtual QCoro::Task<std::optional<QString>> registerScannedPort(QString portName, QStringList lines) = 0;
    virtual QCoro::Task<QStringList> requestSet(Command command, QString portName, QStringList data) = 0;

    virtual QCoro::Task<bool> rebootDevice(QString imei) = 0;
    virtual QCoro::Task<QString> setPassword(QString password, QString portName) = 0;
    virtual QCoro::Task<bool> waitReboot(QString imei) = 0;
    virtual QCoro::Task<QStringList> FOTAmcu(QString imei) = 0;
    virtual QCoro::Task<QStringList> FOTAcpu(QString imei) = 0;
    virtual QCoro::Task<QString> safeFOTA(QString imei, QString firmwareVersion, QString mcuVersion,
                                          QString password) = 0;
};

// What the reboot needs from the layers above: the device's port password (its setting "0012"
// when the device list holds it, else none) and the loading overlay's text, by catalogue key
// ("waitingForReboot", "passwordVerificationTitle").
struct RebootHooks {
    std::function<std::optional<QString>(const QString& imei)> portPassword;
    std::function<void(const QString& messageKey)> overlayText;
};

// The waits of the reboot; tests shorten them.
struct RebootTiming {
    int restartWaitMs = 2000;  // how long the restart exchange is waited for
    int bootWaitMs = 6000;     // then the pause before the first unlock try
    int retryPauseMs = 800;    // after each failed unlock try
    int tries = 4;
};

class DevSerialDriverImpl : public QObject, public DevSerialDriver {
    Q_OBJECT
public:
    // `excludedPorts` gives the ports a discovery never probes (the application state's
    // restricted ports); until start-up supplies it, none are excluded.
    explicit DevSerialDriverImpl(SerialWorker& worker = defaultWorker(), QObject* parent = nullptr);

    void setExcludedPortsProvider(std::function<QStringList()> provider) { excludedPorts = std::move(provider); }
    // The pause after a save before the read-back (1 s).
    void setWritePauseMs(int ms) { writePauseMs = ms; }

    QCoro::Task<QStringList> getDevList() override;
    QCoro::Task<QString> getStatus(QString imei) override;
    QCoro::Task<QStringList> getSettings(QString imei) override;
    QCoro::Task<QStringList> getSensorsValue(QString imei) override;
    QCoro::Task<QStringList> getCanRaw(QString imei) override;
    QCoro::Task<QStringList> getCan2Raw(QString imei) override;
    QCoro::Task<QStringList> getCanLogRaw(QString imei) override;
    QCoro::Task<QStringList> getBleRaw(QString imei) override;
    QCoro::Task<std::optional<QStringList>> readSensorTable(QString imei) override;
    QCoro::Task<SensorTableWrite> writeSensorTable(QString imei, QStringList lines) override;
    QCoro::Task<SettingsWrite> writeSettings(QString imei, QStringList lines) override;
    QCoro::Task<std::optional<QString>> registerScannedPort(QString portName, QStringList lines) override;
    QCoro::Task<QStringList> requestSet(Command command, QString portName, QStringList data) override;

    // Reboot, unlock and firmware update.
    void setRebootHooks(RebootHooks hooks) { rebootHooks = std::move(hooks); }
    void setRebootTiming(RebootTiming timing) { rebootTiming = timing; }
    QCoro::Task<bool> rebootDevice(QString imei) override;
    QCoro::Task<QString> setPassword(QString password, QString portName) override;
    QCoro::Task<bool> waitReboot(QString imei) override;
    QCoro::Task<QStringList> FOTAmcu(QString imei) override;
    QCoro::Task<QStringList> FOTAcpu(QString imei) override;
    // "UPDATE ERROR" at once, with nothing sent, when either wanted version is empty or blank.
    QCoro::Task<QString> safeFOTA(QString imei, QString firmwareVersion, QString mcuVersion, QString password) override;
    static QStringList _parseVersions(const QString& infoStatReply);

    // The worker's stream of device-locked notices.
    SerialWorker& passError() { return worker; }

    static QString _getImei(const QString& infoStatReply);

    const QHash<QString, QString>& portByImei() const { return _portByImei; }
    // The ports the last discovery (getDevList) could not open because the user may not or another
    // program holds them, in the order of the scan.
    const QList<RefusedPort>& refusedPorts() const { return _refusedPorts; }
    AsyncLock& lock() { return _lock; }
    SerialWorker& serialWorker() { return worker; }

protected:
    // Under the lock: the command to the IMEI's port; none for an IMEI no scan found.
    QCoro::Task<std::optional<ExchangeReply>> _send(Command command, QString imei, QStringList data);
    // The reply lines of _send (empty for an unknown IMEI).
    QCoro::Task<QStringList> _locked(Command command, QString imei);

    SerialWorker& worker;
    QHash<QString, QString> _portByImei;
    QList<RefusedPort> _refusedPorts;
    AsyncLock _lock;
    std::function<QStringList()> excludedPorts;
    int writePauseMs = 1000;
    RebootHooks rebootHooks;
    RebootTiming rebootTiming;

private:
    static SerialWorker& defaultWorker();
};

}  // namespace morvel
