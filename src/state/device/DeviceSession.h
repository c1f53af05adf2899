#pragma once
// One device's reads and writes, whichever road reaches it. The session picks the road by the
// device's source (roadFor, the one place that does) and holds once the rules both roads share:
// what a read changes in the device's record, the rule that keeps an upload from erasing the
// device's sensors, the settings snapshot and the restart it decides, the checks before an upload,
// and what the caller is told at the end.

#include "DeviceRoad.h"
#include "SerialRoad.h"
#include "ServerRoad.h"
#include "UploadResult.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

namespace morvel {

class Data;

// How a refresh of the sensor table ended.
enum class SensorRefresh { taken, unchanged, failed };

class DeviceSession {
public:
    explicit DeviceSession(Data& data);

    // The road that reaches the device; none for a device of no known source.
    DeviceRoad* roadFor(const TrackerData& device);
    SerialRoad& serialRoad() { return _serial; }
    ServerRoad& serverRoad() { return _server; }

    // Makes the device the selected one and opens the management screen over `screen`; a device
    // not read yet is read first (under the overlay), and a failed read ends in an error toast.
    // One opening at a time: a tap while another opening runs is ignored.
    QCoro::Task<> open(QObject* screen, TrackerDataPtr device);
    // The whole read of an opening over the given road: statuses, settings (new ids join the
    // snapshot), the sensor table and what the road adds.
    QCoro::Task<> read(DeviceRoad& road, TrackerDataPtr device);
    // The statuses again (and the online status where the road keeps one). Errors reach the caller.
    QCoro::Task<> refreshStatuses(TrackerDataPtr device);
    // The sensor table again, when `screen` is still shown after the read.
    QCoro::Task<SensorRefresh> refreshSensorTable(QObject* screen, TrackerDataPtr device);

    // Writes the device's settings and sensors, checks that the device confirmed every step and
    // holds what was sent, and restarts it when setting "0004" or "0015" changed since the snapshot.
    QCoro::Task<UploadResult> upload(TrackerDataPtr device);
    // Reads the device's settings and sensors again, dropping the edits.
    QCoro::Task<int> download(TrackerDataPtr device);
    // Restarts the device. Errors of the device link reach the caller.
    QCoro::Task<> restart(TrackerDataPtr device);

    // What the user is told when the device could not be read: the catalogue key, and its text.
    static QString notReadMessageKey(const TrackerData& device);
    QString notReadText(const TrackerData& device) const;

    // Updates the device's firmware to the given versions and takes the statuses it then reports
    // (and their hardware version); true when the device took the update.
    QCoro::Task<bool> updateFirmware(TrackerDataPtr device, QString firmware, QString mcu);

    // The sensor-table rule: a table that was read replaces the device's; a failed read keeps what
    // the device held, and a device left with no table is marked unread, so that no upload sends an
    // empty table in place of the device's real one.
    void takeSensorTable(const TrackerDataPtr& device, const std::optional<SensorList>& table);
    bool sensorTableUnread(const TrackerDataPtr& device) const;
    void markSensorTable(const TrackerDataPtr& device, bool read);
    // The settings read: they become the device's, and ids new to the snapshot join it.
    static void takeSettings(TrackerData& device, const SettingsMap& settings);
    // Whether a restart is needed: "0004" or "0015" of the snapshot differs from the settings.
    static bool needsRestart(const TrackerData& device);
    // A device on its way to restart: offline, no work time, no time stamp.
    static void markRestarting(TrackerData& device);

private:
    Data& _data;
    SerialRoad _serial;
    ServerRoad _server;
    bool _opening = false;
    QList<std::weak_ptr<TrackerData>> _unreadSensorTables;
};

}  // namespace morvel
