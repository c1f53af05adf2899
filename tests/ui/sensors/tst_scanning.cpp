// Bus scans on screen: a device of the account scanned through the device server and a COM
// device over its port, each with its exact requests and the decoded sensors in the table; a
// decoder reply with entries a sensor line cannot carry; the offline refusal before any request
// or port read; the empty view and its column; the header over its columns; BLE grouping and search; adding a scanned row twice.
#include "LogCapture.h"
#include "Pixels.h"
#include "ScreenHarness.h"
#include "TableClicks.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/InputFields.h"
#include "ui/sensors/scan/ScanRules.h"
#include "ui/sensors/scan/ScannedSensorsView.h"
#include "ui/sensors/scan/SensorScan.h"

#include <QAbstractItemModelTester>
#include <QCoro/QCoroTask>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace morvel;
using namespace morvel::testbed;

namespace {

// Written in lower case: moc takes an upper-case R before a closing quote for a raw string.
const QString kServerSource = QStringLiteral("server").toUpper();

// A screen holding the scanned-sensor view, with the page's search text, as the sensors page.
class Host : public Screen {
public:
    explicit Host(Data& data) : data(data) {
        setObjectName(QStringLiteral("host"));
        auto* column = new QVBoxLayout(this);
        ScannedSensorsActions actions;
        actions.onScan = [this] { scan(false); };
        actions.onToolbarScan = [this] { scan(true); };
        actions.onBack = [this] { ++backs; };
        actions.onSearchChanged = [this] { view->refresh(); };
        actions.onSensorAdded = [this] { view->refresh(); };
        view = new ScannedSensorsView(data, &search, actions, this);
        column->addWidget(view);
    }
    void scan(bool toolbar) {
        QPointer<QWidget> self(this);
        scanSensors(self, &data, data.scanState().scanType, toolbar, [self, this] {
            if (self) view->refresh();
        });
    }

    Data& data;
    TextController search;
    ScannedSensorsView* view = nullptr;
    int backs = 0;

protected:
    void refresh() override {}
};

// JSON written with single quotes, for readable test texts.
QByteArray quotedJson(const QString& text) {
    return QString(text).replace(QLatin1Char('\''), QLatin1Char('"')).toUtf8();
}

QByteArray decodedJson(const QList<QStringList>& entries) {
    QStringList objects;
    for (const QStringList& e : entries)  // ips, id, hex, value
        objects << QStringLiteral("{'globalID': 7, 'ipsName': '%1', 'sensorNameEN': '%1 sensor', "
                                  "'sensorNameUA': '%1 датчик', 'fullPgn': '%2', 'hexValue': '%3', "
                                  "'value': %4, 'unit': 'km/h'}")
                       .arg(e.value(0), e.value(1), e.value(2), e.value(3));
    return quotedJson(QStringLiteral("[") + objects.join(QStringLiteral(", ")) + QStringLiteral("]"));
}

QStringList tableColumn(QTableView* table, int column) {
    QStringList out;
    for (int r = 0; r < table->model()->rowCount(); ++r) out << table->model()->index(r, column).data().toString();
    return out;
}

QString queryValue(const RecordedRequest& r, const QString& key) {
    for (const auto& [k, v] : r.query)
        if (k == key) return v;
    return QStringLiteral("<none>");
}

}  // namespace

class TestScanning : public QObject {
    Q_OBJECT

private slots:
    void init() { LogCapture::install(); }
    void cleanup() { LogCapture::uninstall(); }

    void serverScan_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("canNum");
        QTest::addColumn<QString>("decoder");
        QTest::addColumn<QString>("id");
        QTest::newRow("CAN") << "CAN"
                             << "/api/scan"
                             << "1"
                             << "fmsdecoder"
                             << "18FEF100";
        QTest::newRow("CAN2") << "CAN2"
                              << "/api/scan"
                              << "2"
                              << "can2fmsdecoder"
                              << "0CF00400";
        QTest::newRow("CAN-Log") << "CANLOG"
                                 << "/api/canlog"
                                 << "<none>"
                                 << "canlogdecoder"
                                 << "18FEF100";
        QTest::newRow("BLE") << "BLE"
                             << "/api/scanble"
                             << "<none>"
                             << "bledecoder"
                             << "AABBCCDDEEFF";
    }

    // A device of the account: the raw lines from the device server, then the decode server;
    // the table shows the accepted entries, and the type's fields keep both.
    void serverScan() {
        QFETCH(QString, type);
        QFETCH(QString, path);
        QFETCH(QString, canNum);
        QFETCH(QString, decoder);
        QFETCH(QString, id);
        ScreenHarness h({.deviceServer = true});
        FakeDeviceServer& server = *h.deviceServer();
        const QString line = QStringLiteral("SCAN:%1::0011").arg(id);
        const QByteArray rawReply = quotedJson(QStringLiteral("{'status': 'OK', 'body': ['%1']}").arg(line));
        server.setRoute("GET", path, CannedReply::json(rawReply), FakeDeviceServer::kMainPort);
        server.setRoute("POST", "/scan",
                        CannedReply::json(decodedJson({{"SPEED", id, "0011", "12"},
                                                       {"BAD", id.toLower(), "0011", "1"},
                                                       {"ODD", id, "001", "2"},
                                                       {"LINE", id, "0011\\r\\nSENS", "3"}})),
                        FakeDeviceServer::kDecoderPort);
        Data& data = h.data();
        data.userInfo.token = QStringLiteral("account-token");
        data.selectedTracker =
            TrackerData::create({.imei = QStringLiteral("352000000000042"), .source = kServerSource});
        pickScanType(data, type);
        auto* host = h.push(new Host(data));
        QVERIFY(!host->view->showsResults());
        QVERIFY(h.click("scannedEmptyScan"));
        QTRY_VERIFY2(host->view->showsResults(), qPrintable(LogCapture::lines().join(QLatin1Char('|')) +
                                                            QStringLiteral(" toast: ") + h.toastText()));
        QVERIFY(!h.overlayShown());

        const QList<RecordedRequest> raw = server.requestsTo(path, FakeDeviceServer::kMainPort);
        QCOMPARE(raw.size(), 1);
        QCOMPARE(raw[0].method, QByteArray("GET"));
        QCOMPARE(queryValue(raw[0], "imei"), QStringLiteral("352000000000042"));
        QCOMPARE(queryValue(raw[0], "token"), QStringLiteral("account-token"));
        QCOMPARE(queryValue(raw[0], "canNum"), canNum);
        const QList<RecordedRequest> decode = server.requestsTo("/scan", FakeDeviceServer::kDecoderPort);
        QCOMPARE(decode.size(), 1);
        QCOMPARE(queryValue(decode[0], "decoder"), decoder);
        QCOMPARE(decode[0].body, quotedJson(QStringLiteral("['%1']").arg(line)));

        QTableView* table = host->view->dataTable()->table();
        const bool ble = type == "BLE";
        QCOMPARE(tableColumn(table, 0), (ble ? QStringList{"", "SPEED"} : QStringList{"SPEED"}));
        QCOMPARE(tableColumn(table, 1), (ble ? QStringList{id, "SPEED sensor"} : QStringList{"SPEED sensor"}));
        QCOMPARE(tableColumn(table, 2).last(), QStringLiteral("12.0"));
        QCOMPARE(data.scanState().rawScan, QStringList{line});
        QCOMPARE(data.scanState().scanType, type);
        QCOMPARE(data.scanState().scanResult->size(), 1);
        QCOMPARE(**scanTypeFields(data, type)->rawLines, QStringList{line});
        QCOMPARE((*scanTypeFields(data, type)->decoded)->size(), 1);
        QVERIFY(LogCapture::contains(QStringLiteral("entries skipped: 3")));
    }

    // A COM device: the scan command on its port, the lines sent for decoding.
    void comScan() {
        ScreenHarness h({.deviceServer = true});
        FakeTracker* tracker = h.addTracker();
        QVERIFY(tracker);
        tracker->onLine("SENS:SCAN:5:20",
                        {"SCAN:AABBCCDDEEFF:90:0201", "SCAN:112233445566:80:0A0B", "SENS:SCAN:FINISH"});
        h.deviceServer()->setRoute("POST", "/scan",
                                   CannedReply::json(decodedJson({{"T1", "AABBCCDDEEFF", "0201", "21.5"},
                                                                  {"T2", "112233445566", "0A0B", "3"},
                                                                  {"H1", "AABBCCDDEEFF", "02", "40"}})),
                                   FakeDeviceServer::kDecoderPort);
        Data& data = h.data();
        data.selectedTracker =
            TrackerData::create({.imei = QStringLiteral("860000000000001"), .source = QStringLiteral("COM")});
        pickScanType(data, scantype::ble);
        auto* host = h.push(new Host(data));
        QVERIFY(h.click("scannedEmptyScan"));
        QTRY_VERIFY_WITH_TIMEOUT(host->view->showsResults(), 15000);
        QVERIFY(tracker->receivedLines().contains(QStringLiteral("SENS:SCAN:5:20")));
        QCOMPARE(data.scanState().bleRawScan->size(), 2);
        const QList<RecordedRequest> decode = h.deviceServer()->requestsTo("/scan", FakeDeviceServer::kDecoderPort);
        QCOMPARE(decode.size(), 1);
        QCOMPARE(queryValue(decode[0], "decoder"), QStringLiteral("bledecoder"));
        QTableView* table = host->view->dataTable()->table();
        QCOMPARE(tableColumn(table, 1),
                 (QStringList{"AABBCCDDEEFF", "T1 sensor", "H1 sensor", "112233445566", "T2 sensor"}));
        QCOMPARE(tableColumn(table, 2), (QStringList{"", "21.5", "40.0", "", "3.0"}));

        // Part of a MAC keeps only its group; an IPS name finds nothing in BLE.
        QVERIFY(h.type(host->view->searchField()->lineEdit(), "2233"));
        QTRY_COMPARE(tableColumn(table, 1), (QStringList{"112233445566", "T2 sensor"}));
        QVERIFY(h.type(host->view->searchField()->lineEdit(), "T1"));
        QTRY_VERIFY(!host->view->dataTable()->showsTable());
        QVERIFY(h.find<ScanToolbarArrow>("scanToolbarArrow")->isVisible());
    }

    // Offline work: refused with the two-line toast; nothing asked of the servers or the port.
    void offlineRefusal_data() {
        QTest::addColumn<QString>("source");
        QTest::newRow("COM device") << "COM";
        QTest::newRow("device of the account") << kServerSource;
    }

    void offlineRefusal() {
        QFETCH(QString, source);
        ScreenHarness h({.deviceServer = true});
        FakeTracker* tracker = h.addTracker();
        QVERIFY(tracker);
        tracker->clearReceived();
        Data& data = h.data();
        data.switchToOfflineMode();
        data.selectedTracker = TrackerData::create({.imei = QStringLiteral("860000000000001"), .source = source});
        pickScanType(data, scantype::can);
        auto* host = h.push(new Host(data));
        h.deviceServer()->clearRequests();
        QVERIFY(h.click("scannedEmptyScan"));
        QTRY_COMPARE(h.toastText(), QStringLiteral("No internet access.\nAutomatic data parse not available."));
        ScreenHarness::wait(std::chrono::milliseconds(300));
        QCOMPARE(h.deviceServer()->requests().size(), 0);
        QCOMPARE(tracker->receivedLines(), QStringList{});
        QVERIFY(!h.overlayShown());
        QVERIFY(!host->view->showsResults());
        QVERIFY(!data.scanState().canRawScan);
    }

    // A scan that decodes nothing brings back the empty view, after results were shown.
    void emptyResultShowsEmptyView() {
        ScreenHarness h({.deviceServer = true});
        h.deviceServer()->setRoute("GET", "/api/scan", CannedReply::json(quotedJson("{'body': ['SCAN:18FEF100::01']}")),
                                   FakeDeviceServer::kMainPort);
        h.deviceServer()->setRoute("POST", "/scan", CannedReply::json("[]"), FakeDeviceServer::kDecoderPort);
        Data& data = h.data();
        data.selectedTracker =
            TrackerData::create({.imei = QStringLiteral("352000000000042"), .source = kServerSource});
        data.scanState().canScanResult = QList<LibUnitEntity>{LibUnitEntity{}};
        pickScanType(data, scantype::can);
        auto* host = h.push(new Host(data));
        QVERIFY(host->view->showsResults());
        QVERIFY(h.click("scannedToolbarScan"));
        QTRY_VERIFY(!host->view->showsResults());
        QVERIFY(!h.overlayShown());
        QCOMPARE(data.scanState().canScanResult->size(), 0);
        QVERIFY(h.find<ActionCard>("scannedEmptyScan")->isVisible());
    }

    // The empty view's column stands 460 wide whenever the view has the room, centred, so each
    // of its two lines of text stays one line; narrower views take it whole.
    void emptyViewColumn_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("column");
        QTest::newRow("sensors tab") << 840 << 460;
        QTest::newRow("narrow") << 400 << 400;
    }
    void emptyViewColumn() {
        QFETCH(int, width);
        QFETCH(int, column);
        ScreenHarness h;
        Data& data = h.data();
        data.selectedTracker = TrackerData::create({.imei = QStringLiteral("352000000000042")});
        pickScanType(data, scantype::can);
        auto* host = h.push(new Host(data));
        host->layout()->setContentsMargins(0, 0, 0, 0);
        host->view->setFixedWidth(width);
        QWidget* box = h.find(QStringLiteral("scannedEmptyColumn"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        const int page = box->parentWidget()->width();
        QTRY_VERIFY(std::abs(box->width() - std::min(column, page)) <= 20);
        QVERIFY(std::abs(box->geometry().center().x() - page / 2) <= 1);
        if (width > 460) {
            QCOMPARE(box->width(), 460);
            auto* text = h.find<QLabel>(QStringLiteral("scannedEmptyText"));
            QCOMPARE(text->height(), 2 * text->fontMetrics().lineSpacing());
        }
    }

    // The BLE table as a model: checked by the tester through searches; an add button painted in
    // each entry's row and none in a MAC's header row, named for screen readers; built once.
    void bleTableAddButtons() {
        ScreenHarness h;
        Data& data = h.data();
        auto device = TrackerData::create({.imei = QStringLiteral("860000000000001"), .source = QStringLiteral("COM")});
        data.selectedTracker = device;
        QList<LibUnitEntity> entries;
        for (const auto& [ips, mac] : {std::pair{"bleTmp", "AABBCCDDEEFF"}, std::pair{"bleHum", "AABBCCDDEEFF"},
                                       std::pair{"bleTmp", "112233445566"}}) {
            LibUnitEntity e;
            e.ipsName = QString::fromLatin1(ips);
            e.fullPgn = QString::fromLatin1(mac);
            e.hexValue = QStringLiteral("0201");
            entries << e;
        }
        data.scanState().bleScanResult = entries;
        pickScanType(data, scantype::ble);
        auto* host = h.push(new Host(data));
        ScannedSensorsModel* model = host->view->dataTable()->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTableView* table = host->view->dataTable()->table();
        const int add = int(ScannedColumn::add);
        QVERIFY(table->viewport()->findChildren<QWidget*>().isEmpty());
        QVERIFY(cellButtonRect(table, 0, add).isEmpty());  // the header row
        QVERIFY(!cellButtonRect(table, 1, add).isEmpty());
        QCOMPARE(model->index(1, add).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Add sensor"));
        QVERIFY(model->index(0, add).data(Qt::AccessibleTextRole).isNull());

        // Painted where it is hit: the glyph in the theme's primary colour; under the mouse, the
        // round highlight in the primary container colour; the header row's cell stays plain.
        const AppTheme& theme = AppTheme::current();
        const QRect button = cellButtonRect(table, 1, add);
        QVERIFY(pixelsNear(table->viewport()->grab().toImage(), button, theme.scheme.primary) > 20);
        QTest::mouseMove(table->viewport(), button.center());
        QTRY_VERIFY(pixelsNear(table->viewport()->grab().toImage(), button, theme.scheme.primaryContainer, 12) > 100);
        const QRect header = table->visualRect(model->index(0, add));
        QCOMPARE(pixelsNear(table->viewport()->grab().toImage(), header, theme.scheme.primary), 0);

        // The search filters the rows the tester watches; the add button follows its row.
        QVERIFY(h.type(host->view->searchField()->lineEdit(), "2233"));
        QTRY_COMPARE(model->rowCount(), 2);
        QVERIFY(clickCellButton(table, 1, add));
        QTRY_COMPARE(h.toastText(), QStringLiteral("Added successfully"));
        QCOMPARE(device->sensors.size(), 1);
        QCOMPARE(device->sensors[0]->pgn, QStringLiteral("112233445566"));
        // A click beside the button, in its cell, adds nothing.
        const QRect cell = table->visualRect(model->index(1, add));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.left() + 3, cell.top() + 3));
        QCOMPARE(device->sensors.size(), 1);
        // Enter on the current add cell adds the row's entry again.
        table->setFocus();
        table->setCurrentIndex(model->index(1, add));
        QTest::keyClick(table, Qt::Key_Enter);
        QCOMPARE(device->sensors.size(), 2);
    }

    // The model groups a result once, and follows it when it changes: an entry changed in place,
    // another result put in its place, another scan type, a result taken away.
    void rowsFollowTheResult() {
        const auto entry = [](const char* ips, const char* mac) {
            LibUnitEntity e;
            e.ipsName = QString::fromLatin1(ips);
            e.fullPgn = QString::fromLatin1(mac);
            return e;
        };
        std::optional<QList<LibUnitEntity>> result =
            QList<LibUnitEntity>{entry("t1", "AABBCCDDEEFF"), entry("h1", "112233445566"), entry("t2", "AABBCCDDEEFF")};
        ScannedSensorsModel model(&result);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto shown = [&model] {
            QStringList out;
            for (int r = 0; r < model.rowCount(); ++r)
                out << model.index(r, int(model.shownRows()[r].header ? ScannedColumn::sensor : ScannedColumn::ipsName))
                           .data()
                           .toString();
            return out;
        };
        model.setView(scantype::ble, QString(), QStringLiteral("en"));
        QCOMPARE(shown(), (QStringList{"AABBCCDDEEFF", "t1", "t2", "112233445566", "h1"}));
        (*result)[2].fullPgn = QStringLiteral("112233445566");
        model.reload();
        QCOMPARE(shown(), (QStringList{"AABBCCDDEEFF", "t1", "112233445566", "h1", "t2"}));
        result = QList<LibUnitEntity>{entry("x1", "C0FFEE000001")};
        model.reload();
        QCOMPARE(shown(), (QStringList{"C0FFEE000001", "x1"}));
        model.setView(scantype::can, QStringLiteral("X"), QStringLiteral("en"));
        QCOMPARE(shown(), (QStringList{"x1"}));
        result.reset();
        model.reload();
        QCOMPARE(model.rowCount(), 0);
    }

    // Each header title starts where the texts of its column start, not centred over them.
    void headerTitlesStandOverTheirColumns() {
        ScreenHarness h;
        Data& data = h.data();
        data.selectedTracker = TrackerData::create({.imei = QStringLiteral("860000000000001")});
        LibUnitEntity e;
        e.ipsName = QStringLiteral("SPEED");
        e.sensorNameEN = QStringLiteral("Vehicle speed");
        e.value = 62;
        e.unit = QStringLiteral("km/h");
        data.scanState().canScanResult = QList<LibUnitEntity>{e};
        pickScanType(data, scantype::can);
        auto* host = h.push(new Host(data));
        QTableView* table = host->view->dataTable()->table();
        QTRY_VERIFY(table->isVisible());
        const QImage top = table->horizontalHeader()->viewport()->grab().toImage();
        const QImage cells = table->viewport()->grab().toImage();
        // The leftmost column of the area with a dark pixel, as the letters of a text are.
        const auto firstDark = [](const QImage& image, const QRect& area) {
            for (int x = area.left(); x <= area.right(); ++x)
                for (int y = area.top(); y <= area.bottom(); ++y)
                    if (qGray(image.pixel(x, y)) < 110) return x;
            return -1;
        };
        for (int column = 0; column < int(ScannedColumn::add); ++column) {
            const QRect section(table->horizontalHeader()->sectionViewportPosition(column), 2,
                                table->horizontalHeader()->sectionSize(column), top.height() - 4);
            const int title = firstDark(top, section);
            const int text =
                firstDark(cells, table->visualRect(table->model()->index(0, column)).adjusted(0, 2, 0, -2));
            QVERIFY2(title >= 0 && text >= 0 && std::abs(title - text) <= 6,
                     qPrintable(QStringLiteral("column %1: title at %2, text at %3").arg(column).arg(title).arg(text)));
        }
    }

    // The same row added twice: two sensors with different names, a success toast each time.
    void addRowTwice() {
        ScreenHarness h;
        Data& data = h.data();
        auto device = TrackerData::create({.imei = QStringLiteral("860000000000001"), .source = QStringLiteral("COM")});
        data.selectedTracker = device;
        LibUnitEntity e;
        e.ipsName = QStringLiteral("SPEED");
        e.fullPgn = QStringLiteral("18FEF100");
        e.hexValue = QStringLiteral("0011");
        e.value = 12;
        data.scanState().canScanResult = QList<LibUnitEntity>{e};
        pickScanType(data, scantype::can);
        auto* host = h.push(new Host(data));
        QTableView* table = host->view->dataTable()->table();
        QVERIFY(clickCellButton(table, 0, int(ScannedColumn::add)));
        QTRY_COMPARE(h.toastText(), QStringLiteral("Added successfully"));
        QVERIFY(clickCellButton(table, 0, int(ScannedColumn::add)));
        QCOMPARE(device->sensors.size(), 2);
        QVERIFY(device->sensors[0]->ipsName != device->sensors[1]->ipsName);
        QCOMPARE(h.toastText(), QStringLiteral("Added successfully"));
        // The row stays in the table.
        QCOMPARE(host->view->dataTable()->model()->rowCount(), 1);
    }
};

QTEST_MAIN(TestScanning)
#include "tst_scanning.moc"
