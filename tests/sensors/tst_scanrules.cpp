// What the scanned-sensor view decides without widgets: which fields each scan type uses and
// what picking a type shows, which decoded entries may become sensors, the table's rows (BLE
// grouped by MAC) under a search, the cell texts, and adding a scanned entry twice.
#include "state/Data.h"
#include "LogCapture.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/sensors/raw/RawScanFile.h"
#include "ui/sensors/scan/ScanRules.h"
#include "ui/sensors/scan/ScannedSensorsModel.h"
#include "ui/sensors/scan/SensorScan.h"
#include "ui/sensors/SensorRows.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace morvel;
using morvel::testbed::LogCapture;

namespace {

// Builds a decoded entry whose English and Ukrainian names are the IPS name plus " en" or " ua",
// so "SPD" gives "SPD en" and "SPD ua" and the cells test can tell which language column was
// chosen. The id goes into fullPgn, where the tests put a frame id for the CAN types and a MAC for
// BLE. The default payload "0A0B" is even and upper-case, so it passes the entry checks.
LibUnitEntity decoded(const QString& ips, const QString& id, const QString& hex = QStringLiteral("0A0B"),
                      double value = 1) {
    LibUnitEntity e;
    e.globalID = 100;
    e.ipsName = ips;
    e.sensorNameEN = ips + QStringLiteral(" en");
    e.sensorNameUA = ips + QStringLiteral(" ua");
    e.fullPgn = id;
    e.hexValue = hex;
    e.value = value;
    e.unit = QStringLiteral("km/h");
    return e;
}

// "H:<mac>" for a header row, else the IPS name of the entry.
QStringList rowTexts(const QList<LibUnitEntity>& entries, const QList<ScannedRow>& rows) {
    QStringList out;
    // r.entry is an index into entries, so it must be valid on every row that is not a header.
    for (const ScannedRow& r : rows) out << (r.header ? QStringLiteral("H:") + r.mac : entries[r.entry].ipsName);
    return out;
}

}  // namespace

class TestScanRules : public QObject {
    Q_OBJECT

private slots:
    // The log capture stays installed for the whole class, because entryChecks looks for the
    // "entries skipped" line after each data row.
    void initTestCase() { LogCapture::install(); }
    void cleanupTestCase() { LogCapture::uninstall(); }

    // Picking BLE after a CAN scan shows BLE's last scan (or nothing), never the CAN lines.
    void pickType_data() {
        QTest::addColumn<bool>("bleScanned");
        QTest::newRow("BLE scanned before") << true;
        QTest::newRow("BLE never scanned") << false;
    }

    void pickType() {
        QFETCH(bool, bleScanned);
        Data data;
        // Only the per-type fields are filled here; pickScanType is expected to copy the picked
        // type's fields into the shared rawScan and scanResult.
        data.scanState().canRawScan = QStringList{"SCAN:18FEF100::0102"};
        data.scanState().canScanResult = QList<LibUnitEntity>{decoded("SPEED", "18FEF100")};
        if (bleScanned) {
            data.scanState().bleRawScan = QStringList{"SCAN:AABBCCDDEEFF:90:0201"};
            data.scanState().bleScanResult = QList<LibUnitEntity>{decoded("TEMP", "AABBCCDDEEFF")};
        }
        // Picking CAN first fills the shared fields with CAN's lines. Without that step the later
        // BLE pick would have nothing stale to replace, and the "never the CAN lines" check would
        // pass however the pick behaved.
        pickScanType(data, scantype::can);
        QCOMPARE(data.scanState().rawScan, QStringList{"SCAN:18FEF100::0102"});
        pickScanType(data, scantype::ble);
        QCOMPARE(data.scanState().scanType, scantype::ble);
        QCOMPARE(data.scanState().rawScan, (bleScanned ? QStringList{"SCAN:AABBCCDDEEFF:90:0201"} : QStringList{}));
        // With no BLE scan, scanResult must be an empty optional rather than CAN's list left in
        // place.
        QCOMPARE(data.scanState().scanResult.has_value(), bleScanned);
        if (bleScanned) QCOMPARE(data.scanState().scanResult->first().ipsName, QStringLiteral("TEMP"));
        // The CAN scan is kept for when CAN is picked again.
        pickScanType(data, scantype::can);
        // scanResult is dereferenced without a check, so re-picking CAN must restore it from
        // canScanResult.
        QCOMPARE(data.scanState().scanResult->first().ipsName, QStringLiteral("SPEED"));
    }

    void fieldsOfTypes() {
        Data data;
        // Type names map to their decoders as follows: CAN to fmsdecoder, CAN2 to can2fmsdecoder,
        // BLE to bledecoder and CANLOG to canlogdecoder.
        QCOMPARE(scanDecoderName(scanTypeFields(data, "CAN")->decoder), QStringLiteral("fmsdecoder"));
        QCOMPARE(scanDecoderName(scanTypeFields(data, "CAN2")->decoder), QStringLiteral("can2fmsdecoder"));
        QCOMPARE(scanDecoderName(scanTypeFields(data, "BLE")->decoder), QStringLiteral("bledecoder"));
        QCOMPARE(scanDecoderName(scanTypeFields(data, "CANLOG")->decoder), QStringLiteral("canlogdecoder"));
        // The addresses are compared, so the fields must point into this Data's scan state and not
        // at copies of it.
        QCOMPARE(scanTypeFields(data, "CAN2")->rawLines, &data.scanState().can2RawScan);
        QCOMPARE(scanTypeFields(data, "CANLOG")->decoded, &data.scanState().canLogScanResult);
        // The lookup is case-sensitive: "can" and the empty name both give nothing.
        QVERIFY(!scanTypeFields(data, "can"));
        QVERIFY(!scanTypeFields(data, ""));
    }

    void entryChecks_data() {
        // Each row puts one entry between two valid neighbours. The rows show the rule: CAN-type
        // ids are 8 upper-case hex digits and BLE ids are 12 upper-case hex digits. Payloads are
        // upper-case hex of even length and may be empty. IPS names may hold no ';' and no line
        // break.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("ips");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("CAN frame") << "CAN"
                                   << "18FEF100"
                                   << "0011223344556677"
                                   << "SPD" << true;
        QTest::newRow("CAN2 frame") << "CAN2"
                                    << "0CF00400"
                                    << "FF"
                                    << "RPM" << true;
        // CAN-Log takes 64 payload digits, which is far past the 16 a CAN row may carry, so the
        // payload limit depends on the type.
        QTest::newRow("CAN-Log frame with a long payload") << "CANLOG"
                                                           << "18FEF100" << QString(64, 'A') << "L" << true;
        QTest::newRow("BLE MAC") << "BLE"
                                 << "AABBCCDDEEFF" << QString(64, '0') << "T" << true;
        QTest::newRow("lower-case id") << "CAN"
                                       << "18fef100"
                                       << "0011"
                                       << "SPD" << false;
        QTest::newRow("7-digit id") << "CAN"
                                    << "8FEF100"
                                    << "0011"
                                    << "SPD" << false;
        QTest::newRow("a MAC on a CAN bus") << "CAN"
                                            << "AABBCCDDEEFF"
                                            << "0011"
                                            << "SPD" << false;
        QTest::newRow("a frame id for BLE") << "BLE"
                                            << "18FEF100"
                                            << "0011"
                                            << "T" << false;
        QTest::newRow("MAC with colons") << "BLE"
                                         << "AA:BB:CC:DD"
                                         << "0011"
                                         << "T" << false;
        QTest::newRow("odd payload") << "CAN"
                                     << "18FEF100"
                                     << "001"
                                     << "SPD" << false;
        QTest::newRow("lower-case payload") << "CAN"
                                            << "18FEF100"
                                            << "00ab"
                                            << "SPD" << false;
        // 18 digits are 9 bytes, one more than the 16-digit payload the first row accepts.
        QTest::newRow("payload longer than a CAN frame") << "CAN"
                                                         << "18FEF100" << QString(18, '0') << "SPD" << false;
        // 128 digits are 64 bytes and are accepted; the next row's 130 digits, 65 bytes, are
        // refused.
        QTest::newRow("BLE advert of 64 bytes") << "BLE"
                                                << "AABBCCDDEEFF" << QString(128, '0') << "T" << true;
        QTest::newRow("payload longer than a BLE advert") << "BLE"
                                                          << "AABBCCDDEEFF" << QString(130, '0') << "T" << false;
        // An empty payload is accepted even though it is not a hex byte string.
        QTest::newRow("no payload (the decoded record's default), as a raw file takes it") << "CAN"
                                                                                           << "18FEF100"
                                                                                           << ""
                                                                                           << "SPD" << true;
        QTest::newRow("a line break in the id") << "CAN"
                                                << "18FEF1\n0"
                                                << "0011"
                                                << "SPD" << false;
        // A name with ';' or a line break is refused whatever its id and payload are.
        QTest::newRow("a separator in the IPS name") << "CAN"
                                                     << "18FEF100"
                                                     << "0011"
                                                     << "A;B" << false;
        QTest::newRow("a line break in the IPS name") << "CAN"
                                                      << "18FEF100"
                                                      << "0011"
                                                      << "A\r\nSENS:del" << false;
    }

    void entryChecks() {
        QFETCH(QString, type);
        QFETCH(QString, id);
        QFETCH(QString, hex);
        QFETCH(QString, ips);
        QFETCH(bool, accepted);
        // Clearing the log matters: the skip line from an earlier data row would otherwise satisfy
        // the check below for this row.
        LogCapture::clear();
        // The neighbours take an id valid for the type, a 12-digit MAC for BLE and 8 digits
        // otherwise, so only the middle entry can be skipped and its neighbours show that order is
        // kept around a gap.
        const QList<LibUnitEntity> reply{decoded("FIRST", type == "BLE" ? "112233445566" : "00000001"),
                                         decoded(ips, id, hex),
                                         decoded("LAST", type == "BLE" ? "112233445566" : "00000002")};
        const DecodedEntries got = acceptDecodedEntries(reply, type);
        QCOMPARE(got.skipped, accepted ? 0 : 1);
        QStringList names;
        for (const LibUnitEntity& e : got.accepted) names << e.ipsName;
        QCOMPARE(names, (accepted ? QStringList{"FIRST", ips, "LAST"} : QStringList{"FIRST", "LAST"}));
        // The skip count is logged only when something was skipped; an all-accepted reply logs no
        // such line.
        QCOMPARE(LogCapture::contains(QStringLiteral("entries skipped: 1")), !accepted);
        // The raw file's road takes decoded entries by the same rule.
        QCOMPARE(decodedSensorFits(decoded(ips, id, hex), type), accepted);
    }

    void rows_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows");
        // T1, T2 and T4 share AABBCCDDEEFF and T3 has 112233445566. BLE rows group under one
        // header per MAC, in the order each MAC first appears, so T4 joins the first group after
        // T2. For BLE the search matches any part of a MAC in either case; for CAN it matches the
        // IPS name in either case, so "t3" finds T3. A match shows the whole group.
        QTest::newRow("BLE: two groups in the order of their first entry")
            << "BLE"
            << "" << QStringList{"H:AABBCCDDEEFF", "T1", "T2", "T4", "H:112233445566", "T3"};
        QTest::newRow("BLE: part of a MAC, any case, shows only that group")
            << "BLE"
            << "2233" << QStringList{"H:112233445566", "T3"};
        QTest::newRow("BLE: lower-case search of an upper-case MAC")
            << "BLE"
            << "bbcc" << QStringList{"H:AABBCCDDEEFF", "T1", "T2", "T4"};
        QTest::newRow("BLE: an IPS name is not searched") << "BLE"
                                                          << "T3" << QStringList{};
        QTest::newRow("CAN: one row per entry, no headers") << "CAN"
                                                            << "" << QStringList{"T1", "T2", "T3", "T4"};
        QTest::newRow("CAN: the same search filters by IPS name") << "CAN"
                                                                  << "t3" << QStringList{"T3"};
        QTest::newRow("CAN: a MAC is not searched") << "CAN"
                                                    << "2233" << QStringList{};
    }

    void rows() {
        QFETCH(QString, type);
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        const QList<LibUnitEntity> entries{decoded("T1", "AABBCCDDEEFF"), decoded("T2", "AABBCCDDEEFF"),
                                           decoded("T3", "112233445566"), decoded("T4", "AABBCCDDEEFF")};
        // The same four entries serve both types; only the type and the search decide the layout.
        QCOMPARE(rowTexts(entries, scannedRows(entries, type, search)), rows);
    }

    void cells_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("cells");
        // The expected cells are the IPS name, the sensor name, the value, the unit and an empty
        // last column. A whole number is written with ".0", so 12 becomes "12.0".
        QTest::newRow("a whole value keeps .0") << 12.0 << "en" << QStringList{"SPD", "SPD en", "12.0", "km/h", ""};
        QTest::newRow("a fraction in its shortest form")
            << 0.1 << "en" << QStringList{"SPD", "SPD en", "0.1", "km/h", ""};
        QTest::newRow("negative") << -40.5 << "en" << QStringList{"SPD", "SPD en", "-40.5", "km/h", ""};
        // "uk" picks sensorNameUA, so the name cell reads "SPD ua".
        QTest::newRow("Ukrainian names") << 3.0 << "uk" << QStringList{"SPD", "SPD ua", "3.0", "km/h", ""};
    }

    void cells() {
        QFETCH(double, value);
        QFETCH(QString, language);
        QFETCH(QStringList, cells);
        const LibUnitEntity e = decoded("SPD", "18FEF100", "00", value);
        QStringList got;
        // kScannedColumns must equal the five cells each data row lists.
        for (int c = 0; c < kScannedColumns; ++c) got << scannedCellText(e, ScannedColumn(c), language);
        QCOMPARE(got, cells);
        // The titles come from the given localization, and the last column has an empty title to
        // match its empty cells.
        QCOMPARE(scannedColumnTitles(AppLocalizations::forLanguage("en")),
                 (QStringList{"IPS name", "Sensor", "Value", "Unit", ""}));
    }

    void model() {
        std::optional<QList<LibUnitEntity>> result;
        // The model reads the result through this pointer, so the test assigns result and calls
        // reload() instead of building a new model.
        ScannedSensorsModel model(&result);
        // The tester checks the model's invariants on every change the model signals, including
        // the reset that reload() makes.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setView("BLE", "", "en");
        QCOMPARE(model.rowCount(), 0);
        // Two entries with different MACs give two groups, so the model shows 2 headers and 2
        // entries, 4 rows.
        result = QList<LibUnitEntity>{decoded("T1", "AABBCCDDEEFF", "00", 12), decoded("T2", "112233445566")};
        model.reload();
        QCOMPARE(model.rowCount(), 4);
        // A header row shows its MAC in column 1 and nothing in column 0, and entryAt gives no
        // entry for it.
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("AABBCCDDEEFF"));
        QCOMPARE(model.data(model.index(0, 0)).toString(), QString());
        QVERIFY(!model.entryAt(0));
        QCOMPARE(model.entryAt(1)->ipsName, QStringLiteral("T1"));
        // T1's value 12 is shown as "12.0", in the same form as scannedCellText.
        QCOMPARE(model.data(model.index(1, 2)).toString(), QStringLiteral("12.0"));
        // "1122" leaves only T2's group: a header in row 0 and T2 in row 1.
        model.setView("BLE", "1122", "en");
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.entryAt(1)->ipsName, QStringLiteral("T2"));
    }

    // The same row added twice: two sensors under different free names, each from the entry.
    void addTwice() {
        // A device from a COM source with no sensors, so the sensor list starts empty.
        auto device = TrackerData::create({.imei = QStringLiteral("860000000000001"), .source = QStringLiteral("COM")});
        const LibUnitEntity e = decoded("SPEED", "18FEF100", "0011", 12);
        // The empty catalogue means no conversion applies, so the value stays as scanned.
        QVERIFY(addScannedSensor(*device, e, {}) == AddSensorResult::success);
        QVERIFY(addScannedSensor(*device, e, {}) == AddSensorResult::success);
        QCOMPARE(device->sensors.size(), 2);
        QCOMPARE(device->sensors[0]->ipsName, QStringLiteral("SPEED"));
        // The second sensor cannot keep "SPEED", and the name it gets must still fit
        // kMaxIpsNameLength.
        QVERIFY(device->sensors[1]->ipsName != device->sensors[0]->ipsName);
        QVERIFY(device->sensors[1]->ipsName.size() <= TrackerData::kMaxIpsNameLength);
        for (const TrackerSensorsPtr& s : device->sensors) {
            QCOMPARE(s->pgn, QStringLiteral("18FEF100"));
            // Both copies take the id, the value as text with ".0" and mode "3" from the same
            // entry.
            QCOMPARE(s->value, QStringLiteral("12.0"));
            QCOMPARE(s->modeFunction, QStringLiteral("3"));
        }
        QCOMPARE(device->sensors[1]->sensorId, QStringLiteral("1"));
    }

    // A scanned sensor, once added, is listed with the value the scan showed: the decoder's value
    // is already converted, and the list converts the value a device reports by the catalogue's
    // resolution and offset, so the sensor holds the unconverted device value.
    void addedValueAsScanned_data() {
        QTest::addColumn<double>("offset");
        QTest::addColumn<double>("resolution");
        QTest::addColumn<bool>("inCatalogue");
        QTest::addColumn<double>("scanned");
        QTest::addColumn<QString>("deviceValue");
        QTest::addColumn<QString>("listed");
        QTest::newRow("engine speed at 0.125") << 0.0 << 0.125 << true << 1200.0 << "9600"
                                               << "1200.0 rpm";
        QTest::newRow("temperature at 0.01") << 0.0 << 0.01 << true << 21.5 << "2150"
                                             << "21.5 rpm";
        QTest::newRow("below the offset") << -125.0 << 1.0 << true << -20.0 << "105"
                                          << "-20 rpm";
        QTest::newRow("steps of 2 and an offset") << 0.4 << 2.0 << true << 6.4 << "3"
                                                  << "6 rpm";
        QTest::newRow("nothing to convert") << 0.0 << 1.0 << true << 12.0 << "12.0"
                                            << "12.0 rpm";
        QTest::newRow("resolution 0") << 5.0 << 0.0 << true << 7.0 << "7.0"
                                      << "5.0 rpm";
        QTest::newRow("not in the catalogue") << 0.0 << 0.125 << false << 1200.0 << "1200.0"
                                              << "1200.0";
    }

    void addedValueAsScanned() {
        QFETCH(double, offset);
        QFETCH(double, resolution);
        QFETCH(bool, inCatalogue);
        QFETCH(double, scanned);
        QFETCH(QString, deviceValue);
        QFETCH(QString, listed);
        Sensors entry;
        entry.globalID = 3001;
        entry.ipsName = QStringLiteral("rpm");
        entry.sensorNameEN = QStringLiteral("Engine speed");
        entry.unit = QStringLiteral("rpm");
        entry.offset = offset;
        entry.resolution = resolution;
        QList<Sensors> catalogue;
        // The catalogue holds the entry only for rows that expect a conversion. It is matched to
        // the decoded entry through the shared globalID 3001.
        if (inCatalogue) catalogue << entry;
        LibUnitEntity e = decoded("rpm", "0CF00400", "F07D7D8025FFFFFF", scanned);
        e.globalID = 3001;
        // The decoded entry carries the same offset and resolution as the catalogue entry, so the
        // conversions when adding and when listing use the same numbers.
        e.offset = offset;
        e.resolution = resolution;
        auto device = TrackerData::create({.imei = QStringLiteral("860000000000001"), .source = QStringLiteral("COM")});
        QVERIFY(addScannedSensor(*device, e, catalogue) == AddSensorResult::success);
        QCOMPARE(device->sensors.size(), 1);
        QCOMPARE(device->sensors[0]->value, deviceValue);
        // The empty search lists every sensor of the device.
        const QList<DeviceSensorRow> rows = deviceSensorRows(*device, catalogue, QString());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value, listed);
    }
};

QTEST_GUILESS_MAIN(TestScanRules)
#include "tst_scanrules.moc"
