// The raw bus data screen over the fake decode server: the empty state, the table's columns and
// rows for BLE and CAN, search, copy and edit, the raw scan file written and read back, the
// refusals of a file and the entries it skips, decoding unless offline, and the screen going
// away while the decoder is asked.

#include "state/Data.h"
#include "model/Json.h"
#include "LogCapture.h"
#include "Pixels.h"
#include "ScreenHarness.h"
#include "TableClicks.h"
#include "ui/sensors/raw/RawSensors.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTableView>
#include <QScrollBar>
#include <QTest>

using namespace morvel;
using morvel::testbed::CannedReply;
using morvel::testbed::LogCapture;
using morvel::testbed::ScreenHarness;
using namespace std::chrono_literals;

namespace {

// Tests of the raw bus data screen, driven as a user would through a ScreenHarness whose fake
// device server also answers the decoder. Each test builds a Rig: it puts the scan type and lines
// into the shared scan state, pushes a RawSensors built from them, and counts or records what the
// screen's callbacks receive. Tests then click, type and read the model's cells and headings.
// Upload files are written into the rig's temporary folder and handed to the next file dialog, and
// decoder answers are set per test. Edit holds the four arguments of one edit request, including
// the back callback the screen hands along, so a test can call it later.
struct Edit {
    QString id, hex, type;
    std::function<void()> back;
};

// Members are built in order, so the harness exists before the constructor body uses it. The
// folder is destroyed first, removing any file a test wrote or downloaded.
struct Rig {
    // With the device server on, answerDecoder can route the decode request.
    ScreenHarness h{{.deviceServer = true}};
    // A QPointer, so viewGoneWhileDecoding can see the view deleted once the navigator replaces
    // it.
    QPointer<RawSensors> view;
    // Calls of the screen's own back. editBacks counts calls of the back that the screen passes
    // along with an edit request.
    int backs = 0;
    int editBacks = 0;
    // One entry per edit request, in order. rowButtonsHitTest and rowButtonsByKeyboard compare the
    // count with 0 or 1.
    QList<Edit> edits;
    QTemporaryDir dir;

    // The scan state is filled before the view is built, so the view starts from these lines. With
    // no lines it starts on its empty page (see emptyState).
    explicit Rig(const QString& type, const QStringList& lines = {}) {
        h.window().resize(1000, 760);
        // Any token other than "OFFLINE" lets an upload be sent to the decoder.
        // offlineLoadsWithoutDecoding swaps it.
        h.data().userInfo.token = QStringLiteral("acct-token");
        h.data().scanState().scanType = type;
        h.data().scanState().rawScan = lines;
        // Arguments in order: data, the screen's back, the edit action, the scan type, and the
        // back that reaches editBacks. copyAndEdit proves this by calling the back stored in an
        // Edit.
        view = h.push(new RawSensors(
            h.data(), [this] { ++backs; },
            [this](QString id, QString hex, QString scanType, std::function<void()> back) {
                // The back is stored, not called, so a test decides when to go back.
                edits << Edit{id, hex, scanType, back};
            },
            type, [this] { ++editBacks; }));
    }
    // The view's own model. Searches and uploads change its rows in place.
    RawLinesModel* model() { return view->model(); }
    // Display text, so a long payload reads cut, as canRowsAndCut shows.
    QString cell(int row, int column) { return model()->index(row, column).data().toString(); }
    QString heading(int column) { return model()->headerData(column, Qt::Horizontal).toString(); }
    // Returns an empty path when the file cannot be opened. The dialog is then answered with an
    // empty path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(bytes);
        return path;
    }
    // Answers POST /scan on the decoder's port with the given JSON. A delay keeps the request open
    // long enough for the view to be replaced meanwhile.
    void answerDecoder(const QByteArray& body, std::chrono::milliseconds delay = 0ms) {
        h.deviceServer()->setRoute("POST", QStringLiteral("/scan"), CannedReply::json(body).after(delay),
                                   testbed::FakeDeviceServer::kDecoderPort);
    }
    // Only requests to /scan, so a test can count decode attempts, expecting none for refused or
    // offline uploads.
    QList<testbed::RecordedRequest> decodeRequests() { return h.deviceServer()->requestsTo(QStringLiteral("/scan")); }
};

// A one-sensor decoder answer for the given id. roundTripAndDecoding checks its ipsName "rpm".
QByteArray decoded(const QString& fullPgn) {
    return QStringLiteral("[{\"globalID\": 3001, \"ipsName\": \"rpm\", \"fullPgn\": \"%1\", \"hexValue\": \"1964\"}]")
        .arg(fullPgn)
        .toUtf8();
}

// n CAN lines of the ids 0C000000 upwards, each with a payload of four digits.
QStringList manyLines(int n) {
    // For i = 1 the line is "SCAN:0C000001:0:1EEF", since 7919 is 0x1EEF. toUpper on the whole
    // line turns the lower-case digits of arg into capitals and leaves "SCAN" as it is.
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << QStringLiteral("SCAN:%1:0:%2")
                     .arg(uint(0x0C000000 + i), 8, 16, QChar(u'0'))
                     .arg(i * 7919 % 65536, 4, 16, QChar(u'0'))
                     .toUpper();
    return lines;
}

}  // namespace

// Each test builds its own Rig or model, so no state carries from one test to the next.
class TestRawSensors : public QObject {
    Q_OBJECT
private slots:
    // LogCapture is installed once for the run and cleared before each test. startsWith and
    // contains then see only that test's messages.
    void initTestCase() { LogCapture::install(); }
    void cleanupTestCase() { LogCapture::uninstall(); }
    void init() { LogCapture::clear(); }

    // With no lines: the empty page, no search and no download. The empty page's Back calls the
    // screen's back once, and Upload asks for a file to open, limited to json.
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

    // The second line's signal field "x" is not a number.
    void bleRows() {
        Rig r(QStringLiteral("BLE"), {"SCAN:A1B2C3D4E5F6:71:0201061AFF", "SCAN:000000000001:x:FF"});
        // The tester checks the model's consistency for as long as it lives, through every change
        // in this test.
        QAbstractItemModelTester tester(r.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(r.model()->columnCount(), 3);
        QCOMPARE(r.heading(0), QStringLiteral("MAC address"));
        QCOMPARE(r.heading(1), QStringLiteral("RSSI"));
        QCOMPARE(r.heading(2), QStringLiteral("DATA"));
        QCOMPARE(r.cell(0, 0), QStringLiteral("A1B2C3D4E5F6"));
        // 71 shows as -56 and the unreadable "x" as -127. Both fit the field minus 127, with an
        // unreadable field counted as 0.
        QCOMPARE(r.cell(0, 1), QStringLiteral("-56"));
        QCOMPARE(r.cell(1, 1), QStringLiteral("-127"));
        QCOMPARE(r.cell(0, 2), QStringLiteral("0201061AFF"));
        // The row's buttons follow the payload inside its cell, painted: no widget per row.
        auto* table = r.h.find<QTableView>(QStringLiteral("rawTable"));
        // The edit button starts after the payload's painted width and copy comes after edit, all
        // inside the DATA cell's rectangle.
        const QRect cell = table->visualRect(r.model()->index(0, 2));
        const QRect edit = testbed::cellButtonRect(table, 0, 2, RawLinesModel::editButton);
        const QRect copy = testbed::cellButtonRect(table, 0, 2, RawLinesModel::copyButton);
        QVERIFY2(cell.contains(edit) && cell.contains(copy), "the buttons stand in the DATA cell");
        QVERIFY(edit.left() >= cell.left() + QFontMetrics(table->font()).horizontalAdvance("0201061AFF"));
        QVERIFY(copy.left() > edit.right());
        // No child widgets in the viewport: the buttons are painted, not placed.
        QVERIFY(table->viewport()->findChildren<QWidget*>().isEmpty());
        // Screen readers name the cell by its payload and its buttons.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(table);
        QVERIFY(access && access->tableInterface());
        QAccessibleInterface* payload = access->tableInterface()->cellAt(0, 2);
        QVERIFY(payload);
        QCOMPARE(payload->text(QAccessible::Name), QStringLiteral("0201061AFF"));
        QCOMPARE(payload->text(QAccessible::Description), QStringLiteral("Edit sensor, Copy"));
        QVERIFY(r.h.find<QWidget>(QStringLiteral("rawSearch"))->isVisible());
    }

    // CAN has no signal column, so only the PGN and DATA columns.
    void canRowsAndCut() {
        // 1000 wide: payloads of 33 characters and more are cut there.
        Rig r(QStringLiteral("CAN"), {"SCAN:0CF00400::" + QString(33, u'A'), "SCAN:18FEF100::0102"});
        QCOMPARE(r.model()->columnCount(), 2);
        QCOMPARE(r.heading(0), QStringLiteral("PGN"));
        QCOMPARE(r.heading(1), QStringLiteral("DATA"));
        // At this width the 33-character payload shows its 33 characters followed by "...". The
        // 4-digit one is unchanged.
        QCOMPARE(r.cell(0, 1), QString(33, u'A') + "...");
        QCOMPARE(r.cell(1, 1), QStringLiteral("0102"));
    }

    // The search matches case as typed: "cf" finds nothing in the capital ids, "CF" finds one.
    // Each type call replaces the field's text, as the single "CF" result shows.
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
        // The field itself drops the dash, so the search stays "BE".
        QVERIFY(r.h.type(field, QStringLiteral("B-E")));  // only letters and digits are taken
        QCOMPARE(field->text(), QStringLiteral("BE"));
    }

    // A search shows its rows from the first, also when the list was scrolled to its end before.
    void searchShowsItsFirstRow() {
        // 3000 ids from 0C000000 upwards, with the same payload "0102" on each line.
        QStringList lines;
        for (int i = 0; i < 3000; ++i)
            lines << QStringLiteral("SCAN:%1:0:0102").arg(uint(0x0C000000 + i), 8, 16, QChar(u'0')).toUpper();
        Rig r(QStringLiteral("CAN"), lines);
        QTableView* table = r.view->table();
        // Scrolled to the end first, so the check below sees the search return the view to the
        // top.
        table->scrollToBottom();
        QTRY_VERIFY(table->verticalScrollBar()->value() > 0);
        QVERIFY(r.h.type(r.h.find<QLineEdit>(QStringLiteral("rawSearchField")), QStringLiteral("0C00012")));
        // "0C00012" fits only the sixteen ids 0C000120 to 0C00012F. The payload "0102" can't hold
        // it.
        QTRY_COMPARE(r.model()->rowCount(), 16);
        QCOMPARE(table->verticalScrollBar()->value(), 0);
        QCOMPARE(table->rowAt(0), 0);
        QCOMPARE(r.cell(0, 0), QStringLiteral("0C000120"));
    }

    // The model alone, watched by the tester through a series of searches: each shows the lines
    // whose id or payload holds it, in their order, whether it narrows the search before it,
    // widens it or replaces it.
    void searchFilter_data() {
        // Each row runs its searches in order on the same model, so later ones narrow, widen or
        // replace the earlier.
        QTest::addColumn<QStringList>("searches");
        QTest::addColumn<QStringList>("ids");  // after the last search
        QTest::newRow("none") << QStringList{""} << QStringList{"0CF00400", "18FEF100", "18FEF1AA", "0CF00401"};
        QTest::newRow("in an id") << QStringList{"FEF"} << QStringList{"18FEF100", "18FEF1AA"};
        QTest::newRow("in a payload") << QStringList{"BEEF"} << QStringList{"18FEF100"};
        // "AA" is in the id 18FEF1AA and in the payload AAAA of 0CF00401.
        QTest::newRow("in either") << QStringList{"AA"} << QStringList{"18FEF1AA", "0CF00401"};
        QTest::newRow("case counts") << QStringList{"beef"} << QStringList{};
        // "00:" would match only across the field separator, so it matches nothing.
        QTest::newRow("the separator is no part") << QStringList{"00:"} << QStringList{};
        // Every line has "77" in its middle field, yet no line is found: that field is not
        // searched.
        QTest::newRow("the signal field is no part") << QStringList{"77"} << QStringList{};
        QTest::newRow("narrowed") << QStringList{"1", "18", "18F", "18FEF1A"} << QStringList{"18FEF1AA"};
        QTest::newRow("narrowed, then widened")
            << QStringList{"0", "0C", "0CF004", "0C"} << QStringList{"0CF00400", "0CF00401"};
        QTest::newRow("widened to none") << QStringList{"0C", "0CF", ""}
                                         << QStringList{"0CF00400", "18FEF100", "18FEF1AA", "0CF00401"};
        QTest::newRow("replaced") << QStringList{"0CF", "18F", "BE"} << QStringList{"18FEF100"};
        // "X" leaves no rows, yet "A" must still find its rows among all lines, not among the
        // empty result.
        QTest::newRow("nothing, then narrowed from the whole")
            << QStringList{"X", "A"} << QStringList{"18FEF1AA", "0CF00401"};
    }
    void searchFilter() {
        QFETCH(QStringList, searches);
        QFETCH(QStringList, ids);
        const QStringList lines{"SCAN:0CF00400:77:0102", "SCAN:18FEF100:77:BEEF", "SCAN:18FEF1AA:77:0000",
                                "SCAN:0CF00401:77:AAAA"};
        RawLinesModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // setLines is called once per search, each time with the same full lines, so only the
        // search changes.
        for (const QString& search : searches) model.setLines(lines, QStringLiteral("CAN"), search, 100);
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row) shown << model.index(row, 0).data().toString();
        QCOMPARE(shown, ids);
        // A row's line is the whole line, not its cut payload.
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(lines.contains("SCAN:" + model.line(row).id + ":" + model.line(row).n + ":" + model.line(row).hex));
    }

    // A list long enough to be searched in parts shows what the plain rule lets through, in the
    // lines' order, for a search and for one that extends it.
    void searchOfALongList() {
        // 200000 lines with ids from 00000000 upwards and payloads as in manyLines.
        QStringList lines;
        for (int i = 0; i < 200000; ++i)
            lines << QStringLiteral("SCAN:%1:0:%2")
                         .arg(i, 8, 16, QChar(u'0'))
                         .arg(i * 7919 % 65536, 4, 16, QChar(u'0'))
                         .toUpper();
        RawLinesModel model;
        // "1F3" extends "1F", so the second pass narrows the first pass's result.
        for (const QString& search : {QStringLiteral("1F"), QStringLiteral("1F3")}) {
            model.setLines(lines, QStringLiteral("CAN"), search, 100);
            QStringList expected, shown;
            // The expected ids come from rawLineMatches on each line in order, the rule the model
            // has to agree with.
            for (const QString& line : lines)
                if (rawLineMatches(parseRawLine(line), search)) expected << parseRawLine(line).id;
            for (int row = 0; row < model.rowCount(); ++row) shown << model.line(row).id;
            // More than 100 matches, so the comparison covers a large result.
            QVERIFY(expected.size() > 100);
            QCOMPARE(shown, expected);
        }
    }

    // Searches asked in the background, one after another before any has finished: the model
    // shows the rows of the last one asked for and of no other, also when an earlier one has
    // finished and its rows wait to be taken, and whether the last one narrows, widens or
    // replaces the search shown.
    void backgroundSearchShowsTheLast_data() {
        // Searches shown in the foreground before the background ones start. They give a search
        // that the last asked can return to.
        QTest::addColumn<QStringList>("shownFirst");  // searches whose rows are shown before
        QTest::addColumn<QStringList>("asked");       // then asked in the background, in order
        QTest::addColumn<bool>("firstFinishes");      // the first asked finishes before the next
        QTest::newRow("replaced") << QStringList{} << QStringList{"1F", "2E", "3D"} << false;
        QTest::newRow("replaced after it finished") << QStringList{} << QStringList{"1F", "2E"} << true;
        QTest::newRow("narrowed") << QStringList{} << QStringList{"1", "1F", "1F3"} << false;
        QTest::newRow("narrowed after it finished") << QStringList{} << QStringList{"1", "1F"} << true;
        QTest::newRow("back to the search shown") << QStringList{"1"} << QStringList{"1F", "1"} << false;
        QTest::newRow("back to the search shown after it finished")
            << QStringList{"1"} << QStringList{"1F", "1"} << true;
        // A search is replaced by the empty one after it finished. The table must then show all
        // lines again.
        QTest::newRow("back to all lines") << QStringList{"A"} << QStringList{"AB", ""} << true;
    }
    void backgroundSearchShowsTheLast() {
        QFETCH(QStringList, shownFirst);
        QFETCH(QStringList, asked);
        QFETCH(bool, firstFinishes);
        // Three times kBackgroundRows lines, so the list's size follows that constant.
        const QStringList lines = manyLines(3 * RawLinesModel::kBackgroundRows);
        const QString can = QStringLiteral("CAN");
        RawLinesModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        for (const QString& search : shownFirst) model.setLines(lines, can, search, 100);
        QStringList shown;
        // Records the model's search each time it reports a search as shown.
        connect(&model, &RawLinesModel::searchShown, this, [&] { shown << model.search(); });
        model.setLines(lines, can, asked.first(), 100, RawLinesModel::Filtering::inBackground);
        // Right after a non-empty search is asked in the background, the model reports filtering.
        // The empty search is not checked here.
        if (asked.first().size() > 0) QVERIFY(model.isFiltering());
        // Its rows are handed over on the window's thread, which does not run meanwhile.
        if (firstFinishes) QTest::qSleep(300);
        for (const QString& search : asked.mid(1))
            model.setLines(lines, can, search, 100, RawLinesModel::Filtering::inBackground);
        // processEvents delivers any handover still queued once filtering has stopped, so the
        // checks see the final rows.
        QTRY_VERIFY(!model.isFiltering());
        QCoreApplication::processEvents();
        const QString last = asked.last();
        QCOMPARE(model.search(), last);
        // When the last search differs from the one shown before, it must be the only one ever
        // reported as shown: no earlier asked search may show, even briefly. When it equals the
        // shown one, the report count is not checked.
        if (last != (shownFirst.isEmpty() ? QString() : shownFirst.last())) QCOMPARE(shown, QStringList{last});
        QStringList expected, ids;
        for (const QString& line : lines)
            if (rawLineMatches(parseRawLine(line), last)) expected << parseRawLine(line).id;
        for (int row = 0; row < model.rowCount(); ++row) ids << model.line(row).id;
        QCOMPARE(ids, expected);
    }

    // Typing fast into the search of a long list: the table ends with the rows of the text in the
    // field, from its first row.
    void typingIntoALongList() {
        // The list is long enough to be searched in the background, as in
        // backgroundSearchShowsTheLast.
        Rig r(QStringLiteral("CAN"), manyLines(3 * RawLinesModel::kBackgroundRows));
        QTableView* table = r.view->table();
        table->scrollToBottom();
        QLineEdit* field = r.h.find<QLineEdit>(QStringLiteral("rawSearchField"));
        // "0C00A", then Backspace and 1, leave "0C001" in the field. The table must end on that
        // text, not on an intermediate one.
        QVERIFY(r.h.type(field, QStringLiteral("0C00A")));
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_1);
        QTRY_VERIFY(!r.model()->isFiltering());
        QCOMPARE(r.model()->search(), QStringLiteral("0C001"));
        // The ids 0C001000 to 0C001FFF are 4096. The four-digit payloads can't hold five
        // characters.
        QCOMPARE(r.model()->rowCount(), 4096);
        QCOMPARE(r.cell(0, 0), QStringLiteral("0C001000"));
        QTRY_COMPARE(table->verticalScrollBar()->value(), 0);
    }

    // A click inside a painted button acts; a click beside it, in the same cell, does not.
    void rowButtonsHitTest_data() {
        // Where to click, how many edit requests must follow, and whether the clipboard must hold
        // the line.
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("edits");
        QTest::addColumn<bool>("copied");
        QTest::newRow("edit, centre") << "edit" << 1 << false;
        // Three pixels inside the top of the edit button, on its centre line, still acts.
        QTest::newRow("edit, inside its rim") << "edit rim" << 1 << false;
        QTest::newRow("copy, centre") << "copy" << 0 << true;
        QTest::newRow("on the text") << "text" << 0 << false;
        // The square's corner, outside the round part, does nothing. So the hit area is not the
        // whole square.
        QTest::newRow("corner of the edit square") << "corner" << 0 << false;
        QTest::newRow("after the copy button") << "after" << 0 << false;
        QTest::newRow("the id cell") << "id" << 0 << false;
    }
    void rowButtonsHitTest() {
        QFETCH(QString, where);
        QFETCH(int, edits);
        QFETCH(bool, copied);
        Rig r(QStringLiteral("CAN"), {"SCAN:0CF00400::0102", "SCAN:18FEF100::BEEF"});
        QTableView* table = r.view->table();
        // The buttons of row 1, DATA column, from the same helper the clicks rely on.
        const QRect edit = testbed::cellButtonRect(table, 1, 1, RawLinesModel::editButton);
        const QRect copy = testbed::cellButtonRect(table, 1, 1, RawLinesModel::copyButton);
        const QRect cell = table->visualRect(r.model()->index(1, 1));
        QVERIFY(!edit.isEmpty() && !copy.isEmpty());
        QPoint point;
        if (where == "edit") point = edit.center();
        if (where == "edit rim") point = QPoint(edit.center().x(), edit.top() + 3);
        if (where == "copy") point = copy.center();
        if (where == "text") point = QPoint(cell.left() + 10, cell.center().y());
        if (where == "corner") point = edit.topLeft() + QPoint(2, 2);
        if (where == "after") point = QPoint(copy.right() + 10, copy.center().y());
        if (where == "id") point = table->visualRect(r.model()->index(1, 0)).center();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, point);
        QCOMPARE(r.edits.size(), edits);
        if (edits) QCOMPARE(r.edits[0].id, QStringLiteral("18FEF100"));
        // A copy puts the id and the whole payload, joined by a space, on the clipboard. Every
        // other point leaves it empty.
        QCOMPARE(r.h.clipboard().text(), copied ? QStringLiteral("18FEF100 BEEF") : QString());
        // A press on the button that is let go beside it does nothing either.
        QTest::mousePress(table->viewport(), Qt::LeftButton, Qt::NoModifier, edit.center());
        QTest::mouseRelease(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                            QPoint(copy.right() + 10, edit.center().y()));
        QCOMPARE(r.edits.size(), edits);
    }

    // The current cell's buttons from the keyboard: Enter the first, Right then Space the next.
    void rowButtonsByKeyboard() {
        // Row 1's DATA cell is the last column in CAN, so Right moves between its buttons and not
        // to another cell.
        Rig r(QStringLiteral("CAN"), {"SCAN:0CF00400::0102", "SCAN:18FEF100::BEEF"});
        QTableView* table = r.view->table();
        table->setFocus();
        QTRY_VERIFY(table->hasFocus());
        table->setCurrentIndex(r.model()->index(1, 1));
        // Return on the DATA cell acts on its first button, edit.
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(r.edits.size(), 1);
        QCOMPARE(r.edits[0].id, QStringLiteral("18FEF100"));
        QTest::keyClick(table, Qt::Key_Right);
        // After Right, Space acts on copy. The edit count stays at 1.
        QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(r.h.clipboard().text(), QStringLiteral("18FEF100 BEEF"));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("Copied successfully"));
        QCOMPARE(r.edits.size(), 1);
        // On a cell without buttons the keys are the table's own.
        table->setCurrentIndex(r.model()->index(0, 0));
        // On the id cell Return sends no edit request.
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(r.edits.size(), 1);
    }

    // The buttons are drawn where the clicks find them: the glyphs in the theme's primary colour
    // inside each button, none beyond the last; under the mouse, the button's round highlight.
    void rowButtonsArePaintedWhereTheyAreHit() {
        Rig r(QStringLiteral("CAN"), {"SCAN:0CF00400::0102", "SCAN:18FEF100::BEEF"});
        QTableView* table = r.view->table();
        const QColor primary = AppTheme::current().scheme.primary;
        const QRect edit = testbed::cellButtonRect(table, 0, 1, RawLinesModel::editButton);
        const QRect copy = testbed::cellButtonRect(table, 0, 1, RawLinesModel::copyButton);
        const QImage still = table->viewport()->grab().toImage();
        // More than 20 primary-coloured pixels inside each button. A copy-sized area 8 px past the
        // copy button has none.
        QVERIFY2(testbed::pixelsNear(still, edit, primary) > 20, "no edit glyph in the edit button");
        QVERIFY2(testbed::pixelsNear(still, copy, primary) > 20, "no copy glyph in the copy button");
        QCOMPARE(testbed::pixelsNear(still, copy.translated(copy.width() + 8, 0), primary), 0);
        // The highlight: under the mouse the button's rim, left of its glyph, is tinted against the
        // rest of its cell (which has the hovered cell's look); it goes with the mouse.
        const QRect rim(edit.left() + 4, edit.center().y() - 2, 4, 4);
        const QPoint beside(copy.right() + 12, copy.center().y());
        const QColor plain = still.pixelColor(rim.center());
        QCOMPARE(plain, still.pixelColor(beside));
        // Hovering the edit button tints its rim, so the rim and the point beside differ.
        QTest::mouseMove(table->viewport(), edit.center());
        QTRY_VERIFY(table->viewport()->grab().toImage().pixelColor(rim.center()) !=
                    table->viewport()->grab().toImage().pixelColor(beside));
        // Moving to another row's id cell takes the tint away, back to the colour grabbed before.
        QTest::mouseMove(table->viewport(), table->visualRect(r.model()->index(1, 0)).center());
        QTRY_COMPARE(table->viewport()->grab().toImage().pixelColor(rim.center()), plain);
    }

    void copyAndEdit() {
        // The first payload is 40 characters, so the table cuts it while the edit request must
        // carry it whole.
        Rig r(QStringLiteral("CAN"), {"SCAN:0CF00400::" + QString(40, u'C'), "SCAN:18FEF100::BEEF"});
        QTableView* table = r.view->table();
        QVERIFY(testbed::clickCellButton(table, 1, 1, RawLinesModel::copyButton));
        QCOMPARE(r.h.clipboard().text(), QStringLiteral("18FEF100 BEEF"));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("Copied successfully"));
        QVERIFY(testbed::clickCellButton(table, 0, 1, RawLinesModel::editButton));
        QCOMPARE(r.edits.size(), 1);
        QCOMPARE(r.edits[0].id, QStringLiteral("0CF00400"));
        QCOMPARE(r.edits[0].hex, QString(40, u'C'));  // whole, not cut
        QCOMPARE(r.edits[0].type, QStringLiteral("CAN"));
        // The back handed with the edit request reaches the fifth constructor callback, not the
        // screen's own back.
        r.edits[0].back();
        QCOMPARE(r.editBacks, 1);
    }

    void downloadInFirstOccurrenceOrder() {
        // The id 18FEF100 appears twice, first with 0102 and later with 0304.
        Rig r(QStringLiteral("CAN"), {"SCAN:18FEF100::0102", "SCAN:0CF00400::AAAA", "SCAN:18FEF100::0304"});
        // The search "0CF" is set to show that it does not limit the file: both ids are written.
        QVERIFY(r.h.type(r.h.find<QLineEdit>(QStringLiteral("rawSearchField")), QStringLiteral("0CF")));
        r.h.files().answerNext(r.dir.path());
        QVERIFY(r.h.click(QStringLiteral("rawDownloadButton")));
        QFile file(r.dir.filePath(QStringLiteral("CAN.json")));
        QTRY_VERIFY(file.exists());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // One key per id, in the order of first appearance, each with the payload of its last
        // line: 18FEF100 comes first but holds 0304.
        QCOMPARE(file.readAll(), QByteArray("{\"18FEF100\":\"0304\",\"0CF00400\":\"AAAA\"}"));
        // The download asks for a folder and writes CAN.json into it, named after the scan type.
        QCOMPARE(r.h.files().requests().first().kind, FileDialogRequest::Kind::folder);
    }

    void downloadFailureIsShown() {
        Rig r(QStringLiteral("CAN"), {"SCAN:18FEF100::0102"});
        // A folder inside the temporary folder that does not exist, so the write fails.
        r.h.files().answerNext(r.dir.filePath(QStringLiteral("no/such/folder")));
        QVERIFY(r.h.click(QStringLiteral("rawDownloadButton")));
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("The raw data file could not be written."));
        QVERIFY(LogCapture::startsWith(QStringLiteral("[download_raw_data] ERROR: ")));
    }

    void roundTripAndDecoding() {
        // The same lines as downloadInFirstOccurrenceOrder, downloaded and then uploaded back.
        Rig r(QStringLiteral("CAN"), {"SCAN:18FEF100::0102", "SCAN:0CF00400::AAAA", "SCAN:18FEF100::0304"});
        r.h.files().answerNext(r.dir.path());
        QVERIFY(r.h.click(QStringLiteral("rawDownloadButton")));
        QTRY_VERIFY(QFile::exists(r.dir.filePath(QStringLiteral("CAN.json"))));
        // Cleared, so the lines seen after the upload can only come from the file.
        r.h.data().scanState().rawScan.clear();
        r.answerDecoder(decoded(QStringLiteral("0CF00400")));
        r.h.files().answerNext(r.dir.filePath(QStringLiteral("CAN.json")));
        QVERIFY(r.h.click(QStringLiteral("rawUploadButton")));
        QTRY_VERIFY(r.h.data().scanState().canScanResult.has_value());
        // The file gives one line per id, in file order, with "0" in the signal field.
        const QStringList back{"SCAN:18FEF100:0:0304", "SCAN:0CF00400:0:AAAA"};
        QCOMPARE(r.h.data().scanState().rawScan, back);
        // The upload also fills the CAN-specific fields: canRawScan gets the same lines, and the
        // decoded sensor goes to both canScanResult and scanResult.
        QCOMPARE(r.h.data().scanState().canRawScan, std::optional<QStringList>(back));
        QCOMPARE(r.h.data().scanState().canScanResult->size(), 1);
        QCOMPARE(r.h.data().scanState().scanResult->size(), 1);
        QCOMPARE(r.h.data().scanState().canScanResult->first().ipsName, QStringLiteral("rpm"));
        const auto requests = r.decodeRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].port, int(testbed::FakeDeviceServer::kDecoderPort));
        // CAN asks the decoder named fmsdecoder, and the body is the uploaded lines as a JSON
        // array.
        QCOMPARE(requests[0].queryValue(QStringLiteral("decoder")), QStringLiteral("fmsdecoder"));
        QVERIFY(json::parse(requests[0].body) ==
                json::parse(QByteArray("[\"SCAN:18FEF100:0:0304\", \"SCAN:0CF00400:0:AAAA\"]")));
        // The overlay shown while decoding is gone once the answer is in.
        QTRY_VERIFY(!r.h.overlayShown());
        QCOMPARE(r.model()->rowCount(), 2);
    }

    void decoders_data() {
        // Per scan type: the decoder query value expected and an id that its file accepts.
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
        // The file is named after the type, so the upload accepts it (see refusals).
        r.h.files().answerNext(r.writeFile(type + ".json", QStringLiteral("{\"%1\": \"0102\"}").arg(id).toUtf8()));
        QVERIFY(r.h.click(QStringLiteral("rawEmptyUpload")));
        QTRY_COMPARE(r.decodeRequests().size(), 1);
        QCOMPARE(r.decodeRequests()[0].queryValue(QStringLiteral("decoder")), decoder);
        QTRY_VERIFY(r.h.data().scanState().scanResult.has_value());
        // The type-specific decoded result and lines, picked by the row's type. Each must hold
        // what the upload gave.
        const std::optional<QList<LibUnitEntity>>& kind = type == "BLE"    ? r.h.data().scanState().bleScanResult
                                                          : type == "CAN2" ? r.h.data().scanState().can2ScanResult
                                                                           : r.h.data().scanState().canLogScanResult;
        const std::optional<QStringList>& lines = type == "BLE"    ? r.h.data().scanState().bleRawScan
                                                  : type == "CAN2" ? r.h.data().scanState().can2RawScan
                                                                   : r.h.data().scanState().canLogRawScan;
        QCOMPARE(kind->size(), 1);
        QCOMPARE(lines, std::optional<QStringList>(QStringList{"SCAN:" + id + ":0:0102"}));
        // After a successful upload the empty page gives way to the table.
        QTRY_VERIFY(r.h.find<QTableView>(QStringLiteral("rawTable"))->isVisible());
    }

    void skippedEntriesAndDecodedChecks() {
        // An empty CAN screen, so the upload starts from its empty page.
        Rig r(QStringLiteral("CAN"));
        // The decoder answers one sensor with a frame id that would break a device line.
        r.answerDecoder(QByteArray("[{\"globalID\": 1, \"ipsName\": \"a\", \"fullPgn\": \"0CF00400\"},"
                                   " {\"globalID\": 2, \"ipsName\": \"b\", \"fullPgn\": \"0CF0;400\"}]"));
        // Five entries, of which only the first is taken. The others are a lower-case id, a
        // payload with a line break, the id "1", and an id ending in two non-ASCII bytes.
        r.h.files().answerNext(
            r.writeFile(QStringLiteral("CAN.json"),
                        QByteArray("{\"0CF00400\": \"0102\", \"0cf00401\": \"FF\", \"18FEF100\": \"FF\\r\\nSENS:DEL\","
                                   " \"1\": \"FF\", \"0CF0040\xd0\xb6\": \"FF\"}")));
        QVERIFY(r.h.click(QStringLiteral("rawEmptyUpload")));
        // The toast counts the four skipped entries. The first of them is logged by its id.
        QTRY_COMPARE(r.h.toastText(), QStringLiteral("4 entries were skipped: not a valid id or data"));
        QCOMPARE(r.h.data().scanState().rawScan, QStringList{"SCAN:0CF00400:0:0102"});
        // Of the two decoded sensors only "a" is kept, and its leaving out is logged.
        QCOMPARE(r.h.data().scanState().canScanResult->size(), 1);
        QCOMPARE(r.h.data().scanState().canScanResult->first().ipsName, QStringLiteral("a"));
        QVERIFY(LogCapture::contains(QStringLiteral("[upload_raw_data] skipped entry \"0cf00401\"")));
        QVERIFY(LogCapture::contains(QStringLiteral("[upload_raw_data] decoded sensor left out")));
    }

    void refusals_data() {
        // A file name, its contents, the toast expected, and whether an error is logged.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("logged");
        // The name must equal the screen's type exactly, so "can.json" and "BLE.json" are both
        // refused on a CAN screen without a log.
        QTest::newRow("lower-case name") << "can.json" << QByteArray("{}") << "Invalid data type" << false;
        QTest::newRow("another kind") << "BLE.json" << QByteArray("{}") << "Invalid data type" << false;
        // Files named right but not a JSON object of text values end with the general error and a
        // log line.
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
        // A marker list, so the test can see that a refused file leaves canRawScan untouched.
        r.h.data().scanState().canRawScan = QStringList{"kept"};
        r.h.files().answerNext(r.writeFile(name, bytes));
        QVERIFY(r.h.click(QStringLiteral("rawUploadButton")));
        QTRY_COMPARE(r.h.toastText(), toast);
        // In every case the lines shown stay, no decode request goes out, and the overlay does not
        // stay up.
        QCOMPARE(r.h.data().scanState().rawScan, QStringList{"SCAN:18FEF100::0102"});
        QCOMPARE(r.h.data().scanState().canRawScan, std::optional<QStringList>(QStringList{"kept"}));
        QVERIFY(r.decodeRequests().isEmpty());
        QCOMPARE(LogCapture::startsWith(QStringLiteral("[upload_raw_data] ERROR: ")), logged);
        QTRY_VERIFY(!r.h.overlayShown());
    }

    void offlineLoadsWithoutDecoding() {
        Rig r(QStringLiteral("CAN"));
        // The token "OFFLINE" loads the file without asking the decoder.
        r.h.data().userInfo.token = QStringLiteral("OFFLINE");
        // One default entity, so the check below can see the earlier result left in place.
        QList<LibUnitEntity> before{LibUnitEntity{}};
        r.h.data().scanState().canScanResult = before;
        r.h.files().answerNext(r.writeFile(QStringLiteral("CAN.json"), QByteArray("{\"0CF00400\": \"0102\"}")));
        QVERIFY(r.h.click(QStringLiteral("rawEmptyUpload")));
        // The lines are loaded from the file as in an online upload.
        QTRY_COMPARE(r.h.data().scanState().rawScan, QStringList{"SCAN:0CF00400:0:0102"});
        QTRY_VERIFY(r.h.find<QTableView>(QStringLiteral("rawTable"))->isVisible());
        // The earlier result stays, still holding its one entry: nothing decoded replaces it.
        QCOMPARE(r.h.data().scanState().canScanResult->size(), 1);
        QVERIFY(r.decodeRequests().isEmpty());
        QVERIFY(!r.h.overlayShown());
    }

    void viewGoneWhileDecoding() {
        Rig r(QStringLiteral("BLE"));
        // The answer comes 400 ms late, leaving time to replace the screen while the request is
        // open.
        r.answerDecoder(decoded(QStringLiteral("A1B2C3D4E5F6")), 400ms);
        r.h.files().answerNext(r.writeFile(QStringLiteral("BLE.json"), QByteArray("{\"A1B2C3D4E5F6\": \"0102\"}")));
        QVERIFY(r.h.click(QStringLiteral("rawEmptyUpload")));
        QTRY_COMPARE(r.decodeRequests().size(), 1);
        QVERIFY(r.h.overlayShown());
        // Replacing the screen deletes the view, which the QPointer shows.
        r.h.navigator().replace(new testbed::EmptyScreen);
        QTRY_VERIFY(r.view.isNull());
        // The late answer still fills bleScanResult, but scanResult stays unset and the overlay is
        // removed.
        QTRY_VERIFY(r.h.data().scanState().bleScanResult.has_value());
        QVERIFY(!r.h.data().scanState().scanResult.has_value());
        QTRY_VERIFY(!r.h.overlayShown());
    }
};

// QTEST_MAIN supplies main, building the application object the harness and widgets need.
QTEST_MAIN(TestRawSensors)
#include "tst_rawsensors.moc"
