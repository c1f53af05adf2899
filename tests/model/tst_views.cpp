/*
 * Checks the value conversions that turn raw device integers into editor text and back. It also
 * checks the view and transform tables that tie codes and names to those conversions, and which
 * views each transform or bit length offers. Data rows name a conversion by its type, and a helper
 * maps that name to the shared singleton so that results and identities can be compared. Round
 * trips check that a shown limit reads back as the same integer, except for the integer-dividing
 * and inverting conversions, whose expected results differ. Unknown codes fall back to the Default
 * entry in both tables.
 */
#include "model/ViewFunctions.h"

#include <QtTest>

#include <limits>

using namespace morvel;

namespace {

// These are the extremes of qint64, used to test saturation and the edges of the text forms.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// Maps a conversion name to its singleton. Returning a reference lets viewTable compare addresses,
// and an unknown name stops the test run through qFatal instead of returning anything.
const ViewInterface& conversion(const QString& name) {
    if (name == "VoidViewFun") return VoidViewFun::instance();
    if (name == "U8_invers") return U8_invers::instance();
    if (name == "SU16_32_div100") return SU16_32_div100::instance();
    if (name == "SU16_32_div1000") return SU16_32_div1000::instance();
    if (name == "F16_div1") return F16_div1::instance();
    if (name == "F16_div100") return F16_div100::instance();
    if (name == "F16_div1000") return F16_div1000::instance();
    qFatal("unknown conversion");
}

// Collects the names in list order, so availableViews compares order as well as membership.
QStringList names(const QList<ViewFunction>& views) {
    QStringList l;
    for (const auto v : views) l << v.name();
    return l;
}

}  // namespace

class TestViews : public QObject {
    Q_OBJECT

private slots:
    // VoidViewFun prints the integer as it is, and U8_invers prints 1 for any value of 0 or below
    // and 0 for positive ones. The SU16_32 conversions divide as integers, truncating toward zero.
    // The F16 ones divide as doubles and print at least one decimal with no exponent.
    void toView_data() {
        QTest::addColumn<QString>("conv");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("void negative") << "VoidViewFun" << qint64(-5) << "-5";
        QTest::newRow("void max") << "VoidViewFun" << kMax << "9223372036854775807";
        QTest::newRow("invers 0") << "U8_invers" << qint64(0) << "1";
        QTest::newRow("invers -3") << "U8_invers" << qint64(-3) << "1";
        QTest::newRow("invers 1") << "U8_invers" << qint64(1) << "0";
        QTest::newRow("invers 7") << "U8_invers" << qint64(7) << "0";
        // 1299 / 100 = 12.99, and integer division keeps 12; the negative case keeps -12, not -13.
        QTest::newRow("div100 1299") << "SU16_32_div100" << qint64(1299) << "12";
        QTest::newRow("div100 -1299") << "SU16_32_div100" << qint64(-1299) << "-12";
        // The minimum divided by 100 is -92233720368547758.08, truncated toward zero; the quotient
        // is well inside the range.
        QTest::newRow("div100 min") << "SU16_32_div100" << kMin << "-92233720368547758";
        QTest::newRow("div1000 1999") << "SU16_32_div1000" << qint64(1999) << "1";
        // -999 / 1000 truncates to 0, printed without a minus sign.
        QTest::newRow("div1000 -999") << "SU16_32_div1000" << qint64(-999) << "0";
        QTest::newRow("f div1 12") << "F16_div1" << qint64(12) << "12.0";
        QTest::newRow("f div1 0") << "F16_div1" << qint64(0) << "0.0";
        // 100000.0 shows that the printing does not switch to exponent form for larger values.
        QTest::newRow("f div1 100000 plain") << "F16_div1" << qint64(100000) << "100000.0";
        // kMax converted to double rounds up to 2^63, so the text shows 9223372036854775808, one
        // more than the integer.
        QTest::newRow("f div1 max") << "F16_div1" << kMax << "9223372036854775808.0";
        QTest::newRow("f div100 5") << "F16_div100" << qint64(5) << "0.05";
        QTest::newRow("f div100 1234") << "F16_div100" << qint64(1234) << "12.34";
        QTest::newRow("f div100 -1234") << "F16_div100" << qint64(-1234) << "-12.34";
        // 500 / 100 = 5 has no fraction, so ".0" is added to keep the text a decimal.
        QTest::newRow("f div100 whole") << "F16_div100" << qint64(500) << "5.0";
        QTest::newRow("f div1000 1000") << "F16_div1000" << qint64(1000) << "1.0";
        QTest::newRow("f div1000 1234") << "F16_div1000" << qint64(1234) << "1.234";
        QTest::newRow("f div1000 1") << "F16_div1000" << qint64(1) << "0.001";
    }
    void toView() {
        QFETCH(QString, conv);
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(conversion(conv).transformToView(value), text);
    }

    // Text is trimmed and a decimal comma is read as a point. VoidViewFun drops the fraction, so "
    // 12,7 " gives 12 and "-0.9" gives 0. Text it cannot read, an exponent, or a value out of
    // range gives 0 rather than saturating.
    void toDevice_data() {
        QTest::addColumn<QString>("conv");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("void comma and blanks") << "VoidViewFun"
                                               << "  12,7 " << qint64(12);
        QTest::newRow("void -0.9") << "VoidViewFun"
                                   << "-0.9" << qint64(0);
        QTest::newRow("void no digits") << "VoidViewFun"
                                        << "abc" << qint64(0);
        QTest::newRow("void empty") << "VoidViewFun"
                                    << "" << qint64(0);
        QTest::newRow("void leading point") << "VoidViewFun"
                                            << ".5" << qint64(0);
        QTest::newRow("void exponent") << "VoidViewFun"
                                       << "1e3" << qint64(0);
        QTest::newRow("void beyond range") << "VoidViewFun"
                                           << "99999999999999999999" << qint64(0);
        // The exact minimum is still read, so the range check rejects only values beyond the
        // 64-bit limits.
        QTest::newRow("void min") << "VoidViewFun"
                                  << "-9223372036854775808" << kMin;
        // U8_invers gives 1 when the text reads as less than 1, including empty and negative text,
        // and 0 from 1 up, so "1.9" counts as set.
        QTest::newRow("invers 0") << "U8_invers"
                                  << "0" << qint64(1);
        QTest::newRow("invers empty") << "U8_invers"
                                      << "" << qint64(1);
        QTest::newRow("invers 0.5") << "U8_invers"
                                    << "0.5" << qint64(1);
        QTest::newRow("invers negative") << "U8_invers"
                                         << "-4" << qint64(1);
        QTest::newRow("invers 2") << "U8_invers"
                                  << "2" << qint64(0);
        QTest::newRow("invers 1.9") << "U8_invers"
                                    << "1.9" << qint64(0);
        // The integer part is taken before scaling: "12.99" becomes 12, then 12 * 100 = 1200, so
        // the hundredths are lost.
        QTest::newRow("div100 12.99") << "SU16_32_div100"
                                      << "12.99" << qint64(1200);
        QTest::newRow("div100 -3") << "SU16_32_div100"
                                   << "-3" << qint64(-300);
        QTest::newRow("div100 none") << "SU16_32_div100"
                                     << "x" << qint64(0);
        // 92233720368547759 * 100 exceeds kMax, so the result saturates instead of wrapping. The
        // next rows show the same at the negative end, and that 92233720368547758 * 100 =
        // 9223372036854775800 still fits.
        QTest::newRow("div100 saturates up") << "SU16_32_div100"
                                             << "92233720368547759" << kMax;
        QTest::newRow("div100 saturates down") << "SU16_32_div100"
                                               << "-92233720368547759" << kMin;
        QTest::newRow("div100 largest exact") << "SU16_32_div100"
                                              << "92233720368547758" << qint64(9223372036854775800);
        QTest::newRow("div1000 2,5") << "SU16_32_div1000"
                                     << "2,5" << qint64(2000);
        // Multiplying kMax by 1000 would overflow, so the result saturates at kMax.
        QTest::newRow("div1000 saturates") << "SU16_32_div1000"
                                           << "9223372036854775807" << kMax;
        // F16_div1 reads the text as a double, with an exponent allowed, and truncates toward
        // zero: 12.9 gives 12, -12.9 gives -12 and "1e3" gives 1000.
        QTest::newRow("f div1 12.9") << "F16_div1"
                                     << "12.9" << qint64(12);
        QTest::newRow("f div1 -12.9") << "F16_div1"
                                      << "-12.9" << qint64(-12);
        QTest::newRow("f div1 comma") << "F16_div1"
                                      << " 3,75 " << qint64(3);
        QTest::newRow("f div1 exponent") << "F16_div1"
                                         << "1e3" << qint64(1000);
        // inf, nan and text with trailing letters all give 0. A finite value outside the range,
        // such as 1e19 or -1e300, clamps to kMax or kMin.
        QTest::newRow("f div1 inf") << "F16_div1"
                                    << "inf" << qint64(0);
        QTest::newRow("f div1 nan") << "F16_div1"
                                    << "nan" << qint64(0);
        QTest::newRow("f div1 text") << "F16_div1"
                                     << "12a" << qint64(0);
        QTest::newRow("f div1 beyond range") << "F16_div1"
                                             << "1e19" << kMax;
        QTest::newRow("f div1 below range") << "F16_div1"
                                            << "-1e300" << kMin;
        // In double precision 0.29 * 100 falls just short of 29, yet the result is 29, so small
        // shortfalls of the product are absorbed before truncation; "0.289" still truncates to 28.
        QTest::newRow("f div100 0,29 is 29") << "F16_div100"
                                             << "0,29" << qint64(29);
        QTest::newRow("f div100 -0.29 is -29") << "F16_div100"
                                               << "-0.29" << qint64(-29);
        QTest::newRow("f div100 0.289 truncates") << "F16_div100"
                                                  << "0.289" << qint64(28);
        QTest::newRow("f div1000 4.35") << "F16_div1000"
                                        << "4.35" << qint64(4350);
        // 1.005 * 100 is close to 100.5, and the fraction is still dropped, giving 100.
        QTest::newRow("f div100 1.005") << "F16_div100"
                                        << "1.005" << qint64(100);
        // 1.7e308 * 100 overflows to infinity. Unlike the text "inf", this gives kMax, so an
        // overflowing product is treated as out of range.
        QTest::newRow("f div100 product overflows double") << "F16_div100"
                                                           << "1.7e308" << kMax;
        QTest::newRow("f div1000 1.2345") << "F16_div1000"
                                          << "1.2345" << qint64(1234);
        // -0.0005 * 1000 = -0.5, which truncates to 0.
        QTest::newRow("f div1000 -0.0005") << "F16_div1000"
                                           << "-0.0005" << qint64(0);
        QTest::newRow("f div1000 huge") << "F16_div1000"
                                        << "1e300" << kMax;
    }
    void toDevice() {
        QFETCH(QString, conv);
        QFETCH(QString, text);
        QFETCH(qint64, value);
        QCOMPARE(conversion(conv).transformToDevice(text), value);
    }

    // What the sensor editor shows for a limit must read back as the same limit.
    void roundTrip_data() {
        QTest::addColumn<QString>("conv");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("back");
        // Each value must come back unchanged through the view text. The row names join the
        // conversion and the value, such as "F16_div100 29".
        for (const char* c : {"VoidViewFun", "F16_div1", "F16_div100", "F16_div1000"})
            for (qint64 v :
                 {qint64(0), qint64(1), qint64(-1), qint64(29), qint64(1234), qint64(-98765), qint64(123456700)})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(c).arg(v))) << c << v << v;
        // Products that fall just short of a whole number in double precision.
        QTest::newRow("f div100 123456789") << "F16_div100" << qint64(123456789) << qint64(123456789);
        QTest::newRow("f div1000 -2900000001") << "F16_div1000" << qint64(-2900000001) << qint64(-2900000001);
        // Every seventh value below 2000 is tried, positive for F16_div100 and negative for
        // F16_div1000, so the shortfall handling is checked across many fractions and not only the
        // two picked rows.
        for (qint64 v = 0; v < 2000; v += 7) {
            QTest::newRow(qPrintable(QStringLiteral("f div100 %1").arg(v))) << "F16_div100" << v << v;
            QTest::newRow(qPrintable(QStringLiteral("f div1000 -%1").arg(v))) << "F16_div1000" << -v << -v;
        }
        // VoidViewFun keeps both extremes exactly because its text is the integer itself.
        QTest::newRow("void max") << "VoidViewFun" << kMax << kMax;
        QTest::newRow("void min") << "VoidViewFun" << kMin << kMin;
        // The integer view drops the remainder, so 1299 shows as "12" and reads back as 1200.
        // Likewise -2500 becomes "-2" and then -2000.
        QTest::newRow("div100 drops the hundreds") << "SU16_32_div100" << qint64(1299) << qint64(1200);
        QTest::newRow("div1000 drops the thousands") << "SU16_32_div1000" << qint64(-2500) << qint64(-2000);
        // Traced: 0 shows as "1", and "1" reads back as 0; 1 shows as "0", and "0" reads back as
        // 1.
        QTest::newRow("invers 0") << "U8_invers" << qint64(0) << qint64(0);
        QTest::newRow("invers 1") << "U8_invers" << qint64(1) << qint64(1);
    }
    void roundTrip() {
        QFETCH(QString, conv);
        QFETCH(qint64, value);
        QFETCH(qint64, back);
        const ViewInterface& f = conversion(conv);
        // The inverted flag shows the opposite, so its round trip applies it twice.
        if (conv == "U8_invers")
            QCOMPARE(f.transformToDevice(f.transformToView(f.transformToDevice(f.transformToView(value)))), back);
        else
            QCOMPARE(f.transformToDevice(f.transformToView(value)), back);
    }

    // Codes are assigned in array order from 0 to 27, with Default at 255. Several names share one
    // conversion singleton, for example every integer div100 view.
    void viewTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("conv");
        const char* rows[][2] = {
            {"u8", "VoidViewFun"},
            {"s8", "VoidViewFun"},
            {"u16", "VoidViewFun"},
            {"s16", "VoidViewFun"},
            {"f16", "F16_div1"},
            {"f16_div100", "F16_div100"},
            {"f16_div1000", "F16_div1000"},
            {"u32", "VoidViewFun"},
            {"s32", "VoidViewFun"},
            {"f32", "F16_div1"},
            {"f32_div100", "F16_div100"},
            {"f32_div1000", "F16_div1000"},
            {"u64", "VoidViewFun"},
            {"s64", "VoidViewFun"},
            {"d64", "F16_div1"},
            {"u16_div100", "SU16_32_div100"},
            {"s16_div100", "SU16_32_div100"},
            {"u16_div1000", "SU16_32_div1000"},
            {"s16_div1000", "SU16_32_div1000"},
            {"u32_div100", "SU16_32_div100"},
            {"s32_div100", "SU16_32_div100"},
            {"u32_div1000", "SU16_32_div1000"},
            {"s32_div1000", "SU16_32_div1000"},
            {"u8_invers", "U8_invers"},
            {"string", "VoidViewFun"},
            {"sf16", "F16_div1"},
            {"sf16_div100", "F16_div100"},
            {"sf16_div1000", "F16_div1000"},
        };
        // The counter makes the array mirror the declaration order, so inserting a row here shifts
        // every later expected code.
        int code = 0;
        for (const auto& r : rows) {
            QTest::newRow(r[0]) << r[0] << code << r[1];
            ++code;
        }
        // Default sits after the 28 named entries, at position 28 in values(), but carries the
        // code 255.
        QTest::newRow("Default") << "Default" << 255 << "VoidViewFun";
    }
    void viewTable() {
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QString, conv);
        // For an unknown name, fromName gives a value that tests false, as transformGetEnumUnknown
        // shows, so it is checked before use.
        const auto byName = ViewFunction::fromName(name);
        QVERIFY(byName);
        QCOMPARE(byName->code(), code);
        // Comparing addresses proves the view is the one shared instance, not merely an equal
        // object.
        QCOMPARE(&byName->view(), &conversion(conv));
        // getEnum is the inverse of code() for each listed entry.
        QCOMPARE(ViewFunction::getEnum(code).name(), name);
        // Declaration order: a list of the names gives the code by position.
        QCOMPARE(ViewFunction::values().at(code == 255 ? 28 : code).name(), name);
    }

    // Codes with no entry map to Default: 28 just past the last entry, values up to 254, and
    // negatives. 255 is Default's own code.
    void viewGetEnum_data() {
        QTest::addColumn<qint64>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("27") << qint64(27) << "sf16_div1000";
        QTest::newRow("28") << qint64(28) << "Default";
        QTest::newRow("254") << qint64(254) << "Default";
        QTest::newRow("255") << qint64(255) << "Default";
        QTest::newRow("-1") << qint64(-1) << "Default";
        // The low 32 bits of 2^32 + 1 are 1, the code of s8, yet Default is expected, so getEnum
        // must look at the whole 64-bit value.
        QTest::newRow("wraps to 0 as int") << qint64(1) + (qint64(1) << 32) << "Default";
    }
    void viewGetEnum() {
        QFETCH(qint64, code);
        QFETCH(QString, name);
        QCOMPARE(ViewFunction::getEnum(code).name(), name);
    }

    // Position in values() and code differ. The big-endian entries take codes 5 to 7 at positions
    // 4 to 6, while string has code 4 but comes after them at position 7.
    void transformTable_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("code");
        QTest::newRow("us8") << "us8" << 0 << 0;
        QTest::newRow("us16") << "us16" << 1 << 1;
        QTest::newRow("usf32") << "usf32" << 2 << 2;
        QTest::newRow("usd64") << "usd64" << 3 << 3;
        QTest::newRow("us16_be") << "us16_be" << 4 << 5;
        QTest::newRow("usf32_be") << "usf32_be" << 5 << 6;
        QTest::newRow("usd64_be") << "usd64_be" << 6 << 7;
        QTest::newRow("string") << "string" << 7 << 4;
        QTest::newRow("Default") << "Default" << 8 << 255;
    }
    void transformTable() {
        QFETCH(QString, name);
        QFETCH(int, position);
        QFETCH(int, code);
        const TransformFunction t = TransformFunction::values().at(position);
        QCOMPARE(t.name(), name);
        QCOMPARE(t.code(), code);
        QCOMPARE(TransformFunction::getEnum(code).name(), name);
        QCOMPARE(TransformFunction::fromName(name)->code(), code);
    }

    // 8 is just past the highest transform code. Name lookup is case-sensitive, so "US8" is not
    // found, and "F16" fails even though "f16" is a view name.
    void transformGetEnumUnknown() {
        QCOMPARE(TransformFunction::getEnum(8).name(), QStringLiteral("Default"));
        QCOMPARE(TransformFunction::getEnum(-1).name(), QStringLiteral("Default"));
        QVERIFY(!TransformFunction::fromName("US8"));
        QVERIFY(!ViewFunction::fromName("F16"));
    }

    // Each list is in declaration order. Big-endian transforms offer the same views as their
    // little-endian pair, only the 16-bit group has the sf variants, and Default offers none.
    void availableViews_data() {
        QTest::addColumn<QString>("transform");
        QTest::addColumn<QStringList>("views");
        const QStringList v16{"u16",        "s16",         "f16",         "sf16",        "u16_div100",  "s16_div100",
                              "f16_div100", "sf16_div100", "u16_div1000", "s16_div1000", "f16_div1000", "sf16_div1000"};
        const QStringList v32{"u32",        "s32",         "f32",         "u32_div100", "s32_div100",
                              "f32_div100", "u32_div1000", "s32_div1000", "f32_div1000"};
        const QStringList v64{"u64", "s64", "d64"};
        QTest::newRow("us8") << "us8" << QStringList{"u8", "s8", "u8_invers"};
        QTest::newRow("us16") << "us16" << v16;
        QTest::newRow("us16_be") << "us16_be" << v16;
        QTest::newRow("usf32") << "usf32" << v32;
        QTest::newRow("usf32_be") << "usf32_be" << v32;
        QTest::newRow("usd64") << "usd64" << v64;
        QTest::newRow("usd64_be") << "usd64_be" << v64;
        QTest::newRow("string") << "string" << QStringList{"string"};
        QTest::newRow("Default") << "Default" << QStringList{};
    }
    void availableViews() {
        QFETCH(QString, transform);
        QFETCH(QStringList, views);
        // fromName is dereferenced without a check, which relies on each transform name in the
        // rows being known.
        QCOMPARE(names(ViewFunction::getAvailableViewFunctions(*TransformFunction::fromName(transform))), views);
    }

    // Lengths up to 8, including zero, negatives and the minimum, give the 8-bit transform. 9 to
    // 16 give the 16-bit pair, 17 to 32 the 32-bit pair, and anything above 32, even 1000, the
    // 64-bit pair, with the little-endian name first.
    void listByLength_data() {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<QStringList>("names");
        const QStringList g8{"us8"}, g16{"us16", "us16_be"}, g32{"usf32", "usf32_be"}, g64{"usd64", "usd64_be"};
        QTest::newRow("min") << std::numeric_limits<qint64>::min() << g8;
        QTest::newRow("-1") << qint64(-1) << g8;
        QTest::newRow("0") << qint64(0) << g8;
        QTest::newRow("8") << qint64(8) << g8;
        QTest::newRow("9") << qint64(9) << g16;
        QTest::newRow("16") << qint64(16) << g16;
        QTest::newRow("17") << qint64(17) << g32;
        QTest::newRow("32") << qint64(32) << g32;
        QTest::newRow("33") << qint64(33) << g64;
        QTest::newRow("64") << qint64(64) << g64;
        QTest::newRow("1000") << qint64(1000) << g64;
    }
    void listByLength() {
        QFETCH(qint64, bits);
        QFETCH(QStringList, names);
        // In the rows shown, no length offers string or Default.
        QCOMPARE(TransformFunction::listbyLength(bits), names);
        // Every name offered reads back as a transform with views to offer.
        for (const QString& n : names) {
            const auto t = TransformFunction::fromName(n);
            // Each offered name must resolve back through fromName before its views are asked for.
            QVERIFY(t);
            QVERIFY(!ViewFunction::getAvailableViewFunctions(*t).isEmpty());
        }
    }
};

// QTEST_APPLESS_MAIN runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestViews)
#include "tst_views.moc"
