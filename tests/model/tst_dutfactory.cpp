// The fuel-level sensor factory: free slots, the argument errors with their exact name and
// message, and the sensors built for each kind.

#include "model/DutSensorFactory.h"
#include "model/Sensors.h"

#include <QtTest>

#include <limits>

using namespace morvel;

// Registers DutSensorType with Qt's meta-type system so that the data rows can carry it as a
// column and QFETCH can read it back.
Q_DECLARE_METATYPE(morvel::DutSensorType)

namespace {

// Builds a template sensor with distinct values in each field, so the built sensor's text form
// shows which fields come from the template. Only the global ID varies between tests.
Sensors dutTemplate(std::int64_t globalId) {
    Sensors t;
    t.globalID = globalId;
    t.ipsName = "tmpl";
    t.viewFunction = 7;
    t.extNum = 82;
    t.transformFunction = 3;
    t.sensorFunction = 9;
    t.startPos = 16;
    t.lenth = 12;
    t.holdTime = 4;
    t.averaging = 2;
    t.fullPgn = "IGNORED";
    t.value = 99;
    return t;
}

// Each string becomes the extNum of a new TrackerSensors, so availableSlots sees that field and
// nothing else.
SensorList withExtNums(const QStringList& extNums) {
    SensorList list;
    for (const QString& e : extNums) {
        auto s = std::make_shared<TrackerSensors>();
        s->extNum = e;
        list << s;
    }
    return list;
}

}  // namespace

class TestDutFactory : public QObject {
    Q_OBJECT

private slots:
    // The rows show the counting rule: ten slots, less one for each extNum that reads as a whole
    // number between 80 and 86 exclusive. For example, "81" and "85" leave 10 − 2 = 8. "+83"
    // counts, but a leading blank, "81.0" or text does not. The result stops at zero, so twelve
    // sensors in use still give 0.
    void availableSlots_data() {
        QTest::addColumn<QStringList>("extNums");
        QTest::addColumn<int>("free");

        QTest::newRow("none") << QStringList{} << 10;
        QTest::newRow("81 and 85 count") << QStringList{"81", "85"} << 8;
        QTest::newRow("80, 86 and text do not") << QStringList{"80", "86", "x", "", " 81", "81.0"} << 10;
        QTest::newRow("signed integer counts") << QStringList{"+83"} << 9;
        QTest::newRow("ten in use") << QStringList(10, "84") << 0;
        QTest::newRow("more than ten") << QStringList(12, "81") << 0;
    }

    void availableSlots() {
        QFETCH(QStringList, extNums);
        QFETCH(int, free);
        QCOMPARE(DutSensorFactory::availableSlots(withExtNums(extNums)), free);
    }

    // The "address checked first" row passes a bad address together with a mismatched template
    // (2800 for fuelLevel), so the address error has to be reported first. In the last row the id
    // is 2800 + 2^32. Cut down to int it would read 2800, which matches temperature, so the row
    // expects the id to be compared at its full 64-bit width.
    void argumentErrors_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<DutSensorType>("type");
        QTest::addColumn<qint64>("templateId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");

        const QString range = QStringLiteral("Must be between 1 and 254.");
        const QString kind = QStringLiteral("Does not match the selected DUT sensor type.");
        QTest::newRow("address 0") << 0 << DutSensorType::fuelLevel << qint64(2801) << "address" << range;
        QTest::newRow("address 255") << 255 << DutSensorType::fuelLevel << qint64(2801) << "address" << range;
        QTest::newRow("negative address") << -1 << DutSensorType::temperature << qint64(2800) << "address" << range;
        QTest::newRow("int max") << std::numeric_limits<int>::max() << DutSensorType::fuelLevel << qint64(2801)
                                 << "address" << range;
        QTest::newRow("address checked first") << 0 << DutSensorType::fuelLevel << qint64(2800) << "address" << range;
        QTest::newRow("template of another kind")
            << 10 << DutSensorType::fuelLevel << qint64(2802) << "template.globalID" << kind;
        QTest::newRow("temperature with fuel template")
            << 1 << DutSensorType::temperature << qint64(2801) << "template.globalID" << kind;
        QTest::newRow("template id beyond int")
            << 254 << DutSensorType::temperature << qint64(2800) + (qint64(1) << 32) << "template.globalID" << kind;
    }

    void argumentErrors() {
        QFETCH(int, address);
        QFETCH(DutSensorType, type);
        QFETCH(qint64, templateId);
        QFETCH(QString, name);
        QFETCH(QString, message);
        // The factory's first argument is brace-built as {address, type}.
        const DutBuildResult r = DutSensorFactory::build({address, type}, dutTemplate(templateId));
        QVERIFY(!r.ok());
        QVERIFY(!r.sensor);
        QVERIFY(r.error.has_value());
        QCOMPARE(r.error->name, name);
        QCOMPARE(r.error->message, message);
        // The message text is checked in the form "Invalid argument (name): message".
        QCOMPARE(r.error->toString(), QStringLiteral("Invalid argument (%1): %2").arg(name, message));
    }

    // In each expected string the address appears in decimal in the name and in hexadecimal later
    // on: 10 gives "A", 171 gives "AB", 254 gives "FE". The template's 82, 3, 9, 16, 12, 4 and 2
    // pass through unchanged, while its value 99 comes out as 0. The template's 7 is kept for the
    // fuel kinds but becomes 1 for temperature.
    void build_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<DutSensorType>("type");
        QTest::addColumn<QString>("expected");  // the sensor's text form and value

        QTest::newRow("fuel level at 10")
            << 10 << DutSensorType::fuelLevel << "2801;101;7;82;3;9;3;fL10S;0;0;A;16;12;4;2=0";
        QTest::newRow("filtered at 1") << 1 << DutSensorType::fuelLevelFiltered
                                       << "2802;101;7;82;3;9;3;fL1FS;0;0;1;16;12;4;2=0";
        QTest::newRow("temperature at 254")
            << 254 << DutSensorType::temperature << "2800;101;1;82;3;9;3;fTfls254;0;0;FE;16;12;4;2=0";
        QTest::newRow("fuel level at 171")
            << 171 << DutSensorType::fuelLevel << "2801;101;7;82;3;9;3;fL171S;0;0;AB;16;12;4;2=0";
    }

    void build() {
        QFETCH(int, address);
        QFETCH(DutSensorType, type);
        QFETCH(QString, expected);
        // The template ID comes from dutGlobalId(type), so the template always matches the kind
        // and the build is expected to succeed.
        const DutBuildResult r = DutSensorFactory::build({address, type}, dutTemplate(dutGlobalId(type)));
        QVERIFY(r.ok());
        QVERIFY(!r.error.has_value());
        // The sensor's text form is joined to its value with '=' so that one comparison covers
        // both.
        QCOMPARE(r.sensor->toString() + u'=' + r.sensor->value, expected);
    }

    // Each kind's fixed global ID, which its template has to carry; argumentErrors relies on these
    // to pick a mismatched template.
    void globalIds() {
        QCOMPARE(dutGlobalId(DutSensorType::fuelLevel), 2801);
        QCOMPARE(dutGlobalId(DutSensorType::fuelLevelFiltered), 2802);
        QCOMPARE(dutGlobalId(DutSensorType::temperature), 2800);
    }
};

QTEST_GUILESS_MAIN(TestDutFactory)
#include "tst_dutfactory.moc"
