// The device sensor list on the sensors page: ticks by click and Shift-click, the header box, the
// batch delete removing exactly the chosen sensors (also after a single delete and a search),
// its confirmation texts, the empty state, and what the rows draw.

#include "state/Data.h"
#include "DeviceFixture.h"
#include "Pixels.h"
#include "ui/sensors/SensorsMainListView.h"
#include "ui/sensors/SensorsScreen.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>

using namespace morvel;
using namespace morvel::testbed;

namespace {

Sensors entry(std::int64_t id, const QString& name) {
    Sensors s;
    s.globalID = id;
    s.sensorNameEN = name;
    s.sensorNameUA = name;
    s.resolution = 1;
    return s;
}

// A page over a device with the given sensors (catalogue ids 1 "Fuel level" and 2 "Speed").
struct Page : SensorsPageFixture {
    explicit Page(const SensorList& sensors, const QString& language = "en")
        : SensorsPageFixture(TrackerData::create({.imei = "352000000000078", .sensors = sensors, .source = "SERVER"}),
                             {.language = language, .window = QSize(1000, 700), .listed = false}) {
        h.data().allSensors = {entry(1, "Fuel level"), entry(2, "Speed")};
        openList();
        QTest::qWait(0);
    }
    SensorListTable* table() { return list()->table(); }
    void settle() {
        h.waitUntil([&] { return list() && table()->model()->rowCount() == list()->model()->rows().size(); });
        QTest::qWait(20);
    }
    void clickCell(int row, int column, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        settle();
        const QRect r = table()->visualRect(table()->model()->index(row, column));
        QTest::mouseClick(table()->viewport(), Qt::LeftButton, mods, r.center());
    }
    QList<int> ticked() {
        QList<int> out;
        auto* m = table()->model();
        for (int i = 0; i < m->rowCount(); ++i)
            if (m->index(i, colCheck).data(Qt::CheckStateRole).toInt() == Qt::Checked) out << i;
        return out;
    }
    QWidget* deleteSelected() { return h.find<QWidget>("deleteSelectedSensors"); }
    QPushButton* dialogButton(const QString& label) {
        for (auto* b : h.window().findChildren<QPushButton*>())
            if (b->isVisible() && b->text() == label) return b;
        return nullptr;
    }
    QString dialogText(const QString& name) {
        const QWidget* d = h.topDialog();
        if (!d) return {};
        const auto* l = d->findChild<QLabel*>(name);
        if (!l) return {};
        // The dialog sets its message as formatted text; what the user reads is its plain text.
        QTextDocument doc;
        doc.setHtml(l->text());
        return l->textFormat() == Qt::PlainText ? l->text() : doc.toPlainText();
    }
};

SensorList eight() {
    SensorList out;
    for (int i = 0; i < 8; ++i) out << reportedSensor(QStringLiteral("S%1").arg(i), i % 2 ? "2" : "1", "1");
    return out;
}

QColor over(const QColor& base, const QColor& top) {
    const double a = top.alphaF();
    return QColor(int(base.red() * (1 - a) + top.red() * a + 0.5), int(base.green() * (1 - a) + top.green() * a + 0.5),
                  int(base.blue() * (1 - a) + top.blue() * a + 0.5));
}

}  // namespace

class TestSensorList : public QObject {
    Q_OBJECT
private slots:
    void modelIsSound();
    void clicksAndShiftRanges();
    void headerBoxTicksAndClears();
    void batchDeleteAfterSingleDelete();
    void batchDeleteOfSearchedRows();
    void searchShowsItsFirstRow();
    void confirmationTexts_data();
    void confirmationTexts();
    void cancelKeepsEverything();
    void emptyStateOnlyWithoutSensors();
    void rowsDrawTicksAndDuplicates();
    void editOnlyKnownSensors();
    void clicksLandOnWhatIsPainted();
    void paintedTextsFollowTheirRows();
};

void TestSensorList::modelIsSound() {
    SensorListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const auto d = TrackerData::create({.sensors = eight()});
    model.setRows(deviceSensorRows(*d, {entry(1, "Fuel level")}, {}));
    model.tick(1, true, false);
    model.tick(4, true, true);
    QCOMPARE(model.selection().count(), 4);
    QVERIFY(model.setData(model.index(6, colCheck), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(!model.setData(model.index(6, colIps), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(model.index(6, colCheck).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // A text cell cut to its column can be read whole in its tooltip.
    for (int column : {colIps, colSensor, colMode, colValue})
        QCOMPARE(model.index(0, column).data(Qt::ToolTipRole), model.index(0, column).data(Qt::DisplayRole));
    // Unknown sensors' edit cells are not enabled; the bin always is.
    QVERIFY(model.flags(model.index(0, colEdit)) & Qt::ItemIsEnabled);
    QVERIFY(!(model.flags(model.index(1, colEdit)) & Qt::ItemIsEnabled));
    QVERIFY(model.flags(model.index(1, colDelete)) & Qt::ItemIsEnabled);
    // Same records again (values changed), then fewer, then none.
    model.setRows(deviceSensorRows(*d, {}, {}));
    QCOMPARE(model.selection().count(), 5);
    d->sensors.removeAt(4);
    model.setRows(deviceSensorRows(*d, {}, {}));
    QCOMPARE(model.selection().count(), 4);
    model.setRows({});
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.selection().isEmpty());
}

void TestSensorList::clicksAndShiftRanges() {
    Page p(eight());
    QVERIFY(!p.deleteSelected()->isVisible());
    p.clickCell(2, colCheck);
    p.clickCell(5, colCheck, Qt::ShiftModifier);
    QCOMPARE(p.ticked(), (QList<int>{2, 3, 4, 5}));
    QTRY_VERIFY(p.deleteSelected()->isVisible());
    p.clickCell(4, colCheck, Qt::ShiftModifier);
    QCOMPARE(p.ticked(), (QList<int>{2, 3}));
    // A click elsewhere in the row does not tick it.
    p.clickCell(7, colSensor);
    QCOMPARE(p.ticked(), (QList<int>{2, 3}));
    // Typing in the search field unticks every row.
    QVERIFY(p.h.type("sensorSearchField", "S"));
    QTRY_COMPARE(p.ticked(), QList<int>{});
    QTRY_VERIFY(!p.deleteSelected()->isVisible());
}

void TestSensorList::headerBoxTicksAndClears() {
    Page p(eight());
    auto* header = p.h.find<QCheckBox>("sensorListHeaderCheck");
    QVERIFY(header);
    QCOMPARE(header->checkState(), Qt::Unchecked);
    p.clickCell(1, colCheck);
    QTRY_COMPARE(header->checkState(), Qt::PartiallyChecked);
    // Half-ticked: a tap clears.
    QVERIFY(p.h.click(header));
    QTRY_COMPARE(p.ticked(), QList<int>{});
    QCOMPARE(header->checkState(), Qt::Unchecked);
    // Unticked: a tap ticks every row.
    QVERIFY(p.h.click(header));
    QTRY_COMPARE(p.ticked().size(), 8);
    QCOMPARE(header->checkState(), Qt::Checked);
    QVERIFY(p.h.click(header));
    QTRY_COMPARE(p.ticked(), QList<int>{});
}

void TestSensorList::batchDeleteAfterSingleDelete() {
    Page p(eight());
    p.clickCell(5, colCheck);
    p.clickCell(6, colCheck);
    // The bin of the first row: that sensor goes at once, without a question.
    p.clickCell(0, colDelete);
    QTRY_COMPARE(ipsNames(p.device->sensors), (QStringList{"S1", "S2", "S3", "S4", "S5", "S6", "S7"}));
    QCOMPARE(p.h.dialogCount(), 0);
    // The ticks stayed on S5 and S6, which now stand one place higher.
    p.settle();
    QTRY_COMPARE(p.ticked(), (QList<int>{4, 5}));
    QVERIFY(p.h.click(p.deleteSelected()));
    QTRY_COMPARE(p.h.dialogCount(), 1);
    QVERIFY(p.h.click(p.dialogButton("Delete")));
    QTRY_COMPARE(ipsNames(p.device->sensors), (QStringList{"S1", "S2", "S3", "S4", "S7"}));
    QTRY_COMPARE(p.ticked(), QList<int>{});
    QTRY_VERIFY(!p.deleteSelected()->isVisible());
}

void TestSensorList::batchDeleteOfSearchedRows() {
    // "Speed" is the catalogue name of S1, S3, S5, S7: the search matches them by name only.
    Page p(eight());
    QVERIFY(p.h.type("sensorSearchField", "speed"));
    QTRY_COMPARE(p.table()->model()->rowCount(), 4);
    QCOMPARE(p.table()->model()->index(0, colPosition).data().toString(), QStringLiteral("2"));
    p.clickCell(1, colCheck);
    p.clickCell(3, colCheck);
    QVERIFY(p.h.click(p.deleteSelected()));
    QTRY_COMPARE(p.h.dialogCount(), 1);
    QVERIFY(p.h.click(p.dialogButton("Delete")));
    QTRY_COMPARE(ipsNames(p.device->sensors), (QStringList{"S0", "S1", "S2", "S4", "S5", "S6"}));
    QTRY_COMPARE(p.table()->model()->rowCount(), 2);
}

// A long list scrolled to its end and then searched shows the search's rows from the first.
void TestSensorList::searchShowsItsFirstRow() {
    SensorList many;
    for (int i = 0; i < 60; ++i) many << reportedSensor(QStringLiteral("S%1").arg(i), i % 2 ? "2" : "1", "1");
    Page p(many);
    p.settle();
    p.table()->scrollToBottom();
    QTRY_VERIFY(p.table()->verticalScrollBar()->value() > 0);
    QVERIFY(p.h.type("sensorSearchField", "speed"));
    QTRY_COMPARE(p.table()->model()->rowCount(), 30);
    QCOMPARE(p.table()->verticalScrollBar()->value(), 0);
    QCOMPARE(p.table()->rowAt(0), 0);
}

void TestSensorList::confirmationTexts_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::newRow("en one") << "en" << 1 << "Delete Selected Sensors (1)"
                            << "Are you sure you want to delete 1 selected sensor?";
    QTest::newRow("en two") << "en" << 2 << "Delete Selected Sensors (2)"
                            << "Are you sure you want to delete 2 selected sensors?";
    QTest::newRow("uk one") << "uk" << 1 << "Видалити обрані сенсори (1)"
                            << "Ви дійсно бажаєте видалити 1 обраний сенсор?";
    QTest::newRow("uk few") << "uk" << 3 << "Видалити обрані сенсори (3)"
                            << "Ви дійсно бажаєте видалити 3 обрані сенсори?";
    QTest::newRow("uk many") << "uk" << 5 << "Видалити обрані сенсори (5)"
                             << "Ви дійсно бажаєте видалити 5 обраних сенсорів?";
}

void TestSensorList::confirmationTexts() {
    QFETCH(QString, language);
    QFETCH(int, ticks);
    QFETCH(QString, title);
    QFETCH(QString, message);
    Page p(eight(), language);
    p.clickCell(0, colCheck);
    if (ticks > 1) p.clickCell(ticks - 1, colCheck, Qt::ShiftModifier);
    QVERIFY(p.h.click(p.deleteSelected()));
    QTRY_COMPARE(p.h.dialogCount(), 1);
    QCOMPARE(p.dialogText("appDialogTitle"), title);
    QCOMPARE(p.dialogText("appDialogMessage"), message);
}

void TestSensorList::cancelKeepsEverything() {
    Page p(eight());
    p.clickCell(3, colCheck);
    QVERIFY(p.h.click(p.deleteSelected()));
    QTRY_COMPARE(p.h.dialogCount(), 1);
    QVERIFY(p.h.click(p.dialogButton("Cancel")));
    QTRY_COMPARE(p.h.dialogCount(), 0);
    QCOMPARE(p.device->sensors.size(), 8);
    QCOMPARE(p.ticked(), QList<int>{3});
}

void TestSensorList::emptyStateOnlyWithoutSensors() {
    {
        // Sensors, but a search that matches none: the header and no rows.
        Page p(eight());
        QVERIFY(p.h.type("sensorSearchField", "zzz"));
        QTRY_COMPARE(p.table()->model()->rowCount(), 0);
        QVERIFY(!p.list()->showsEmptyState());
        QVERIFY(p.h.find<QWidget>("sensorListHeader")->isVisible());
    }
    Page p({});
    QVERIFY(p.list()->showsEmptyState());
    QCOMPARE(p.h.find<QLabel>("sensorListEmptyTitle")->text(), QStringLiteral("List is empty"));
    QCOMPARE(p.h.find<QLabel>("sensorListEmptyText")->text(),
             QStringLiteral(
                 "Sensor data has not been scanned yet or is missing.\nTry starting a scanning using the button."));
    auto* arrow = p.h.find<BouncingArrow>("bouncingArrow");
    QVERIFY(arrow && arrow->isVisible());
    QVERIFY(arrow->isRunning());
    // It stands at the lower right, 52 from the right edge and 5 from the bottom of its box.
    const QWidget* box = arrow->parentWidget();
    QCOMPARE(box->width() - arrow->geometry().right() - 1, SensorsMainListView::kArrowRight);
    QCOMPARE(box->height() - arrow->geometry().bottom() - 1, SensorsMainListView::kArrowBottom);
    // It moves: what is painted changes over time, and lies within a fifth of its height.
    auto topOfPaint = [&] {
        const QImage image = arrow->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (pixelsNear(image, QRect(x, y, 1, 1), AppTheme::current().scheme.primary, 60)) return y;
        return -1;
    };
    QList<int> tops;
    for (int i = 0; i < 6; ++i) {
        tops << topOfPaint();
        QTest::qWait(250);
    }
    QVERIFY(*std::min_element(tops.begin(), tops.end()) >= 0);
    QVERIFY2(*std::max_element(tops.begin(), tops.end()) - *std::min_element(tops.begin(), tops.end()) >= 3,
             qPrintable(QString("tops %1").arg(QStringList([&] {
                                                   QStringList s;
                                                   for (int t : tops) s << QString::number(t);
                                                   return s;
                                               }())
                                                   .join(','))));
    QVERIFY(*std::max_element(tops.begin(), tops.end()) - *std::min_element(tops.begin(), tops.end()) <=
            int(BouncingArrow::kIconSize * 0.2) + 1);
}

void TestSensorList::rowsDrawTicksAndDuplicates() {
    SensorList list = eight();
    list[1]->ipsName = "TWIN";
    list[4]->ipsName = "TWIN";
    list[5]->ipsName = "twin";
    Page p(list);
    p.clickCell(2, colCheck);
    // Let the 100 ms background change finish, with the pointer away from the rows.
    QTest::mouseMove(p.h.find<QWidget>("sensorSearchField"));
    QTest::qWait(300);
    const QImage image = p.table()->viewport()->grab().toImage();
    const AppTheme& theme = AppTheme::current();
    auto cell = [&](int row, int column) { return p.table()->visualRect(p.table()->model()->index(row, column)); };
    auto backgroundAt = [&](int row) { return image.pixelColor(cell(row, colPosition).topLeft() + QPoint(2, 3)); };
    const QColor even = theme.scheme.surface;
    const QColor odd = over(theme.scheme.surface, [&] {
        QColor c = theme.scheme.surfaceContainerLow;
        c.setAlpha(80);
        return c;
    }());
    const QColor tickedColour = theme.tableRowSelected;
    QVERIFY(pixelsNear(image, QRect(cell(0, colPosition).topLeft() + QPoint(2, 3), QSize(1, 1)), even, 6));
    QVERIFY(pixelsNear(image, QRect(cell(3, colPosition).topLeft() + QPoint(2, 3), QSize(1, 1)), odd, 6));
    QVERIFY(pixelsNear(image, QRect(cell(2, colPosition).topLeft() + QPoint(2, 3), QSize(1, 1)), tickedColour, 6));
    QVERIFY(backgroundAt(2) != backgroundAt(0));
    // Told apart at a glance, not by a step of one in a channel.
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    QVERIFY(distance(backgroundAt(2), backgroundAt(0)) > 40);
    QVERIFY(distance(backgroundAt(2), backgroundAt(3)) > 40);
    // Exactly equal names in the error colour; the one differing in case is not.
    const QColor error = AppStatusColors::of(&theme).error;
    QVERIFY(pixelsNear(image, cell(1, colIps), error) > 5);
    QVERIFY(pixelsNear(image, cell(4, colIps), error) > 5);
    QCOMPARE(pixelsNear(image, cell(5, colIps), error), 0);
    QCOMPARE(pixelsNear(image, cell(0, colIps), error), 0);
    // The bin is drawn in the error colour on every row.
    QVERIFY(pixelsNear(image, cell(5, colDelete), error) > 5);
    // The pointer over a row turns it to the high container colour, tick or not.
    QTest::mouseMove(p.table()->viewport(), cell(2, colSensor).center());
    QTRY_COMPARE(p.table()->hoveredRow(), 2);
    QTest::qWait(300);
    const QImage hovered = p.table()->viewport()->grab().toImage();
    QVERIFY(pixelsNear(hovered, QRect(cell(2, colPosition).topLeft() + QPoint(2, 3), QSize(1, 1)),
                       theme.scheme.surfaceContainerHigh, 6));
}

void TestSensorList::editOnlyKnownSensors() {
    SensorList list = eight();
    list[3]->globalId = "77";  // not in the catalogue
    Page p(list);
    const QImage image = p.table()->viewport()->grab().toImage();
    const AppTheme& theme = AppTheme::current();
    const QRect unknownEdit = p.table()->visualRect(p.table()->model()->index(3, colEdit));
    const QRect knownEdit = p.table()->visualRect(p.table()->model()->index(2, colEdit));
    QVERIFY(pixelsNear(image, knownEdit, theme.scheme.primary) > 5);
    QCOMPARE(pixelsNear(image, unknownEdit, theme.scheme.primary), 0);
    QVERIFY(pixelsNear(image, unknownEdit, theme.scheme.outline) > 5);
    QCOMPARE(p.table()->model()->index(3, colEdit).data(Qt::ToolTipRole).toString(), QString());
    QCOMPARE(p.table()->model()->index(2, colEdit).data(Qt::ToolTipRole).toString(), QStringLiteral("Edit sensor"));
    QCOMPARE(p.table()->model()->index(2, colDelete).data(Qt::ToolTipRole).toString(), QStringLiteral("Delete sensor"));
    // The unknown sensor's pencil does nothing; a known one opens the editor on that very record.
    p.clickCell(3, colEdit);
    QTest::qWait(50);
    QCOMPARE(p.page->viewMode(), SensorsViewMode::mainList);
    p.clickCell(2, colEdit);
    QTRY_COMPARE(p.page->viewMode(), SensorsViewMode::editSensor);
    QCOMPARE(p.h.data().selectedSensor, p.device->sensors[2]);
}

// The bin, the pencil and the check box are painted inside the cells the table hit-tests: a click
// on the middle of what is drawn reaches that row's action.
void TestSensorList::clicksLandOnWhatIsPainted() {
    Page p(eight());
    p.settle();
    QTest::mouseMove(p.h.find<QWidget>("sensorSearchField"));
    QTest::qWait(300);
    const QImage image = p.table()->viewport()->grab().toImage();
    const AppTheme& theme = AppTheme::current();
    const QRect row3(0, p.table()->rowViewportPosition(3), p.table()->viewport()->width(), p.table()->rowHeight(3));
    // Only the bin is in the error colour on a row without a repeated name.
    const QRect bin = paintedExtent(image, row3, AppStatusColors::of(&theme).error);
    QVERIFY(!bin.isEmpty());
    QVERIFY(p.table()->visualRect(p.table()->model()->index(3, colDelete)).contains(bin));
    // The pencil is the only thing in the primary colour right of the check box.
    const int afterBox = p.table()->columnViewportPosition(colPosition);
    const QRect pencil = paintedExtent(image, row3.adjusted(afterBox, 0, 0, 0), theme.scheme.primary);
    QVERIFY(!pencil.isEmpty());
    QVERIFY(p.table()->visualRect(p.table()->model()->index(3, colEdit)).contains(pencil));
    // The check box: whatever differs from the row's background in the first cell.
    const QRect checkCell = p.table()->visualRect(p.table()->model()->index(3, colCheck)).adjusted(0, 0, 0, -2);
    const QColor background = image.pixelColor(checkCell.topLeft() + QPoint(1, 1));
    QRect box;
    for (int y = checkCell.top(); y <= checkCell.bottom(); ++y)
        for (int x = checkCell.left(); x <= checkCell.right(); ++x)
            if (!pixelsNear(image, QRect(x, y, 1, 1), background, 12)) box |= QRect(x, y, 1, 1);
    QVERIFY(box.width() >= 12 && box.height() >= 12);
    QVERIFY(checkCell.contains(box));

    QTest::mouseClick(p.table()->viewport(), Qt::LeftButton, {}, box.center());
    QCOMPARE(p.ticked(), QList<int>{3});
    const TrackerSensorsPtr third = p.device->sensors[3];
    QTest::mouseClick(p.table()->viewport(), Qt::LeftButton, {}, bin.center());
    QTRY_COMPARE(p.device->sensors.size(), 7);
    QVERIFY(!p.device->sensors.contains(third));
}

// What a cell shows follows its row: after a renamed sensor and after searches that put other
// sensors in a row's place, the list paints what a freshly built list paints.
void TestSensorList::paintedTextsFollowTheirRows() {
    Page p(eight());
    p.settle();
    QTest::mouseMove(p.h.find<QWidget>("sensorSearchField"));
    auto cells = [&] {
        QTest::qWait(300);
        QList<QImage> out;
        for (int row = 0; row < p.table()->model()->rowCount(); ++row)
            for (int column : {colPosition, colIps, colSensor})
                out << p.table()
                           ->viewport()
                           ->grab(p.table()->visualRect(p.table()->model()->index(row, column)))
                           .toImage();
        return out;
    };
    auto freshCells = [&] {
        p.page->setViewMode(SensorsViewMode::mainList);
        p.settle();
        return cells();
    };
    const QList<QImage> before = cells();
    p.device->sensors[0]->ipsName = "S2X";
    p.page->requestRefresh();
    QTRY_COMPARE(p.table()->model()->index(0, colIps).data().toString(), QStringLiteral("S2X"));
    const QList<QImage> renamed = cells();
    QVERIFY(renamed != before);
    QCOMPARE(renamed, freshCells());

    for (const QString& search : {QStringLiteral("S2"), QStringLiteral("S5"), QString()}) {
        auto* field = p.h.find<QLineEdit>("sensorSearchField");
        QVERIFY(field);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, search);
        QTRY_COMPARE(p.table()->model()->rowCount(), search == "S2" ? 2 : search == "S5" ? 1 : 8);
        const QList<QImage> searched = cells();
        QCOMPARE(searched, freshCells());
    }
}

QTEST_MAIN(TestSensorList)
#include "tst_sensorlist.moc"
