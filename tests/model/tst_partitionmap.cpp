// Hardware partition map: reading the document leniently, refusing wrongly typed sensor lists, and
// the lookup with its "default" fallbacks.

#include "model/PartitionMap.h"

#include <QFile>
#include <QTest>

using namespace morvel;

namespace {

// Reads the partition map document from the test data folder; a missing file ends the whole run at
// once with qFatal.
Json readFixture() {
    QFile file(QStringLiteral(MORVEL_TEST_DATA "/http/partition_map.json"));
    if (!file.open(QIODevice::ReadOnly)) qFatal("fixture missing");
    return json::parse(file.readAll());
}

// Collects partition names in the map's own iteration order; the expected lists are not
// alphabetical, so this order is checked too.
QStringList names(const McuMap& map) {
    QStringList out;
    for (const auto& [name, partition] : map.partitionMap) out.append(name);
    return out;
}

}  // namespace

// The slots are declared here and defined below; QTest runs each _data function to fill the rows
// of the slot of the same name.
class TestPartitionMap : public QObject {
    Q_OBJECT
private slots:
    void lookup_data();
    void lookup();
    void readsLeniently();
    void refusesWronglyTypedDocuments_data();
    void refusesWronglyTypedDocuments();
    void documentsWithoutAUsableMap_data();
    void documentsWithoutAUsableMap();
};

// Hardware, CPU and MCU codes are compared exactly, letter case included. Under a listed CPU only
// an exact MCU match counts, and its "default" MCU is used only when asked for by name. A CPU that
// is unlisted, or not an object, uses the "default" CPU's "default" MCU even when that CPU lists
// the asked MCU, and gives nothing without a "default" CPU. Hardware has no fallback: an unlisted
// code, or one whose entry is not an object, gives an empty map.
void TestPartitionMap::lookup_data() {
    QTest::addColumn<QString>("hw");
    QTest::addColumn<QString>("cpu");
    QTest::addColumn<QString>("mcu");
    QTest::addColumn<QStringList>("partitions");

    QTest::newRow("listed combination") << "TR40"
                                        << "2.1"
                                        << "1.7" << QStringList{"standard", "can", "tacho", "ble", "experimental"};
    QTest::newRow("listed cpu, its default mcu asked by name") << "TR40"
                                                               << "2.1"
                                                               << "default" << QStringList{"standard"};
    // An unknown MCU under a known CPU does not fall back to the CPU's "default" MCU entry.
    QTest::newRow("listed cpu, unlisted mcu") << "TR40"
                                              << "2.1"
                                              << "9.9" << QStringList{};
    // An unknown CPU uses the "default" CPU's "default" MCU, even when that CPU lists the MCU.
    QTest::newRow("unlisted cpu") << "TR40"
                                  << "7.7"
                                  << "0.1" << QStringList{"fls", "canlog"};
    QTest::newRow("unlisted cpu, mcu listed under default") << "TR40"
                                                            << "7.7"
                                                            << "1.7" << QStringList{"fls", "canlog"};
    QTest::newRow("cpu that is not an object falls back") << "TR40"
                                                          << "1.2"
                                                          << "1.7" << QStringList{"fls", "canlog"};
    QTest::newRow("unlisted cpu, no default cpu") << "TR20"
                                                  << "9.0"
                                                  << "0.9" << QStringList{};
    QTest::newRow("other hardware") << "TR20"
                                    << "3.0"
                                    << "0.9" << QStringList{"standard"};
    QTest::newRow("unlisted hardware, others have defaults") << "TR99"
                                                             << "2.1"
                                                             << "1.7" << QStringList{};
    QTest::newRow("hardware that is not an object") << "TR10"
                                                    << "2.1"
                                                    << "1.7" << QStringList{};
    QTest::newRow("codes are compared exactly") << "tr40"
                                                << "2.1"
                                                << "1.7" << QStringList{};
}

void TestPartitionMap::lookup() {
    QFETCH(QString, hw);
    QFETCH(QString, cpu);
    QFETCH(QString, mcu);
    QFETCH(QStringList, partitions);

    // The fixture is read again for each row, so no row depends on state left by another.
    const Config config = Config::fromJson(readFixture());
    const McuMap map = config.getPartition(hw, cpu, mcu);
    QCOMPARE(names(map), partitions);
    // isEmpty agrees with having no partitions.
    QCOMPARE(map.isEmpty(), partitions.isEmpty());
}

// Entries that are not objects are dropped at the hardware and CPU levels while their siblings are
// still read. A partition keeps its place with an empty list when sensors is missing or not a
// list, and names beyond the usual ones are kept. toString writes each name with its sensors in
// brackets, in map order.
void TestPartitionMap::readsLeniently() {
    const Config config = Config::fromJson(readFixture());
    QCOMPARE(config.hwMap.size(), std::size_t(2));  // "TR10" is not an object
    const auto& tr40 = config.hwMap.at("TR40");
    QCOMPARE(tr40.cpuMap.size(), std::size_t(2));  // "1.2" is skipped, the others read
    QVERIFY(tr40.cpuMap.find("1.2") == tr40.cpuMap.end());

    const McuMap map = config.getPartition("TR40", "2.1", "1.7");
    QCOMPARE(map.partition("standard").sensors, (QStringList{"1", "2", "17"}));
    QCOMPARE(map.partition("can").sensors, QStringList{});
    QVERIFY(map.has("tacho"));  // present without "sensors"
    QCOMPARE(map.partition("tacho").sensors, QStringList{});
    QCOMPARE(map.partition("ble").sensors, QStringList{});                // "sensors" that is not a list
    QCOMPARE(map.partition("experimental").sensors, QStringList{"900"});  // other names kept
    QVERIFY(!map.has("fls"));
    QCOMPARE(map.toString(),
             QStringLiteral("{standard: [1, 2, 17], can: [], tacho: [], ble: [], experimental: [900]}"));
}

// A sensors list holding anything but strings throws JsonTypeError wherever it sits, default
// entries included; so does a document that is not an object.
void TestPartitionMap::refusesWronglyTypedDocuments_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("number in sensors") << QByteArray(
        R"({"hwMap":{"A":{"cpuMap":{"1":{"mcuMap":{"2":{"partitionMap":{"standard":{"sensors":["1",2]}}}}}}}}})");
    QTest::newRow("null in sensors") << QByteArray(
        R"({"hwMap":{"A":{"cpuMap":{"1":{"mcuMap":{"2":{"partitionMap":{"can":{"sensors":[null]}}}}}}}}})");
    QTest::newRow("object in sensors, deep in a default entry") << QByteArray(
        R"({"hwMap":{"A":{"cpuMap":{"default":{"mcuMap":{"default":{"partitionMap":{"fls":{"sensors":[{}]}}}}}}}}})");
    QTest::newRow("document is a list") << QByteArray(R"([{"hwMap":{}}])");
    QTest::newRow("document is a text") << QByteArray(R"("hwMap")");
}

void TestPartitionMap::refusesWronglyTypedDocuments() {
    QFETCH(QByteArray, document);
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, Config::fromJson(json::parse(document)));
}

// A missing hwMap, or any map level of the wrong type, raises no error but gives a config in which
// every lookup, default codes and empty codes alike, finds nothing.
void TestPartitionMap::documentsWithoutAUsableMap_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("no hwMap") << QByteArray(R"({"other":{"A":{}}})");
    QTest::newRow("hwMap is a list") << QByteArray(R"({"hwMap":[{"cpuMap":{}}]})");
    QTest::newRow("cpuMap is a list") << QByteArray(R"({"hwMap":{"A":{"cpuMap":[{"default":{}}]}}})");
    QTest::newRow("mcuMap is a text") << QByteArray(R"({"hwMap":{"A":{"cpuMap":{"default":{"mcuMap":"x"}}}}})");
    QTest::newRow("partitionMap is a number")
        << QByteArray(R"({"hwMap":{"A":{"cpuMap":{"1":{"mcuMap":{"2":{"partitionMap":5}}}}}}})");
}

void TestPartitionMap::documentsWithoutAUsableMap() {
    QFETCH(QByteArray, document);
    const Config config = Config::fromJson(json::parse(document));
    QVERIFY(config.getPartition("A", "1", "2").isEmpty());
    QVERIFY(config.getPartition("A", "default", "default").isEmpty());
    QVERIFY(config.getPartition("", "", "").isEmpty());
}

QTEST_GUILESS_MAIN(TestPartitionMap)
#include "tst_partitionmap.moc"
