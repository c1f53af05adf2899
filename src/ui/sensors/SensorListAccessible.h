#pragma once
// What a screen reader is told of the sensor list: a table whose rows are the sensors. The tick of
// a row is a check box named by its row ("Select sensor 2 (FUEL_1)") that says whether it is
// checked; the edit and delete cells are buttons named by their row, which a reader can press; the
// other cells are read by their texts. A cell has the focus only while the table has it, so that
// nothing under a dialog seems focused.

namespace morvel {

// Installs the interface of SensorListTable; calling it again does nothing.
void installSensorListAccessibility();

}  // namespace morvel
