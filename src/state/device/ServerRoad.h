#pragma once
// A device of the account, read and written through the maker's device server.

#include "DeviceRoad.h"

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
    bool restartsWithSettings() const override { return true; }
    QCoro::Task<bool> restart(TrackerDataPtr device) override;
    bool restartWaitsForDevice() const override { return false; }
    QCoro::Task<QStringList> readRawScan(TrackerDataPtr device, QString type, ScanRepository& repository) override;
    QCoro::Task<FirmwareUpdate> updateFirmware(TrackerDataPtr device, QString firmware, QString mcu) override;
    bool readsOnlyForShownScreen() const override { return false; }
    bool emptyRefreshKeepsList() const override { return false; }
    QCoro::Task<> afterStatuses(TrackerDataPtr device) override;
    QCoro::Task<> afterRead(TrackerDataPtr device) override;
    bool openingFailed(const std::exception& error) override;

private:
    Data& _data;
};

}  // namespace morvel
