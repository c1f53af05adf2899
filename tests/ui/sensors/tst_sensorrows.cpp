// The rows of the device sensor list (names, modes and values through the catalogue, unknown
// sensors, duplicate names, search) and its ticks, which stay with the sensor records.

#include "ui/sensors/SensorRows.h"
#include "ui/sensors/SensorSelection.h"
#include "ui/sensors/SensorsMainListView.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/kit/AppTheme.h"

#include <QSet>

#include <QTest>

using namespace morvel;

namespace {

// Builds a catalogue record whose names carry the id, "Sensor N" in English and "Датчик N" in
// Ukrainian, so a test can tell which entry and which language a row took its name from.
Sensors entry(std::int64_t id, double resolution, double offset, const QString& unit = {},
              SensorValueNames names = {}) {
    Sensors s;
    s.globalID = id;
    s.sensorNameEN = QStringLiteral("Sensor %1").arg(id);
    s.sensorNameUA = QStringLiteral("Датчик %1").arg(id);
    s.resolution = resolution;
    s.offset = offset;
    s.unit = unit;
    s.valeNames = std::move(names);
    return s;
}

// Defaults to value "0" and mode "3", which the mode tests expect to read "Monitoring". Each call
// makes a new record, so two calls never share a pointer.
TrackerSensorsPtr sensor(const QString& ips, const QString& globalId, const QString& value = "0",
                         const QString& mode = "3") {
    auto s = std::make_shared<TrackerSensors>();
    s->ipsName = ips;
    s->globalId = globalId;
    s->value = value;
    s->modeFunction = mode;
    return s;
}

// Every test device has the same IMEI and source. Only the sensor list differs between tests.
TrackerDataPtr device(const SensorList& sensors) {
    return TrackerData::create({.imei = "352000000000078", .sensors = sensors, .source = "SERVER"});
}

// All n records share IPS pattern "S<i>" and global id "1". They differ only as separate objects,
// which is what the selection tests tell apart.
QList<TrackerSensorsPtr> sensorsOf(int n) {
    QList<TrackerSensorsPtr> out;
    for (int i = 0; i < n; ++i) out << sensor(QStringLiteral("S%1").arg(i), "1");
    return out;
}

// Turns a selection back into 0-based places in the given list, so one selection can be read
// against a list whose order or contents changed.
QList<int> tickedPlaces(const SensorSelection& selection, const QList<TrackerSensorsPtr>& rows) {
    QList<int> out;
    for (int i = 0; i < rows.size(); ++i)
        if (selection.isTicked(rows[i])) out << i;
    return out;
}

}  // namespace

// Covers the pure row and selection logic, plus the column widths and line wrapping of the sensor
// list. Only the two wrapping tests and the row-height check need a font.
class TestSensorRows : public QObject {
    Q_OBJECT
private slots:
    void values_data();
    void values();
    void namesAndUnknownSensors();
    void modesInUkrainian();
    void modes_data();
    void modes();
    void duplicateNamesCompareExactly();
    void searchKeepsWholeListPositions();
    void searchFilter_data();
    void searchFilter();
    void catalogueLookups_data();
    void catalogueLookups();
    void shiftRanges();
    void headerBox_data();
    void headerBox();
    void ticksStayWithTheirRecords();
    void columnWidths();
    void modeLabelsFitTheirColumn_data();
    void modeLabelsFitTheirColumn();
    void wrappedCellLines_data();
    void wrappedCellLines();
};

void TestSensorRows::values_data() {
    QTest::addColumn<double>("resolution");
    QTest::addColumn<double>("offset");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QStringList>("names");  // value, name, value, name, ...
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");

    // Resolution 1 and offset 0 leave the text as sent, so the leading zero of "0123" survives.
    QTest::newRow("plain value stays as sent") << 1.0 << 0.0 << "" << QStringList{} << "0123"
                                               << "0123";
    QTest::newRow("plain text value") << 1.0 << 0.0 << "" << QStringList{} << "n/a"
                                      << "n/a";
    // 123 × 0.1 + 0 = 12.3. A resolution below 1 gives one decimal.
    QTest::newRow("resolution below 1: one decimal") << 0.1 << 0.0 << "" << QStringList{} << "123"
                                                     << "12.3";
    // 3 × 2 + 0.4 = 6.4. Resolution 2 allows no decimals, so the row reads "6".
    QTest::newRow("resolution 2, offset 0.4: no decimals") << 2.0 << 0.4 << "" << QStringList{} << "3"
                                                           << "6";
    // 3 × 1 + 0.6 = 3.6 reads "4": the value is rounded, not truncated to 3.
    QTest::newRow("rounded, not cut") << 1.0 << 0.6 << "" << QStringList{} << "3"
                                      << "4";
    // 20 × 0.5 − 40 = −30. Resolution 0.5 forces one decimal, and the unit follows after a space.
    QTest::newRow("negative result") << 0.5 << -40.0 << "°C" << QStringList{} << "20"
                                     << "-30.0 °C";
    // −0.2 × 0.1 = −0.02 rounds to zero at one decimal. The expected text is "0.0", not "-0.0".
    QTest::newRow("no minus on a zero") << 0.1 << 0.0 << "" << QStringList{} << "-0.2"
                                        << "0.0";
    QTest::newRow("value that is not a number stays") << 0.1 << 0.0 << "V" << QStringList{} << "abc"
                                                      << "abc V";
    QTest::newRow("unit appended") << 1.0 << 0.0 << "km/h" << QStringList{} << "88"
                                   << "88 km/h";
    // A value name wins over the conversion: "1" with resolution 0.1 would give "0.1", but the row
    // reads "On".
    QTest::newRow("value name for the sent text") << 0.1 << 0.0 << "" << QStringList{"1", "On", "0", "Off"} << "1"
                                                  << "On";
    QTest::newRow("value name with unit") << 1.0 << 0.0 << "x" << QStringList{"1", "On"} << "1"
                                          << "On x";
    QTest::newRow("no name: the unconverted text") << 0.1 << 0.0 << "V" << QStringList{"1", "On"} << "123"
                                                   << "123 V";
    // "01" is numerically 1, yet no name is used, so names are matched against the raw text. With
    // resolution 1 the text stays "01".
    QTest::newRow("names match the text, not the number") << 1.0 << 0.0 << "" << QStringList{"1", "On"} << "01"
                                                          << "01";
}

void TestSensorRows::values() {
    QFETCH(double, resolution);
    QFETCH(double, offset);
    QFETCH(QString, unit);
    QFETCH(QStringList, names);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    SensorValueNames valueNames;
    // The flat list is read as value/name pairs. The i + 1 bound drops a trailing unpaired value
    // rather than reading past the end.
    for (int i = 0; i + 1 < names.size(); i += 2) valueNames.insert({names[i], names[i + 1]});
    const Sensors e = entry(10, resolution, offset, unit, valueNames);
    QCOMPARE(sensorValueText(&e, value), shown);
    // The same through the rows, with the catalogue lookup.
    const auto d = device({sensor("A", "10", value)});
    // Id 9 comes first in the catalogue, so the row must find entry 10 by its id rather than take
    // the first entry. The empty search keeps the single row.
    const QList<DeviceSensorRow> rows = deviceSensorRows(*d, {entry(9, 1, 0), e}, {});
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value, shown);
    QVERIFY(rows[0].known);
}

void TestSensorRows::namesAndUnknownSensors() {
    Sensors unnamed = entry(12, 1, 0);
    unnamed.sensorNameEN.clear();
    Sensors zero = entry(0, 0.1, 0);
    // Two catalogue entries carry id 10. The first has resolution 1 and no unit, and is the one
    // expected: FUEL shows "5", not "0.5 V".
    const QList<Sensors> catalogue = {entry(10, 1, 0), unnamed, zero, entry(10, 0.1, 0, "V")};
    // FUEL and TEMP are known. X (id 0), Y ("010", written differently) and Z (99, absent) cover
    // the three kinds of unknown sensor.
    const auto d = device({sensor("FUEL", "10", "5"), sensor("TEMP", "12"), sensor("X", "0", "7"),
                           sensor("Y", "010", "7"), sensor("Z", "99", "123")});

    const QList<DeviceSensorRow> en = deviceSensorRows(*d, catalogue, {});
    QCOMPARE(en.size(), 5);
    QCOMPARE(en[0].sensorName, QStringLiteral("Sensor 10"));  // the first entry of that id
    QCOMPARE(en[0].value, QStringLiteral("5"));
    // Entry 12 had its English name cleared, so the English list falls back to the IPS name. The
    // Ukrainian list below still finds "Датчик 12".
    QCOMPARE(en[1].sensorName, QStringLiteral("TEMP"));  // no English name: the IPS name
    // An id of 0 or less, an id text that is not written as the catalogue writes it, an id not
    // in the catalogue: unknown, raw value, no editing.
    QCOMPARE(en[2].sensorName, QStringLiteral("X · Unknown (#0)"));
    QCOMPARE(en[2].value, QStringLiteral("7"));
    QVERIFY(!en[2].known);
    QCOMPARE(en[3].sensorName, QStringLiteral("Y · Unknown (#010)"));
    QCOMPARE(en[4].sensorName, QStringLiteral("Z · Unknown (#99)"));
    QCOMPARE(en[4].value, QStringLiteral("123"));
    QVERIFY(!en[4].known);

    // Both the language and the unknown text are given. The unknown text goes into the "IPS ·
    // Unknown (#id)" pattern unchanged.
    const QList<DeviceSensorRow> uk = deviceSensorRows(*d, catalogue, {}, {.language = "uk", .unknown = "Невідомо"});
    QCOMPARE(uk[0].sensorName, QStringLiteral("Датчик 10"));
    QCOMPARE(uk[1].sensorName, QStringLiteral("Датчик 12"));
    QCOMPARE(uk[4].sensorName, QStringLiteral("Z · Невідомо (#99)"));
    // The mode column is in the list's language too, its unknown mode included.
    QCOMPARE(en[0].mode, QStringLiteral("Monitoring"));
    QCOMPARE(uk[0].mode, QString::fromUtf8("Моніторинг"));
}

// Every labelled mode reads in the catalogue of the language; a code without a label reads as
// the catalogue's own "Unknown", not the untranslated one of sensor names.
void TestSensorRows::modesInUkrainian() {
    const AppLocalizations& uk = AppLocalizations::forLanguage(QStringLiteral("uk"));
    const AppLocalizations& en = AppLocalizations::forLanguage(QStringLiteral("en"));
    QSet<QString> labels;
    // Each labelled code must read differently in Ukrainian than in English. Collecting the labels
    // in a set also catches two codes sharing one Ukrainian label.
    for (int code : modeFunctionCodes()) {
        const QString label = modeFunctionName(QString::number(code), uk);
        QVERIFY2(label != modeFunctionName(QString::number(code), en), qPrintable(label));
        labels << label;
    }
    // The set is as large as the code list only if no two codes share a Ukrainian label.
    QCOMPARE(labels.size(), modeFunctionCodes().size());
    QCOMPARE(modeFunctionName(QStringLiteral("3"), uk), QString::fromUtf8("Моніторинг"));
    // Code 6 is not labelled, so it falls to the Ukrainian "Unknown", as does the non-numeric "x".
    QCOMPARE(modeFunctionName(QStringLiteral("6"), uk), QString::fromUtf8("Невідомо"));
    QCOMPARE(modeFunctionName(QStringLiteral("x"), uk), QString::fromUtf8("Невідомо"));
}

void TestSensorRows::modes_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << "0"
                       << "Got in range";
    QTest::newRow("1") << "1"
                       << "Output control";
    QTest::newRow("2") << "2"
                       << "In and Out of range";
    QTest::newRow("3") << "3"
                       << "Monitoring";
    QTest::newRow("4") << "4"
                       << "Delta";
    QTest::newRow("5") << "5"
                       << "Generation by condition";
    // Codes 6 and 8 bracket the labelled 7: the labels are sparse, not a contiguous range up to
    // the largest code.
    QTest::newRow("6 has no label") << "6"
                                    << "Unknown";
    QTest::newRow("7") << "7"
                       << "Compare";
    QTest::newRow("8") << "8"
                       << "Unknown";
    // "3.0" is not read as 3: only an integer written as such has a label.
    QTest::newRow("not an integer") << "3.0"
                                    << "Unknown";
    QTest::newRow("empty") << ""
                           << "Unknown";
    // Twenty digits overflow a 64-bit integer. The text must still come out "Unknown" rather than
    // wrap to some labelled code.
    QTest::newRow("huge") << "99999999999999999999"
                          << "Unknown";
}

void TestSensorRows::modes() {
    QFETCH(QString, mode);
    QFETCH(QString, label);
    QCOMPARE(modeFunctionName(mode), label);
}

void TestSensorRows::duplicateNamesCompareExactly() {
    const auto d = device(
        {sensor("FUEL", "1"), sensor("Temp", "1"), sensor("FUEL", "1"), sensor("temp", "1"), sensor("FUEL ", "1")});
    const QList<DeviceSensorRow> rows = deviceSensorRows(*d, {}, {});
    QList<bool> duplicates;
    for (const auto& r : rows) duplicates << r.duplicateName;
    QCOMPARE(duplicates, (QList<bool>{true, false, true, false, false}));
    // Rows hidden by the search still count.
    const QList<DeviceSensorRow> shown = deviceSensorRows(*d, {}, "fuel");
    QCOMPARE(shown.size(), 3);
    QVERIFY(shown[0].duplicateName);
}

void TestSensorRows::searchKeepsWholeListPositions() {
    const QList<Sensors> catalogue = {entry(10, 1, 0)};
    // BBB (id 99) and DDD (id 5) are missing from the one-entry catalogue, so their names carry
    // the Unknown note that the "UNKNOWN" search finds.
    const auto d = device({sensor("AAA", "10"), sensor("BBB", "99"), sensor("CCC", "10"), sensor("DDD", "5")});
    auto positions = [&](const QString& q) {
        QStringList out;
        // A row's position is its 1-based place in the whole device list, so a filtered row keeps
        // its original number.
        for (const auto& r : deviceSensorRows(*d, catalogue, q)) out << r.position;
        return out;
    };
    QCOMPARE(positions(""), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(positions("ccc"), (QStringList{"3"}));
    // Neither IPS name contains "sensor 1". AAA and CCC match through "Sensor 10", the catalogue
    // name of id 10.
    QCOMPARE(positions("sensor 1"), (QStringList{"1", "3"}));  // by sensor name only
    QCOMPARE(positions("UNKNOWN"), (QStringList{"2", "4"}));
    QCOMPARE(positions("zzz"), QStringList{});
}

// Which rows a search keeps, over the list's rows: IPS name or sensor name, either case.
void TestSensorRows::searchFilter_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("positions");
    // Rows 1 to 5 are FUEL, SPD, TANK, Fuel_2 and AUX. AUX has id 99, which the catalogue lacks.
    QTest::newRow("empty keeps all") << "" << QStringList{"1", "2", "3", "4", "5"};
    QTest::newRow("ips name, other case") << "fuel" << QStringList{"1", "4"};
    // "level" occurs only in "Level sensor 1", the name of id 10 used by FUEL and TANK.
    QTest::newRow("sensor name only") << "level" << QStringList{"1", "3"};
    QTest::newRow("unknown note") << "unknown" << QStringList{"5"};
    QTest::newRow("with a space") << "sensor 1" << QStringList{"1", "3"};
    // "_2" appears only in the IPS name Fuel_2, row 4.
    QTest::newRow("underscore") << "_2" << QStringList{"4"};
    QTest::newRow("nothing") << "zzz" << QStringList{};
    // A query longer than every name matches nothing, even though its start equals a whole IPS
    // name.
    QTest::newRow("longer than any name") << "FUEL_2 and more" << QStringList{};
}

void TestSensorRows::searchFilter() {
    QFETCH(QString, query);
    QFETCH(QStringList, positions);
    QList<Sensors> catalogue = {entry(10, 1, 0), entry(11, 1, 0)};
    catalogue[0].sensorNameEN = "Level sensor 1";
    catalogue[1].sensorNameEN = "Speed";
    const auto d = device(
        {sensor("FUEL", "10"), sensor("SPD", "11"), sensor("TANK", "10"), sensor("Fuel_2", "11"), sensor("AUX", "99")});
    QStringList out;
    for (const auto& r : deviceSensorRows(*d, catalogue, query)) out << r.position;
    QCOMPARE(out, positions);
}

// The index finds what the one-by-one look-up finds: the first entry of an id, none for ids of 0
// or less, and only the exact decimal text.
void TestSensorRows::catalogueLookups_data() {
    QTest::addColumn<QString>("globalId");
    QTest::addColumn<int>("found");  // the place of the entry in the catalogue, or -1
    QTest::newRow("plain") << "10" << 0;
    // Id 7 occurs at places 1 and 2. Both lookups must return place 1.
    QTest::newRow("first of a repeated id") << "7" << 1;
    QTest::newRow("id 0") << "0" << -1;
    QTest::newRow("negative id") << "-3" << -1;
    // "010" and " 10" are numerically 10 but are not written as the catalogue writes 10, so
    // neither finds entry 0.
    QTest::newRow("leading zero") << "010" << -1;
    QTest::newRow("space around") << " 10" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("missing") << "11" << -1;
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. Finding place 5 therefore
    // needs the id compared as an integer.
    QTest::newRow("large") << "9007199254740993" << 5;
}

void TestSensorRows::catalogueLookups() {
    QFETCH(QString, globalId);
    QFETCH(int, found);
    QList<Sensors> catalogue = {entry(10, 1, 0), entry(7, 1, 0),  entry(7, 0.1, 0),
                                entry(0, 1, 0),  entry(-3, 1, 0), entry(9007199254740993, 1, 0)};
    // The expectation is the address of the catalogue element. Both lookups must point into this
    // list, not return a copy.
    const Sensors* expected = found < 0 ? nullptr : &catalogue[found];
    QCOMPARE(catalogueEntry(catalogue, globalId), expected);
    QCOMPARE(CatalogueIndex(catalogue).find(globalId), expected);
}

void TestSensorRows::shiftRanges() {
    const auto rows = sensorsOf(8);
    SensorSelection s;
    // Arguments after the list are the place, the new ticked state and whether Shift is held. A
    // plain tick at 2 makes 2 the anchor, so the Shift tick at 5 fills 2 to 5.
    s.toggle(rows, 2, true, false);
    s.toggle(rows, 5, true, true);
    QCOMPARE(tickedPlaces(s, rows), (QList<int>{2, 3, 4, 5}));
    // From the anchor 5 down to 4.
    s.toggle(rows, 4, false, true);
    QCOMPARE(tickedPlaces(s, rows), (QList<int>{2, 3}));
    QCOMPARE(s.anchor(), rows[4]);
    // Without Shift only the row itself.
    s.toggle(rows, 7, true, false);
    QCOMPARE(tickedPlaces(s, rows), (QList<int>{2, 3, 7}));
    // Shift without an anchor among the rows (the anchor's record left) ticks the row alone.
    SensorSelection fresh;
    // A new selection has no anchor, so Shift ticks only place 6 and makes it the anchor.
    fresh.toggle(rows, 6, true, true);
    QCOMPARE(tickedPlaces(fresh, rows), (QList<int>{6}));
    // Keeping only places 0 to 5 drops record 6, taking its tick and the anchor with it. The next
    // Shift tick at 1 has nothing to extend from.
    fresh.retain(rows.mid(0, 6));
    QVERIFY(!fresh.anchor());
    fresh.toggle(rows, 1, true, true);
    QCOMPARE(tickedPlaces(fresh, rows), (QList<int>{1}));
}

void TestSensorRows::headerBox_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("ticked");
    QTest::addColumn<int>("state");  // 0 unticked, 1 partly, 2 ticked
    QTest::addColumn<QList<int>>("afterTap");
    QTest::newRow("none ticked") << 3 << QList<int>{} << 0 << QList<int>{0, 1, 2};
    // Any partial tick makes a header tap clear everything; only when nothing is ticked does a tap
    // tick every row.
    QTest::newRow("some ticked") << 3 << QList<int>{1} << 1 << QList<int>{};
    QTest::newRow("all ticked") << 3 << QList<int>{0, 1, 2} << 2 << QList<int>{};
    // An empty list reads as unticked, and a tap ticks nothing.
    QTest::newRow("no rows") << 0 << QList<int>{} << 0 << QList<int>{};
}

void TestSensorRows::headerBox() {
    QFETCH(int, rows);
    QFETCH(QList<int>, ticked);
    QFETCH(int, state);
    QFETCH(QList<int>, afterTap);
    const auto list = sensorsOf(rows);
    SensorSelection s;
    for (int i : ticked) s.toggle(list, i, true, false);
    QCOMPARE(int(s.headerState(list)), state);
    s.tapHeader(list);
    QCOMPARE(tickedPlaces(s, list), afterTap);
    // After any header tap there is no anchor, so a following Shift click cannot extend from an
    // older row.
    QVERIFY(!s.anchor());
}

void TestSensorRows::ticksStayWithTheirRecords() {
    auto rows = sensorsOf(5);
    SensorSelection s;
    s.toggle(rows, 3, true, false);
    s.toggle(rows, 4, true, false);
    const TrackerSensorsPtr third = rows[3];
    const TrackerSensorsPtr fourth = rows[4];
    // A single delete above them: the ticks move with their sensors, not with the places.
    rows.removeAt(1);
    s.retain(rows);
    QCOMPARE(s.ticked(), (QList<TrackerSensorsPtr>{third, fourth}));
    QCOMPARE(tickedPlaces(s, rows), (QList<int>{2, 3}));
    // A ticked sensor deleted: its tick goes.
    rows.removeAll(fourth);
    s.retain(rows);
    QCOMPARE(s.ticked(), (QList<TrackerSensorsPtr>{third}));
    // A list read again holds new records: no tick lands on a sensor nobody chose.
    s.retain(sensorsOf(5));
    QVERIFY(s.isEmpty());
    QVERIFY(!s.anchor());
}

void TestSensorRows::columnWidths() {
    // At 776 the widths are 44 + 46 + 100 + 300 + 100 + 100 + 86 = 776, with the edit and delete
    // columns sharing the last 86.
    const auto w = sensorListColumnWidths(776);
    QCOMPARE(w[colCheck], 44);
    QCOMPARE(w[colPosition], 46);
    QCOMPARE(w[colIps], 100);
    QCOMPARE(w[colSensor], 300);
    QCOMPARE(w[colMode], 100);
    QCOMPARE(w[colValue], 100);
    QCOMPARE(w[colEdit] + w[colDelete], 86);
    int sum = 0;
    // 1003 does not split evenly, yet the columns must add up to exactly 1003 with no pixel lost
    // to rounding.
    for (int x : sensorListColumnWidths(1003)) sum += x;
    QCOMPARE(sum, 1003);
    // At a width of 100 the fixed columns cannot all fit. No column may go negative.
    for (int x : sensorListColumnWidths(100)) QVERIFY(x >= 0);
    // A mode label wider than the mode's share takes room from the sensor column, never so much
    // that the sensor column is the narrower; a narrower one changes nothing.
    for (const auto& [needed, mode] : {std::pair{50, 100}, std::pair{150, 150}, std::pair{300, 200}}) {
        const auto m = sensorListColumnWidths(776, needed);
        QCOMPARE(m[colMode], mode);
        QCOMPARE(m[colSensor] + m[colMode], 400);
        QCOMPARE(m[colValue], 100);
        QCOMPARE(m[colIps], 100);
    }
    // A large need in a narrow list must still leave every width non-negative.
    for (int x : sensorListColumnWidths(100, 400)) QVERIFY(x >= 0);
}

// In the list of the default window at the mode's bare share (112 wide, 6 of padding either side),
// every mode label of either language breaks into at most the two lines a row holds, should the
// sensor column have no room to give (the list widens the mode column first; see
// tst_sensorslook); the sensor column wraps its texts this way.
void TestSensorRows::modeLabelsFitTheirColumn_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << "en";
    QTest::newRow("uk") << "uk";
}
void TestSensorRows::modeLabelsFitTheirColumn() {
    QFETCH(QString, language);
    const QFont font = AppTheme::current().font(TextStyle::bodyMedium);
    // At 836 the mode column is 112. Taking 6 of padding from each side leaves 100 for the text.
    const int width = sensorListColumnWidths(836)[colMode] - 12;
    QCOMPARE(width, 100);
    // Two lines of the body font must fit in one row height, or a two-line label would be clipped.
    QVERIFY(2 * QFontMetrics(font).lineSpacing() <= SensorListTable::kRowHeight);
    for (int code : modeFunctionCodes()) {
        const QString label = modeFunctionName(QString::number(code), AppLocalizations::forLanguage(language));
        // Labels that already fit on one line are not wrapped and are skipped.
        if (QFontMetrics(font).horizontalAdvance(label) <= width) continue;
        const QStringList lines = morvel::wrappedCellLines(label, font, width, 2);
        QVERIFY2(lines.size() == 2, qPrintable(label));
        // Joining the two lines with a space must give back the label, so wrapping neither drops
        // nor splits a word.
        QCOMPARE(lines.join(QLatin1Char(' ')), label);
    }
}

void TestSensorRows::wrappedCellLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one line") << "Delta" << 200 << 2 << QStringList{"Delta"};
    QTest::newRow("two lines") << "In and Out of range" << 100 << 2 << QStringList{"In and Out of", "range"};
    // At 40 px the label would need more than two lines. The empty list means "does not fit", not
    // a truncated result.
    QTest::newRow("more lines than allowed") << "In and Out of range" << 40 << 2 << QStringList{};
    // A single word wider than the cell cannot be broken between words, so the result is empty.
    QTest::newRow("a word wider than the cell") << "Generationbycondition" << 60 << 2 << QStringList{};
    QTest::newRow("no width") << "Delta" << 0 << 2 << QStringList{};
}
void TestSensorRows::wrappedCellLines() {
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(int, maxLines);
    QFETCH(QStringList, lines);
    // A fixed regular 14 px face keeps the 100, 40 and 60 px widths meaningful regardless of the
    // current theme.
    QFont font = AppTheme::face(FontFace::regular, 14);
    QCOMPARE(morvel::wrappedCellLines(text, font, width, maxLines), lines);
}

QTEST_MAIN(TestSensorRows)
#include "tst_sensorrows.moc"
