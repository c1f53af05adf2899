#pragma once
// What the device sensor list shows: one row per sensor of the device, in the device's order,
// with the catalogue name of the sensor, its mode and its current value converted for display.
// Pure rules over the records, without widgets.

#include "model/Sensors.h"
#include "model/TrackerData.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace morvel {

class AppLocalizations;

// The label of a sensor mode code ("Got in range", ...) from the catalogue of texts; its
// "Unknown" for a code without a label and for a mode text that is not an integer. The first
// form takes the current catalogue.
QString modeFunctionName(const QString& modeFunction);
QString modeFunctionName(const QString& modeFunction, const AppLocalizations& texts);
// The codes that have a label, in order.
const QList<int>& modeFunctionCodes();

// The catalogue entry of a sensor: the first entry whose id, as decimal text, is the sensor's
// catalogue id text exactly. None without a match, or when the match's id is 0 or less.
const Sensors* catalogueEntry(const QList<Sensors>& catalogue, const QString& globalId);

// The same look-up over a whole catalogue at once: the decimal text of every id is written once,
// so finding the entries of a device's sensors costs one hash look-up each. The catalogue must
// outlive the index and stay unchanged while it is used.
class CatalogueIndex {
public:
    explicit CatalogueIndex(const QList<Sensors>& catalogue);
    const Sensors* find(const QString& globalId) const;

private:
    QHash<QString, const Sensors*> _first;  // the first entry of each id text
};

// The value of a sensor as the list shows it: converted by the entry's resolution and offset
// (one decimal when the resolution is below 1, none otherwise), or the name stored under the
// value text when the entry names values, followed by the entry's unit. Without an entry, the
// value text as it stands.
QString sensorValueText(const Sensors* entry, const QString& value);

// The value text a device reports for a sensor whose value, as the list converts it, is `shown`:
// the entry's resolution and offset undone, as the whole number the device holds. A decoded scan
// names the converted value, while the device's value lines (and so a sensor's value text) carry
// the unconverted one. Without an entry, or with an entry that converts nothing or cannot be
// undone (resolution 0), the value itself, whole numbers with ".0".
QString deviceValueText(const Sensors* entry, double shown);

// The name of a sensor in the list: the entry's name in the language ("uk" gives the Ukrainian
// one), else the IPS name; without an entry, "<ips> · <unknown> (#<id>)".
QString sensorDisplayName(const Sensors* entry, const TrackerSensors& sensor, const QString& language,
                          const QString& unknownText);

struct DeviceSensorRow {
    TrackerSensorsPtr sensor;  // the very record in the device's list
    int index = 0;             // its place in the device's whole list (0-based)
    QString position;          // index + 1, as text
    QString ipsName;
    QString sensorName;
    QString mode;
    QString value;
    bool known = false;          // a catalogue entry exists: the sensor can be edited
    bool duplicateName = false;  // the IPS name occurs more than once in the device's list (exactly)
};

// Whether a sensor passes the list's search: the lower-cased query is found in the lower-cased
// IPS name or sensor name (an empty query keeps every sensor).
bool matchesSensorSearch(const QString& query, const QString& ipsName, const QString& sensorName);

struct SensorRowTexts {
    QString language = QStringLiteral("en");  // "en" or "uk"
    QString unknown = QStringLiteral("Unknown");
};

// The rows of the device's sensors that pass the search, in the device's order.
QList<DeviceSensorRow> deviceSensorRows(const TrackerData& device, const QList<Sensors>& catalogue,
                                        const QString& query, const SensorRowTexts& texts = {});

}  // namespace morvel
