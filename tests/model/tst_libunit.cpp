/*
 * Checks how LibUnitModel::fromJson turns one JSON library entry into typed fields. It covers
 * default values, lenient decimal fields, fields that throw JsonTypeError on a wrong type,
 * integers clamped to the 64-bit range, and how the valeNames label map is keyed. Each test parses
 * a literal with doc, decodes it and compares fields or the labels() rendering. The decoders test
 * separately checks that ScanDecoder names convert both ways. No application object is created.
 */
#include "model/LibUnit.h"

#include <QtTest>

using namespace morvel;

namespace {

Json doc(const QByteArray& text) { return json::parse(text); }

// Renders the label map as "key=value" in the map's own iteration order, so expected lists also
// check order. QString::number prints a key of 1.0 as "1" and -2.5 as "-2.5".
QStringList labels(const ScanValueNames& names) {
    QStringList l;
    for (const auto& [k, v] : names) l << QString::number(k) + "=" + v;
    return l;
}

}  // namespace

class TestLibUnit : public QObject {
    Q_OBJECT

private slots:
    // Each decoder name converts both ways, and toString adds the "ScanDecoder." prefix. Lookup is
    // case-sensitive and rejects the prefixed form.
    void decoders() {
        const QList<ScanDecoder> all{ScanDecoder::fmsdecoder, ScanDecoder::bledecoder, ScanDecoder::canlogdecoder,
                                     ScanDecoder::can2fmsdecoder};
        const QStringList expected{"fmsdecoder", "bledecoder", "canlogdecoder", "can2fmsdecoder"};
        for (qsizetype i = 0; i < all.size(); ++i) {
            QCOMPARE(scanDecoderName(all[i]), expected[i]);
            QCOMPARE(toString(all[i]), "ScanDecoder." + expected[i]);
            QCOMPARE(scanDecoderFromName(expected[i]), std::optional<ScanDecoder>(all[i]));
        }
        QVERIFY(!scanDecoderFromName("FMSDECODER"));
        QVERIFY(!scanDecoderFromName("ScanDecoder.fmsdecoder"));
    }

    void fullEntry() {
        const LibUnitModel u = LibUnitModel::fromJson(doc(
            R"({"globalID": 3001, "ipsName": "rpm", "sensorNameUA": "Оберти", "sensorNameEN": "Engine speed", "viewFunction": 2, "extNum": 5, "transformFunction": 1, "sensorFunction": 2, "unit": "rpm", "offset": 0, "resolution": 0.125, "pgn": 61444, "startPos": 24, "lenth": 16, "dataRangeDown": 0, "dataRangeUp": 8031.875, "fullPgn": "0CF00400", "value": 812.5, "hexValue": "1964", "holdTime": 1, "averaging": 3, "valeNames": {"0": "Off"}, "availableModeFunction": [1, 2, 3]})"));
        QCOMPARE(u.globalID, 3001);
        QCOMPARE(u.ipsName, "rpm");
        QCOMPARE(u.sensorNameUA, "Оберти");
        QCOMPARE(u.sensorNameEN, "Engine speed");
        QCOMPARE(u.pgn, 61444);
        QCOMPARE(u.resolution, 0.125);
        QCOMPARE(u.dataRangeUp, 8031.875);
        QCOMPARE(u.fullPgn, "0CF00400");
        QCOMPARE(u.value, 812.5);
        QCOMPARE(u.hexValue, "1964");
        QCOMPARE(u.averaging, 3);
        QCOMPARE(labels(u.valeNames), QStringList{"0=Off"});
        QCOMPARE(u.availableModeFunction, (QList<std::int64_t>{1, 2, 3}));
        // toString joins 23 fields with ';'. An offset of 0 is printed as "0.0", so decimal fields
        // always show a fractional part.
        QCOMPARE(u.toString().split(';').size(), 23);
        QVERIFY(u.toString().startsWith("3001;rpm;Оберти;Engine speed;2;5;1;2;rpm;0.0;0.125;61444;"));
    }

    // A missing key and an explicit null both give the default entity.
    void defaults() {
        for (const char* text :
             {"{}", R"({"sensorNameUA": null, "sensorNameEN": null, "globalID": null, "offset": null})"}) {
            const LibUnitModel u = LibUnitModel::fromJson(doc(text));
            // Compares only the LibUnitEntity base part of the model. The checks below show that
            // the names fall back to "Unknown"/"Невідомий" while ipsName stays empty.
            QCOMPARE(static_cast<const LibUnitEntity&>(u), LibUnitEntity());
            QCOMPARE(u.sensorNameEN, "Unknown");
            QCOMPARE(u.sensorNameUA, "Невідомий");
            QCOMPARE(u.ipsName, "");
        }
    }

    // Decimal fields never throw. Numbers and numeric text are read as values, while unreadable
    // text, booleans and lists all become 0.0.
    void decimalFields_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<double>("value");
        QTest::newRow("decimal text") << QByteArray(R"("0.25")") << 0.25;
        QTest::newRow("unreadable text") << QByteArray(R"("abc")") << 0.0;
        QTest::newRow("boolean") << QByteArray("true") << 0.0;
        QTest::newRow("integer") << QByteArray("7") << 7.0;
        QTest::newRow("real") << QByteArray("-0.5") << -0.5;
        QTest::newRow("list") << QByteArray("[0.5]") << 0.0;
    }
    void decimalFields() {
        QFETCH(QByteArray, json);
        QFETCH(double, value);
        // The same raw JSON fragment goes into all five decimal fields, so one row checks every
        // one of them.
        const LibUnitModel u = LibUnitModel::fromJson(doc("{\"offset\": " + json + ", \"resolution\": " + json +
                                                          ", \"dataRangeDown\": " + json +
                                                          ", \"dataRangeUp\": " + json + ", \"value\": " + json + "}"));
        QCOMPARE(u.offset, value);
        QCOMPARE(u.resolution, value);
        QCOMPARE(u.dataRangeDown, value);
        QCOMPARE(u.dataRangeUp, value);
        QCOMPARE(u.value, value);
    }

    // Integer, text and list fields are strict, unlike the decimal ones. A whole real such as 12.0
    // or a quoted "16" throws instead of being converted.
    void wrongTypesFail_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("pgn as a real") << QByteArray(R"({"pgn": 65265.0})");
        QTest::newRow("globalID as a whole real") << QByteArray(R"({"globalID": 12.0})");
        QTest::newRow("lenth as text") << QByteArray(R"({"lenth": "16"})");
        QTest::newRow("holdTime boolean") << QByteArray(R"({"holdTime": false})");
        QTest::newRow("ipsName number") << QByteArray(R"({"ipsName": 1})");
        QTest::newRow("sensorNameEN boolean") << QByteArray(R"({"sensorNameEN": true})");
        QTest::newRow("hexValue number") << QByteArray(R"({"hexValue": 255})");
        QTest::newRow("modes not a list") << QByteArray(R"({"availableModeFunction": {}})");
        QTest::newRow("mode not an integer") << QByteArray(R"({"availableModeFunction": ["x"]})");
        // The top-level value must itself be a JSON object.
        QTest::newRow("entry not an object") << QByteArray(R"("x")");
    }
    void wrongTypesFail() {
        QFETCH(QByteArray, entry);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, LibUnitModel::fromJson(doc(entry)));
    }

    void hugeIntegers() {
        // Integers beyond the 64-bit range are held at its bound rather than wrapped.
        const LibUnitModel u =
            LibUnitModel::fromJson(doc(R"({"pgn": 18446744073709551615, "startPos": -9223372036854775808})"));
        // 18446744073709551615 is above the int64 maximum, so it is clamped to
        // 9223372036854775807. -9223372036854775808 is exactly the minimum and is kept.
        QCOMPARE(u.pgn, std::numeric_limits<std::int64_t>::max());
        QCOMPARE(u.startPos, std::numeric_limits<std::int64_t>::min());
    }

    // Keys are read as numbers after trimming spaces, so " 3 " gives 3, and a non-numeric key
    // gives 0. "1" and "1.0" are the same key: the later value "c" wins but stays in the first
    // position. Values become text, with null giving an empty string. A map that is not an object
    // gives no labels.
    void valueLabels_data() {
        QTest::addColumn<QByteArray>("names");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("not a number gives 0")
            << QByteArray(R"({"1": "On", "x": "Off"})") << QStringList{"1=On", "0=Off"};
        QTest::newRow("same number keeps the later")
            << QByteArray(R"({"1": "a", "2": "b", "1.0": "c"})") << QStringList{"1=c", "2=b"};
        QTest::newRow("decimal keys") << QByteArray(R"({"-2.5": "low", " 3 ": "three"})")
                                      << QStringList{"-2.5=low", "3=three"};
        QTest::newRow("values to text") << QByteArray(R"({"1": 5, "2": true, "3": null})")
                                        << QStringList{"1=5", "2=true", "3="};
        QTest::newRow("not an object") << QByteArray(R"(["On", "Off"])") << QStringList{};
        QTest::newRow("a text") << QByteArray(R"("On")") << QStringList{};
        QTest::newRow("null") << QByteArray("null") << QStringList{};
    }
    void valueLabels() {
        QFETCH(QByteArray, names);
        QFETCH(QStringList, labels);
        const LibUnitModel u =
            LibUnitModel::fromJson(doc("{\"globalID\": 9, \"ipsName\": \"n\", \"valeNames\": " + names + "}"));
        QCOMPARE(::labels(u.valeNames), labels);
        // A faulty label map does not fail the rest of the entry.
        QCOMPARE(u.globalID, 9);
        QCOMPARE(u.ipsName, "n");
    }

    void listOfEntities() {
        // Decoded entries are kept as plain entities by the state.
        QList<LibUnitEntity> list;
        // Converting each model to a LibUnitEntity keeps the decoded fields, including the
        // "Unknown" name fallback read back below.
        list << LibUnitModel::fromJson(doc(R"({"globalID": 1})")) << LibUnitModel::fromJson(doc(R"({"globalID": 2})"));
        QCOMPARE(list[1].globalID, 2);
        QCOMPARE(list[1].sensorNameEN, "Unknown");
    }
};

QTEST_APPLESS_MAIN(TestLibUnit)
#include "tst_libunit.moc"
