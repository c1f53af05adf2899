#pragma once
// The one report of every sensor addition of the sensors workspace: a toast over the context's
// window naming the outcome; and the addition of a catalogue table's ticked rows.

#include "AddSensorRules.h"

#include "model/TrackerData.h"

class QObject;

namespace morvel {

class Data;

// Shows "Added successfully" (success) or the reason of the refusal (error) for the default
// toast duration over the context, and gives whether the sensor was added. Without a context
// nothing is shown.
bool handleAddSensorResult(QObject* context, AddSensorResult result);

// The done button of a catalogue table: adds the ticked rows to the selected device in order,
// stops at the first refusal and shows it (every row added: no toast), and notifies the state.
// Gives whether every ticked row was added.
bool addSelectedCatalogueSensors(QObject* context, Data& data, QList<ProxieSensor>& rows, CatalogueKind kind);

}  // namespace morvel
