#pragma once
// What the add-sensor menu and the two catalogue tables show and do, as pure functions over the
// records: which cards the device's hardware offers, the rows of the simple and the tachograph
// catalogue with their ticks, the cell texts, the header tick, the addition of the ticked rows and
// the texts of an addition's outcome.

#include "model/PartitionMap.h"
#include "model/Sensors.h"
#include "model/TrackerData.h"

#include <QList>
#include <QString>

#include <optional>

namespace morvel {

class AppLocalizations;

// The sensor categories the device's hardware offers, one flag per partition key.
struct AddSensorCategories {
    bool hasStandard = false;
    bool hasCan = false;
    bool hasCan2 = false;
    bool hasBle = false;
    bool hasFls = false;
    bool hasCanLog = false;
    bool hasTacho = false;

    // The flags of the partition keys "standard", "can", "can2", "ble", "fls", "canlog", "tacho".
    static AddSensorCategories fromPartitions(const McuMap& partitions);
    bool any() const { return hasStandard || hasCan || hasCan2 || hasBle || hasFls || hasCanLog || hasTacho; }
};

// The way of adding a card leads to.
enum class AddSensorWay { simple, can, can2, ble, canLog, constructor, tacho };

struct AddSensorCard {
    AddSensorWay way = AddSensorWay::simple;
    QString title{};
    QString subtitle{};
    QString image{};              // asset path of the picture
    std::optional<int> number{};  // tells the first CAN bus from the second
};

// The cards of the offered categories, in the menu's order, with the catalogue's texts.
QList<AddSensorCard> addSensorCards(const AddSensorCategories& categories, const AppLocalizations& texts);

// Rows of the simple catalogue: entries below id 2800, and, when the partitions hold "standard",
// only the ids it lists; a row is ticked when a previous row of the same id was.
QList<ProxieSensor> simpleSensorRows(const QList<Sensors>& catalogue, const McuMap& partitions,
                                     const QList<ProxieSensor>& previous);
// Rows of the tachograph catalogue: entries whose id no sensor of the device has yet; ticks
// carried over by id as above.
QList<ProxieSensor> tachoSensorRows(const QList<Sensors>& catalogue, const TrackerData& device,
                                    const QList<ProxieSensor>& previous);

// The three columns of a catalogue row.
enum class CatalogueColumn { ipsName = 0, sensor = 1, mode = 2 };
inline constexpr int kCatalogueColumns = 3;
QStringList catalogueColumnTitles(const AppLocalizations& texts);
// The cell text; the sensor name in Ukrainian when the language is "uk", else in English.
QString catalogueCellText(const Sensors& entry, CatalogueColumn column, const QString& language,
                          const AppLocalizations& texts);

// The state of the header's check box over the rows.
enum class HeaderTick { none, some, all };
HeaderTick headerTick(const QList<ProxieSensor>& rows);
// What a tap on the header's check box gives every row: ticked unless all already are.
bool selectAllTick(const QList<ProxieSensor>& rows);

// Which table the ticked rows come from: the simple table gives each new sensor a free IPS name,
// the tachograph table keeps the catalogue's.
enum class CatalogueKind { simple, tacho };

// Adds the ticked rows in order to the device's table; an added row is unticked. Stops at the
// first refusal, which is given back (the refused row and those after it keep their ticks); none
// when every ticked row was added.
std::optional<AddSensorResult> addTickedSensors(TrackerData& device, QList<ProxieSensor>& rows, CatalogueKind kind);

// The toast of an addition's outcome: success or error, and its text.
struct AddSensorResultToast {
    bool success = false;
    QString text;
};
AddSensorResultToast addSensorResultToast(AddSensorResult result, const AppLocalizations& texts);

}  // namespace morvel
