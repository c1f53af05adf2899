/*
 * Maps each add-sensor result to its localized text and shows it as a toast, so the raw editor and
 * the constructor report outcomes the same way.
 */
#include "AddOutcome.h"

#include "Feedback.h"
#include "kit/AppLocalizations.h"

namespace morvel {

QString addSensorOutcomeText(AddSensorResult result) {
    const AppLocalizations& t = AppLocalizations::current();
    switch (result) {
    case AddSensorResult::success:
        return t.addedSuccessfully();
    case AddSensorResult::maxTotalSensorsReached:
        return t.maxSensors100();
    case AddSensorResult::maxBleSensorsReached:
        return t.maxBleSensors();
    case AddSensorResult::maxBleMacReached:
        return t.maxBleMacAddresses();
    case AddSensorResult::duplicateIpsName:
        return t.duplicateIpsName();
    }
    // A value outside the listed cases gets the success text.
    return t.addedSuccessfully();
}

bool showAddSensorOutcome(QObject* anchor, AddSensorResult result) {
    // Only success counts; every refusal becomes an error toast and a false return, which callers
    // can use to skip their follow-up steps.
    const bool ok = result == AddSensorResult::success;
    showToast(anchor, addSensorOutcomeText(result), ok ? ToastType::success : ToastType::error);
    return ok;
}

}  // namespace morvel
