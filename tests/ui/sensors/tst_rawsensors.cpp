// The raw bus data screen over the fake decode server: the empty state, the table's columns and
// rows for BLE and CAN, search, copy and edit, the raw scan file written and read back, the
// refusals of a file and the entries it skips, decoding unless offline, and the screen going
// away while the decoder is asked.

#include "Data.h"
#include "Json.h"
#include "LogCapture.h"
#include "ScreenHarness.h"
#include "sensors/raw/RawSensors.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>

using namespace morvel;
using morvel::testbed::CannedReply;
using morvel::testbed::LogCapture;
using morvel::testbed::ScreenHarness;
using namespace std::chrono_literals;

namespace {

const QHostAddress kServer(QStringLiteral("127.0.0.82"));

struct Edit {
    QString id, hex, type;
    std::function<void()> back;
};

struct Rig {
    ScreenHarness h{{.deviceServer = kServer}};
    QPointer<RawSensors> view;
    int backs = 0;
    int editBacks = 0;
    QList<Edit> edits;
    QTemporaryDir dir;

    explicit Rig(const QString& type, const QStringList& lines = {}) {
        h.window().resize(1000, 760);
        h.data().userInfo.token = QStringLiteral("acct-token");
        h.data().scanType = type;
        h.data().rawScan = lines;
        view = h.push(new RawSensors(
            h.data(), [this] { ++backs; },
            [this](QString id, QString hex, QString scanType, std::function<void()> back) {
                edits << Edit{id, hex, scanType, back};
            },
            type, [this] { ++editBacks; }));
    }
    RawLinesModel* model() { return view->model(); }
    QString cell(int row, int column) { return model()->index(row, column).data().toString(); }
    QString heading(int column) { return model()->headerData(column, Qt::Horizontal).toString(); }
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(bytes);
        return path;
    }
    void answerDecoder(const QByteArray& body, std::chrono::milliseconds delay = 0ms) {
        h.deviceServer()->setRoute("POST", QStringLiteral("/scan"), CannedReply::json(body).after(delay),
                                   testbed::FakeDeviceServer::kDecoderPort);
    }
    QList<testbed::RecordedRequest> decodeRequests() { return h.deviceServer()->requestsTo(QStringLiteral("/scan")); }
};

QByteArray decoded(const QString& fullPgn) {
    return QStringLiteral("[{\"globalID\": 3001, \"ipsName\": \"rpm\", \"fullPgn\": \"%1\", \"hexValue\": \"1964\"}]")
        .arg(fullPgn)
        .toUtf8();
}

}  // namespace

class TestRawSensors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { LogCapture::install(); }
    void cleanupTestCase() { LogCapture::uninstall(); }
    void init() { LogCapture::clear(); }

    void emptyState() {
        Rig r(QStringLiteral("CAN"));
        QCOMPARE(r.h.find<QStackedWidget>(QStringLiteral("rawPages"))->currentWidget()->objectName(),
                 QStringLiteral("rawEmptyPage"));
        QVERIFY(!r.h.find<QWidget>(QStringLiteral("rawSearch"))->isVisible());
        QVERIFY(!r.h.find<QWidget>(QStringLiteral("rawDownloadButton"))->isVisible());
        QCOMPARE(r.h.find<QLabel>(QStringLiteral("rawEmptyTitle"))->text(), QStringLiteral("No RAW sensor data"));
        QVERIFY(r.h.click(QStringLiteral("rawEmptyBack")));
        QCOMPARE(r.backs, 1);
        QVERIFY(r.h.click(QStringLiteral("rawEmptyUpload")));
        QTRY_COMPARE(r.h.files().requests().size(), 1);
        QCOMPARE(r.h.files().requests().first().kind, FileDialogRequest::Kind::open);
        QCOMPARE(r.h.files().requests().first().extensions, QStringList{"json"});
    }

    void bleRows() {
        Rig r(QStringLiteral("BLE"), {"SCAN:A1B2C3D4E5F6:71:0201061AFF", "SCAN:000000000001:x:FF"});
        QAbstractItemModelTester tester(r.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(r.model()->columnCount(), 3);
        QCOMPARE(r.heading(0), QStringLiteral("MAC address"));
        QCOMPARE(r.heading(1), QStringLiteral("RSSI"));
        QCOMPARE(r.heading(2), QStringLiteral("DATA"));
        QCOMPARE(r.cell(0, 0), QStringLiteral("A1B2C3D4E5F6"));
        QCOMPARE(r.cell(0, 1), QStringLiteral("-56"));
        QCOMPARE(r.cell(1, 1), QStringLiteral("-127"));
        QCOMPARE(r.cell(0, 2), QStringLiteral("0201061AFF"));
        // The row's buttons follow the payload inside its cell.
        auto* table = r.h.find<QTableView>(QStringLiteral("rawTable"));
        auto* text = r.h.find<QLabel>(QStringLiteral("rawData0"));
        auto* edit = r.h.find<QWidget>(QStringLiteral("rawEditButton0"));
        QCOMPARE(text->text(), QStringLiteral("0201061AFF"));
        const QRect cell = table->visualRect(r.model()->index(0, 2));
        const QRect button(edit->mapTo(table->viewport(), QPoint()), edit->size());
        QVERIFY2(cell.contains(button), "the edit button stands in the DATA cell");
        QVERIFY(button.left() >= text->mapTo(table->viewport(), QPoint()).x() + text->width());
        QVERIFY(r.h.find<QWidget>(QStringLiteral("rawSearch"))->isVisible());
    }

    void canRowsAndCut() {
        // 1000 wide: payloads of 33 characters and more are cut there.
        Rig r(QStringLiteral("CAN"), {"SCAN:0CF00400::" + QString(33, u'A'), "SCAN:18FEF100::0102"});
        QCOMPARE(r.model()->columnCount(), 2);
        QCOMPARE(r.heading(0), QStringLiteral("PGN"));
        QCOMPARE(r.heading(1), QStringLiteral("DATA"));
        QCOMPARE(r.cell(0, 1), QString(33, u'A') + "...");
        QCOMPARE(r.cell(1, 1), QStringLiteral("0102"));
    }

    void search() {
        Rig r(QStringLiteral("CAN"), {"SCAN:0CF00400::0102", "SCAN:18FEF100::BEEF"});
        QLineEdit* field = r.h.find<QLineEdit>(QStringLiteral("rawSearchField"));
        QVERIFY(r.h.type(field, QStringLiteral("cf")));
        QCOMPARE(r.model()->rowCount(), 0);
        QVERIFY(r.h.type(field, QStringLiteral("CF")));
        QCOMPARE(r.model()->rowCount(), 1);
        QCOMPARE(r.cell(0, 0), QStringLiteral("0CF00400"));
        QVERIFY(r.h.type(field, QStringLiteral("BE")));
        QCOMPARE(r.cell(0, 0), QStringLiteral("18FEF100"));
        QVERIFY(r.h.type(field, QStringLiteral("B-E")));  // only letters and digits are taken
        QCOMPARE(field->text(), QStringLiteral("BE"));
    }

    void copyAndEdit() {
        Rig r(QStringLiteral("CAN"), {"SCAN:0CF00400::" + QString(40, u'C'), "SCAN:18FEF100::BEEF"});
        QVERIFY(r.h.click(QStringLiteral("rawCopyButton1")));
        QCOMPARE(r.h.clipboard().text(), QStringLiteral("18FEF100 BEEF"));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("Copied successfully"));
        QVERIFY(r.h.click(QStringLiteral("rawEditButton0")));
        QCOMPARE(r.edits.size(), 1);
        QCOMPARE(r.edits[0].id, QStringLiteral("0CF00400"));
        QCOMPARE(r.edits[0].hex, QString(40, u'C'));  // whole, not cut
        QCOMPARE(r.edits[0].type, QStringLiteral("CAN"));
        r.edits[0].back();
        QCOMPARE(r.editBacks, 1);
    }

    void downloadInFirstOccurrenceOrder() {
        Rig r(QStringLiteral("CAN"), {"SCAN:18FEF100::0102", "SCAN:0CF00400::AAAA", "SCAN:18FEF100::0304"});
        QVERIFY(r.h.type(r.h.find<QLineEdit>(QStringLiteral("rawSearchField")), QStringLiteral("0CF")));
        r.h.files().answerNext(r.dir.path());
        QVERIFY(r.h.click(QStringLiteral("rawDownloadButton")));
        QFile file(r.dir.filePath(QStringLiteral("CAN.json")));
        QTRY_VERIFY(file.exists());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{\"18FEF100\":\"0304\",\"0CF00400\":\"AAAA\"}"));
        QCOMPARE(r.h.files().requests().first().kind, FileDialogRequest::Kind::folder);
    }

    void downloadFailureIsShown() {
        Rig r(QStringLiteral("CAN"), {"SCAN:18FEF100::0102"});
        r.h.files().answerNext(r.dir.filePath(QStringLiteral("no/such/folder")));
        QVERIFY(r.h.click(QStringLiteral("rawDownloadButton")));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("The raw data file could not be written."));
        QVERIFY(LogCapture::startsWith(QStringLiteral("[download_raw_data] ERROR: ")));
    }

    void roundTripAndDecoding() {
        Rig r(QStringLiteral("CAN"), {"SCAN:18FEF100::0102", "SCAN:0CF00400::AAAA", "SCAN:18FEF100::0304"});
        r.h.files().answerNext(r.dir.path());
        QVERIFY(r.h.click(QStringLiteral("rawDownloadButton")));
        QTRY_VERIFY(QFile::exists(r.dir.filePath(QStringLiteral("CAN.json"))));
        r.h.data().rawScan.clear();
        r.answerDecoder(decoded(QStringLiteral("0CF00400")));
        r.h.files().answerNext(r.dir.filePath(QStringLiteral("CAN.json")));
        QVERIFY(r.h.click(QStringLiteral("rawUploadButton")));
        QTRY_VERIFY(r.h.data().canScanResult.has_value());
        const QStringList back{"SCAN:18FEF100:0:0304", "SCAN:0CF00400:0:AAAA"};
        QCOMPARE(r.h.data().rawScan, back);
        QCOMPARE(r.h.data().canRawScan, std::optional<QStringList>(back));
        QCOMPARE(r.h.data().canScanResult->size(), 1);
        QCOMPARE(r.h.data().scanResult->size(), 1);
        QCOMPARE(r.h.data().canScanResult->first().ipsName, QStringLiteral("rpm"));
        const auto requests = r.decodeRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].port, int(testbed::FakeDeviceServer::kDecoderPort));
        QCOMPARE(requests[0].queryValue(QStringLiteral("decoder")), QStringLiteral("fmsdecoder"));
        QVERIFY(json::parse(requests[0].body) ==
                json::parse(QByteArray("[\"SCAN:18FEF100:0:0304\", \"SCAN:0CF00400:0:AAAA\"]")));
        QTRY_VERIFY(!r.h.overlayShown());
        QCOMPARE(r.model()->rowCount(), 2);
    }

    void decoders_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("decoder");
        QTest::addColumn<QString>("id");
        QTest::newRow("BLE") << "BLE"
                             << "bledecoder"
                             << "A1B2C3D4E5F6";
        QTest::newRow("CAN2") << "CAN2"
                              << "can2fmsdecoder"
                              << "18FEF100";
        QTest::newRow("CANLOG") << "CANLOG"
                                << "canlogdecoder"
                                << "00000001";
    }
    void decoders() {
        QFETCH(QString, type);
        QFETCH(QString, decoder);
        QFETCH(QString, id);
        Rig r(type);
        r.answerDecoder(decoded(id));
        r.h.files().answerNext(r.writeFile(type + ".json", QStringLiteral("{\"%1\": \"0102\"}").arg(id).toUtf8()));
        QVERIFY(r.h.click(QStringLiteral("rawEmptyUpload")));
        QTRY_COMPARE(r.decodeRequests().size(), 1);
        QCOMPARE(r.decodeRequests()[0].queryValue(QStringLiteral("decoder")), decoder);
        QTRY_VERIFY(r.h.data().scanResult.has_value());
        const std::optional<QList<LibUnitEntity>>& kind = type == "BLE"    ? r.h.data().bleScanResult
                                                          : type == "CAN2" ? r.h.data().can2ScanResult
                                                                           : r.h.data().canLogScanResult;
        const std::optional<QStringList>& lines = type == "BLE"    ? r.h.data().bleRawScan
                                                  : type == "CAN2" ? r.h.data().can2RawScan
                                                                   : r.h.data().canLogRawScan;
        QCOMPARE(kind->size(), 1);
        QCOMPARE(lines, std::optional<QStringList>(QStringList{"SCAN:" + id + ":0:0102"}));
        QTRY_VERIFY(r.h.find<QTableView>(QStringLiteral("rawTable"))->isVisible());
    }

    void skippedEntriesAndDecodedChecks() {
        Rig r(QStringLiteral("CAN"));
        // The decoder answers one sensor with a frame id that would break a device line.
        r.answerDecoder(QByteArray("[{\"globalID\": 1, \"ipsName\": \"a\", \"fullPgn\": \"0CF00400\"},"
                                   " {\"globalID\": 2, \"ipsName\": \"b\", \"fullPgn\": \"0CF0;400\"}]"));
        r.h.files().answerNext(
            r.writeFile(QStringLiteral("CAN.json"),
                        QByteArray("{\"0CF00400\": \"0102\", \"0cf00401\": \"FF\", \"18FEF100\": \"FF\\r\\nSENS:DEL\","
                                   " \"1\": \"FF\", \"0CF0040\xd0\xb6\": \"FF\"}")));
        QVERIFY(r.h.click(QStringLiteral("rawEmptyUpload")));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("4 entries were skipped: not a valid id or data"));
        QCOMPARE(r.h.data().rawScan, QStringList{"SCAN:0CF00400:0:0102"});
        QCOMPARE(r.h.data().canScanResult->size(), 1);
        QCOMPARE(r.h.data().canScanResult->first().ipsName, QStringLiteral("a"));
        QVERIFY(LogCapture::contains(QStringLiteral("[upload_raw_data] skipped entry \"0cf00401\"")));
        QVERIFY(LogCapture::contains(QStringLiteral("[upload_raw_data] decoded sensor left out")));
    }

    void refusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("logged");
        QTest::newRow("lower-case name") << "can.json" << QByteArray("{}") << "Invalid data type" << false;
        QTest::newRow("another kind") << "BLE.json" << QByteArray("{}") << "Invalid data type" << false;
        QTest::newRow("not JSON") << "CAN.json" << QByteArray("{") << "Error. Try again." << true;
        QTest::newRow("not an object") << "CAN.json" << QByteArray("[]") << "Error. Try again." << true;
        QTest::newRow("a value not a text")
            << "CAN.json" << QByteArray("{\"0CF00400\": 1}") << "Error. Try again." << true;
    }
    void refusals() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, toast);
        QFETCH(bool, logged);
        Rig r(QStringLiteral("CAN"), {"SCAN:18FEF100::0102"});
        r.h.data().canRawScan = QStringList{"kept"};
        r.h.files().answerNext(r.writeFile(name, bytes));
        QVERIFY(r.h.click(QStringLiteral("rawUploadButton")));
        QTRY_COMPARE(r.h.toastText(), toast);
        QCOMPARE(r.h.data().rawScan, QStringList{"SCAN:18FEF100::0102"});
        QCOMPARE(r.h.data().canRawScan, std::optional<QStringList>(QStringList{"kept"}));
        QVERIFY(r.decodeRequests().isEmpty());
        QCOMPARE(LogCapture::startsWith(QStringLiteral("[upload_raw_data] ERROR: ")), logged);
        QTRY_VERIFY(!r.h.overlayShown());
    }

    void offlineLoadsWithoutDecoding() {
        Rig r(QStringLiteral("CAN"));
        r.h.data().userInfo.token = QStringLiteral("OFFLINE");
        QList<LibUnitEntity> before{LibUnitEntity{}};
        r.h.data().canScanResult = before;
        r.h.files().answerNext(r.writeFile(QStringLiteral("CAN.json"), QByteArray("{\"0CF00400\": \"0102\"}")));
        QVERIFY(r.h.click(QStringLiteral("rawEmptyUpload")));
        QTRY_COMPARE(r.h.data().rawScan, QStringList{"SCAN:0CF00400:0:0102"});
        QTRY_VERIFY(r.h.find<QTableView>(QStringLiteral("rawTable"))->isVisible());
        QCOMPARE(r.h.data().canScanResult->size(), 1);
        QVERIFY(r.decodeRequests().isEmpty());
        QVERIFY(!r.h.overlayShown());
    }

    void viewGoneWhileDecoding() {
        Rig r(QStringLiteral("BLE"));
        r.answerDecoder(decoded(QStringLiteral("A1B2C3D4E5F6")), 400ms);
        r.h.files().answerNext(r.writeFile(QStringLiteral("BLE.json"), QByteArray("{\"A1B2C3D4E5F6\": \"0102\"}")));
        QVERIFY(r.h.click(QStringLiteral("rawEmptyUpload")));
        QTRY_COMPARE(r.decodeRequests().size(), 1);
        QVERIFY(r.h.overlayShown());
        r.h.navigator().replace(new testbed::EmptyScreen);
        QTRY_VERIFY(r.view.isNull());
        QTRY_VERIFY(r.h.data().bleScanResult.has_value());
        QVERIFY(!r.h.data().scanResult.has_value());
        QTRY_VERIFY(!r.h.overlayShown());
    }
};

QTEST_MAIN(TestRawSensors)
#include "tst_rawsensors.moc"
