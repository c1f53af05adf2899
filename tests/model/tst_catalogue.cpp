/*
 * Checks how two kinds of catalogue entry are read from JSON. Sensors::fromJson fills each field
 * of a sensor entry, and Operators::fromJson and listFromJson build network operator entries with
 * a joined code. Each test parses literal JSON through the doc helper, decodes it and compares
 * fields, and the data-driven tests feed one row per case into a shared body through QFETCH. The
 * cases fix several rules: null or absent keys, real fields that accept numeric strings, types
 * that must throw JsonTypeError, and operator lookup by code.
 */
#include "model/Operators.h"
#include "model/Sensors.h"

#include <QtTest>

#include <limits>

using namespace morvel;

namespace {

// Shorthand that parses a JSON literal, so each test body stays one expression around fromJson.
Json doc(const QByteArray& text) { return json::parse(text); }

}  // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

private slots:
    // Uses every key once, with the spellings lenth and valeNames as the JSON carries them; pgn
    // and dataRangeDown are given but not compared.
    void fullEntry() {
        const Sensors s = Sensors::fromJson(doc(
            R"({"globalID": 2800, "ipsName": "fLS", "sensorNameUA": "Рівень", "sensorNameEN": "Level", "viewFunction": 2, "extNum": 81, "transformFunction": 1, "sensorFunction": 3, "unit": "l", "offset": -1.5, "resolution": 0.1, "pgn": 65265, "startPos": 8, "lenth": 16, "dataRangeDown": 0, "dataRangeUp": 4095, "fullPgn": "18FEF100", "value": 5, "hexValue": "0x05", "holdTime": 10, "averaging": 2, "valeNames": {"1": "On", "0": "Off"}, "availableModeFunction": [1, 3]})"));
        QCOMPARE(s.globalID, 2800);
        QCOMPARE(s.ipsName, "fLS");
        QCOMPARE(s.sensorNameUA, "Рівень");
        QCOMPARE(s.sensorNameEN, "Level");
        QCOMPARE(s.viewFunction, 2);
        QCOMPARE(s.extNum, 81);
        QCOMPARE(s.transformFunction, 1);
        QCOMPARE(s.sensorFunction, 3);
        QCOMPARE(s.unit, "l");
        QCOMPARE(s.offset, -1.5);
        QCOMPARE(s.resolution, 0.1);
        QCOMPARE(s.startPos, 8);
        QCOMPARE(s.lenth, 16);
        QCOMPARE(s.dataRangeUp, 4095.0);
        QCOMPARE(s.fullPgn, "18FEF100");
        QCOMPARE(s.value, 5.0);
        QCOMPARE(s.hexValue, "0x05");
        QCOMPARE(s.holdTime, 10);
        QCOMPARE(s.averaging, 2);
        QCOMPARE(s.valeNames.size(), 2u);
        QCOMPARE(s.valeNames.at("1"), "On");
        QCOMPARE(s.availableModeFunction, (QList<std::int64_t>{1, 3}));
        // toString joins globalID, ipsName and unit, in that order, inside Sensor(...).
        QCOMPARE(s.toString(), "Sensor(2800, fLS, l)");
    }

    // A null value is read the same as a missing key: both documents must equal a
    // default-constructed Sensors, the label map and mode list included.
    void missingKeysGiveDefaults() {
        const Sensors s = Sensors::fromJson(doc(
            R"({"globalID": null, "ipsName": null, "offset": null, "valeNames": null, "availableModeFunction": null})"));
        QCOMPARE(s, Sensors());
        QCOMPARE(Sensors::fromJson(doc("{}")), Sensors());
    }

    // Numeric strings are read after trimming, so " 1.5 " gives 1.5. The text "inf", an empty or
    // unreadable string, and any type other than number or string give 0.0 instead of throwing.
    void realFields_data() {
        QTest::addColumn<QByteArray>("offset");
        QTest::addColumn<double>("value");
        QTest::newRow("number") << QByteArray("2.5") << 2.5;
        QTest::newRow("integer") << QByteArray("-3") << -3.0;
        QTest::newRow("digits in a string") << QByteArray(R"("12")") << 12.0;
        QTest::newRow("decimal string") << QByteArray(R"("0.25")") << 0.25;
        QTest::newRow("string with blanks") << QByteArray(R"(" 1.5 ")") << 1.5;
        QTest::newRow("unreadable string") << QByteArray(R"("abc")") << 0.0;
        QTest::newRow("string inf") << QByteArray(R"("inf")") << 0.0;
        QTest::newRow("empty string") << QByteArray(R"("")") << 0.0;
        QTest::newRow("boolean") << QByteArray("true") << 0.0;
        QTest::newRow("list") << QByteArray("[1]") << 0.0;
        QTest::newRow("object") << QByteArray(R"({"a": 1})") << 0.0;
    }
    void realFields() {
        QFETCH(QByteArray, offset);
        QFETCH(double, value);
        // Runs each row over all five real fields, so they are held to one conversion rule; the
        // nested conditional picks the field matching the key just written.
        for (const char* key : {"offset", "resolution", "dataRangeDown", "dataRangeUp", "value"}) {
            // Builds a one-key object: key offset with the "integer" row gives {"offset": -3}.
            const Sensors s = Sensors::fromJson(doc("{\"" + QByteArray(key) + "\": " + offset + "}"));
            const double got = QByteArray(key) == "offset"          ? s.offset
                               : QByteArray(key) == "resolution"    ? s.resolution
                               : QByteArray(key) == "dataRangeDown" ? s.dataRangeDown
                               : QByteArray(key) == "dataRangeUp"   ? s.dataRangeUp
                                                                    : s.value;
            QCOMPARE(got, value);
        }
    }

    // Unlike the real fields, integer and text fields reject other JSON types. A numeric string,
    // the fraction 1.5 or a boolean given for an integer throws JsonTypeError, as does a number
    // given for a text. So do a wrong shape for the mode list, the label map or the entry itself.
    void wrongTypesFail_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::newRow("globalID string") << QByteArray(R"({"globalID": "12"})");
        QTest::newRow("globalID fraction") << QByteArray(R"({"globalID": 1.5})");
        QTest::newRow("extNum boolean") << QByteArray(R"({"extNum": true})");
        QTest::newRow("lenth string") << QByteArray(R"({"lenth": "8"})");
        QTest::newRow("ipsName number") << QByteArray(R"({"ipsName": 5})");
        QTest::newRow("fullPgn number") << QByteArray(R"({"fullPgn": 65265})");
        QTest::newRow("pgn string") << QByteArray(R"({"pgn": "65265"})");
        QTest::newRow("modes not a list") << QByteArray(R"({"availableModeFunction": 3})");
        QTest::newRow("mode not an integer") << QByteArray(R"({"availableModeFunction": [1, "2"]})");
        QTest::newRow("labels not an object") << QByteArray(R"({"valeNames": ["On"]})");
        QTest::newRow("entry not an object") << QByteArray(R"([1])");
    }
    void wrongTypesFail() {
        QFETCH(QByteArray, entry);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, Sensors::fromJson(doc(entry)));
    }

    // pgn is type-checked (a string pgn throws above), but fullPgn keeps the document's text
    // "FEF1" rather than anything derived from 65265.
    void pgnCheckedNotKept() {
        const Sensors s = Sensors::fromJson(doc(R"({"pgn": 65265, "fullPgn": "FEF1"})"));
        QCOMPARE(s.fullPgn, "FEF1");
    }

    // Labels keep the document's key order, not sorted order, and every value becomes text: 5
    // gives "5", true gives "true", null gives an empty text. valeNamesToJson writes them back as
    // strings in the same order.
    void valueLabelsAsTexts() {
        const Sensors s =
            Sensors::fromJson(doc(R"({"valeNames": {"2": "two", "1": 5, "0": true, "9": null, "x": 1.5}})"));
        QStringList got;
        for (const auto& [k, v] : s.valeNames) got << k + "=" + v;
        QCOMPARE(got, (QStringList{"2=two", "1=5", "0=true", "9=", "x=1.5"}));
        QCOMPARE(json::dump(s.valeNamesToJson()), QByteArray(R"({"2":"two","1":"5","0":"true","9":"","x":"1.5"})"));
    }

    void emptyEntry() {
        const Sensors e = Sensors::empty();
        QCOMPARE(e.globalID, 0);
        QCOMPARE(e.ipsName, "Unknown");
        QCOMPARE(e.sensorNameEN, "");
        QCOMPARE(e.value, 0.0);
        QVERIFY(e.valeNames.empty());
        QVERIFY(e.availableModeFunction.isEmpty());
    }

    // MORVEL_TEST_DATA gives the test data directory; each entry of the file's list is decoded on
    // its own, and begin()->second is the third entry's first label in file order.
    void catalogueFixture() {
        QFile f(QStringLiteral(MORVEL_TEST_DATA "/model-a/catalogue.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const Json list = json::parse(f.readAll());
        QList<Sensors> entries;
        for (const Json& e : list) entries << Sensors::fromJson(e);
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].offset, 0.5);
        QCOMPARE(entries[1].ipsName, "tempBLE");
        QCOMPARE(entries[1].sensorFunction, 14);
        QCOMPARE(entries[2].valeNames.begin()->second, "Closed");
    }

    // mccMnc joins MCC with MNC padded to two digits: 255 and 1 give "25501", while 260 stays
    // three digits. Reals are cut toward zero, so 255.9 and 3.7 give "25503". Absent codes count
    // as 0 ("000"), and a missing or null Network reads "Unknown".
    void operators_data() {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("mccMnc");
        QTest::addColumn<QString>("network");
        QTest::newRow("padded MNC") << QByteArray(R"({"MCC": 255, "MNC": 1, "Network": "Kyivstar"})") << "25501"
                                    << "Kyivstar";
        QTest::newRow("two-digit MNC") << QByteArray(R"({"MCC": 255, "MNC": 99, "Network": "X"})") << "25599"
                                       << "X";
        QTest::newRow("three-digit MNC") << QByteArray(R"({"MCC": 310, "MNC": 260, "Network": "T"})") << "310260"
                                         << "T";
        QTest::newRow("reals cut") << QByteArray(R"({"MCC": 255.9, "MNC": 3.7, "Network": "R"})") << "25503"
                                   << "R";
        QTest::newRow("no Network") << QByteArray(R"({"MCC": 1, "MNC": 2})") << "102"
                                    << "Unknown";
        QTest::newRow("null Network") << QByteArray(R"({"MCC": 1, "MNC": 2, "Network": null})") << "102"
                                      << "Unknown";
        QTest::newRow("numeric Network") << QByteArray(R"({"MCC": 1, "MNC": 2, "Network": 7})") << "102"
                                         << "7";
        QTest::newRow("absent codes") << QByteArray(R"({"Network": "N"})") << "000"
                                      << "N";
        // Out-of-range reals are clamped to the 64-bit integer limits, so the code is the largest
        // value followed by the smallest, whose minus sign lands in the middle.
        QTest::newRow("huge MCC clamped")
            << QByteArray(R"({"MCC": 1e300, "MNC": -1e300})") << "9223372036854775807-9223372036854775808"
            << "Unknown";
    }
    // toString is the code and network joined by a semicolon, e.g. "25501;Kyivstar".
    void operators() {
        QFETCH(QByteArray, entry);
        QFETCH(QString, mccMnc);
        QFETCH(QString, network);
        const Operators op = Operators::fromJson(doc(entry));
        QCOMPARE(op.mccMnc, mccMnc);
        QCOMPARE(op.network, network);
        QCOMPARE(op.toString(), mccMnc + ";" + network);
    }

    // One bad entry, or a document that is not a list, makes the whole listFromJson call throw.
    void operatorWrongTypes_data() {
        QTest::addColumn<QByteArray>("doc");
        QTest::newRow("MCC string") << QByteArray(R"([{"MCC": "255", "MNC": 1}])");
        QTest::newRow("MNC boolean") << QByteArray(R"([{"MCC": 255, "MNC": true}])");
        QTest::newRow("Network object") << QByteArray(R"([{"Network": {}}])");
        QTest::newRow("entry not an object") << QByteArray(R"([{"MCC": 1}, 5])");
        QTest::newRow("document not a list") << QByteArray(R"({"MCC": 1})");
    }
    void operatorWrongTypes() {
        QFETCH(QByteArray, doc);
        QVERIFY_THROWS_EXCEPTION(JsonTypeError, Operators::listFromJson(json::parse(doc)));
    }

    // networkOf matches the padded code exactly. With two entries for 25501 the first, "A", wins.
    // "2551" equals neither "25501" nor "25510", so it yields an empty optional.
    void operatorLookup() {
        const auto list = Operators::listFromJson(doc(
            R"([{"MCC": 255, "MNC": 1, "Network": "A"}, {"MCC": 255, "MNC": 10, "Network": "B"}, {"MCC": 255, "MNC": 1, "Network": "dup"}])"));
        QCOMPARE(Operators::networkOf(list, "25501"), std::optional<QString>("A"));
        QCOMPARE(Operators::networkOf(list, "25510"), std::optional<QString>("B"));
        QVERIFY(!Operators::networkOf(list, "2551"));
    }
};

QTEST_APPLESS_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
