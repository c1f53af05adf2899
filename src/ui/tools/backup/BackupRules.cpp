/*
 * Implements the backup tab's rules as pure functions over the device's sensor list and a
 * selection map keyed by IPS name. Counts and the heading state walk the device's list and look
 * each name up, so names missing from the map count as unselected and map entries for names not on
 * the device are ignored. Sensors sharing a name share one flag: two sensors named "A" both count
 * when "A" is true.
 */
#include "BackupRules.h"

namespace morvel {

namespace {

// A null sensor yields a null QString as its key instead of being dereferenced.
QString nameOf(const TrackerSensorsPtr& sensor) { return sensor ? sensor->ipsName : QString(); }

}  // namespace

BackupSelection BackupSelection::forSensors(const SensorList& sensors) {
    BackupSelection s;
    s.saveSensors = !sensors.isEmpty();
    s.sensorSelection = withEverySensor(sensors, true);
    return s;
}

int BackupSelection::selectedSensorsCount(const SensorList& sensors) const {
    int n = 0;
    for (const auto& sensor : sensors)
        if (sensorSelection.value(nameOf(sensor), false)) ++n;
    return n;
}

bool BackupSelection::hasSelectedSensors(const SensorList& sensors) const {
    return !sensors.isEmpty() && selectedSensorsCount(sensors) > 0;
}

bool BackupSelection::canSave(const SensorList& sensors) const {
    // With settings off and sensors on but none selected, this falls through to the next line and
    // returns false.
    if (isSaving || !(saveSettings || saveSensors)) return false;
    return !saveSensors || hasSelectedSensors(sensors);
}

void BackupSelection::includeSensors(bool on, const SensorList& sensors) {
    saveSensors = on;
    // Reselects everything only when nothing is selected, so a partial selection survives
    // switching sensors off and on.
    if (on && selectedSensorsCount(sensors) == 0) sensorSelection = withEverySensor(sensors, true);
}

QHash<QString, bool> withSensorSelected(const QHash<QString, bool>& selection, const QString& ipsName, bool on) {
    QHash<QString, bool> copy = selection;
    copy.insert(ipsName, on);
    return copy;
}

QHash<QString, bool> withEverySensor(const SensorList& sensors, bool on) {
    QHash<QString, bool> all;
    for (const auto& sensor : sensors) all.insert(nameOf(sensor), on);
    return all;
}

Qt::CheckState headingState(const SensorList& sensors, const QHash<QString, bool>& selection) {
    int selected = 0;
    for (const auto& sensor : sensors)
        if (selection.value(nameOf(sensor), false)) ++selected;
    // An empty list is unticked, never ticked, though zero selected equals its size.
    if (sensors.isEmpty() || selected == 0) return Qt::Unchecked;
    return selected == sensors.size() ? Qt::Checked : Qt::PartiallyChecked;
}

QHash<QString, bool> afterHeadingPress(const SensorList& sensors, const QHash<QString, bool>& selection) {
    // Two of three selected gives every sensor true; three of three gives every sensor false.
    return withEverySensor(sensors, headingState(sensors, selection) != Qt::Checked);
}

QString backupExtension(bool needObfuscate) { return needObfuscate ? QStringLiteral("bin") : QStringLiteral("json"); }

QString withBackupExtension(const QString& path, const QString& extension) {
    const QString suffix = QLatin1Char('.') + extension;
    // "a.JSON" with "json" is kept as is; "a.json.bak" becomes "a.json.bak.json".
    return path.toLower().endsWith(suffix.toLower()) ? path : path + suffix;
}

RestoreCheck checkParsedBackup(const ParsedBackupResult& parsed, const QString& deviceVersion) {
    if (parsed.error || !parsed.data) return RestoreCheck::corrupted;
    // A document without a hardware code is reported unrecognized before the empty-content check
    // runs.
    if (!parsed.hw) return RestoreCheck::unrecognized;
    if (parsed.settingsCount == 0 && parsed.sensorsCount == 0) return RestoreCheck::corrupted;
    if (!BackupRestoreService::isVersionMatch(deviceVersion, parsed.hw)) return RestoreCheck::versionMismatch;
    return RestoreCheck::proceed;
}

bool asksSensorStrategy(int deviceSensors, int backupSensors) { return deviceSensors > 0 && backupSensors > 0; }

}  // namespace morvel
