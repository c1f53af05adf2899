// The raw bit-range editor's rules without widgets: a payload as rows of bits in both byte orders,
// the two-tap selection, the limits of a range, the transform and view of each length, the
// template of each kind, the proposed IPS names and the sensor that is built.

#include "ui/sensors/raw/RawBitGrid.h"

#include <QTest>

using namespace morvel;

namespace {

// This builds a sensor shared pointer carrying only the three fields that the name proposal reads.
TrackerSensorsPtr sensor(const QString& globalId, const QString& function, const QString& ipsName) {
    auto s = std::make_shared<TrackerSensors>();
    s->globalId = globalId;
    s->sensorFunction = function;
    s->ipsName = ipsName;
    return s;
}

// All test sensors go into a single device with a fixed IMEI, because the proposal and addSensor
// work on a whole device.
TrackerDataPtr deviceWith(const SensorList& sensors) {
    return TrackerData::create({.imei = QStringLiteral("352000000000001"), .sensors = sensors});
}

// Each bit becomes '1' or '0' in row order, so a row compares as text such as "00000001".
QString bitsText(const GridRow& row) {
    QString out;
    for (bool b : row.bits) out += b ? u'1' : u'0';
    return out;
}

// The extNum, holdTime and averaging values are distinct, so builtSensor can tell which output
// fields come from the template.
Sensors templ(std::int64_t id) {
    Sensors t;
    t.globalID = id;
    t.extNum = 42;
    t.holdTime = 7;
    t.averaging = 3;
    return t;
}

}  // namespace

class TestRawGrid : public QObject {
    Q_OBJECT
private slots:
    // Each row is one byte with its most significant bit first, and firstBit is always row times 8
    // whatever the order. In reverse order the last byte is on top. CAN-family kinds label a row
    // by the byte's place in the payload, so row 0 is labelled 7, while BLE labels it by the row
    // number. A non-hex pair keeps its text with all bits clear.
    void rows_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("label");
        QTest::addColumn<QString>("pair");
        QTest::addColumn<QString>("bits");
        QTest::addColumn<int>("rowCount");
        const QString can = QStringLiteral("0102030405060708");
        QTest::newRow("CAN direct: first byte on top") << can << "CAN" << false << 0 << 0 << "01"
                                                       << "00000001" << 8;
        QTest::newRow("CAN direct: last row") << can << "CAN" << false << 7 << 7 << "08"
                                              << "00001000" << 8;
        QTest::newRow("CAN reverse: last byte on top, named by its place") << can << "CAN" << true << 0 << 7 << "08"
                                                                           << "00001000" << 8;
        QTest::newRow("CAN2 reverse: bottom row is byte 0") << can << "CAN2" << true << 7 << 0 << "01"
                                                            << "00000001" << 8;
        QTest::newRow("CANLOG reverse labels like CAN") << can << "CANLOG" << true << 1 << 6 << "07"
                                                        << "00000111" << 8;
        QString ble;
        // This builds 64 bytes counting 00 to 3F as upper-case pairs, so row 63 of the direct view
        // is "3F".
        for (int i = 0; i < 64; ++i) ble += QStringLiteral("%1").arg(i, 2, 16, QChar(u'0')).toUpper();
        QTest::newRow("BLE reverse: row numbers, last byte on top") << ble << "BLE" << true << 0 << 0 << "3F"
                                                                    << "00111111" << 64;
        QTest::newRow("BLE direct") << ble << "BLE" << false << 63 << 63 << "3F"
                                    << "00111111" << 64;
        QTest::newRow("lower-case hex reads") << "ff"
                                              << "CAN" << false << 0 << 0 << "ff"
                                              << "11111111" << 1;
        QTest::newRow("a pair that is not hex keeps its text, no bits") << "01ZZ"
                                                                        << "CAN" << false << 1 << 1 << "ZZ"
                                                                        << "00000000" << 2;
        QTest::newRow("half hex is not hex") << "0G"
                                             << "CAN" << false << 0 << 0 << "0G"
                                             << "00000000" << 1;
        // "0102A" loses its trailing A before the bytes are reversed, so the top reversed row is
        // 02, labelled 1, out of two rows.
        QTest::newRow("odd digit dropped before reversing") << "0102A"
                                                            << "CAN" << true << 0 << 1 << "02"
                                                            << "00000010" << 2;
    }
    void rows() {
        QFETCH(QString, hex);
        QFETCH(QString, type);
        QFETCH(bool, reverse);
        QFETCH(int, row);
        QFETCH(int, label);
        QFETCH(QString, pair);
        QFETCH(QString, bits);
        QFETCH(int, rowCount);
        const QList<GridRow> rows = gridRows(hex, type, reverse);
        QCOMPARE(rows.size(), rowCount);
        QCOMPARE(rows[row].byteNumber, label);
        QCOMPARE(rows[row].pair, pair);
        QCOMPARE(bitsText(rows[row]), bits);
        QCOMPARE(rows[row].firstBit, row * 8);
    }

    // An odd-length payload drops only its last digit and reports it, while even or empty input
    // reports none.
    void oddPayload() {
        QCOMPARE(splitPayload(QStringLiteral("ABC")).droppedDigit, std::optional<QChar>(u'C'));
        QCOMPARE(splitPayload(QStringLiteral("ABC")).pairs, QStringList{"AB"});
        QCOMPARE(splitPayload(QStringLiteral("ABCD")).droppedDigit, std::nullopt);
        QVERIFY(splitPayload(QString()).pairs.isEmpty());
    }

    // The first tap leaves that bit pending and selects it alone. The second tap clears the
    // pending bit and selects from the lower to the higher tapped bit inclusive, in either tap
    // order: 5 and 12 give start 5 and length 8.
    void taps_data() {
        QTest::addColumn<int>("first");  // -1: no tap pending
        QTest::addColumn<int>("bit");
        QTest::addColumn<int>("pending");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("length");
        QTest::newRow("first tap selects one bit") << -1 << 12 << 12 << "12"
                                                   << "1";
        QTest::newRow("second tap below the first") << 12 << 5 << -1 << "5"
                                                    << "8";
        QTest::newRow("second tap above the first") << 5 << 12 << -1 << "5"
                                                    << "8";
        QTest::newRow("the same bit twice") << 7 << 7 << -1 << "7"
                                            << "1";
        QTest::newRow("bit 0 as first tap") << -1 << 0 << 0 << "0"
                                            << "1";
    }
    void taps() {
        QFETCH(int, first);
        QFETCH(int, bit);
        QFETCH(int, pending);
        QFETCH(QString, start);
        QFETCH(QString, length);
        // The table uses -1 for no pending tap, and it is mapped to an empty optional on both
        // input and output.
        const TapOutcome t = tapBit(first < 0 ? std::nullopt : std::optional<int>(first), bit);
        QCOMPARE(t.firstTapped, pending < 0 ? std::nullopt : std::optional<int>(pending));
        QCOMPARE(t.start, start);
        QCOMPARE(t.length, length);
    }

    // Once the second tap has cleared the pending bit, a third tap behaves as a first tap: it
    // selects bit 30 alone and leaves it pending.
    void threeTapsStartAgain() {
        TapOutcome t = tapBit(std::nullopt, 12);
        t = tapBit(t.firstTapped, 5);
        t = tapBit(t.firstTapped, 30);
        QCOMPARE(t.start, QStringLiteral("30"));
        QCOMPARE(t.length, QStringLiteral("1"));
        QCOMPARE(t.firstTapped, std::optional<int>(30));
    }

    // The end is start plus length minus 1, so 5 and 8 end at 12. Length 0 gives end -1 and
    // selects nothing. Empty text or text that is not a number reads as 0, so "x" with "2" covers
    // bits 0 and 1.
    void selection_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("length");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<int>("bit");
        QTest::addColumn<bool>("selected");
        QTest::newRow("5..12 holds 12") << "5"
                                        << "8" << qint64(12) << 12 << true;
        QTest::newRow("5..12 not 13") << "5"
                                      << "8" << qint64(12) << 13 << false;
        QTest::newRow("5..12 not 4") << "5"
                                     << "8" << qint64(12) << 4 << false;
        QTest::newRow("length 0 selects nothing") << "5"
                                                  << "0" << qint64(-1) << 5 << false;
        QTest::newRow("empty texts count as 0") << ""
                                                << "" << qint64(-1) << 0 << false;
        QTest::newRow("text that is not a number counts as 0") << "x"
                                                               << "2" << qint64(1) << 1 << true;
    }
    void selection() {
        QFETCH(QString, start);
        QFETCH(QString, length);
        QFETCH(qint64, end);
        QFETCH(int, bit);
        QFETCH(bool, selected);
        const BitRange r = BitRange::fromTexts(start, length);
        QCOMPARE(r.end(), end);
        QCOMPARE(r.selects(bit), selected);
    }

    // A length must be 1 to 64 and the range must end within bit 255. 192 plus 64 ends at 255 and
    // is accepted, while 250 plus 8 ends at 257. A huge length is reported as too long rather than
    // beyond the packet, so the length check comes first.
    void limits_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("length");
        QTest::addColumn<int>("problem");
        QTest::newRow("length 0") << "0"
                                  << "0" << int(RangeProblem::shorterThan1);
        QTest::newRow("empty length") << "0"
                                      << "" << int(RangeProblem::shorterThan1);
        QTest::newRow("length 65") << "0"
                                   << "65" << int(RangeProblem::longerThan64);
        QTest::newRow("250 + 8 beyond 256") << "250"
                                            << "8" << int(RangeProblem::beyondPacket);
        QTest::newRow("192 + 64 ends at the last bit") << "192"
                                                       << "64" << int(RangeProblem::none);
        QTest::newRow("one bit") << "0"
                                 << "1" << int(RangeProblem::none);
        QTest::newRow("huge start") << "999999999"
                                    << "1" << int(RangeProblem::beyondPacket);
        QTest::newRow("huge length") << "0"
                                     << "999999999" << int(RangeProblem::longerThan64);
    }
    void limits() {
        QFETCH(QString, start);
        QFETCH(QString, length);
        QFETCH(int, problem);
        QCOMPARE(int(checkRange(BitRange::fromTexts(start, length))), problem);
    }

    // The codes follow length bands: 1-8, 9-16, 17-32 and 33-64 bits give transforms 0 to 3 with
    // views 0, 2, 7 and 12. Only BLE in reverse order above 8 bits swaps the transform for 5, 6 or
    // 7. CAN and CAN2 in reverse keep the direct codes.
    void codes_data() {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<int>("transform");
        QTest::addColumn<int>("view");
        QTest::newRow("1 bit") << 1 << "CAN" << false << 0 << 0;
        QTest::newRow("8 bits") << 8 << "CAN" << false << 0 << 0;
        QTest::newRow("9 bits") << 9 << "CAN" << false << 1 << 2;
        QTest::newRow("16 bits") << 16 << "CAN" << false << 1 << 2;
        QTest::newRow("17 bits") << 17 << "CAN" << false << 2 << 7;
        QTest::newRow("32 bits") << 32 << "CAN" << false << 2 << 7;
        QTest::newRow("33 bits") << 33 << "CAN" << false << 3 << 12;
        QTest::newRow("64 bits") << 64 << "CAN" << false << 3 << 12;
        QTest::newRow("CAN reverse keeps the first candidate") << 16 << "CAN" << true << 1 << 2;
        QTest::newRow("CAN2 reverse keeps the first candidate") << 32 << "CAN2" << true << 2 << 7;
        QTest::newRow("BLE reverse 8 bits stays us8") << 8 << "BLE" << true << 0 << 0;
        QTest::newRow("BLE reverse 16 bits") << 16 << "BLE" << true << 5 << 2;
        QTest::newRow("BLE reverse 32 bits") << 32 << "BLE" << true << 6 << 7;
        QTest::newRow("BLE reverse 64 bits") << 64 << "BLE" << true << 7 << 12;
        QTest::newRow("BLE direct 16 bits") << 16 << "BLE" << false << 1 << 2;
    }
    void codes() {
        QFETCH(int, bits);
        QFETCH(QString, type);
        QFETCH(bool, reverse);
        QFETCH(int, transform);
        QFETCH(int, view);
        const RawCodes c = rawCodes(bits, type, reverse);
        QCOMPARE(c.transform.code(), transform);
        QCOMPARE(c.view.code(), view);
    }

    // Each kind and byte order has its own template id: BLE 10000 and 9999, CAN 5000 and 4999,
    // CAN2 4998 and 4997, CANLOG 8500. BLE maps to the ble catalogue, CAN and CAN2 to can, and
    // CANLOG to canLog.
    void templates_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("catalogue");
        QTest::newRow("BLE direct") << "BLE" << false << qint64(10000) << int(RawCatalogue::ble);
        QTest::newRow("BLE reverse") << "BLE" << true << qint64(9999) << int(RawCatalogue::ble);
        QTest::newRow("CAN direct") << "CAN" << false << qint64(5000) << int(RawCatalogue::can);
        QTest::newRow("CAN reverse") << "CAN" << true << qint64(4999) << int(RawCatalogue::can);
        QTest::newRow("CAN2 direct") << "CAN2" << false << qint64(4998) << int(RawCatalogue::can);
        QTest::newRow("CAN2 reverse") << "CAN2" << true << qint64(4997) << int(RawCatalogue::can);
        QTest::newRow("CANLOG either order") << "CANLOG" << true << qint64(8500) << int(RawCatalogue::canLog);
    }
    void templates() {
        QFETCH(QString, type);
        QFETCH(bool, reverse);
        QFETCH(qint64, id);
        QFETCH(int, catalogue);
        QCOMPARE(rawTemplateGlobalId(type, reverse), std::optional<std::int64_t>(id));
        QCOMPARE(int(rawCatalogueOf(type)), catalogue);
        // Built without a template, the sensor still carries its kind's id.
        const TrackerSensors s = buildRawSensor({.scanType = type, .reverse = reverse, .length = QStringLiteral("8")});
        QCOMPARE(s.globalId, QString::number(id));
        QVERIFY(isRawKindSensor(s, type));
        // Kind names are case-sensitive, so "can" has no template id.
        QCOMPARE(rawTemplateGlobalId(QStringLiteral("can"), false), std::nullopt);
    }

    // When several templates share an id, the first one in list order is used, and c with a
    // different id is passed over. Without a match the result is an empty optional.
    void templateLookupTakesTheFirst() {
        Sensors a = templ(5000), b = templ(5000), c = templ(4999);
        a.ipsName = QStringLiteral("first");
        b.ipsName = QStringLiteral("second");
        QCOMPARE(findRawTemplate({c, a, b}, 5000)->ipsName, QStringLiteral("first"));
        QCOMPARE(findRawTemplate({c}, 5000), std::nullopt);
    }

    // The last sensor of the kind in list order gives a prefix and a trailing number, and the
    // proposal is that number plus 1. A name already taken by any sensor on the device is skipped.
    // Kind membership comes from the template ids, and for BLE from function 14. With no sensor of
    // the kind, or a name of digits only, the kind's own prefix with 0 is proposed. The name is
    // held to 7 characters, so "abcdef" plus 10 becomes "abcde10".
    void proposals_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("sensors");  // "<globalId>/<function>/<ipsName>"
        QTest::addColumn<QString>("proposal");
        QTest::newRow("no sensor of the kind") << "CAN" << QStringList{} << "spn0";
        QTest::newRow("spn3 then spn7: after the last")
            << "CAN" << QStringList{"5000/12/spn3", "4999/12/spn7"} << "spn8";
        QTest::newRow("the last by place, not by number")
            << "CAN" << QStringList{"5000/12/spn7", "5000/12/spn3"} << "spn4";
        QTest::newRow("a taken next name moves on") << "CAN" << QStringList{"5000/12/spn3", "1/0/spn4"} << "spn5";
        QTest::newRow("a name without digits is the prefix") << "CAN" << QStringList{"5000/12/oil"} << "oil0";
        QTest::newRow("digits only keep the kind's prefix") << "CAN" << QStringList{"5000/12/123"} << "spn0";
        QTest::newRow("CAN2 ids count for CAN2") << "CAN2" << QStringList{"4997/12/spn2"} << "spn3";
        QTest::newRow("CAN ids do not count for CAN2") << "CAN2" << QStringList{"5000/12/x5"} << "spn0";
        QTest::newRow("BLE: function 14 counts") << "BLE" << QStringList{"77/14/tmp1"} << "tmp2";
        QTest::newRow("BLE: CAN sensors do not count") << "BLE" << QStringList{"5000/12/spn3"} << "ble0";
        QTest::newRow("BLE: a CAN sensor built without template does not count")
            << "BLE" << QStringList{"9999/14/ble4", "5000/12/spn9"} << "ble5";
        QTest::newRow("CANLOG") << "CANLOG" << QStringList{"8500/12/cl1"} << "cl2";
        QTest::newRow("long prefix shortened to 7") << "CAN" << QStringList{"5000/12/abcdef9"} << "abcde10";
    }
    void proposals() {
        QFETCH(QString, type);
        QFETCH(QStringList, sensors);
        QFETCH(QString, proposal);
        SensorList list;
        for (const QString& s : sensors) {
            // Each table entry is split on '/' into globalId, function and ipsName.
            const QStringList f = s.split(u'/');
            list << sensor(f[0], f[1], f[2]);
        }
        QCOMPARE(proposeRawIpsName(*deviceWith(list), type), proposal);
    }

    // View 2 and transform 5 come from rawCodes for 16 bits in BLE reverse order, and function 14
    // marks BLE. The template supplies 42, 7 and 3 in the places checked below.
    void builtSensor() {
        const TrackerSensors s = buildRawSensor({.scanType = QStringLiteral("BLE"),
                                                 .reverse = true,
                                                 .templ = templ(9999),
                                                 .ipsName = QStringLiteral("ble1"),
                                                 .pgn = QStringLiteral("A1B2C3D4E5F6"),
                                                 .start = QStringLiteral("8"),
                                                 .length = QStringLiteral("16")});
        const QStringList expected{"9999", "101",          "2", "42", "5", "14", "3", "ble1", "0",
                                   "0",    "A1B2C3D4E5F6", "8", "16", "7", "3"};
        QCOMPARE(s.lineFields(), expected);
        QCOMPARE(s.value, QStringLiteral("0"));

        const TrackerSensors bare = buildRawSensor({.scanType = QStringLiteral("CAN"),
                                                    .ipsName = QStringLiteral("spn0"),
                                                    .pgn = QStringLiteral("0CF00400"),
                                                    .start = QStringLiteral("05"),
                                                    .length = QStringLiteral("3")});
        // Without a template the template-fed fields are 0, CAN gets function 12, and the start
        // "05" stays exactly as typed.
        const QStringList bareFields{"5000", "101", "0",        "0",  "0", "12", "3", "spn0",
                                     "0",    "0",   "0CF00400", "05", "3", "0",  "0"};
        QCOMPARE(bare.lineFields(), bareFields);
    }

    // Adding the proposed spn8 makes it the last sensor of the kind, so the next proposal moves to
    // spn9.
    void addingMovesTheProposalOn() {
        auto device = deviceWith({sensor("5000", "12", "spn3"), sensor("5000", "12", "spn7")});
        QString name = proposeRawIpsName(*device, QStringLiteral("CAN"));
        QCOMPARE(name, QStringLiteral("spn8"));
        const TrackerSensors s = buildRawSensor({.scanType = QStringLiteral("CAN"),
                                                 .ipsName = name,
                                                 .pgn = QStringLiteral("0"),
                                                 .start = QStringLiteral("0"),
                                                 .length = QStringLiteral("8")});
        QCOMPARE(device->addSensor(s), AddSensorResult::success);
        QCOMPARE(proposeRawIpsName(*device, QStringLiteral("CAN")), QStringLiteral("spn9"));
    }
};

QTEST_GUILESS_MAIN(TestRawGrid)
#include "tst_rawgrid.moc"
