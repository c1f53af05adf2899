/*
 * Pure functions behind the add-sensor menu and the two catalogue tables, reading nothing but
 * their arguments. Partition keys become category flags and then localised cards. A catalogue is
 * filtered into rows that keep their ticks by globalID from the previous rows. The header check
 * box state is worked out from the ticks. The ticked rows are added to the device in order,
 * stopping at the first refusal, and each outcome maps to a toast.
 */
#include "AddSensorRules.h"

#include "kit/AppLocalizations.h"

#include <QSet>

namespace morvel {

namespace {

// The fuel-level templates (2800 to 2802) and anything above them are never offered as such.
constexpr std::int64_t kFirstTemplateId = 2800;

// Ticks are carried by id rather than by position, so they survive a rebuild where rows are
// dropped or reordered.
QSet<std::int64_t> tickedIds(const QList<ProxieSensor>& rows) {
    QSet<std::int64_t> ids;
    for (const ProxieSensor& row : rows)
        if (row.isChecked) ids.insert(row.sensor.globalID);
    return ids;
}

}  // namespace

AddSensorCategories AddSensorCategories::fromPartitions(const McuMap& partitions) {
    AddSensorCategories c;
    c.hasStandard = partitions.has(QStringLiteral("standard"));
    c.hasCan = partitions.has(QStringLiteral("can"));
    c.hasCan2 = partitions.has(QStringLiteral("can2"));
    c.hasBle = partitions.has(QStringLiteral("ble"));
    c.hasFls = partitions.has(QStringLiteral("fls"));
    c.hasCanLog = partitions.has(QStringLiteral("canlog"));
    c.hasTacho = partitions.has(QStringLiteral("tacho"));
    return c;
}

// Cards are skipped for categories the device lacks, so the list can be empty. Both CAN cards
// share a title and picture, and only their number (1 or 2) tells them apart. The constructor card
// depends on the "fls" flag.
QList<AddSensorCard> addSensorCards(const AddSensorCategories& c, const AppLocalizations& t) {
    QList<AddSensorCard> cards;
    const auto add = [&](bool shown, AddSensorWay way, const QString& title, const QString& subtitle, const char* image,
                         std::optional<int> number = std::nullopt) {
        if (shown) cards.append({way, title, subtitle, QString::fromLatin1(image), number});
    };
    add(c.hasStandard, AddSensorWay::simple, t.simpleSensor(), t.modemSensor(), "assets/images/simple_sensor_card.png");
    add(c.hasCan, AddSensorWay::can, t.canScanner(), t.canSensor(), "assets/images/can_scanner.png", 1);
    add(c.hasCan2, AddSensorWay::can2, t.canScanner(), t.canSensor(), "assets/images/can_scanner.png", 2);
    add(c.hasBle, AddSensorWay::ble, t.bleScanner(), t.bleSensor(), "assets/images/ble_scanner.png");
    add(c.hasCanLog, AddSensorWay::canLog, t.canLogScanner(), t.canLogSensor(), "assets/images/canlog_scanner.png");
    add(c.hasFls, AddSensorWay::constructor, t.constructorFls(), t.fuelTemperatureSensors(),
        "assets/images/constructor.png");
    add(c.hasTacho, AddSensorWay::tacho, t.tachoSensorsTitle(), t.tachographSensorsSubtitle(),
        "assets/images/tacho_sensor.png");
    return cards;
}

QList<ProxieSensor> simpleSensorRows(const QList<Sensors>& catalogue, const McuMap& partitions,
                                     const QList<ProxieSensor>& previous) {
    const QSet<std::int64_t> ticked = tickedIds(previous);
    // Without a "standard" partition, every entry below 2800 is offered. With one, an entry is
    // offered only if its decimal id text is listed (id 17 needs "17").
    const bool restricted = partitions.has(QStringLiteral("standard"));
    const QStringList allowed = partitions.partition(QStringLiteral("standard")).sensors;
    QList<ProxieSensor> rows;
    for (const Sensors& entry : catalogue) {
        // This cut applies whatever the partition lists.
        if (entry.globalID >= kFirstTemplateId) continue;
        if (restricted && !allowed.contains(QString::number(entry.globalID))) continue;
        rows.append({entry, ticked.contains(entry.globalID)});
    }
    return rows;
}

QList<ProxieSensor> tachoSensorRows(const QList<Sensors>& catalogue, const TrackerData& device,
                                    const QList<ProxieSensor>& previous) {
    const QSet<std::int64_t> ticked = tickedIds(previous);
    QSet<QString> present;
    // Device sensor ids are strings, so each catalogue id is compared as decimal text: a device
    // sensor "2900" hides catalogue entry 2900. Null entries are skipped.
    for (const TrackerSensorsPtr& s : device.sensors)
        if (s) present.insert(s->globalId);
    QList<ProxieSensor> rows;
    for (const Sensors& entry : catalogue) {
        if (present.contains(QString::number(entry.globalID))) continue;
        rows.append({entry, ticked.contains(entry.globalID)});
    }
    return rows;
}

QStringList catalogueColumnTitles(const AppLocalizations& t) {
    return {t.ipsNameLabel(), t.sensorLabel(), t.modeLabel()};
}

QString catalogueCellText(const Sensors& entry, CatalogueColumn column, const QString& language,
                          const AppLocalizations& t) {
    switch (column) {
    case CatalogueColumn::ipsName:
        return entry.ipsName;
    case CatalogueColumn::sensor:
        // The language is canonicalised first; any language other than "uk" shows the English
        // name.
        return AppLocalizations::canonicalLanguage(language) == QLatin1String("uk") ? entry.sensorNameUA
                                                                                    : entry.sensorNameEN;
    case CatalogueColumn::mode:
        // A new sensor's mode is "3", Monitoring.
        return t.monitoringCell();
    }
    return {};
}

// For example, 3 rows with 1 ticked give some, with 3 ticked give all, and with none ticked give
// none. An empty list also gives none.
HeaderTick headerTick(const QList<ProxieSensor>& rows) {
    qsizetype ticked = 0;
    for (const ProxieSensor& row : rows) ticked += row.isChecked ? 1 : 0;
    if (ticked == 0) return HeaderTick::none;
    return ticked == rows.size() ? HeaderTick::all : HeaderTick::some;
}

// For example, some or none ticked gives true (tick everything), and all ticked gives false
// (untick everything).
bool selectAllTick(const QList<ProxieSensor>& rows) { return headerTick(rows) != HeaderTick::all || rows.isEmpty(); }

std::optional<AddSensorResult> addTickedSensors(TrackerData& device, QList<ProxieSensor>& rows, CatalogueKind kind) {
    for (ProxieSensor& row : rows) {
        if (!row.isChecked) continue;
        const TrackerSensorsPtr sensor = TrackerSensors::fromCatalogSensor(row.sensor);
        // Only simple rows get a fresh IPS name derived from the catalogue's; tachograph rows keep
        // the catalogue's name.
        if (kind == CatalogueKind::simple) sensor->ipsName = device.generateUniqueIpsName(row.sensor.ipsName);
        const AddSensorResult result = device.addSensor(*sensor);
        // For example, with three ticked rows where the second is refused as a duplicate, the
        // first is added and unticked, the second and third keep their ticks, and duplicateIpsName
        // is returned.
        if (result != AddSensorResult::success) return result;
        row.isChecked = false;
    }
    return std::nullopt;
}

AddSensorResultToast addSensorResultToast(AddSensorResult result, const AppLocalizations& t) {
    switch (result) {
    case AddSensorResult::success:
        return {true, t.addedSuccessfully()};
    case AddSensorResult::maxTotalSensorsReached:
        return {false, t.maxSensors100()};
    case AddSensorResult::maxBleSensorsReached:
        return {false, t.maxBleSensors()};
    case AddSensorResult::maxBleMacReached:
        return {false, t.maxBleMacAddresses()};
    case AddSensorResult::duplicateIpsName:
        return {false, t.duplicateIpsName()};
    }
    // A value outside the enum gets the generic error text.
    return {false, t.errorTryAgain()};
}

}  // namespace morvel
