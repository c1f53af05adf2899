/*
 * Turns an add-sensor result into a toast and a success flag. Also adds a catalogue table's ticked
 * rows to the selected tracker through addTickedSensors, showing only a refusal and notifying
 * listeners whether or not one occurred.
 */
#include "HandleAddSensorResult.h"

#include "state/Data.h"
#include "state/Feedback.h"
#include "kit/AppLocalizations.h"

namespace morvel {

bool handleAddSensorResult(QObject* context, AddSensorResult result) {
    if (!context) return result == AddSensorResult::success;
    const AddSensorResultToast toast = addSensorResultToast(result, AppLocalizations::current());
    showToast(context, toast.text, toast.success ? ToastType::success : ToastType::error);
    return toast.success;
}

bool addSelectedCatalogueSensors(QObject* context, Data& data, QList<ProxieSensor>& rows, CatalogueKind kind) {
    const TrackerDataPtr device = data.selectedTracker;
    // Without a selected tracker nothing is added and no listener is notified.
    if (!device) return false;
    const std::optional<AddSensorResult> refusal = addTickedSensors(*device, rows, kind);
    if (refusal) handleAddSensorResult(context, *refusal);
    data.notifyListeners();
    return !refusal;
}

}  // namespace morvel
