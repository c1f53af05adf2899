// The raw bus data screen's rules without widgets: a raw line's fields and row texts, the search,
// the raw scan file written in first-occurrence order and read back, its refusals and the
// entries it skips, and the check of sensors decoded from raw lines.

#include "model/Json.h"
#include "ui/sensors/raw/RawScanFile.h"

#include <QTest>

using namespace morvel;

class TestRawFile : public QObject {
    Q_OBJECT
private slots:
    // After the "SCAN:" prefix the colon-separated fields fill id, n and hex in that order. An
    // empty middle field, as in CAN lines, leaves n empty. A line cut after the id leaves hex
    // empty instead of failing.
    void lineFields() {
        const RawLine ble = parseRawLine(QStringLiteral("SCAN:A1B2C3D4E5F6:71:0201061AFF"));
        QCOMPARE(ble.id, QStringLiteral("A1B2C3D4E5F6"));
        QCOMPARE(ble.n, QStringLiteral("71"));
        QCOMPARE(ble.hex, QStringLiteral("0201061AFF"));
        const RawLine can = parseRawLine(QStringLiteral("SCAN:0CF00400::FFFF"));
        QCOMPARE(can.n, QString());
        QCOMPARE(can.hex, QStringLiteral("FFFF"));
        const RawLine cut = parseRawLine(QStringLiteral("SCAN:0CF00400"));
        QCOMPARE(cut.hex, QString());
    }

    // The rows fit the strength being n minus 127: "71" gives -56 and "0" gives -127. Text that is
    // not a number, empty text and text past the integer range also fall back to -127.
    void rssi_data() {
        QTest::addColumn<QString>("n");
        QTest::addColumn<qint64>("rssi");
        QTest::newRow("71 gives -56") << "71" << qint64(-56);
        QTest::newRow("not a number gives -127") << "x1" << qint64(-127);
        QTest::newRow("empty gives -127") << "" << qint64(-127);
        QTest::newRow("from a file: 0") << "0" << qint64(-127);
        QTest::newRow("beyond any number gives -127") << "99999999999999999999" << qint64(-127);
    }
    void rssi() {
        QFETCH(QString, n);
        QFETCH(qint64, rssi);
        QCOMPARE(rawRssi({QStringLiteral("A1B2C3D4E5F6"), n, QStringLiteral("00")}), rssi);
    }

    // Width 1000 keeps 32 characters whole. At 33 or more it shows the first 33 followed by "...",
    // so 40 characters are cut to 33. Width 379 shows one character. Below 340 only the dots
    // remain, even for a two-character payload.
    void dataCut_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1000 wide: 33 characters") << 1000 << QString(33, u'A') << QString(33, u'A') + "...";
        QTest::newRow("one shorter than the cut stays whole") << 1000 << QString(32, u'A') << QString(32, u'A');
        QTest::newRow("longer is cut") << 1000 << QString(40, u'B') << QString(33, u'B') + "...";
        QTest::newRow("rounded toward zero") << 379 << QStringLiteral("ABC") << QStringLiteral("A...");
        QTest::newRow("narrower than 340: only dots") << 200 << QStringLiteral("AB") << QStringLiteral("...");
    }
    void dataCut() {
        QFETCH(int, window);
        QFETCH(QString, hex);
        QFETCH(QString, shown);
        QCOMPARE(rawDataText(hex, rawDataCut(window)), shown);
    }

    // Matching is a case-sensitive substring search over both the id and the payload. "CF" hits
    // the id 0CF00400 while "cf" does not, and an empty search matches every line.
    void search_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("shown");
        QTest::newRow("CF finds the id") << "CF" << true;
        QTest::newRow("cf does not") << "cf" << false;
        QTest::newRow("in the payload") << "BEEF" << true;
        QTest::newRow("empty shows all") << "" << true;
        QTest::newRow("neither") << "77" << false;
    }
    void search() {
        QFETCH(QString, search);
        QFETCH(bool, shown);
        QCOMPARE(rawLineMatches(parseRawLine(QStringLiteral("SCAN:0CF00400::DEADBEEF")), search), shown);
    }

    // A repeated id keeps the place of its first line and the payload of its last. Here 0CF00400
    // stays first but carries 0304, not 0102.
    void fileKeepsFirstOccurrence() {
        const QStringList lines{"SCAN:0CF00400::0102", "SCAN:18FEF100::AAAA", "SCAN:0CF00400::0304",
                                "SCAN:00000001::FF"};
        QCOMPARE(rawScanFileBytes(lines),
                 QByteArray("{\"0CF00400\":\"0304\",\"18FEF100\":\"AAAA\",\"00000001\":\"FF\"}"));
        // With no lines, an empty JSON object is still written.
        QCOMPARE(rawScanFileBytes({}), QByteArray("{}"));
    }

    // Every line read back carries 0 in the n field, which is why the BLE strengths 71 and 90 are
    // lost. The 128-digit BLE and 64-digit CANLOG rows sit exactly at the payload limits tested
    // below, so both must still be taken.
    void roundTrip_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("back");
        QTest::newRow("CAN, a repeated id once with its last payload")
            << "CAN" << QStringList{"SCAN:0CF00400::0102", "SCAN:18FEF100::AAAA", "SCAN:0CF00400::0304"}
            << QStringList{"SCAN:0CF00400:0:0304", "SCAN:18FEF100:0:AAAA"};
        QTest::newRow("BLE loses the signal strength")
            << "BLE" << QStringList{"SCAN:A1B2C3D4E5F6:71:0201", "SCAN:000000000001:90:FF"}
            << QStringList{"SCAN:A1B2C3D4E5F6:0:0201", "SCAN:000000000001:0:FF"};
        QTest::newRow("BLE advertisement of 128 digits")
            << "BLE" << QStringList{"SCAN:A1B2C3D4E5F6:71:" + QString(128, u'A')}
            << QStringList{"SCAN:A1B2C3D4E5F6:0:" + QString(128, u'A')};
        QTest::newRow("CANLOG 64 digits") << "CANLOG" << QStringList{"SCAN:00000001::" + QString(64, u'F')}
                                          << QStringList{"SCAN:00000001:0:" + QString(64, u'F')};
    }
    void roundTrip() {
        QFETCH(QString, type);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, back);
        // The bytes written by rawScanFileBytes are fed straight back into the reader, so this
        // checks that writer and reader agree.
        const RawFileRead read = readRawScanFile(rawScanFileBytes(lines), type);
        QVERIFY(read.ok());
        QCOMPARE(read.lines, back);
        QVERIFY(read.skipped.isEmpty());
    }

    // The rows give each kind's entry rule. CAN and CAN2 need an id of 8 upper-case hex digits and
    // at most 8 payload bytes. BLE needs a 12-digit MAC and at most 64 bytes. Every payload must
    // be non-empty, of even length and upper-case hex. Line breaks, colons and non-Latin letters
    // are refused, and an unknown kind takes no entry.
    void entriesChecked_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("taken");
        QTest::newRow("CAN frame id") << "CAN"
                                      << "0CF00400"
                                      << "0102030405060708" << true;
        QTest::newRow("CAN payload longer than 8 bytes") << "CAN"
                                                         << "0CF00400"
                                                         << "010203040506070809" << false;
        QTest::newRow("CAN2 like CAN") << "CAN2"
                                       << "18FEF100"
                                       << "FF" << true;
        QTest::newRow("lower-case id") << "CAN"
                                       << "0cf00400"
                                       << "FF" << false;
        QTest::newRow("lower-case payload") << "CAN"
                                            << "0CF00400"
                                            << "ff" << false;
        QTest::newRow("id of 7 digits") << "CAN"
                                        << "CF00400"
                                        << "FF" << false;
        QTest::newRow("a MAC is no CAN id") << "CAN"
                                            << "A1B2C3D4E5F6"
                                            << "FF" << false;
        QTest::newRow("BLE MAC") << "BLE"
                                 << "A1B2C3D4E5F6" << QString(64, u'0') << true;
        QTest::newRow("BLE advertisement of 64 bytes") << "BLE"
                                                       << "A1B2C3D4E5F6" << QString(128, u'0') << true;
        QTest::newRow("BLE payload of 65 bytes") << "BLE"
                                                 << "A1B2C3D4E5F6" << QString(130, u'0') << false;
        QTest::newRow("odd payload") << "CAN"
                                     << "0CF00400"
                                     << "ABC" << false;
        QTest::newRow("empty payload") << "CAN"
                                       << "0CF00400"
                                       << "" << false;
        QTest::newRow("a line break in the name") << "CAN"
                                                  << "0CF0\n400"
                                                  << "FF" << false;
        QTest::newRow("separator in the value") << "CAN"
                                                << "0CF00400"
                                                << "FF:11" << false;
        QTest::newRow("Cyrillic zhe") << "CAN"
                                      << "0CF0040ж"
                                      << "FF" << false;
        QTest::newRow("Ukrainian i is not hex either") << "CAN"
                                                       << "0CF00400"
                                                       << "FFі1" << false;
        QTest::newRow("unknown kind takes nothing") << "LIN"
                                                    << "0CF00400"
                                                    << "FF" << false;
    }
    void entriesChecked() {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, taken);
        // The extra "00000001" entry means the document is never just the entry under test. A bad
        // entry must therefore land in skipped by its name, while the read as a whole stays ok().
        Json doc = Json::object();
        doc["00000001"] = "00";
        doc[json::toStd(name)] = json::toStd(value);
        const RawFileRead read = readRawScanFile(json::dump(doc), type);
        QVERIFY(read.ok());
        // A taken entry comes back as a SCAN line with n set to 0, and it never also appears in
        // skipped.
        QCOMPARE(read.lines.contains(QStringLiteral("SCAN:%1:0:%2").arg(name, value)), taken);
        QCOMPARE(read.skipped.contains(name), !taken);
    }

    // Unlike a bad id or payload, which is only skipped, these inputs refuse the whole file. That
    // covers anything that is not a JSON object and any value that is not a string, even when
    // another entry in the file is valid.
    void fileRefused_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("{\"0CF00400\": ");
        QTest::newRow("an array") << QByteArray("[\"0CF00400\"]");
        QTest::newRow("a number value") << QByteArray("{\"0CF00400\": \"FF\", \"18FEF100\": 5}");
        QTest::newRow("an object value") << QByteArray("{\"0CF00400\": {}}");
        QTest::newRow("null value") << QByteArray("{\"0CF00400\": null}");
        QTest::newRow("empty file") << QByteArray();
    }
    void fileRefused() {
        QFETCH(QByteArray, bytes);
        const RawFileRead read = readRawScanFile(bytes, QStringLiteral("CAN"));
        // A refused read leaves both lists empty, so nothing partial reaches the screen.
        QVERIFY(!read.ok());
        QVERIFY(read.lines.isEmpty());
        QVERIFY(read.skipped.isEmpty());
    }

    // Only the last path component counts. Its part before the first dot must equal the kind
    // exactly and with the same case. So "CAN.old.json" and an extensionless "CAN" pass, while
    // "CAN2.json" and "can.json" do not.
    void fileType_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("CAN.json") << "/tmp/x/CAN.json" << true;
        QTest::newRow("CAN.old.json") << "/tmp/x/CAN.old.json" << true;
        QTest::newRow("can.json refused") << "/tmp/x/can.json" << false;
        QTest::newRow("CAN2.json is another kind") << "/tmp/x/CAN2.json" << false;
        QTest::newRow("a folder named CAN.json does not count") << "/tmp/CAN.json/BLE.json" << false;
        QTest::newRow("no extension") << "/tmp/x/CAN" << true;
    }
    void fileType() {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QCOMPARE(rawFileOfType(path, QStringLiteral("CAN")), accepted);
    }

    // A decoded sensor fits only when its id and name hold no line breaks and no ';', and its hex
    // value is empty or plain hex digits. The "0x" prefix makes "0x1F" fail.
    void decodedChecked_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("fullPgn");
        QTest::addColumn<QString>("ipsName");
        QTest::addColumn<QString>("hexValue");
        QTest::addColumn<bool>("fits");
        QTest::newRow("CAN entry") << "CAN"
                                   << "0CF00400"
                                   << "rpm"
                                   << "1964" << true;
        QTest::newRow("without hex value") << "CAN"
                                           << "0CF00400"
                                           << "rpm"
                                           << "" << true;
        QTest::newRow("BLE entry") << "BLE"
                                   << "A1B2C3D4E5F6"
                                   << "tmp"
                                   << "" << true;
        QTest::newRow("id with a line break") << "CAN"
                                              << "0CF00400\r\n"
                                              << "rpm"
                                              << "" << false;
        QTest::newRow("name with a separator") << "CAN"
                                               << "0CF00400"
                                               << "r;pm"
                                               << "" << false;
        QTest::newRow("name with a line break") << "CAN"
                                                << "0CF00400"
                                                << "r\npm"
                                                << "" << false;
        QTest::newRow("hex value not hex") << "CAN"
                                           << "0CF00400"
                                           << "rpm"
                                           << "0x1F" << false;
    }
    void decodedChecked() {
        QFETCH(QString, type);
        QFETCH(QString, fullPgn);
        QFETCH(QString, ipsName);
        QFETCH(QString, hexValue);
        QFETCH(bool, fits);
        LibUnitEntity e;
        e.fullPgn = fullPgn;
        e.ipsName = ipsName;
        e.hexValue = hexValue;
        QCOMPARE(decodedSensorFits(e, type), fits);
    }
};

QTEST_GUILESS_MAIN(TestRawFile)
#include "tst_rawfile.moc"
