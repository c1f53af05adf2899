// What the add-sensor menu and the catalogue tables decide without widgets: the cards the
// hardware offers, the catalogue rows with their carried ticks, the header tick, the addition of
// the ticked rows at the table's limits and with taken names, and the texts of every outcome.
#include "ui/kit/AppLocalizations.h"
#include "ui/sensors/catalogue/AddSensorRules.h"
#include "ui/sensors/catalogue/CatalogueTableModel.h"
#include "ui/sensors/catalogue/HandleAddSensorResult.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace morvel;

// Declared so that QTest data columns and QFETCH can carry these types.
Q_DECLARE_METATYPE(morvel::AddSensorResult)
Q_DECLARE_METATYPE(std::optional<morvel::AddSensorResult>)

namespace {

// Builds {"partitionMap": {key: {"sensors": [...]}}}. Only the "standard" key gets the given ids;
// every other key gets an empty list.
McuMap partitions(const QStringList& keys, const QStringList& standard = {}) {
    Json obj = Json::object();
    for (const QString& key : keys) {
        Json part = Json::object();
        Json ids = Json::array();
        if (key == QLatin1String("standard"))
            for (const QString& id : standard) ids.push_back(id.toStdString());
        part["sensors"] = ids;
        obj[key.toStdString()] = part;
    }
    Json wrapped = Json::object();
    wrapped["partitionMap"] = obj;
    return McuMap::fromJson(wrapped);
}

// When not given, the names default to the IPS name plus " en" or " ua". For example, entry(2,
// "B") shows "B en" in English.
Sensors entry(std::int64_t id, const QString& ips, const QString& en = {}, const QString& ua = {}) {
    Sensors s;
    s.globalID = id;
    s.ipsName = ips;
    s.sensorNameEN = en.isEmpty() ? ips + QStringLiteral(" en") : en;
    s.sensorNameUA = ua.isEmpty() ? ips + QStringLiteral(" ua") : ua;
    return s;
}

// Each catalogue entry is named "S<id>", so the added names below read S1, S2 and so on.
QList<Sensors> catalogue(const QList<std::int64_t>& ids) {
    QList<Sensors> list;
    for (std::int64_t id : ids) list << entry(id, QStringLiteral("S%1").arg(id));
    return list;
}

QList<std::int64_t> idsOf(const QList<ProxieSensor>& rows) {
    QList<std::int64_t> ids;
    for (const ProxieSensor& r : rows) ids << r.sensor.globalID;
    return ids;
}

QList<std::int64_t> tickedOf(const QList<ProxieSensor>& rows) {
    QList<std::int64_t> ids;
    for (const ProxieSensor& r : rows)
        if (r.isChecked) ids << r.sensor.globalID;
    return ids;
}

// The device's own sensors get global ids from 9000, outside every catalogue used here. Slot
// numbers run from 0. The first sensor carries firstName, so a row can place a taken name; the
// rest are "N<i>".
TrackerDataPtr deviceWith(int sensors, const QString& firstName = QStringLiteral("X")) {
    auto d = TrackerData::create({.imei = QStringLiteral("860000000000001"), .source = QStringLiteral("COM")});
    for (int i = 0; i < sensors; ++i) {
        auto s = std::make_shared<TrackerSensors>();
        s->globalId = QString::number(9000 + i);
        s->sensorId = QString::number(i);
        s->ipsName = i == 0 ? firstName : QStringLiteral("N%1").arg(i);
        d->sensors << s;
    }
    return d;
}

}  // namespace

class TestAddSensorRules : public QObject {
    Q_OBJECT

private slots:
    // A card with a number is written "<title>#<number>"; one without is written as its title
    // alone.
    void cards_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("cards");  // "<title>[#<number>]" in order
        QTest::newRow("can and tacho: the first CAN card, then tacho")
            << QStringList{"tacho", "can"} << QStringList{"CAN scanner#1", "Tacho sensors"};
        QTest::newRow("all seven in the menu's order, whatever the map's order")
            << QStringList{"tacho", "fls", "canlog", "ble", "can2", "can", "standard"}
            << QStringList{"Simple Sensor",   "CAN scanner#1",   "CAN scanner#2", "BLE scanner",
                           "CAN-Log scanner", "Constructor FLS", "Tacho sensors"};
        QTest::newRow("only the second bus") << QStringList{"can2"} << QStringList{"CAN scanner#2"};
        QTest::newRow("unknown keys offer nothing") << QStringList{"gps", "rs485"} << QStringList{};
        QTest::newRow("no partition map") << QStringList{} << QStringList{};
    }

    void cards() {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, cards);
        const AddSensorCategories flags = AddSensorCategories::fromPartitions(partitions(keys));
        // any() must be true exactly when at least one card is offered.
        QCOMPARE(flags.any(), !cards.isEmpty());
        QStringList shown;
        for (const AddSensorCard& c : addSensorCards(flags, AppLocalizations::forLanguage("en")))
            shown << c.title + (c.number ? QStringLiteral("#%1").arg(*c.number) : QString());
        QCOMPARE(shown, cards);
    }

    // All seven categories are set. Both CAN cards share one picture and one subtitle.
    void cardPictures() {
        AddSensorCategories all{true, true, true, true, true, true, true};
        QStringList subtitles, images;
        for (const AddSensorCard& c : addSensorCards(all, AppLocalizations::forLanguage("en"))) {
            subtitles << c.subtitle;
            images << c.image;
        }
        QCOMPARE(subtitles, (QStringList{"Modem sensor", "CAN sensor", "CAN sensor", "BLE sensor", "CAN-Log sensor",
                                         "Fuel, Temperature sensors", "Tacho sensors"}));
        QCOMPARE(images, (QStringList{"assets/images/simple_sensor_card.png", "assets/images/can_scanner.png",
                                      "assets/images/can_scanner.png", "assets/images/ble_scanner.png",
                                      "assets/images/canlog_scanner.png", "assets/images/constructor.png",
                                      "assets/images/tacho_sensor.png"}));
    }

    // Every row draws from the catalogue 1, 2, 3, 2799, 2800, 2801, 2802 and 3000.
    void simpleRows_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("standard");
        QTest::addColumn<QList<std::int64_t>>("previouslyTicked");
        QTest::addColumn<QList<std::int64_t>>("rows");
        QTest::addColumn<QList<std::int64_t>>("ticked");
        const QList<std::int64_t> none;
        // The ids come back in catalogue order (1, 3), not in the partition's order (3, 1).
        QTest::newRow("standard lists two ids: only those")
            << QStringList{"standard"} << QStringList{"3", "1"} << none << QList<std::int64_t>{1, 3} << none;
        QTest::newRow("no standard partition: every entry below 2800")
            << QStringList{"can"} << QStringList{} << none << QList<std::int64_t>{1, 2, 3, 2799} << none;
        QTest::newRow("a template listed by the partition is still left out")
            << QStringList{"standard"} << QStringList{"2", "2800", "3000"} << none << QList<std::int64_t>{2} << none;
        // Earlier ticks sit on 3 and 1. Only 2 and 3 are rows now, so only 3 keeps its tick.
        QTest::newRow("ticks follow the id, not the place")
            << QStringList{"standard"} << QStringList{"2", "3"} << QList<std::int64_t>{3, 1}
            << QList<std::int64_t>{2, 3} << QList<std::int64_t>{3};
    }

    void simpleRows() {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, standard);
        QFETCH(QList<std::int64_t>, previouslyTicked);
        QFETCH(QList<std::int64_t>, rows);
        QFETCH(QList<std::int64_t>, ticked);
        QList<ProxieSensor> previous;
        // The earlier rows all carry the name "P", so a carried tick can only be matched by id.
        for (std::int64_t id : {1, 2, 3}) previous.append({entry(id, "P"), previouslyTicked.contains(id)});
        const QList<ProxieSensor> got =
            simpleSensorRows(catalogue({1, 2, 3, 2799, 2800, 2801, 2802, 3000}), partitions(keys, standard), previous);
        QCOMPARE(idsOf(got), rows);
        QCOMPARE(tickedOf(got), ticked);
    }

    // The device already holds 501, so it is left out. Of the earlier ticks on 502 and 501, only
    // 502 carries over.
    void tachoRows() {
        TrackerDataPtr device = deviceWith(0);
        auto present = std::make_shared<TrackerSensors>();
        present->globalId = QStringLiteral("501");
        device->sensors << present;
        QList<ProxieSensor> previous{{entry(502, "T"), true}, {entry(501, "T"), true}, {entry(500, "T"), false}};
        const QList<ProxieSensor> got = tachoSensorRows(catalogue({500, 501, 502}), *device, previous);
        QCOMPARE(idsOf(got), (QList<std::int64_t>{500, 502}));
        QCOMPARE(tickedOf(got), (QList<std::int64_t>{502}));
    }

    // The header shows none, some or all. A tap ticks everything unless all rows are already
    // ticked.
    void headerTicks_data() {
        QTest::addColumn<QList<bool>>("ticks");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("tapTicks");
        QTest::newRow("none ticked: a tap ticks all") << QList<bool>{false, false} << int(HeaderTick::none) << true;
        QTest::newRow("some ticked: a tap ticks all") << QList<bool>{true, false} << int(HeaderTick::some) << true;
        QTest::newRow("all ticked: a tap unticks all") << QList<bool>{true, true} << int(HeaderTick::all) << false;
    }

    void headerTicks() {
        QFETCH(QList<bool>, ticks);
        QFETCH(int, state);
        QFETCH(bool, tapTicks);
        QList<ProxieSensor> rows;
        // Row ids run from 1 in order.
        for (bool t : ticks) rows.append({entry(rows.size() + 1, "ROW"), t});
        QCOMPARE(int(headerTick(rows)), state);
        QCOMPARE(selectAllTick(rows), tapTicks);
    }

    void addTicked_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("deviceSensors");
        QTest::addColumn<QString>("takenName");
        QTest::addColumn<QList<bool>>("ticks");
        QTest::addColumn<std::optional<AddSensorResult>>("refusal");
        QTest::addColumn<int>("sensorsAfter");
        QTest::addColumn<QList<bool>>("ticksAfter");
        QTest::addColumn<QStringList>("addedNames");
        const auto simple = int(CatalogueKind::simple), tacho = int(CatalogueKind::tacho);
        // At 99 sensors, S1 brings the count to 100. The next ticked row is refused and keeps its
        // tick, and so does the one after.
        QTest::newRow("three ticked at 99 sensors: the first is added, then the limit")
            << simple << 99 << "X" << QList<bool>{true, true, true}
            << std::optional(AddSensorResult::maxTotalSensorsReached) << 100 << QList<bool>{false, true, true}
            << QStringList{"S1"};
        QTest::newRow("every ticked row added, the others untouched")
            << simple << 2 << "X" << QList<bool>{true, false, true} << std::optional<AddSensorResult>() << 4
            << QList<bool>{false, false, false} << QStringList{"S1", "S3"};
        // The taken name "s1" differs from S1 only in case, yet the simple table gives S1 a free
        // name, S1_1.
        QTest::newRow("a taken name in the simple table: a free name")
            << simple << 1 << "s1" << QList<bool>{true, false, false} << std::optional<AddSensorResult>() << 2
            << QList<bool>{false, false, false} << QStringList{"S1_1"};
        // In the tachograph table, S1 is added, S2 clashes and stops the run. S2 and S3 keep their
        // ticks.
        QTest::newRow("a taken name in the tachograph table: refused, nothing after it tried")
            << tacho << 1 << "S2" << QList<bool>{true, true, true} << std::optional(AddSensorResult::duplicateIpsName)
            << 2 << QList<bool>{false, true, true} << QStringList{"S1"};
        QTest::newRow("nothing ticked adds nothing")
            << simple << 3 << "X" << QList<bool>{false, false, false} << std::optional<AddSensorResult>() << 3
            << QList<bool>{false, false, false} << QStringList{};
    }

    void addTicked() {
        QFETCH(int, kind);
        QFETCH(int, deviceSensors);
        QFETCH(QString, takenName);
        QFETCH(QList<bool>, ticks);
        QFETCH(std::optional<AddSensorResult>, refusal);
        QFETCH(int, sensorsAfter);
        QFETCH(QList<bool>, ticksAfter);
        QFETCH(QStringList, addedNames);
        TrackerDataPtr device = deviceWith(deviceSensors, takenName);
        const int before = int(device->sensors.size());
        QList<ProxieSensor> rows;
        for (int i = 0; i < ticks.size(); ++i) rows.append({entry(i + 1, QStringLiteral("S%1").arg(i + 1)), ticks[i]});
        // An empty result means every ticked row was added; otherwise it holds the refusal that
        // stopped the run.
        QVERIFY(addTickedSensors(*device, rows, CatalogueKind(kind)) == refusal);
        QCOMPARE(int(device->sensors.size()), sensorsAfter);
        QList<bool> after;
        for (const ProxieSensor& r : rows) after << r.isChecked;
        QCOMPARE(after, ticksAfter);
        QStringList added;
        // New sensors are appended after the existing ones. With two already there, the first
        // added is at index 2 and takes slot "2".
        for (int i = before; i < device->sensors.size(); ++i) {
            added << device->sensors[i]->ipsName;
            // A new sensor takes the next slot and is monitored.
            QCOMPARE(device->sensors[i]->sensorId, QString::number(i));
            QCOMPARE(device->sensors[i]->modeFunction, QStringLiteral("3"));
        }
        QCOMPARE(added, addedNames);
    }

    void resultTexts_data() {
        QTest::addColumn<AddSensorResult>("result");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        QTest::newRow("success") << AddSensorResult::success << true << "Added successfully";
        QTest::newRow("100 sensors") << AddSensorResult::maxTotalSensorsReached << false
                                     << "You have a maximum of 100 sensors.";
        QTest::newRow("BLE sensors") << AddSensorResult::maxBleSensorsReached << false
                                     << "You have reached the maximum of BLE sensors";
        QTest::newRow("BLE MACs") << AddSensorResult::maxBleMacReached << false
                                  << "You have reached the maximum number of unique BLE MAC addresses";
        QTest::newRow("IPS name") << AddSensorResult::duplicateIpsName << false << "You already have the same IPS name";
    }

    void resultTexts() {
        QFETCH(AddSensorResult, result);
        QFETCH(bool, success);
        QFETCH(QString, text);
        const AddSensorResultToast toast = addSensorResultToast(result, AppLocalizations::forLanguage("en"));
        QCOMPARE(toast.success, success);
        QCOMPARE(toast.text, text);
        // Every result has a Ukrainian text. Each failure's text must differ from the English one;
        // the success text is not compared.
        const AddSensorResultToast uk = addSensorResultToast(result, AppLocalizations::forLanguage("uk"));
        QVERIFY(!uk.text.isEmpty());
        if (result != AddSensorResult::success) QVERIFY(uk.text != text);
        // Without a context nothing is shown; the answer still says whether it was added.
        QCOMPARE(handleAddSensorResult(nullptr, result), success);
    }

    // The columns hold the IPS name as it is, the name in the page's language, and the mode. The
    // regional code "uk_UA" picks the Ukrainian name just as "uk" does.
    void cells_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("English") << "en" << QStringList{"FUEL", "Fuel level", "Monitoring"};
        QTest::newRow("Ukrainian") << "uk" << QStringList{"FUEL", "Рівень палива", "Monitoring"};
        QTest::newRow("a regional Ukrainian code") << "uk_UA" << QStringList{"FUEL", "Рівень палива", "Monitoring"};
    }

    void cells() {
        QFETCH(QString, language);
        QFETCH(QStringList, cells);
        const Sensors e = entry(7, "FUEL", "Fuel level", "Рівень палива");
        const AppLocalizations& t = AppLocalizations::forLanguage(language);
        QStringList got;
        for (int c = 0; c < kCatalogueColumns; ++c) got << catalogueCellText(e, CatalogueColumn(c), language, t);
        QCOMPARE(got, cells);
    }

    // The table model over the page's rows: a tick asked for goes to the page's action, which the
    // model reads back; the header's tick follows the rows.
    void catalogueModel() {
        // The model reads the test's own list through a pointer. The callback stands in for the
        // page's action and is the only place a tick is written.
        QList<ProxieSensor> rows{{entry(1, "A"), false}, {entry(2, "B"), false}};
        QList<std::pair<int, bool>> asked;
        CatalogueTableModel model(&rows, "en", [&](int row, bool tick) {
            asked.append({row, tick});
            rows[row].isChecked = tick;
        });
        // The tester checks the model's consistency for as long as it lives, including during
        // reload.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Sensor"));
        QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("B en"));
        // toggle on an unticked row asks the action for a tick. The model itself writes nothing,
        // as the check of the row's state afterwards shows.
        model.toggle(1);
        QCOMPARE(asked, (QList<std::pair<int, bool>>{{1, true}}));
        QCOMPARE(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // One of the two rows is ticked, so the header is partly checked.
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
        // The list changed behind the model's back, and reload makes it read the list again. The
        // row left is the ticked B, so the header is fully checked.
        rows.removeFirst();
        model.reload();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }
};

QTEST_GUILESS_MAIN(TestAddSensorRules)
#include "tst_addsensorrules.moc"
