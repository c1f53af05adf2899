#pragma once
// What the backup and restore tab decides, as plain functions over the records: the backup
// dialog's selection and when it may save, the file name's extension, the checks of a parsed
// backup before anything is asked, and when the sensors' strategy is asked.

#include "model/Backup.h"
#include "model/TrackerData.h"

#include <QHash>
#include <QString>

#include <optional>

namespace morvel {

// The backup dialog's editing state, which the document writer receives.
struct BackupSelection {
    bool saveSettings = true;
    bool saveSensors = false;
    bool isSaving = false;
    // IPS name -> selected. Sensors that share a name share one flag.
    QHash<QString, bool> sensorSelection;

    // As the dialog opens: settings ticked, sensors ticked when the device has any, every sensor selected.
    static BackupSelection forSensors(const SensorList& sensors);

    // The device's sensors whose name maps to true (a missing name counts as not selected).
    int selectedSensorsCount(const SensorList& sensors) const;
    bool hasSelectedSensors(const SensorList& sensors) const;
    // Not saving, something included, and, with sensors included, at least one selected.
    bool canSave(const SensorList& sensors) const;
    // "Include Sensors" changed: when it comes on with nothing selected, every sensor is selected again.
    void includeSensors(bool on, const SensorList& sensors);
};

// The selection with one IPS name set.
QHash<QString, bool> withSensorSelected(const QHash<QString, bool>& selection, const QString& ipsName, bool on);
// A fresh selection with every sensor's name set.
QHash<QString, bool> withEverySensor(const SensorList& sensors, bool on);
// The heading's box: ticked when every sensor is selected, unticked when none, else undetermined.
Qt::CheckState headingState(const SensorList& sensors, const QHash<QString, bool>& selection);
// The selection after a press on the heading's box: every sensor unselected when all were
// selected, else every sensor selected.
QHash<QString, bool> afterHeadingPress(const SensorList& sensors, const QHash<QString, bool>& selection);

// "bin" for masked backups, else "json".
QString backupExtension(bool needObfuscate);
// The path as chosen when it ends in "." + extension in any letter case, else with "." + extension appended.
QString withBackupExtension(const QString& path, const QString& extension);

// What a parsed backup allows before anything is asked.
enum class RestoreCheck {
    corrupted,        // unreadable, or holds neither settings nor sensors
    unrecognized,     // a document without a hardware code
    versionMismatch,  // made for other hardware: never applied
    proceed,
};
RestoreCheck checkParsedBackup(const ParsedBackupResult& parsed, const QString& deviceVersion);
// Whether the user chooses between appending and replacing: the device has sensors and the backup too.
bool asksSensorStrategy(int deviceSensors, int backupSensors);

}  // namespace morvel
