/*
 * Turns a device's sensor records and the sensor catalogue into the texts of the sensor list. Mode
 * labels come from one table of codes and text accessors, read against a chosen catalogue of
 * texts. Catalogue entries are found by the decimal text of their id, either by a linear search or
 * through a hash built once per list. deviceSensorRows counts IPS names over the whole device,
 * then builds, filters and fills one row per non-null record.
 */
#include "SensorRows.h"

#include "model/Numbers.h"
#include "kit/AppLocalizations.h"

#include <QHash>

#include <cmath>

namespace morvel {

namespace {

// Pairs a mode code with the accessor of its label, so one table serves any language's texts.
struct ModeLabel {
    int code;
    QString (AppLocalizationsAccessors::*label)() const;
};

// Code 6 has no entry, so it reads as unknown and is never offered as a mode.
const ModeLabel kModeLabels[] = {
    {0, &AppLocalizationsAccessors::modeGotInRange},      {1, &AppLocalizationsAccessors::modeOutputControl},
    {2, &AppLocalizationsAccessors::modeInAndOutOfRange}, {3, &AppLocalizationsAccessors::modeMonitoring},
    {4, &AppLocalizationsAccessors::modeDelta},           {5, &AppLocalizationsAccessors::modeGenerationByCondition},
    {7, &AppLocalizationsAccessors::modeCompare},
};

// A real written with a fixed number of decimals, without a minus sign on a zero.
QString fixed(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    // Example: -0.04 with one decimal prints as "-0.0"; removing zeros and the point leaves
    // nothing, so the sign is dropped and "0.0" shown.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty())
        text.remove(0, 1);
    return text;
}

}  // namespace

QString modeFunctionName(const QString& modeFunction) {
    return modeFunctionName(modeFunction, AppLocalizations::current());
}

QString modeFunctionName(const QString& modeFunction, const AppLocalizations& texts) {
    const std::optional<std::int64_t> code = parseInteger(modeFunction);
    if (code)
        for (const ModeLabel& m : kModeLabels)
            if (m.code == *code) return (texts.*m.label)();
    return texts.unknownLabel();
}

const QList<int>& modeFunctionCodes() {
    static const QList<int> codes = [] {
        QList<int> out;
        for (const ModeLabel& m : kModeLabels) out << m.code;
        return out;
    }();
    return codes;
}

const Sensors* catalogueEntry(const QList<Sensors>& catalogue, const QString& globalId) {
    for (const Sensors& entry : catalogue) {
        // The first text match decides: an id of 0 or less gives null. Because the comparison is
        // textual, "07" does not find id 7.
        if (QString::number(entry.globalID) == globalId) return entry.globalID > 0 ? &entry : nullptr;
    }
    return nullptr;
}

CatalogueIndex::CatalogueIndex(const QList<Sensors>& catalogue) {
    _first.reserve(catalogue.size());
    for (const Sensors& entry : catalogue) {
        const QString id = QString::number(entry.globalID);
        // Only the first entry per id text is kept, matching catalogueEntry's first-match rule.
        if (!_first.contains(id)) _first.insert(id, &entry);
    }
}

const Sensors* CatalogueIndex::find(const QString& globalId) const {
    // A missing key yields null, and ids of 0 or less are rejected as in catalogueEntry.
    const Sensors* entry = _first.value(globalId);
    return entry && entry->globalID > 0 ? entry : nullptr;
}

QString sensorValueText(const Sensors* entry, const QString& value) {
    if (!entry) return value;
    QString shown = value;
    // Example: resolution 0.1, offset -40 and value "523" give 52.3 - 40 = 12.3, shown as "12.3"
    // because the resolution is below 1.
    if (entry->offset != 0 || entry->resolution != 1) {
        if (const std::optional<double> number = parseReal(value)) {
            const double converted = *number * entry->resolution + entry->offset;
            // Non-numeric text, or a result that is not finite, keeps the raw value text.
            if (std::isfinite(converted)) shown = fixed(converted, entry->resolution < 1 ? 1 : 0);
        }
    }
    if (!entry->valeNames.empty()) {
        // The look-up uses the raw text, and a named-value table overrides any conversion: an
        // unnamed value is shown raw, not converted.
        const auto named = entry->valeNames.find(value);
        shown = named != entry->valeNames.end() ? named->second : value;
    }
    if (!entry->unit.isEmpty()) shown += QLatin1Char(' ') + entry->unit;
    return shown;
}

QString deviceValueText(const Sensors* entry, double shown) {
    if (!entry || (entry->offset == 0 && entry->resolution == 1) || entry->resolution == 0 || !std::isfinite(shown))
        return writeRealWithPoint(shown);
    // Example with resolution 0.1 and offset -40: 12.3 gives 52.3 / 0.1, about 522.99999, which
    // rounds to 523.
    const double device = std::round((shown - entry->offset) / entry->resolution);
    // Beyond this a double no longer holds every whole number.
    if (!std::isfinite(device) || std::fabs(device) > 9007199254740992.0) return writeRealWithPoint(shown);
    return QString::number(static_cast<qint64>(device));
}

QString sensorDisplayName(const Sensors* entry, const TrackerSensors& sensor, const QString& language,
                          const QString& unknownText) {
    if (!entry)
        return sensor.ipsName + QStringLiteral(" \u00b7 ") + unknownText + QStringLiteral(" (#") + sensor.globalId +
               QLatin1Char(')');
    const QString& name = language == QLatin1String("uk") ? entry->sensorNameUA : entry->sensorNameEN;
    return name.isEmpty() ? sensor.ipsName : name;
}

bool matchesSensorSearch(const QString& query, const QString& ipsName, const QString& sensorName) {
    const QString q = query.toLower();
    return q.isEmpty() || ipsName.toLower().contains(q) || sensorName.toLower().contains(q);
}

QList<DeviceSensorRow> deviceSensorRows(const TrackerData& device, const QList<Sensors>& catalogue,
                                        const QString& query, const SensorRowTexts& texts) {
    // Names are counted exactly over every sensor before the search, so a name is flagged even
    // when its twin is filtered out.
    QHash<QString, int> nameCounts;
    for (const TrackerSensorsPtr& sensor : device.sensors)
        if (sensor) ++nameCounts[sensor->ipsName];

    const CatalogueIndex index(catalogue);
    QList<DeviceSensorRow> rows;
    // i also counts null records, so index and position stay the record's place in the device's
    // list.
    for (int i = 0; i < device.sensors.size(); ++i) {
        const TrackerSensorsPtr& sensor = device.sensors[i];
        if (!sensor) continue;
        const Sensors* entry = index.find(sensor->globalId);
        DeviceSensorRow row;
        row.sensor = sensor;
        row.index = i;
        row.position = QString::number(i + 1);
        row.ipsName = sensor->ipsName;
        row.sensorName = sensorDisplayName(entry, *sensor, texts.language, texts.unknown);
        // The search runs on the display name, catalogue name included, before the rest of the row
        // is filled.
        if (!matchesSensorSearch(query, row.ipsName, row.sensorName)) continue;
        row.mode = modeFunctionName(sensor->modeFunction, AppLocalizations::forLanguage(texts.language));
        row.value = sensorValueText(entry, sensor->value);
        row.known = entry != nullptr;
        row.duplicateName = nameCounts.value(sensor->ipsName) > 1;
        rows << row;
    }
    return rows;
}

}  // namespace morvel
