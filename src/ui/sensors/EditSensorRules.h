#pragma once
// The rules of the sensor editor, without widgets: the view functions and modes it offers, the
// limits shown through the sensor's view function, and the checks of Save.

#include "model/Sensors.h"
#include "model/TrackerData.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace morvel {

// The names of the view-function codes 0 to 27 ("u8" ... "sf16_div1000"); the name at position n
// is the name of code n.
const QStringList& viewFunctionNames();
// The name of a stored view-function code; none for a text that is not an integer and for a code
// outside the table (such as 255 from a device).
std::optional<QString> viewFunctionNameOf(const QString& viewFunction);
// The names of the view functions that fit a stored transform code, in the order offered.
QStringList availableViewFunctionNames(const QString& transformFunction);

// The mode codes that the sensor's catalogue entry offers (the last entry with that id), keeping
// only codes with a label, in the entry's order. Empty without an entry.
QList<int> offeredModeCodes(const QList<Sensors>& catalogue, const QString& globalId);
// The mode drop-down's value: the label of the stored mode, else the first label offered, else "".
QString shownModeLabel(const QString& modeFunction, const QStringList& offeredLabels);
// The stored code of a picked label: the first code with that label, "0" when none has it.
QString modeCodeOfLabel(const QString& label);

// A stored limit as the view function shows it (the limit read leniently, as the device's limits are).
QString limitToView(const QString& viewFunction, const QString& limit);
// A typed limit as the view function stores it, in decimal text.
QString limitToDevice(const QString& viewFunction, const QString& text);

// Whether the hold time is refused: a value from 1 to 4, however it is written ("4", "04", "004").
bool holdTimeRefused(const QString& holdTime);
// Whether another record of the device has the IPS name, compared trimmed and without regard to
// case (the sensor-list rules keep names unique that way).
bool ipsNameTakenByOther(const TrackerData& device, const TrackerSensors* edited, const QString& name);

enum class SensorSaveCheck { ok, duplicateName, refusedHoldTime };
SensorSaveCheck checkSensorSave(const TrackerData& device, const TrackerSensors* edited, const QString& ipsName,
                                const QString& holdTime);

// The editor's texts at Save.
struct SensorEdits {
    QString ipsName;
    QString lowerLimit;  // as typed, in the view
    QString upperLimit;  // as typed, in the view
    QString averaging;
    QString holdTime;
};
// Writes the edits into the device's record: mode and view function from the working copy, the
// limits converted by the copy's view function, the other texts as they are.
void applySensorEdits(TrackerSensors& record, const TrackerSensors& copy, const SensorEdits& edits);

}  // namespace morvel
