#pragma once
// What the Tools page offers and reports, decided without widgets.

#include "model/PartitionMap.h"
#include "model/TrackerData.h"

#include <QList>

#include <QString>
#include <QStringList>

#include <optional>

namespace morvel {

// The folder names the drop-down offers: the folder set and the device's own folder, without
// repetition, without the reserved entry (the text of "Create new folder..." in the language in
// use) and without an empty name, sorted.
QStringList folderChoices(const QStringList& folders, const QString& deviceFolder, const QString& reservedEntry);

// The folders of the folder set that an account device can be moved to: all but those in which
// devices on serial ports alone stand (their own group, "USB", is no folder of the account). A
// folder just created, with no device in it yet, is one of them.
QStringList accountFolders(const QStringList& folders, const QList<TrackerDataPtr>& devices);

// The versions the partition map is looked up by: the device version split at "/", its first part
// the hardware and its second the firmware, each without blanks; the MCU version as given.
struct PartitionLookup {
    QString hardware, firmware, mcu;
};
PartitionLookup partitionLookup(const QString& deviceVersion, const QString& mcuVersion);

// Whether the device's partition map offers a tachograph; false without a map.
bool offersTachograph(const std::optional<Config>& config, const PartitionLookup& versions);

// Whether a save is reported as a success: the folder and description were stored, and the token
// was stored or stays what the device already had (a token refused for a device that has none to
// change is no failure).
bool saveSucceeded(bool folderStored, bool tokenStored, bool tokenUnchanged);

// The text limit of a field that leaves a longer text already there as it is: the edit is taken
// when it stays within the limit or does not make the text longer; a text typed or pasted into a
// field within the limit is cut at the limit.
QString limitEdit(const QString& previous, const QString& edited, int limit);

}  // namespace morvel
