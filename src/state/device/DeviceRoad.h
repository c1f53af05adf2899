#pragma once
// The road by which one device is read and written: its COM port (SerialRoad) or the maker's
// device server (ServerRoad). A road moves data between the device and the records and holds the
// steps in which the two ways differ (when an opening reads, whether a refreshed table is taken, how
// a restart goes and what it leaves in the record); what a read changes in a device's record, the
// sensor-table rule, the snapshot, the restart rule and the checks before an upload are the
// session's (DeviceSession), written once for both roads.

#include "model/TrackerData.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>

namespace morvel {

// A status read. `reached` is false when the device gave nothing to go on with (a read that
// follows it stops); `record` is the record to take, none when the device's statuses stay.
struct StatusRead {
    bool reached = false;
    std::optional<TrackerStatuses> record;
};

// Why a write was not begun.
struct WriteRefusal {
    enum class Kind {
        notConnected,  // nothing answers where the device was found
        wrongDevice,   // another tracker answers there
    };
    Kind kind = Kind::notConnected;
    QString why;  // for the log
};

// What a sensor-table write did.
struct SensorTableUpload {
    bool written = false;  // confirmed, and read back as sent
    SensorList held;       // the device's table afterwards (taken when written)
    // What the device holds when the write was not confirmed.
    enum class Left {
        unchanged,    // its earlier table, or a table it confirmed and read back differently
        noSensors,    // none: the delete went through and no save followed
        unconfirmed,  // the new table was sent whole, and the device went away before confirming it
        unanswered,   // the server took the table and gave no answer in time: the new table or the earlier one
    };
    Left left = Left::unchanged;
};

// What a settings write did.
struct SettingsUpload {
    bool written = false;      // confirmed, and the device holds every setting sent
    bool answered = true;      // false: a COM device gave no settings back (it is not connected)
    bool unconfirmed = false;  // sent, and no answer came in time: the new settings or the earlier ones
    SettingsMap held;          // the device's settings afterwards (taken when written)
};

// What a firmware update did: whether the device took it, and its statuses read afterwards.
struct FirmwareUpdate {
    bool ok = false;
    std::optional<TrackerStatuses> record;
};

class ScanRepository;

class DeviceRoad {
public:
    virtual ~DeviceRoad() = default;

    // The device's statuses.
    virtual QCoro::Task<StatusRead> readStatuses(TrackerDataPtr device) = 0;
    // The device's settings; none when there is nothing to take (the settings stay).
    virtual QCoro::Task<std::optional<SettingsMap>> readSettings(TrackerDataPtr device) = 0;
    // The device's sensor table with its values; none when the read failed (which is not an
    // empty table).
    virtual QCoro::Task<std::optional<SensorList>> readSensorTable(TrackerDataPtr device) = 0;
    // The device's online status as its road knows it; none when the road keeps none.
    virtual QCoro::Task<std::optional<QString>> readOnlineStatus(TrackerDataPtr device) = 0;

    // Why the device cannot be written to now; none when it can.
    virtual QCoro::Task<std::optional<WriteRefusal>> checkBeforeWrite(TrackerDataPtr device) = 0;
    // Writes the sensor table (already renumbered) and reads back what the device holds.
    virtual QCoro::Task<SensorTableUpload> writeSensorTable(TrackerDataPtr device) = 0;
    // Writes the settings; `restart` asks for the restart that the changed settings need, which
    // the road sends with the settings or after them (restartAfterWrite).
    virtual QCoro::Task<SettingsUpload> writeSettings(TrackerDataPtr device, bool restart) = 0;
    // The restart that an upload's changed settings need, once both writes are done.
    virtual QCoro::Task<> restartAfterWrite(TrackerDataPtr device) = 0;
    // Restarts the device, and leaves its record as the road knows it afterwards (restarting, or
    // back with its statuses).
    virtual QCoro::Task<> restart(TrackerDataPtr device) = 0;

    // The raw lines of a bus scan of the given type ("CAN", "CAN2", "BLE" or "CANLOG"); the device
    // server's scans go through `repository`. Throws when the scan could not be had.
    virtual QCoro::Task<QStringList> readRawScan(TrackerDataPtr device, QString type, ScanRepository& repository) = 0;
    // Starts the firmware update to the given versions (both known, or the road refuses) and reads
    // the statuses afterwards.
    virtual QCoro::Task<FirmwareUpdate> updateFirmware(TrackerDataPtr device, QString firmware, QString mcu) = 0;

    // Whether an opening from `screen` reads the device now.
    virtual bool readsForOpening(QObject* screen) const = 0;
    // Whether a sensor table read by a refresh replaces the device's list.
    virtual bool takesRefreshedTable(const SensorList& table) const = 0;

    // Road-specific reads of an opening: after the statuses were taken (the SIM card's data) and
    // after the whole read (the keys).
    virtual QCoro::Task<> afterStatuses(TrackerDataPtr device) = 0;
    virtual QCoro::Task<> afterRead(TrackerDataPtr device) = 0;
    // An error of an opening's read: logged under the road's name; true when it goes on to the caller.
    virtual bool openingFailed(const std::exception& error) = 0;
};

}  // namespace morvel
