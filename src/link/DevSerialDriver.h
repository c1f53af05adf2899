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

class DevSerialDriver {
public:
    virtual ~DevSerialDriver() = default;

    virtual QCoro::Task<QStringList> getDevList() = 0;
    virtual QCoro::Task<QString> getStatus(QString imei) = 0;
    virtual QCoro::Task<QStringList> getSettings(QString imei) = 0;
    virtual QCoro::Task<QStringList> getSensors(QString imei) = 0;
    virtual QCoro::Task<QStringList> getSensorsValue(QString imei) = 0;
    virtual QCoro::Task<QStringList> getCanRaw(QString imei) = 0;
    virtual QCoro::Task<QStringList> getCan2Raw(QString imei) = 0;
    virtual QCoro::Task<QStringList> getCanLogRaw(QString imei) = 0;
    virtual QCoro::Task<QStringList> getBleRaw(QString imei) = 0;
    virtual QCoro::Task<QStringList> setSettings(QString imei, QStringList lines) = 0;
    virtual QCoro::Task<QStringList> setSensors(QString imei, QStringList lines) = 0;
    virtual QCoro::Task<std::optional<QString>> registerScannedPort(QString portName, QStringList lines) = 0;
    virtual QCoro::Task<QStringList> requestSet(Command command, QString portName, QStringList data) = 0;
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
    QCoro::Task<QStringList> getSensors(QString imei) override;
    QCoro::Task<QStringList> getSensorsValue(QString imei) override;
    QCoro::Task<QStringList> getCanRaw(QString imei) override;
    QCoro::Task<QStringList> getCan2Raw(QString imei) override;
    QCoro::Task<QStringList> getCanLogRaw(QString imei) override;
    QCoro::Task<QStringList> getBleRaw(QString imei) override;
    QCoro::Task<QStringList> setSettings(QString imei, QStringList lines) override;
    QCoro::Task<QStringList> setSensors(QString imei, QStringList lines) override;
    QCoro::Task<std::optional<QString>> registerScannedPort(QString portName, QStringList lines) override;
    QCoro::Task<QStringList> requestSet(Command command, QString portName, QStringList data) override;

    // The worker's stream of device-locked notices.
    SerialWorker& passError() { return worker; }

    static QString _getImei(const QString& infoStatReply);

    const QHash<QString, QString>& portByImei() const { return _portByImei; }
    AsyncLock& lock() { return _lock; }
    SerialWorker& serialWorker() { return worker; }

protected:
    QCoro::Task<QStringList> _locked(Command command, QString imei);

    SerialWorker& worker;
    QHash<QString, QString> _portByImei;
    AsyncLock _lock;
    std::function<QStringList()> excludedPorts;
    int writePauseMs = 1000;

private:
    static SerialWorker& defaultWorker();
};

}  // namespace morvel
