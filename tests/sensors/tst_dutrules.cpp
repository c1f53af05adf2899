// The fuel-level constructor's rules without widgets: the network addresses it accepts and the
// template it takes for each kind.

#include "ui/sensors/constructor/ConstructorRules.h"

#include <QTest>

using namespace morvel;

class TestDutRules : public QObject {
    Q_OBJECT
private slots:
    // The rows show which texts are accepted: 1 to 254, read as decimal, so "007" gives 7. Zero,
    // 255 and above, an empty text, an inner blank, a minus sign, a letter and a number too long
    // for any integer are all refused.
    void addresses_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("address");  // 0: refused
        QTest::newRow("1") << "1" << 1;
        QTest::newRow("254") << "254" << 254;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("0") << "0" << 0;
        QTest::newRow("255") << "255" << 0;
        QTest::newRow("999") << "999" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("blank inside") << "1 2" << 0;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("not a number") << "a1" << 0;
        QTest::newRow("beyond any number") << "99999999999999999999" << 0;
    }
    void addresses() {
        QFETCH(QString, text);
        QFETCH(int, address);
        // The table uses 0 to mean refused, so 0 is turned into an empty optional before the
        // comparison; 0 itself is never a valid address.
        QCOMPARE(parseDutAddress(text), address ? std::optional<int>(address) : std::nullopt);
    }

    // a and b share the id 2801, and the later one in the list wins. 2800 is found for
    // temperature. fuelLevelFiltered matches no item in the list, so it gives an empty optional
    // rather than a fallback.
    void templateIsTheLastOfItsKind() {
        Sensors a, b, c;
        a.globalID = 2801;
        a.ipsName = QStringLiteral("first");
        b.globalID = 2801;
        b.ipsName = QStringLiteral("last");
        c.globalID = 2800;
        QCOMPARE(findDutTemplate({a, b, c}, DutSensorType::fuelLevel)->ipsName, QStringLiteral("last"));
        QCOMPARE(findDutTemplate({a, b, c}, DutSensorType::temperature)->globalID, 2800);
        QCOMPARE(findDutTemplate({a, b, c}, DutSensorType::fuelLevelFiltered), std::nullopt);
    }

    // The order of dutKinds() is checked as a whole list, so adding or moving a kind breaks this
    // test.
    void kindsInOrder() {
        QCOMPARE(dutKinds(), (QList<DutSensorType>{DutSensorType::fuelLevel, DutSensorType::fuelLevelFiltered,
                                                   DutSensorType::temperature}));
        QCOMPARE(dutKindLabel(DutSensorType::fuelLevelFiltered), QStringLiteral("Fuel level filtered"));
        QCOMPARE(dutKindLabel(DutSensorType::temperature), QStringLiteral("Temperatures"));
    }
};

QTEST_GUILESS_MAIN(TestDutRules)
#include "tst_dutrules.moc"
