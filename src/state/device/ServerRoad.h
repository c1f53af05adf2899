#pragma once
// A device of the account, read and written through the maker's device server.

#include "DeviceRoad.h"

#include <QByteArray>
#include <QMap>

namespace morvel {

class Data;

class ServerRoad final : public DeviceRoad {
public:
    explicit ServerRoad(Data& data) : _data(data) {}

    QCoro::Task<StatusRead> readStatuses(TrackerDataPtr device) override;
    QCoro::Task<std::optional<SettingsMap>> readSettings(TrackerDataPtr device) override;
    QCoro::Task<std::optional<SensorList>> readSensorTable(TrackerDataPtr device) override;
    QCoro::Task<std::optional<QString>> readOnlineStatus(TrackerDataPtr device) override;
    QCoro::Task<std::optional<WriteRefusal>> checkBeforeWrite(TrackerDataPtr) override { co_return std::nullopt; }
    QCoro::Task<SensorTableUpload> writeSensorTable(TrackerDataPtr device) override;
    QCoro::Task<SettingsUpload> writeSettings(TrackerDataPtr device, bool restart) override;
    // The restart rides on the settings write.
    QCoro::Task<> restartAfterWrite(TrackerDataPtr) override { co_return; }
    QCoro::Task<> restart(TrackerDataPtr device) override;
    QCoro::Task<QStringList> readRawScan(TrackerDataPtr device, QString type, ScanRepository& repository) override;
    QCoro::Task<FirmwareUpdate> updateFirmware(TrackerDataPtr device, QString firmware, QString mcu) override;
    // The server's reads hold no line: an opening reads the device whatever became of its screen.
    bool readsForOpening(QObject*) const override { return true; }
    bool takesRefreshedTable(const SensorList&) const override { return true; }
    QCoro::Task<> afterStatuses(TrackerDataPtr device) override;
    QCoro::Task<> afterRead(TrackerDataPtr device) override;
    bool openingFailed(const std::exception& error) override;

    // ---- the reads of one device, by IMEI ----
    // GET /api/status (20 s): the statuses, all 21 fields "" when nothing was read. The list's
    // entry for the IMEI takes the hardware version read.
    QCoro::Task<TrackerStatuses> getStatuses(QString imei);
    // GET /api/settings (15 s): id -> value; empty when nothing was read.
    QCoro::Task<SettingsMap> getSettings(QString imei);
    // GET /api/sensors and /api/values together (30 s for the pair): the sensors with their values;
    // none when the read failed (no reply, an "Error" body, a status other than "OK"/"OFFLINE", an
    // unreadable body), an empty list when the device has no sensors.
    QCoro::Task<std::optional<SensorList>> readSensors(QString imei);
    // GET /api/keys (15 s): the keys padded to 16 characters and sorted; the device list's entry
    // gets a copy (and the state notifies). Empty when nothing was read.
    QCoro::Task<QStringList> getKeys(QString imei);
    // GET /api/imeis (10 s): the device's status text in the account's list, "" when unknown.
    QCoro::Task<QString> isDeviceOnline(QString imei);
    // Decoders run on background workers. parseSensorBodies takes {"sensorsBody", "valuesBody"}
    // and gives none when the sensors status is not "OK"/"OFFLINE"; throws on an unreadable body.
    static std::optional<SensorList> parseSensorBodies(const QMap<QString, QByteArray>& bodies);
    // {"json": list body, "targetImei": imei} -> the entry's "status"; throws on an unreadable body.
    static QString findStatusInList(const QMap<QString, QByteArray>& input);

private:
    Data& _data;
};

}  // namespace morvel
