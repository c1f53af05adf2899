// The add-sensor menu and the catalogue tables on screen: the cards of the hardware in order and
// their actions, the empty menu, the painted card and its number, ticking rows by a tap and by
// the header's check box, the header standing over its columns, and the done button's additions
// with their toasts.
#include "DeviceFixture.h"
#include "Pixels.h"
#include "ScreenHarness.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/Buttons.h"
#include "ui/sensors/catalogue/AddSensorCategoryView.h"
#include "ui/sensors/catalogue/CatalogueTableView.h"
#include "ui/sensors/catalogue/HandleAddSensorResult.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace morvel;
using namespace morvel::testbed;

namespace {

// A screen that holds one view, as the sensors page does.
class Host : public Screen {
public:
    // The vertical layout takes this screen as its parent, so put() can reach it later through
    // layout().
    Host() {
        setObjectName(QStringLiteral("host"));
        new QVBoxLayout(this);
    }
    template <typename W>
    W* put(W* view) {
        layout()->addWidget(view);
        return view;
    }

protected:
    // There is nothing to reload here, because each test drives its view directly.
    void refresh() override {}
};

// The English and Ukrainian names are both built from the IPS name. For "B" they read "B sensor"
// and "B датчик", so a test can tell which language a cell shows.
Sensors entry(std::int64_t id, const QString& ips) {
    Sensors s;
    s.globalID = id;
    s.ipsName = ips;
    s.sensorNameEN = ips + QStringLiteral(" sensor");
    s.sensorNameUA = ips + QStringLiteral(" датчик");
    return s;
}

// Clicks the centre of the cell where the view places it. An index with no valid rect gives false
// instead of a click somewhere else, so the caller's QVERIFY fails.
bool clickCell(QTableView* table, int row, int column) {
    const QRect r = table->visualRect(table->model()->index(row, column));
    if (!r.isValid()) return false;
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
    return true;
}

// Section 0 holds the header's check box. Its rect is built in viewport coordinates, the header's
// indicatorRect finds the box inside it, and the click lands on the box's centre.
void clickHeaderBox(CatalogueHeader* header) {
    const QRect section(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, header->indicatorRect(section).center());
}

// The leftmost column of the area in which a pixel is dark, as the letters of a text are: -1
// when there is none.
int firstDarkColumn(const QImage& image, const QRect& area) {
    // Scans columns from the left, each one top to bottom, so the first hit is the leftmost dark
    // column. A grey level below 110 counts as dark.
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 110) return x;
    return -1;
}

// The leftmost column of the area with pixels of the colour (a check box's outline): -1 when none.
int firstColumnNear(const QImage& image, const QRect& area, const QColor& colour) {
    // Each one-pixel-wide strip counts as a hit when any of its pixels lies within a tolerance of
    // 60 of the colour.
    for (int x = area.left(); x <= area.right(); ++x)
        if (pixelsNear(image, QRect(x, area.top(), 1, area.height()), colour, 60) > 0) return x;
    return -1;
}

// Collects the ticks in row order, so they can be compared with a list of expected bools.
QList<bool> ticks(const QList<ProxieSensor>& rows) {
    QList<bool> t;
    for (const ProxieSensor& r : rows) t << r.isChecked;
    return t;
}

}  // namespace

class TestAddSensor : public QObject {
    Q_OBJECT

private slots:
    // Only CAN and tacho are flagged, so exactly two cards appear, with CAN first and numbered 1.
    // The cards are clicked out of their order, tacho then CAN, so the recorded order shows that
    // each card runs its own action.
    void menuCardsRunTheirActions() {
        ScreenHarness h;
        auto* host = h.push(new Host);
        QStringList ran;
        AddSensorCategoryActions actions;
        actions.onCan = [&] { ran << "can"; };
        actions.onTacho = [&] { ran << "tacho"; };
        actions.onBack = [&] { ran << "back"; };
        AddSensorCategories flags;
        flags.hasCan = true;
        flags.hasTacho = true;
        auto* view = host->put(new AddSensorCategoryView(flags, actions, 500, 900));
        QTRY_VERIFY(view->isVisible());
        QCOMPARE(view->cards().size(), 2);
        QCOMPARE(view->cards()[0]->objectName(), QStringLiteral("addSensorCardCan"));
        QCOMPARE(view->cards()[0]->card().number, std::optional<int>(1));
        QCOMPARE(view->cards()[1]->card().title, QStringLiteral("Tacho sensors"));
        QVERIFY(!view->emptyText()->isVisible());
        // Side by side in one row.
        QCOMPARE(view->cards()[0]->y(), view->cards()[1]->y());
        // The second card starts no earlier than the first card's right edge, so the two do not
        // overlap.
        QVERIFY(view->cards()[1]->x() >= view->cards()[0]->x() + AddSensorCardWidget::kWidth);
        QVERIFY(h.click("addSensorCardTacho"));
        QVERIFY(h.click("addSensorCardCan"));
        QVERIFY(h.click("addSensorCategoryBack"));
        QCOMPARE(ran, (QStringList{"tacho", "can", "back"}));
    }

    // With the default flags no category is named. There are no cards, the empty text comes from
    // the Ukrainian localization, and back still runs its action.
    void menuWithoutCategories() {
        ScreenHarness h({.language = "uk"});
        auto* host = h.push(new Host);
        bool back = false;
        AddSensorCategoryActions actions;
        actions.onBack = [&] { back = true; };
        auto* view = host->put(new AddSensorCategoryView({}, actions, 500, 900));
        QTRY_VERIFY(view->emptyText()->isVisible());
        QVERIFY(view->cards().isEmpty());
        QCOMPARE(view->emptyText()->text(), AppLocalizations::forLanguage("uk").noAvailableSensors());
        QVERIFY(h.click("addSensorCategoryBack"));
        QVERIFY(back);
    }

    void cardsWrapInNarrowRows() {
        // Cards are 200 wide, as cardPixels grabs them, and two need 408, so the space between
        // cards is 8. That makes n cards need 200n + 8(n−1): four need 824, and 900 still gives
        // four. Any width below one card, even 0, still gives one column.
        QCOMPARE(addSensorCardColumns(900), 4);
        QCOMPARE(addSensorCardColumns(200), 1);
        QCOMPARE(addSensorCardColumns(407), 1);  // two cards and the space between them: 408
        QCOMPARE(addSensorCardColumns(408), 2);
        QCOMPARE(addSensorCardColumns(824), 4);  // the default window's view, less its margins
        QCOMPARE(addSensorCardColumns(0), 1);
    }

    // The painted card: the container colour inside its rounded shape, nothing in its cut corner,
    // and the bus number in the primary colour over the picture's right part.
    void cardPixels() {
        // Both cards are grabbed on their own, outside any screen, so their pixels come from their
        // own painting alone.
        const AppTheme& theme = AppTheme::current();
        // The trailing 2 is the number this card paints. The plain card below passes none.
        AddSensorCardWidget numbered(
            {AddSensorWay::can2, "CAN scanner", "CAN sensor", "assets/images/can_scanner.png", 2}, {});
        AddSensorCardWidget plain({AddSensorWay::ble, "BLE scanner", "BLE sensor", "assets/images/ble_scanner.png"},
                                  {});
        const QImage a = numbered.grab().toImage();
        const QImage b = plain.grab().toImage();
        QCOMPARE(a.size(), QSize(200, 250));
        // The primary container, edge to edge.
        const QColor fill = theme.scheme.primaryContainer;
        // The points on the top edge, near the bottom and at the left middle are fill. The point
        // at (2,2) lies in the cut corner and is not fill.
        QCOMPARE(a.pixelColor(100, 1), fill);
        QCOMPARE(a.pixelColor(100, 6), fill);
        QCOMPARE(a.pixelColor(100, 246), fill);
        QCOMPARE(a.pixelColor(1, 125), fill);
        QVERIFY(a.pixelColor(2, 2) != fill);

        const QRect pic = AddSensorCardWidget::pictureRect();
        // This area starts at pic.left()+125, runs from 30 to 100 below the picture's top, and
        // reaches the card's right edge at 200.
        const QRect numberArea(pic.left() + 125, pic.top() + 30, 200 - pic.left() - 125, 70);
        QVERIFY2(pixelsNear(a, numberArea, theme.scheme.primary) > 60,
                 qPrintable(QString::number(pixelsNear(a, numberArea, theme.scheme.primary))));
        // With its left 12 columns trimmed, the same area on the plain card must hold under a
        // third of the primary pixels the numbered card has there.
        QVERIFY(pixelsNear(b, numberArea.adjusted(12, 0, 0, 0), theme.scheme.primary) <
                pixelsNear(a, numberArea.adjusted(12, 0, 0, 0), theme.scheme.primary) / 3);
        // Something (the title) is drawn under the picture.
        QVERIFY(pixelsNear(a, QRect(10, pic.bottom() + 16, 180, 20), fill, 10) < 180 * 20);
    }

    void tableTicks() {
        ScreenHarness h;
        auto* host = h.push(new Host);
        // All three rows start unticked.
        QList<ProxieSensor> rows{{entry(1, "A"), false}, {entry(2, "B"), false}, {entry(3, "C"), false}};
        int scroll = 0;
        int added = 0, back = 0;
        // The view reads and writes ticks through the proxies pointer, so the test checks rows
        // itself.
        CatalogueTableView::Options options{.height = 400, .width = 800, .scrollPosition = &scroll, .proxies = &rows};
        options.actions.onAddSelected = [&] { ++added; };
        options.actions.onBack = [&] { ++back; };
        auto* view = host->put(new SimpleSensorsTableView(h.data(), options));
        QTRY_VERIFY(view->table()->isVisible());
        // The scroll bar always shows, rows are 40 high, and column 1 holds the English name.
        QCOMPARE(view->table()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(view->table()->rowHeight(0), 40);
        QCOMPARE(view->model()->data(view->model()->index(1, 1)).toString(), QStringLiteral("B sensor"));

        QVERIFY(clickCell(view->table(), 1, 2));  // a tap anywhere on the row
        QCOMPARE(ticks(rows), (QList<bool>{false, true, false}));
        // A second tap on the same row unticks it, this time on column 0. A tap toggles the row's
        // tick.
        QVERIFY(clickCell(view->table(), 1, 0));
        QCOMPARE(ticks(rows), (QList<bool>{false, false, false}));
        // With row 0 ticked, the header is part-ticked before the next click.
        QVERIFY(clickCell(view->table(), 0, 1));
        clickHeaderBox(view->header());  // some ticked: all
        QCOMPARE(ticks(rows), (QList<bool>{true, true, true}));
        clickHeaderBox(view->header());  // all ticked: none
        QCOMPARE(ticks(rows), (QList<bool>{false, false, false}));
        clickHeaderBox(view->header());  // none ticked: all
        QCOMPARE(ticks(rows), (QList<bool>{true, true, true}));

        // Done and back each run their action exactly once. None of the header clicks called
        // either of them.
        QVERIFY(h.click("simpleSensorsDone"));
        QVERIFY(h.click("simpleSensorsBack"));
        QCOMPARE(added, 1);
        QCOMPARE(back, 1);
    }

    // The header's check box is drawn in its state: ticked, part-ticked and empty differ.
    // The model stays sound while its rows are ticked, added, removed and shown in another language.
    void catalogueModelIsSound() {
        QList<ProxieSensor> rows{{entry(1, "A"), false}, {entry(2, "B"), false}};
        // The model reads rows through the pointer but ticks only through the callback, which here
        // writes the row's flag.
        CatalogueTableModel model(&rows, QStringLiteral("en"), [&](int row, bool tick) { rows[row].isChecked = tick; });
        // The tester checks the model's indexes and change signals after every change below, and
        // reports failures through QtTest.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.toggle(1);
        QCOMPARE(model.index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // One of two rows is ticked, so the header reports part-ticked.
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
        // The rows change under the model, and reload makes the model read them again.
        rows << ProxieSensor{entry(3, "C"), true};
        model.reload();
        QCOMPARE(model.rowCount(), 3);
        // Removing the unticked A leaves B and C, both ticked, so the header turns fully checked.
        rows.removeFirst();
        model.reload();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::CheckStateRole).toInt(), int(Qt::Checked));
        model.setLanguage(QStringLiteral("uk"));
        // With uk set, column 1 shows the Ukrainian name, both as display text and as accessible
        // text.
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("B датчик"));
        QCOMPARE(model.index(0, 1).data(Qt::AccessibleTextRole).toString(), QStringLiteral("B датчик"));
        model.toggle(7);  // outside the rows: nothing
        QCOMPARE(ticks(rows), (QList<bool>{true, true}));
    }

    // A table whose rows changed under it (ticked, replaced, fewer, in another order) paints what a
    // table built afresh over the same rows paints; its check box lies inside the cell a click on
    // it ticks, and Space ticks the current row.
    void catalogueCellsFollowTheirRows() {
        ScreenHarness h;
        auto* host = h.push(new Host);
        QList<ProxieSensor> rows{{entry(1, "A"), false}, {entry(2, "B"), false}, {entry(3, "C"), false}};
        auto* view = host->put(new SimpleSensorsTableView(h.data(), {.height = 300, .width = 600, .proxies = &rows}));
        QTRY_VERIFY(view->table()->isVisible());
        // Moves the pointer onto the done button, off the table, so the pointer cannot change how
        // one shot's cells are painted and not another's.
        QTest::mouseMove(view->doneButton());
        // Takes one image per cell, row by row and column by column, cut from the viewport by the
        // cell's rect.
        const auto shot = [&](CatalogueTableView* v) {
            QList<QImage> out;
            for (int row = 0; row < v->model()->rowCount(); ++row)
                for (int column = 0; column < kCatalogueColumns; ++column)
                    out << v->table()
                               ->viewport()
                               ->grab(v->table()->visualRect(v->model()->index(row, column)))
                               .toImage();
            return out;
        };
        const QList<QImage> first = shot(view);
        // Every row changes: C comes first and is ticked, and A gets a name too long for its cell.
        rows = {{entry(3, "C"), true}, {entry(1, "A long IPS name that does not fit"), false}, {entry(2, "B"), false}};
        view->refresh();
        QList<QImage> changed = shot(view);
        QVERIFY(changed != first);
        // A table built afresh over the same rows is the reference. It goes into the same host
        // alongside the old view.
        auto* fresh = host->put(new SimpleSensorsTableView(h.data(), {.height = 300, .width = 600, .proxies = &rows}));
        QTRY_VERIFY(fresh->table()->isVisible());
        // The fresh table must reach the old table's width before the shots can match pixel for
        // pixel.
        QTRY_COMPARE(fresh->table()->viewport()->width(), view->table()->viewport()->width());
        QCOMPARE(changed, shot(fresh));
        // Deleting the reference frees the host's layout before the next fresh table is built.
        delete fresh;
        // Only C (ticked) and the long A (unticked) remain.
        rows.removeLast();
        view->refresh();
        changed = shot(view);
        fresh = host->put(new SimpleSensorsTableView(h.data(), {.height = 300, .width = 600, .proxies = &rows}));
        QTRY_VERIFY(fresh->table()->isVisible());
        QTRY_COMPARE(fresh->table()->viewport()->width(), view->table()->viewport()->width());
        QCOMPARE(changed, shot(fresh));
        delete fresh;

        // The box of row 1: what differs from the row's background at the start of its first cell.
        const QImage image = view->table()->viewport()->grab().toImage();
        const QRect cell = view->table()->visualRect(view->model()->index(1, 0));
        // The background is sampled near the cell's top right, away from the box.
        const QColor background = image.pixelColor(cell.right() - 2, cell.top() + 2);
        QRect box;
        // Every pixel in the cell's first 30 columns that differs from the background by more than
        // 30 grows the box's bounding rect.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x < cell.left() + 30; ++x)
                if (!pixelsNear(image, QRect(x, y, 1, 1), background, 30)) box |= QRect(x, y, 1, 1);
        QVERIFY(box.width() >= 10 && box.height() >= 10);
        QVERIFY(cell.contains(box));
        // Clicking the box's centre ticks row 1, the long A, so both rows are now ticked.
        QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, {}, box.center());
        QCOMPARE(ticks(rows), (QList<bool>{true, true}));
        view->table()->setFocus();
        view->table()->setCurrentIndex(view->model()->index(0, 0));
        // Space on the current row 0 unticks C.
        QTest::keyClick(view->table(), Qt::Key_Space);
        QCOMPARE(ticks(rows), (QList<bool>{false, true}));
    }

    void headerBoxPixels() {
        ScreenHarness h;
        auto* host = h.push(new Host);
        QList<ProxieSensor> rows{{entry(1, "A"), false}, {entry(2, "B"), false}};
        // The tacho table starts with two unticked rows, so its header box starts empty.
        auto* view = host->put(new TachoSensorsTableView(h.data(), {.height = 300, .width = 600, .proxies = &rows}));
        QTRY_VERIFY(view->header()->isVisible());
        const QRect section(view->header()->sectionViewportPosition(0), 0, view->header()->sectionSize(0),
                            view->header()->height());
        // The shots are cut to the rect the header's own indicatorRect gives.
        const QRect box = view->header()->indicatorRect(section);
        const auto shot = [&] { return view->header()->viewport()->grab().toImage().copy(box); };
        const QImage none = shot();
        // One of two rows is now ticked, which is the part-ticked state. refresh makes the header
        // repaint from the rows.
        rows[0].isChecked = true;
        view->refresh();
        const QImage some = shot();
        rows[1].isChecked = true;
        view->refresh();
        const QImage all = shot();
        QVERIFY(none != some);
        QVERIFY(some != all);
        QVERIFY(none != all);
        // The title is drawn right of the box, not under it.
        QVERIFY(box.right() < section.left() + 40);
    }

    // Each header title starts where the texts of its column start, and the header's check box
    // stands over the rows' boxes: the titles are not centred over left-aligned cells.
    void headerStandsOverItsColumns() {
        ScreenHarness h;
        auto* host = h.push(new Host);
        // These short names start with dark letters, so the left edge of each cell's text can be
        // found.
        QList<ProxieSensor> rows{{entry(1, "IGN"), false}, {entry(2, "PWR"), false}};
        auto* view = host->put(new SimpleSensorsTableView(h.data(), {.height = 300, .width = 840, .proxies = &rows}));
        QTRY_VERIFY(view->header()->isVisible());
        QHeaderView* header = view->header();
        QTableView* table = view->table();
        const QImage top = header->viewport()->grab().toImage();
        const QImage cells = table->viewport()->grab().toImage();
        // The title's left edge may lie at most 6 px from the cell text's left edge. Both are
        // measured with 2 px trimmed off the top and bottom.
        for (int column = 0; column < 3; ++column) {
            const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column),
                                header->height());
            const QRect cell = table->visualRect(table->model()->index(0, column));
            const int title = firstDarkColumn(top, section.adjusted(0, 2, 0, -2));
            const int text = firstDarkColumn(cells, cell.adjusted(0, 2, 0, -2));
            QVERIFY2(title >= 0 && text >= 0 && std::abs(title - text) <= 6,
                     qPrintable(QStringLiteral("column %1: title at %2, text at %3").arg(column).arg(title).arg(text)));
            // Only column 0 has check boxes. There the outlines, found by the primary colour, must
            // line up within 1 px.
            if (column != 0) continue;
            const QColor primary = AppTheme::current().scheme.primary;
            const int headerBox = firstColumnNear(top, section, primary);
            const int rowBox = firstColumnNear(cells, cell, primary);
            QVERIFY2(headerBox >= 0 && std::abs(headerBox - rowBox) <= 1,
                     qPrintable(QStringLiteral("boxes at %1 and %2").arg(headerBox).arg(rowBox)));
        }
    }

    void doneAddsWithToasts_data() {
        QTest::addColumn<int>("deviceSensors");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<int>("sensorsAfter");
        // The device has 99 sensors and three rows are ticked. Only one more fits under the limit,
        // so the count ends at 100 and the limit toast shows.
        QTest::newRow("three ticked at 99 sensors")
            << 99 << int(CatalogueKind::simple) << "You have a maximum of 100 sensors." << 100;
        // The device starts with one sensor, named B like row B. The tacho kind ends at 2 sensors
        // and shows the taken-name toast.
        QTest::newRow("a taken IPS name in the tachograph table")
            << 1 << int(CatalogueKind::tacho) << "You already have the same IPS name" << 2;
        // 5 + 3 = 8: every ticked row is added and no toast shows.
        QTest::newRow("all added: no toast") << 5 << int(CatalogueKind::simple) << "" << 8;
    }

    void doneAddsWithToasts() {
        QFETCH(int, deviceSensors);
        QFETCH(int, kind);
        QFETCH(QString, toast);
        QFETCH(int, sensorsAfter);
        auto device = TrackerData::create({.imei = QStringLiteral("860000000000001"), .source = QStringLiteral("COM")});
        // Sensor 0 is named B, and the rest are named N1, N2 and so on, with ids from 9000. Only B
        // is shared with the rows.
        for (int i = 0; i < deviceSensors; ++i) {
            auto s = std::make_shared<TrackerSensors>();
            s->globalId = QString::number(9000 + i);
            s->ipsName = i == 0 ? QStringLiteral("B") : QStringLiteral("N%1").arg(i);
            device->sensors << s;
        }
        DeviceFixture f(device, {.listed = false});
        ScreenHarness& h = f.h;
        auto* host = h.push(new Host);
        QList<ProxieSensor> rows{{entry(1, "A"), true}, {entry(2, "B"), true}, {entry(3, "C"), true}};
        bool all = true;
        CatalogueTableView::Options options{.height = 300, .width = 600, .proxies = &rows};
        // The done action runs the adding routine for the row's kind and keeps whether every
        // ticked row went in.
        options.actions.onAddSelected = [&] {
            all = addSelectedCatalogueSensors(host, h.data(), rows, CatalogueKind(kind));
        };
        // The simple table hosts the rows even in the tacho case. Only the kind passed to the
        // adding routine changes.
        host->put(new SimpleSensorsTableView(h.data(), options));
        QVERIFY(h.click("simpleSensorsDone"));
        QCOMPARE(int(device->sensors.size()), sensorsAfter);
        // The routine reports that all rows were added exactly when no toast is expected.
        QCOMPARE(all, toast.isEmpty());
        if (toast.isEmpty()) {
            // No toast should come, so nothing can be polled for. A short fixed wait gives any
            // toast time to show before the test checks that there is none.
            QTest::qWait(50);
            QCOMPARE(h.toastText(), QString());
        } else {
            // The toast may appear after the click returns, so its text is polled.
            QTRY_COMPARE(h.toastText(), toast);
        }
    }
};

QTEST_MAIN(TestAddSensor)
#include "tst_addsensor.moc"
