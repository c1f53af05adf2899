// The strict number parser, the shortest-real writer and the clamped conversions.
#include "model/Numbers.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace morvel;

class TestNumbers : public QObject {
    Q_OBJECT

private slots:
    // Only plain ASCII decimal text is taken: an optional sign, then digits with an optional point
    // and exponent. Blanks, a decimal comma, inf, nan, hex, a doubled sign, trailing text,
    // non-ASCII digits and a value past the double range such as 1e400 all give no value.
    void parseReal_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << "42" << true << 42.0;
        QTest::newRow("signs") << "-3.5" << true << -3.5;
        QTest::newRow("plus") << "+2" << true << 2.0;
        QTest::newRow("exponent") << "1e3" << true << 1000.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blank around") << " 1" << false << 0.0;
        QTest::newRow("decimal comma") << "1,5" << false << 0.0;
        QTest::newRow("inf") << "inf" << false << 0.0;
        QTest::newRow("nan") << "nan" << false << 0.0;
        QTest::newRow("overflow") << "1e400" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("double sign") << "+-1" << false << 0.0;
        QTest::newRow("trailing text") << "12abc" << false << 0.0;
        QTest::newRow("non-ASCII digit") << QString::fromUtf8("١") << false << 0.0;
    }

    void parseReal() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        const auto r = morvel::parseReal(text);
        QCOMPARE(r.has_value(), ok);
        // A rejected text gives an empty optional, so the value column is read only for accepted
        // rows.
        if (ok) QCOMPARE(*r, value);
    }

    // The full int64 range is accepted and one past it is refused rather than wrapped; a point
    // makes the text no integer.
    void parseInteger() {
        QCOMPARE(morvel::parseInteger("-17"), std::optional<std::int64_t>(-17));
        QCOMPARE(morvel::parseInteger("9223372036854775807"), std::optional<std::int64_t>(INT64_MAX));
        QVERIFY(!morvel::parseInteger("9223372036854775808"));
        QVERIFY(!morvel::parseInteger("1.0"));
        QVERIFY(!morvel::parseInteger(""));
    }

    // writeReal gives the shortest text, switching to an exponent with a sign and at least two
    // digits for very small or large values (1e-7 gives "1e-07"); writeRealWithPoint adds ".0"
    // only when that text has neither point nor exponent, so 5 gives "5.0" but 1e21 stays "1e+21".
    void writeReal_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("withPoint");
        QTest::newRow("whole") << 5.0 << "5"
                               << "5.0";
        QTest::newRow("fraction") << 0.1 << "0.1"
                                  << "0.1";
        QTest::newRow("large plain") << 100000.0 << "100000"
                                     << "100000.0";
        QTest::newRow("negative") << -2.25 << "-2.25"
                                  << "-2.25";
        QTest::newRow("tiny") << 1e-7 << "1e-07"
                              << "1e-07";
        QTest::newRow("huge") << 1e21 << "1e+21"
                              << "1e+21";
        QTest::newRow("zero") << 0.0 << "0"
                              << "0.0";
    }

    void writeReal() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QFETCH(QString, withPoint);
        QCOMPARE(morvel::writeReal(value), text);
        QCOMPARE(morvel::writeRealWithPoint(value), withPoint);
        // Parsing the written text gives back the same double exactly, so the shortest form loses
        // nothing: 0.1 comes back as 0.1.
        QCOMPARE(*morvel::parseReal(morvel::writeReal(value)), value);
    }

    // Values beyond the target range clamp to its ends, NaN gives 0 and fractions cut toward zero
    // (-3.9 gives -3); 9.3e18 is past the int64 maximum of about 9.22e18, and 2^40 passed to
    // clampToInt clamps to the int maximum.
    void clamping() {
        QCOMPARE(clampToInt(1e300), std::numeric_limits<int>::max());
        QCOMPARE(clampToInt(-1e300), std::numeric_limits<int>::min());
        QCOMPARE(clampToInt(std::nan("")), 0);
        QCOMPARE(clampToInt(-3.9), -3);
        QCOMPARE(clampToInt64(9.3e18), std::numeric_limits<std::int64_t>::max());
        QCOMPARE(clampToInt64(-9.3e18), std::numeric_limits<std::int64_t>::min());
        QCOMPARE(clampToInt(std::int64_t(1) << 40), std::numeric_limits<int>::max());
    }
};

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
