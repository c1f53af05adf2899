#pragma once
// Scanning one bus of the selected device, and adding a scanned sensor to it.
//
// A scan reads the raw lines of the bus (from the device server for a device of the account,
// from the device over its COM port otherwise), has the decode server name the sensors in them,
// keeps both in the scan type's fields of the state, and makes them the ones in use. Offline work
// refuses every scan before anything is asked.

#include "model/LibUnit.h"
#include "model/Sensors.h"
#include "model/TrackerData.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace morvel {

class Data;
class ScanRepository;

// How a scan makes its repository; by default over the state's authorising client. Tests may
// put another in its place (null puts the default back).
using ScanRepositoryFactory = std::function<std::unique_ptr<ScanRepository>(Data&)>;
void setScanRepositoryFactory(ScanRepositoryFactory factory);

// Scans the bus of `type` for the selected device under the loading overlay, then runs `rebuild`
// when `page` is still shown. `fromToolbar`: the toolbar's scan button, which also logs an error.
QCoro::Task<> scanSensors(QPointer<QWidget> page, Data* data, QString type, bool fromToolbar,
                          std::function<void()> rebuild);

// The new sensor of a decoded entry, under a free IPS name, added to the device's table. Its value
// is held as the device reports it, unconverted by the entry of `catalogue` (the state's
// allSensors) that the sensor list converts it with.
AddSensorResult addScannedSensor(TrackerData& device, const LibUnitEntity& entry, const QList<Sensors>& catalogue);

}  // namespace morvel
