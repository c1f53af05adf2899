#pragma once
// The views of the sensors page that add sensors: the category menu, the two catalogue tables and
// the scanned-sensor view, built with what the page gives each of them.

#include "SensorsScreen.h"

class QWidget;

namespace morvel {

// The view of one of the modes addCategoryMenu, simpleSensors, tachoSensors and scannedSensors.
QWidget* buildAddSensorView(SensorsScreen& page, SensorsViewMode mode);

// The scan type whose page flag is set, tested in the order CAN, BLE, CANLOG, CAN2 ("" when none).
QString pickedScanType(const SensorsScreen& page);

}  // namespace morvel
