#pragma once
// The toast that reports adding one sensor to the device's table, for the raw bit-range editor
// and the fuel-level constructor.

#include "TrackerData.h"

#include <QString>

class QObject;

namespace morvel {

// The catalogue text of an outcome: "Added successfully" or the reason of the refusal.
QString addSensorOutcomeText(AddSensorResult result);
// Shows the outcome as a success or error toast over the anchor; true for a success.
bool showAddSensorOutcome(QObject* anchor, AddSensorResult result);

}  // namespace morvel
