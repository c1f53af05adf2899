#pragma once
// A device on a COM port, read and written through the serial device facade.

#include "link/Command.h"
#include "link/SerialBackend.h"
#include "DeviceRoad.h"

namespace morvel {

class Data;
class DevSerialDriverImpl;

class SerialRoad final : public DeviceRoad {
public:
    explicit SerialRoad(Data& data);

    QCoro::Task<StatusRead> readStatuses(TrackerDataPtr device) override;
    QCoro::Task<std::optional<SettingsMap>> readSettings(TrackerDataPtr device) override;
    QCoro::Task<std::optional<SensorList>> readSensorTable(TrackerDataPtr device) override;
    QCoro::Task<std::optional<QString>> readOnlineStatus(TrackerDataPtr device) override;
    QCoro::Task<std::optional<WriteRefusal>> checkBeforeWrite(TrackerDataPtr device) override;
    QCoro::Task<SensorTableUpload> writeSensorTable(TrackerDataPtr device) override;
    QCoro::Task<SettingsUpload> writeSettings(TrackerDataPtr device, bool restart) override;
    QCoro::Task<> restartAfterWrite(TrackerDataPtr device) override;
    QCoro::Task<> restart(TrackerDataPtr device) override;
    QCoro::Task<QStringList> readRawScan(TrackerDataPtr device, QString type, ScanRepository& repository) override;
    QCoro::Task<FirmwareUpdate> updateFirmware(TrackerDataPtr device, QString firmware, QString mcu) override;
    bool readsForOpening(QObject* screen) const override;
    bool takesRefreshedTable(const SensorList& table) const override;
    QCoro::Task<> afterStatuses(TrackerDataPtr) override { co_return; }
    QCoro::Task<> afterRead(TrackerDataPtr) override { co_return; }
    bool openingFailed(const std::exception& error) override;

    // The ports themselves, before a device is known on them.
    // One status line per tracker found on the COM ports (the ports are mapped to their IMEIs).
    QCoro::Task<QStringList> discoverPorts();
    // The ports the last discovery could not open because the user may not or another program
    // holds them.
    QList<RefusedPort> refusedPorts() const;
    // Sends the port password to a locked port; the device's answer.
    QCoro::Task<QString> unlockPort(QString password, QString portName);
    // Sends a command to a port, whatever device is on it; the reply lines.
    QCoro::Task<QStringList> sendToPort(Command command, QString portName);
    // Maps the port to the IMEI of its status reply; the status line, none for no reply.
    QCoro::Task<std::optional<QString>> registerPort(QString portName, QStringList statusReply);

    // Writes setting 0008 of a COM device and saves it; "OK" only when the device's settings, read
    // back after the save, hold the value. Where the entry already holds a read 0008, it takes the
    // value too, so that a later upload does not write the old owner back.
    QCoro::Task<QString> writeOwnerSetting(TrackerDataPtr device, QString value, QString operation);

private:
    Data& _data;
    DevSerialDriverImpl& _driver;
};

}  // namespace morvel
