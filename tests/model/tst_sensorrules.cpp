// The sensor-table rules: the order of the add-sensor refusals, the BLE limits of 4G and other
// models, the IPS-name generators at the 7-character limit, renumbering, replacing and merging,
// and the table's form for the server upload.

#include "model/FilePathManager.h"
#include "model/TrackerData.h"

#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace morvel;

// Registers AddSensorResult with QMetaType so that it can be a column type in QTest data tables.
Q_DECLARE_METATYPE(morvel::AddSensorResult)

namespace {

// The canAddSensor rows and maxBleUniqueMacs show the first version counting as a 4G model,
// allowing 3 distinct BLE MACs, and the second as another model, allowing 5.
const QString k4G = QStringLiteral("aster_hv3 / 1.2.3");
const QString kOther = QStringLiteral("kite_hv1 / 1.2.3");

// "name" or "name|function|pgn".
TrackerSensorsPtr sensor(const QString& spec) {
    // Fields missing from the spec default to function "1" and an empty pgn. sensorId is "101" so
    // that tests can tell an inserted copy from the caller's record.
    const QStringList f = spec.split(u'|');
    auto s = std::make_shared<TrackerSensors>();
    s->globalId = QStringLiteral("1");
    s->sensorId = QStringLiteral("101");
    s->ipsName = f.value(0);
    s->sensorFunction = f.value(1, QStringLiteral("1"));
    s->pgn = f.value(2);
    return s;
}

TrackerDataPtr device(const QString& version, const QStringList& specs) {
    SensorList list;
    for (const QString& spec : specs) list << sensor(spec);
    // Only the version and the sensor list vary between tests; the other fields are fixed.
    return TrackerData::create({.imei = QStringLiteral("123456789012345"),
                                .version = version,
                                .statuses = {},
                                .sensors = list,
                                .source = QStringLiteral("COM"),
                                .description = {},
                                .folder = QStringLiteral("USB"),
                                .status = QStringLiteral("online"),
                                .timestamp = {},
                                .uuid = {}});
}

// n sensors named <prefix><i>; BLE ones cycle over `macs` transmitters.
QStringList many(int n, const QString& prefix, bool ble = false, int macs = 1) {
    QStringList out;
    for (int i = 0; i < n; ++i) {
        // many(3,"b",true,2) gives "b0|14|MAC0", "b1|14|MAC1" and "b2|14|MAC0": function 14 marks
        // a sensor as BLE, and macs caps the number of distinct pgns.
        out << (ble ? QStringLiteral("%1%2|14|MAC%3").arg(prefix).arg(i).arg(i % macs)
                    : QStringLiteral("%1%2").arg(prefix).arg(i));
    }
    return out;
}

QStringList names(const TrackerData& d) {
    QStringList out;
    for (const auto& s : d.sensors) out << s->ipsName;
    return out;
}

QStringList ids(const TrackerData& d) {
    QStringList out;
    for (const auto& s : d.sensors) out << s->sensorId;
    return out;
}

}  // namespace

class TestSensorRules : public QObject {
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    // Points FilePathManager at a temporary directory that lasts for the whole run and is removed
    // with dir.
    void initTestCase() { FilePathManager::setExecutableDirectory(dir.path()); }

    // The rows fix the order of refusals. The 100-sensor total comes first, even when the name is
    // taken or a BLE limit also applies. Next comes a duplicate name, compared without regard to
    // case and with blanks trimmed. Then comes the BLE count, reached at 25 in the 4G row. Last
    // comes the distinct-MAC limit, 3 on 4G and 5 on other models. A function of " 14 " is not
    // BLE, and MACs compare case-sensitively, so "mac2" is a new MAC.
    void canAddSensor_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("table");
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<AddSensorResult>("expected");
        using R = AddSensorResult;

        QTest::newRow("empty table") << kOther << QStringList{} << "fuel" << R::success;
        QTest::newRow("99 sensors, free name") << kOther << many(99, "s") << "fuel" << R::success;
        QTest::newRow("100 sensors, free name") << kOther << many(100, "s") << "fuel" << R::maxTotalSensorsReached;
        QTest::newRow("100 sensors, taken name: count first")
            << kOther << many(100, "s") << "s5" << R::maxTotalSensorsReached;
        QTest::newRow("100 BLE sensors, BLE candidate: count first")
            << kOther << many(100, "b", true, 1) << "new|14|MAC0" << R::maxTotalSensorsReached;
        QTest::newRow("name differs in case and blanks")
            << kOther << QStringList{"Fuel"} << " fUEL\t" << R::duplicateIpsName;
        QTest::newRow("stored name with blanks") << kOther << QStringList{" fuel "} << "FUEL" << R::duplicateIpsName;
        QTest::newRow("duplicate BLE before the BLE limits")
            << k4G << many(25, "b", true, 3) << "B3|14|MAC9" << R::duplicateIpsName;
        QTest::newRow("25 BLE, BLE with a used MAC")
            << k4G << many(25, "b", true, 1) << "new|14|MAC0" << R::maxBleSensorsReached;
        QTest::newRow("25 BLE, non-BLE") << k4G << many(25, "b", true, 1) << "new|1|MAC0" << R::success;
        QTest::newRow("25 BLE, function 14 with blanks is not BLE")
            << k4G << many(25, "b", true, 1) << "new| 14 |MAC0" << R::success;
        QTest::newRow("24 BLE, BLE with a used MAC") << kOther << many(24, "b", true, 1) << "new|14|MAC0" << R::success;
        QTest::newRow("4G, 3 MACs, used MAC") << k4G << many(3, "b", true, 3) << "new|14|MAC2" << R::success;
        QTest::newRow("4G, 3 MACs, fourth MAC") << k4G << many(3, "b", true, 3) << "new|14|MAC3" << R::maxBleMacReached;
        QTest::newRow("4G, 3 MACs, used MAC in other case")
            << k4G << many(3, "b", true, 3) << "new|14|mac2" << R::maxBleMacReached;
        QTest::newRow("4G, 2 MACs, third MAC") << k4G << many(2, "b", true, 2) << "new|14|MAC7" << R::success;
        QTest::newRow("4G, non-BLE pgns do not count") << k4G
                                                       << (many(2, "b", true, 2) << "x|1|AA"
                                                                                 << "y|1|BB")
                                                       << "new|14|MAC7" << R::success;
        QTest::newRow("other, 3 MACs, fourth MAC") << kOther << many(3, "b", true, 3) << "new|14|MAC3" << R::success;
        QTest::newRow("other, 4 MACs, fifth MAC") << kOther << many(4, "b", true, 4) << "new|14|MAC4" << R::success;
        QTest::newRow("other, 5 MACs, sixth MAC")
            << kOther << many(5, "b", true, 5) << "new|14|MAC5" << R::maxBleMacReached;
        QTest::newRow("other, 5 MACs, used MAC") << kOther << many(5, "b", true, 5) << "new|14|MAC4" << R::success;
        QTest::newRow("unknown model with 210 is 4G")
            << "xyz210 / 1" << many(3, "b", true, 3) << "new|14|MAC3" << R::maxBleMacReached;
        QTest::newRow("unknown model without fragment")
            << "xyz999 / 1" << many(3, "b", true, 3) << "new|14|MAC3" << R::success;
    }

    void canAddSensor() {
        QFETCH(QString, version);
        QFETCH(QStringList, table);
        QFETCH(QString, candidate);
        QFETCH(AddSensorResult, expected);
        auto d = device(version, table);
        const auto s = sensor(candidate);
        QCOMPARE(d->canAddSensor(*s), expected);
        // canAddSensor only answers and must leave the table as it was.
        QCOMPARE(d->sensors.size(), table.size());

        // addSensor answers the same and grows the table only on success.
        QCOMPARE(d->addSensor(*s), expected);
        // The table grows by exactly one on success and stays the same otherwise.
        QCOMPARE(d->sensors.size(), table.size() + (expected == AddSensorResult::success ? 1 : 0));
    }

    // addSensor stores a separate record. The stored copy's sensorId is reassigned ("0" for the
    // first slot), while the caller's keeps "101", and later edits to the stored record do not
    // reach the caller's.
    void addSensorAppendsACopy() {
        auto d = device(kOther, {});
        const auto s = sensor("fuel");
        QCOMPARE(d->addSensor(*s), AddSensorResult::success);
        QCOMPARE(d->sensors.size(), 1);
        QCOMPARE(d->sensors[0]->sensorId, QStringLiteral("0"));
        QVERIFY(d->sensors[0] != s);
        QCOMPARE(s->sensorId, QStringLiteral("101"));  // the caller's record is unchanged
        d->sensors[0]->ipsName = QStringLiteral("other");
        QCOMPARE(s->ipsName, QStringLiteral("fuel"));
    }

    // The new id is the number of sensors before the add, here "2". It does not depend on the
    // existing ids "7" and "9", which stay as they are.
    void addSensorNumbersByCountBefore() {
        auto d = device(kOther, {"a", "b"});
        d->sensors[0]->sensorId = QStringLiteral("7");
        d->sensors[1]->sensorId = QStringLiteral("9");
        QCOMPARE(d->addSensor(*sensor("c")), AddSensorResult::success);
        QCOMPARE(ids(*d), (QStringList{"7", "9", "2"}));
    }

    void bleGetters() {
        // Only a function of exactly "14" counts as BLE, so " 14" is left out and the count is 3.
        // MACs are collected as given, so "M1" and "m1" are two distinct ones.
        auto d = device(k4G, {"a|14|M1", "b|14|M1", "c|14|m1", "d|1|M2", "e| 14|M3"});
        QCOMPARE(d->bleSensorsCount(), 3);
        QCOMPARE(d->uniqueBleMacs(), (QSet<QString>{"M1", "m1"}));
        QCOMPARE(d->maxBleUniqueMacs(), 3);
        QCOMPARE(device(kOther, {})->maxBleUniqueMacs(), 5);
    }

    // Names are capped at kMaxIpsNameLength, 7 in these rows. A base that is free once cut to 7
    // characters is used as is. Otherwise "_n" is added to a prefix cut short enough that the
    // whole fits: "ABCDE_1" while n is below 10, "ABCD_10" from 10 on. Taken names compare without
    // regard to case, and an empty base gives "_1".
    void uniqueName_data() {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");

        QStringList upTo9{"ABCDEFG"};
        for (int i = 1; i <= 9; ++i) upTo9 << QStringLiteral("ABCDE_%1").arg(i);

        QTest::newRow("11 characters, first 7 free") << QStringList{} << "ABCDEFGHIJK"
                                                     << "ABCDEFG";
        QTest::newRow("first 7 taken") << QStringList{"ABCDEFG"} << "ABCDEFGHIJK"
                                       << "ABCDE_1";
        QTest::newRow("_1 taken") << QStringList{"ABCDEFG", "abcde_1"} << "ABCDEFGHIJK"
                                  << "ABCDE_2";
        QTest::newRow("from 10 on, 4 kept") << upTo9 << "ABCDEFGHIJK"
                                            << "ABCD_10";
        QTest::newRow("taken without regard to case") << QStringList{"abcdefg"} << "ABCDEFG"
                                                      << "ABCDE_1";
        QTest::newRow("short base") << QStringList{"fuel"} << "fuel"
                                    << "fuel_1";
        QTest::newRow("exactly 7, free") << QStringList{"fuel"} << "fuel123"
                                         << "fuel123";
        QTest::newRow("empty base, taken") << QStringList{""} << ""
                                           << "_1";
    }

    void uniqueName() {
        QFETCH(QStringList, taken);
        QFETCH(QString, base);
        QFETCH(QString, expected);
        const QString name = device(kOther, taken)->generateUniqueIpsName(base);
        QCOMPARE(name, expected);
        QVERIFY(name.size() <= TrackerData::kMaxIpsNameLength);
    }

    void uniqueNameWithLargeTable() {
        // "xxxxx_1" .. "xxx_100" taken besides the base: every candidate up to 100 is in use.
        auto d = device(kOther, {"xxxxxxx"});
        // Each generated name is added before the next call, so after the loop "xxxxxxx" and the
        // suffixes 1 to 100 are all taken. Suffix 101 leaves room for only three prefix
        // characters.
        for (int n = 1; n <= 100; ++n) d->sensors << sensor(d->generateUniqueIpsName("xxxxxxx"));
        const QString next = d->generateUniqueIpsName("xxxxxxx");
        QCOMPARE(next, QStringLiteral("xxx_101"));
        QVERIFY(!d->containsIpsName(next));
    }

    // The name is the prefix followed by the number, with the prefix cut to leave room for the
    // digits: "ABCDEFGH" and 12 give "ABCDE12". Taken names, compared without regard to case, are
    // skipped upward. At 7 digits the prefix disappears, and longer numbers are cut to their first
    // 7 digits. So 12345678 and 12345679 both give the taken "1234567", and the search reaches
    // 12345680, giving "1234568". The prefix is not trimmed, and a negative start keeps its sign.
    void sequentialName_data() {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QString>("expected");

        QTest::newRow("8-character prefix, n = 12") << QStringList{} << "ABCDEFGH" << qint64(12) << "ABCDE12";
        QTest::newRow("default start") << QStringList{} << "spn" << qint64(0) << "spn0";
        QTest::newRow("start taken") << QStringList{"spn5"} << "spn" << qint64(5) << "spn6";
        QTest::newRow("taken without regard to case") << QStringList{"BLE0", "ble1"} << "ble" << qint64(0) << "ble2";
        QTest::newRow("prefix shortens as digits grow")
            << QStringList{"ABCDEF9"} << "ABCDEFGH" << qint64(9) << "ABCDE10";
        QTest::newRow("prefix not trimmed") << QStringList{} << " a" << qint64(1) << " a1";
        QTest::newRow("7 digits drop the prefix") << QStringList{} << "spn" << qint64(1234567) << "1234567";
        QTest::newRow("8 digits are cut to 7") << QStringList{} << "spn" << qint64(12345678) << "1234567";
        QTest::newRow("cut names skip taken ones") << QStringList{"1234567"} << "spn" << qint64(12345678) << "1234568";
        QTest::newRow("negative start") << QStringList{} << "t" << qint64(-1) << "t-1";
    }

    void sequentialName() {
        QFETCH(QStringList, taken);
        QFETCH(QString, prefix);
        QFETCH(qint64, start);
        QFETCH(QString, expected);
        const QString name = device(kOther, taken)->generateSequentialIpsName(prefix, start);
        QCOMPARE(name, expected);
        QVERIFY(name.size() <= TrackerData::kMaxIpsNameLength);
    }

    void sequentialNameAtTheEndOfTheRange() {
        // The last index is tried once and given back, whatever it is: no overflow, no endless loop.
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        // The cut form of the largest qint64, "9223372", is taken, yet it is returned for kMax.
        // For kMax-1, whose cut form is the same taken name, the search moves on to kMax and stops
        // there.
        auto d = device(kOther, {"9223372"});
        QCOMPARE(d->generateSequentialIpsName("x", kMax), QStringLiteral("9223372"));
        QCOMPARE(d->generateSequentialIpsName("x", kMax - 1), QStringLiteral("9223372"));
    }

    // mergeSensors appends copies of incoming even when their names repeat, then renumbers the
    // whole table from 0. replaceSensors swaps in copies and renumbers them. Passing the table's
    // own list keeps the same names, and an empty list clears the table.
    void replaceAndMerge() {
        auto d = device(kOther, {"a", "b"});
        const SensorList incoming{sensor("c"), sensor("a")};

        d->mergeSensors(incoming);
        QCOMPARE(names(*d), (QStringList{"a", "b", "c", "a"}));  // duplicates are kept
        QCOMPARE(ids(*d), (QStringList{"0", "1", "2", "3"}));
        QVERIFY(d->sensors[2] != incoming[0]);
        QCOMPARE(incoming[0]->sensorId, QStringLiteral("101"));

        d->replaceSensors(incoming);
        QCOMPARE(names(*d), (QStringList{"c", "a"}));
        QCOMPARE(ids(*d), (QStringList{"0", "1"}));
        QVERIFY(d->sensors[0] != incoming[0]);

        d->replaceSensors(d->sensors);  // its own table
        QCOMPARE(names(*d), (QStringList{"c", "a"}));

        d->replaceSensors({});
        QVERIFY(d->sensors.isEmpty());
    }

    // Merging skips the 100-sensor limit that addSensor enforces, and the appended record gets id
    // "100".
    void mergeIgnoresTheLimits() {
        auto d = device(kOther, many(100, "s"));
        d->mergeSensors({sensor("s0")});
        QCOMPARE(d->sensors.size(), 101);
        QCOMPARE(d->sensors.last()->sensorId, QStringLiteral("100"));
    }

    // updateSensorsID numbers the records by position and stops at the first null pointer, so the
    // records after it keep their old ids.
    void updateSensorsIdStopsAtAMissingRecord() {
        auto d = device(kOther, {"a", "b", "c"});
        for (const auto& s : d->sensors) s->sensorId = QStringLiteral("x");
        d->sensors[1] = nullptr;
        d->updateSensorsID();
        QCOMPARE(d->sensors[0]->sensorId, QStringLiteral("0"));
        QCOMPARE(d->sensors[2]->sensorId, QStringLiteral("x"));
    }

    // sensorsToJson turns the text fields into numbers. Integer fields take a leading "+" but give
    // 0 for leading blanks, for "1.0", for overlong digits and for unreadable text. The limits are
    // read as decimals, with a comma as the decimal point, and rounded half away from zero ("2,5"
    // gives 3, "-2.5" gives -3). "1e300" is clamped to the largest qint64. ipsName and pgn are
    // kept as given, and the whole dump is compared, so key order counts.
    void serverForm() {
        auto d = device(kOther, {});
        auto s = std::make_shared<TrackerSensors>(TrackerSensors{"2801", "3", "1", "81", "0", "14", "3", "fL10S", "2,5",
                                                                 "-2.5", "0A:FF", "8", "16", "x", "", "12.5"});
        d->sensors << s;
        auto big = std::make_shared<TrackerSensors>(TrackerSensors{"99999999999999999999", "-7", "+2", " 1", "1.0", "",
                                                                   "", "", "1e300", "abc", "", "", "", "", "", ""});
        d->sensors << big;
        const QByteArray expected =
            R"([{"globalId":2801,"sensorId":3,"viewFunction":1,"extNum":81,"transformFunction":0,)"
            R"("sensorFunction":14,"modeFunction":3,"ipsName":"fL10S","lowerLimit":3,"upperLimit":-3,)"
            R"("pgn":"0A:FF","startPos":8,"lenth":16,"holdTime":0,"averaging":0},)"
            R"({"globalId":0,"sensorId":-7,"viewFunction":2,"extNum":0,"transformFunction":0,)"
            R"("sensorFunction":0,"modeFunction":0,"ipsName":"","lowerLimit":9223372036854775807,"upperLimit":0,)"
            R"("pgn":"","startPos":0,"lenth":0,"holdTime":0,"averaging":0}])";
        QCOMPARE(json::dump(d->sensorsToJson()), expected);
        // An empty table gives an empty array.
        QCOMPARE(json::dump(device(kOther, {})->sensorsToJson()), QByteArray("[]"));
    }
};

// QTEST_GUILESS_MAIN runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestSensorRules)
#include "tst_sensorrules.moc"
