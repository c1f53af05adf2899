// The raw bit-range editor on screen: taps on the painted grid and the selection it shows, the
// byte-order switch with the template and the IPS name, Save's limits and the sensor it adds, the
// refusals of the sensor-list rules, and the two layouts.

#include "state/Data.h"
#include "LogCapture.h"
#include "Pixels.h"
#include "ScreenHarness.h"
#include "ui/kit/ToggleSwitch.h"
#include "ui/sensors/raw/BitGridView.h"
#include "ui/sensors/raw/EditRawSensor.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace morvel;
using morvel::testbed::LogCapture;
using morvel::testbed::ScreenHarness;

namespace {

// Exercises the raw bit-range editor through a Rig that seeds two CAN templates and one BLE
// template, creates a COM-sourced device and pushes an EditRawSensor with the fixed id "0CF00400",
// a hex payload and a type. Taps go to the centre of the cell that the grid's own geometry reports
// for a bit, at row bit / 8 and column bit % 8. Colours are read from a grab taken after the
// selection animation. Tests cover two-tap selection, typing that cancels a pending tap, the
// byte-order switch, Save's limits and the stored record, name refusals, the fallback without a
// template, the two layouts, and the log on an odd-length payload. kCanPayload holds eight hex
// pairs, so the first grid row reads "01" and the last reads "08".
const QString kCanPayload = QStringLiteral("0102030405060708");

// A sensor already on the device, carrying only the id, the function and the name that the
// editor's name proposal and duplicate checks read.
TrackerSensorsPtr sensor(const QString& globalId, const QString& ipsName) {
    auto s = std::make_shared<TrackerSensors>();
    s->globalId = globalId;
    s->sensorFunction = QStringLiteral("12");
    s->ipsName = ipsName;
    return s;
}

// A catalogue template. Its extNum, hold time 5 and averaging 2 show up in a sensor saved against
// it.
Sensors templ(std::int64_t id, std::int64_t extNum) {
    Sensors t;
    t.globalID = id;
    t.extNum = extNum;
    t.holdTime = 5;
    t.averaging = 2;
    return t;
}

struct Rig {
    ScreenHarness h;
    TrackerDataPtr device;
    QPointer<EditRawSensor> editor;
    int backs = 0;

    explicit Rig(const QString& type = QStringLiteral("CAN"), const QString& hex = kCanPayload,
                 const SensorList& sensors = {}, int width = 1100) {
        h.window().resize(width, 800);
        // Two CAN templates, 4999 and 5000, serve the two byte orders: byteOrderSwitch finds 5000
        // in normal order and 4999 after reversing. No CAN2 template is added, so CAN2 runs
        // without one.
        h.data().canSensors = {templ(4999, 21), templ(5000, 20)};
        h.data().bleSensors = {templ(10000, 30)};
        device = TrackerData::create({.imei = QStringLiteral("352000000000082"),
                                      .version = QStringLiteral("K1 / 2.0"),
                                      .sensors = sensors,
                                      .source = QStringLiteral("COM")});
        // The back lambda captures this, so the Rig must not be copied or moved once built.
        editor = h.push(new EditRawSensor(
            h.data(), QStringLiteral("0CF00400"), hex, type, [this] { ++backs; }, device));
    }
    BitGridView* grid() { return h.find<BitGridView>(QStringLiteral("rawBitGrid")); }
    QLineEdit* field(const QString& name) { return h.find<QLineEdit>(name + QStringLiteral("Field")); }
    QString info() { return h.find<QLabel>(QStringLiteral("rawSelectionInfo"))->text(); }
    void tap(int bit) {
        // Row bit / 8 and column bit % 8, so bit 12 lands in row 1, column 4. The centre is taken
        // from the grid's own geometry, which keeps the tap on the right cell whatever width the
        // grid gets.
        const QPoint at = grid()->bitGeometry().cellRect(bit / 8, bit % 8).center();
        QTest::mouseClick(grid(), Qt::LeftButton, {}, at);
    }
    QColor colourAt(int bit) {
        // Waits until the selection animation has run for its full kAnimationMs plus a margin, so
        // the grab shows the final colour and not a blend.
        ScreenHarness::wait(std::chrono::milliseconds(BitGridView::kAnimationMs + 100));
        const QImage image = grid()->grab().toImage();
        // A point inside the cell, clear of its digit.
        const QRect cell = grid()->bitGeometry().cellRect(bit / 8, bit % 8);
        return image.pixelColor(cell.left() + 5, cell.top() + 5);
    }
};

}  // namespace

class TestEditRawSensor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { LogCapture::install(); }
    void cleanupTestCase() { LogCapture::uninstall(); }

    // The two taps, 12 and then 5, select bits 5 to 12 inclusive, 8 bits, whatever their order.
    // Only the selected cells take the primary colour, and the neighbours 4 and 13 stay unpainted.
    void twoTapsSelectAndPaint() {
        Rig r;
        const QColor primary = AppTheme::current().scheme.primary;
        QVERIFY(r.colourAt(12) != primary);
        r.tap(12);
        QCOMPARE(r.field(QStringLiteral("rawStart"))->text(), QStringLiteral("12"));
        QCOMPARE(r.field(QStringLiteral("rawLength"))->text(), QStringLiteral("1"));
        QCOMPARE(r.colourAt(12), primary);
        r.tap(5);
        QCOMPARE(r.field(QStringLiteral("rawStart"))->text(), QStringLiteral("5"));
        QCOMPARE(r.field(QStringLiteral("rawLength"))->text(), QStringLiteral("8"));
        QCOMPARE(r.info(), QStringLiteral("Bits 5 → 12 (8 bits)"));
        QCOMPARE(r.colourAt(5), primary);
        QCOMPARE(r.colourAt(12), primary);
        QVERIFY(r.colourAt(4) != primary);
        QVERIFY(r.colourAt(13) != primary);
        // A third tap starts again.
        r.tap(30);
        QCOMPARE(r.info(), QStringLiteral("Bits 30 → 30 (1 bits)"));
        QVERIFY(r.colourAt(12) != primary);
    }

    // firstTappedBit holds the first of two taps. Typing in a field clears it, so the next tap
    // (10) starts a new one-bit selection instead of closing the range from bit 3.
    void typingEndsAPendingTap() {
        Rig r;
        r.tap(3);
        QCOMPARE(r.editor->firstTappedBit(), std::optional<int>(3));
        QVERIFY(r.h.type(r.field(QStringLiteral("rawLength")), QStringLiteral("4")));
        QCOMPARE(r.editor->firstTappedBit(), std::nullopt);
        QTRY_COMPARE(r.info(), QStringLiteral("Bits 3 → 6 (4 bits)"));
        r.tap(10);  // a new first tap, not the end of the old one
        QCOMPARE(r.field(QStringLiteral("rawLength"))->text(), QStringLiteral("1"));
    }

    void noSelectionAtFirst() {
        Rig r;
        QCOMPARE(r.info(), QStringLiteral("No bits selected"));
        QCOMPARE(r.field(QStringLiteral("rawPgn"))->text(), QStringLiteral("0CF00400"));
        QCOMPARE(r.h.find<QLabel>(QStringLiteral("rawPgnLabel"))->text(), QStringLiteral("PGN"));
        QCOMPARE(r.field(QStringLiteral("rawIpsName"))->text(), QStringLiteral("spn0"));
    }

    // With spn3 and spn7 on the device, the proposed name is spn8. Reversing the order swaps the
    // grid rows, so the first row becomes pair "08" at byte 7, and the template moves from 5000 to
    // 4999. The typed name and the 16-bit selection from taps 0 and 15 are kept.
    void byteOrderSwitch() {
        Rig r(QStringLiteral("CAN"), kCanPayload, {sensor("5000", "spn3"), sensor("4999", "spn7")});
        QCOMPARE(r.grid()->rows().first().pair, QStringLiteral("01"));
        QCOMPARE(r.editor->templateEntry()->globalID, 5000);
        QCOMPARE(r.field(QStringLiteral("rawIpsName"))->text(), QStringLiteral("spn8"));
        QVERIFY(r.h.type(r.field(QStringLiteral("rawIpsName")), QStringLiteral("oil")));
        r.tap(0);
        r.tap(15);
        QVERIFY(r.h.click(QStringLiteral("rawOrderSwitch")));
        QVERIFY(r.editor->reverse());
        QVERIFY(r.h.find<ToggleSwitch>(QStringLiteral("rawOrderSwitch"))->isOn());
        QCOMPARE(r.grid()->rows().first().pair, QStringLiteral("08"));
        QCOMPARE(r.grid()->rows().first().byteNumber, 7);
        QCOMPARE(r.editor->templateEntry()->globalID, 4999);
        QCOMPARE(r.field(QStringLiteral("rawIpsName"))->text(), QStringLiteral("oil"));  // typed name kept
        QCOMPARE(r.field(QStringLiteral("rawLength"))->text(), QStringLiteral("16"));    // selection kept
        // An emptied name gets a proposal at the next change of order.
        QVERIFY(r.h.type(r.field(QStringLiteral("rawIpsName")), QString()));
        QVERIFY(r.h.click(QStringLiteral("rawOrderSwitch")));
        QCOMPARE(r.field(QStringLiteral("rawIpsName"))->text(), QStringLiteral("spn8"));
    }

    void byteOrderOffered_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("idLabel");
        QTest::newRow("CAN") << "CAN" << true << "PGN";
        QTest::newRow("CAN2") << "CAN2" << true << "PGN";
        QTest::newRow("BLE") << "BLE" << true << "MAC address";
        QTest::newRow("CANLOG") << "CANLOG" << false << "PGN";
    }
    void byteOrderOffered() {
        QFETCH(QString, type);
        QFETCH(bool, offered);
        QFETCH(QString, idLabel);
        // 64 zeros give a payload long enough for every type. Only CANLOG hides the order box, and
        // only BLE labels the id "MAC address".
        Rig r(type, QString(64, u'0'));
        QCOMPARE(r.h.find<QWidget>(QStringLiteral("rawOrderBox"))->isVisible(), offered);
        QCOMPARE(r.h.find<QLabel>(QStringLiteral("rawPgnLabel"))->text(), idLabel);
    }

    void saveLimits_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("toast");
        // Lengths 0 and empty share one message, and 65 goes over the 64-bit limit. The last two
        // rows place the end of the package: start 192 with 64 bits ends at 256 and is accepted,
        // while 250 with 8 ends at 258 and is refused.
        QTest::newRow("length 0") << "0"
                                  << "0"
                                  << "The length cannot be less then 1 bit.";
        QTest::newRow("empty length") << "0"
                                      << ""
                                      << "The length cannot be less then 1 bit.";
        QTest::newRow("length 65") << "0"
                                   << "65"
                                   << "The length can't be greater than 64 bits.";
        QTest::newRow("250 + 8") << "250"
                                 << "8"
                                 << "The length of the sensor exceeds the length of the package";
        QTest::newRow("192 + 64 is accepted") << "192"
                                              << "64"
                                              << "Added successfully";
    }
    void saveLimits() {
        QFETCH(QString, start);
        QFETCH(QString, length);
        QFETCH(QString, toast);
        Rig r;
        QVERIFY(r.h.type(r.field(QStringLiteral("rawStart")), start));
        QVERIFY(r.h.type(r.field(QStringLiteral("rawLength")), length));
        QVERIFY(r.h.click(QStringLiteral("rawDoneButton")));
        QTRY_COMPARE(r.h.toastText(), toast);
        // A sensor is added only on success, and every refusal leaves the device's list as it was.
        QCOMPARE(r.device->sensors.size(), toast == QStringLiteral("Added successfully") ? 1 : 0);
    }

    void saveAddsAndProposesTheNext() {
        // Taps 8 and 23 select start 8 with length 16. The saved record's fields carry the
        // template's id 5000, its extNum 20, hold time 5 and averaging 2, the id "0CF00400", start
        // 8, length 16 and the proposed name spn8. After the save the proposal moves on to spn9,
        // the editor stays open and the back callback is not called.
        Rig r(QStringLiteral("CAN"), kCanPayload, {sensor("5000", "spn3"), sensor("5000", "spn7")});
        r.tap(8);
        r.tap(23);
        QVERIFY(r.h.click(QStringLiteral("rawDoneButton")));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("Added successfully"));
        QCOMPARE(r.device->sensors.size(), 3);
        const TrackerSensors& added = *r.device->sensors.last();
        const QStringList fields{"5000", "2", "2",        "20", "1",  "12", "3", "spn8",
                                 "0",    "0", "0CF00400", "8",  "16", "5",  "2"};
        QCOMPARE(added.lineFields(), fields);
        QCOMPARE(r.field(QStringLiteral("rawIpsName"))->text(), QStringLiteral("spn9"));
        QCOMPARE(r.field(QStringLiteral("rawStart"))->text(), QStringLiteral("8"));  // selection stays
        QCOMPARE(r.backs, 0);
    }

    void refusalAddsNothing() {
        // "OIL" is refused against the existing "oil", so the name check ignores case. The typed
        // text is left in the field.
        Rig r(QStringLiteral("CAN"), kCanPayload, {sensor("1", "oil")});
        QVERIFY(r.h.type(r.field(QStringLiteral("rawIpsName")), QStringLiteral("OIL")));
        r.tap(0);
        QVERIFY(r.h.click(QStringLiteral("rawDoneButton")));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("You already have the same IPS name"));
        QCOMPARE(r.device->sensors.size(), 1);
        QCOMPARE(r.field(QStringLiteral("rawIpsName"))->text(), QStringLiteral("OIL"));
    }

    void withoutTemplateTheKindsOwnId() {
        // With no template for the type, templateEntry is empty, and the saved sensor gets
        // globalId "4998" and extNum "0".
        Rig r(QStringLiteral("CAN2"), kCanPayload);  // the catalogue holds no CAN2 templates
        QCOMPARE(r.editor->templateEntry(), std::nullopt);
        r.tap(0);
        QVERIFY(r.h.click(QStringLiteral("rawDoneButton")));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("Added successfully"));
        QCOMPARE(r.device->sensors.last()->globalId, QStringLiteral("4998"));
        QCOMPARE(r.device->sensors.last()->extNum, QStringLiteral("0"));
    }

    void backButton() {
        Rig r;
        QVERIFY(r.h.click(QStringLiteral("editRawBackButton")));
        QCOMPARE(r.backs, 1);
    }

    void layouts_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("1100 wide") << 1100 << true;
        QTest::newRow("750 wide") << 750 << true;
        QTest::newRow("749 wide") << 749 << false;
    }
    // The layout changes between 750 and 749 wide.
    void layouts() {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        // The sensors page may give the editor less than the window's width, so the editor stands
        // alone here, at the width under test.
        ScreenHarness h;
        auto device = TrackerData::create({.imei = QStringLiteral("352000000000082")});
        EditRawSensor editor(h.data(), QStringLiteral("A1B2C3D4E5F6"), QString(64, u'A'), QStringLiteral("BLE"), {},
                             device);
        editor.resize(width, 900);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QWidget* settings = editor.findChild<QWidget*>(QStringLiteral("editRawSettingsCard"));
        QWidget* grid = editor.findChild<QWidget*>(QStringLiteral("editRawGridCard"));
        QCOMPARE(editor.isWide(), sideBySide);
        QTRY_VERIFY(settings->isVisible() && grid->isVisible());
        // Waits until the layout has settled into one of the two arrangements before the exact
        // checks below. Right after show the geometry may not be final.
        QTRY_VERIFY(grid->geometry().left() > settings->geometry().right() ||
                    grid->geometry().top() > settings->geometry().bottom());
        const QRect s = settings->geometry(), g = grid->geometry();
        if (sideBySide) {
            QVERIFY(g.left() > s.right());
            // Side by side, the settings card keeps its fixed width. Stacked, the grid card takes
            // a fixed height and the settings card grows past that width.
            QCOMPARE(s.width(), EditRawSensor::kSettingsCardWidth);
        } else {
            QVERIFY(g.top() > s.bottom());
            QCOMPARE(g.height(), EditRawSensor::kNarrowGridHeight);
            QVERIFY(s.width() > EditRawSensor::kSettingsCardWidth);
        }
    }

    // The grid takes the width of its card in both layouts: what it draws (headings, cells, VAL
    // digits, dividers) reaches within the card's and the grid's margins of each side, the bit
    // cells sharing what the row labels and the VAL cells leave; a tap still finds its bit.
    void gridFillsItsCard_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("digits");
        QTest::newRow("1100 wide, CAN") << 1100 << "CAN" << 16;
        QTest::newRow("1100 wide, BLE") << 1100 << "BLE" << 64;
        QTest::newRow("750 wide, CAN") << 750 << "CAN" << 16;
        QTest::newRow("600 wide, BLE") << 600 << "BLE" << 64;
    }
    void gridFillsItsCard() {
        QFETCH(int, width);
        QFETCH(QString, type);
        QFETCH(int, digits);
        ScreenHarness h;
        auto device = TrackerData::create({.imei = QStringLiteral("352000000000082")});
        // 16 hex digits give eight grid rows, and 64 give thirty-two, so both short and long grids
        // are tried at wide and narrow widths.
        EditRawSensor editor(h.data(), QStringLiteral("A1B2C3D4E5F6"), QString(digits, u'5'), type, {}, device);
        editor.resize(width, 900);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* card = editor.findChild<QWidget*>(QStringLiteral("editRawGridCard"));
        auto* grid = editor.findChild<BitGridView*>(QStringLiteral("rawBitGrid"));
        QVERIFY(card && grid);
        QTRY_VERIFY(card->isVisible() && grid->isVisible());
        ScreenHarness::wait(std::chrono::milliseconds(50));
        const QImage image = card->grab().toImage();
        // Inside the card's border, clear of its rounded corners.
        const QRect inside = card->rect().adjusted(2, 18, -2, -18);
        // The background is sampled one pixel inside that area, where nothing is drawn.
        const QColor background = image.pixelColor(inside.topLeft() + QPoint(1, 1));
        const QRect ink = testbed::inkExtent(image, inside, background, 40);
        // The gaps from each side of the card to the ink found by inkExtent, with a tolerance of
        // 40 against the background.
        const int left = ink.left() - card->rect().left(), right = card->rect().right() - ink.right();
        // The card's margin (8) and the grid's (8), then the texts centred in the row labels at
        // the left and in the VAL cells at the right, where also lies what the eight cells could
        // not share evenly (under 8).
        using G = BitGridGeometry;
        // For example, left may be at most 16 + kLabelWidth / 2, the two 8-pixel margins plus half
        // a row label where its centred text can begin. The right side gets half a VAL cell plus
        // up to 7 pixels left over when the width does not divide evenly among eight cells.
        QVERIFY2(left <= 16 + G::kLabelWidth / 2 && right <= 16 + G::kValWidth / 2 + 7,
                 qPrintable(QStringLiteral("drawn %1 from the card's left and %2 from its right, the card %3 wide")
                                .arg(left)
                                .arg(right)
                                .arg(card->width())));
        // Stretching may widen the cells but never shrinks them below kCellWidth.
        QVERIFY(grid->bitGeometry().cellWidth() >= G::kCellWidth);
        // A tap at the middle of the last cell of the first row picks bit 7.
        const QPoint at = grid->bitGeometry().cellRect(0, 7).center();
        QTest::mouseClick(grid, Qt::LeftButton, {}, at);
        QCOMPARE(editor.findChild<QLineEdit*>(QStringLiteral("rawStartField"))->text(), QStringLiteral("7"));
    }

    void oddPayloadLogged() {
        LogCapture::clear();
        // Five hex digits give two rows, so the odd last digit is not shown as a row. The split is
        // logged with the prefix shown, and on failure every captured line is printed.
        Rig r(QStringLiteral("CAN"), QStringLiteral("01020"));
        QCOMPARE(r.grid()->rows().size(), 2);
        QVERIFY2(LogCapture::startsWith(QStringLiteral("[EDIT_RAW_SENSOR] Error splitting hex data: ")),
                 qPrintable(LogCapture::joined()));
    }
};

QTEST_MAIN(TestEditRawSensor)
#include "tst_editrawsensor.moc"
