// What every view of the sensors tab draws alike, measured on grabbed pixels: the round buttons
// at their one size with their glyphs, one gap between them and the back button in the corner;
// column titles standing over their columns' texts; the mode labels of the sensor list whole on
// one line inside their cells; why a repeated IPS name is red; and a name, not a glyph or a value, for
// each control a screen reader meets.

#include "Animations.h"
#include "state/Data.h"
#include "DeviceFixture.h"
#include "Pixels.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/kit/AppTheme.h"
#include "ui/kit/AppWindow.h"
#include "ui/kit/Buttons.h"
#include "ui/sensors/SensorRows.h"
#include "ui/sensors/SensorsButtons.h"
#include "ui/sensors/SensorsMainListView.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/sensors/catalogue/CatalogueTableView.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTest>

#include <algorithm>

using namespace morvel;
using namespace morvel::testbed;

namespace {

Sensors entry(std::int64_t id, const QString& ips, const QString& en, const QString& uk) {
    Sensors s;
    s.globalID = id;
    s.ipsName = ips;
    s.sensorNameEN = en;
    s.sensorNameUA = uk;
    s.resolution = 1;
    s.availableModeFunction = {0, 2, 3};
    return s;
}

LibUnitEntity scanned(const QString& ips, const QString& en, double value, const QString& unit) {
    LibUnitEntity e;
    e.ipsName = ips;
    e.sensorNameEN = en;
    e.sensorNameUA = en;
    e.fullPgn = QStringLiteral("18FEF100");
    e.hexValue = QStringLiteral("0011");
    e.value = value;
    e.unit = unit;
    return e;
}

TrackerSensorsPtr sensor(const QString& ips, const QString& mode) {
    TrackerSensorsPtr s = reportedSensor(ips, QStringLiteral("1"), QStringLiteral("12"));
    s->modeFunction = mode;
    return s;
}

// The page over a device with sensors of every mode (two of them named alike), catalogues for both
// tables, a CAN scan with decoded sensors and raw lines: every view has something to draw.
struct Look : SensorsPageFixture {
    Look(const QString& language, QSize window)
        : SensorsPageFixture(TrackerData::create({.imei = "352000000000078",
                                                  .version = "MV5 / 2.1",
                                                  .sensors = {sensor("FUEL", "0"), sensor("TEMP", "2"),
                                                              sensor("IGN", "5"), sensor("FUEL", "3")},
                                                  .source = "COM"}),
                             {.language = language, .window = window, .listed = false}) {
        Data& d = h.data();
        d.locale = language;
        d.allSensors = {entry(1, "FUEL", "Fuel level", "Рівень пального")};
        d.simpleSensors = {entry(2, "IN2", "External power", "Зовнішнє живлення"),
                           entry(3, "IN3", "Battery voltage", "Напруга батареї")};
        d.tachoSensors = {entry(900, "TDRV1", "Driver 1 card", "Картка водія 1")};
        d.scanState().scanType = QStringLiteral("CAN");
        d.scanState().scanResult = QList<LibUnitEntity>{scanned("SPEED", "Vehicle speed", 62, "km/h"),
                                                        scanned("RPM", "Engine speed", 1450.5, "rpm")};
        d.scanState().rawScan = {"SCAN:0CF00400::F87D7D0000F0FFFF", "SCAN:18FEF100::FF00000000000000"};
        open();
        d.selectedSensor = device->sensors[0];
    }

    QWidget* show(SensorsViewMode mode) {
        if (mode == SensorsViewMode::editRawSensor)
            page->setToEditRawPage("18FEF100", "0011223344556677", "CAN");
        else
            page->setViewMode(mode);
        QWidget* view = page->view();
        if (!view || !QTest::qWaitForWindowExposed(&h.window())) return nullptr;
        // Nothing hovered: the buttons in their resting look.
        QTest::mouseMove(&h.window(), QPoint(1, h.window().height() / 2));
        if (!testbed::waitForAnimations()) return nullptr;
        return view;
    }
};

const QList<QPair<const char*, SensorsViewMode>>& everyView() {
    static const QList<QPair<const char*, SensorsViewMode>> modes{
        {"list", SensorsViewMode::mainList},           {"category menu", SensorsViewMode::addCategoryMenu},
        {"editor", SensorsViewMode::editSensor},       {"simple table", SensorsViewMode::simpleSensors},
        {"scanned", SensorsViewMode::scannedSensors},  {"constructor", SensorsViewMode::constructorDut},
        {"raw lines", SensorsViewMode::rawSensors},    {"raw editor", SensorsViewMode::editRawSensor},
        {"tacho table", SensorsViewMode::tachoSensors}};
    return modes;
}

QList<IconButtonBackground*> shownRoundButtons(QWidget* view) {
    QList<IconButtonBackground*> out;
    for (auto* b : view->findChildren<IconButtonBackground*>())
        if (b->isVisible()) out << b;
    std::sort(out.begin(), out.end(),
              [](QWidget* a, QWidget* b) { return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x(); });
    return out;
}

bool privateUse(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF; });
}

// The leftmost column of ink of the text drawn in the area, on the colour of its first pixels.
int inkLeft(const QImage& image, const QRect& area) {
    const QColor background = image.pixelColor(area.topLeft() + QPoint(1, 1));
    return inkExtent(image, area, background, 90).left();
}

}  // namespace

class TestSensorsLook : public QObject {
    Q_OBJECT
private slots:
    void roundButtons_data();
    void roundButtons();
    void oneMarginAllRound_data();
    void oneMarginAllRound();
    void titlesStandOverTheirTexts_data();
    void titlesStandOverTheirTexts();
    void modeLabelsOnOneLine_data();
    void modeLabelsOnOneLine();
    void searchIconsAtTheirSizes_data();
    void searchIconsAtTheirSizes();
    void repeatedNamesSayWhy_data();
    void repeatedNamesSayWhy();
    void screenReadersHearNames_data();
    void screenReadersHearNames();
};

void TestSensorsLook::roundButtons_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("window");
    for (const auto& [name, mode] : everyView())
        for (QSize window : {AppWindow::kInitialSize, AppWindow::kMinimumSize})
            QTest::addRow("%s %dx%d", name, window.width(), window.height()) << int(mode) << window;
}

// Each round button is an 85 px circle with its glyph drawn at 35 px in the middle; the buttons of
// a row stand 12 apart, and the last of them, the back button, 8 from the view's right and bottom.
void TestSensorsLook::roundButtons() {
    QFETCH(int, mode);
    QFETCH(QSize, window);
    Look f(QStringLiteral("en"), window);
    QWidget* view = f.show(SensorsViewMode(mode));
    QVERIFY(view);
    const QList<IconButtonBackground*> buttons = shownRoundButtons(view);
    QVERIFY(!buttons.isEmpty());
    const QImage image = f.page->grab().toImage();
    QList<QRect> circles;
    for (IconButtonBackground* b : buttons) {
        const QRect place(b->mapTo(f.page, QPoint(0, 0)), b->size());
        const QRect circle = paintedExtent(image, place.adjusted(-4, -4, 4, 4), b->color(), 30);
        QVERIFY2(
            std::abs(circle.width() - 85) <= 1 && std::abs(circle.height() - 85) <= 1,
            qPrintable(
                QStringLiteral("%1: a circle of %2x%3").arg(b->objectName()).arg(circle.width()).arg(circle.height())));
        // The glyph: the white in the circle, inside the 35 px square at its centre and larger
        // than the glyphs of a 20 px icon are (their square less the font's margins).
        const QRect glyph = paintedExtent(image, circle.adjusted(12, 12, -12, -12), Qt::white, 120);
        const QRect square(circle.center() - QPoint(18, 18), QSize(37, 37));
        QVERIFY2(square.contains(glyph) && std::max(glyph.width(), glyph.height()) >= 19,
                 qPrintable(QStringLiteral("%1: a glyph of %2x%3 at %4,%5 in a circle at %6,%7")
                                .arg(b->objectName())
                                .arg(glyph.width())
                                .arg(glyph.height())
                                .arg(glyph.x())
                                .arg(glyph.y())
                                .arg(circle.x())
                                .arg(circle.y())));
        circles << circle;
    }
    const QRect back = circles.last();
    QCOMPARE(f.page->width() - 1 - back.right(), 8);
    QCOMPARE(f.page->height() - 1 - back.bottom(), 8);
    for (int i = 0; i + 1 < circles.size(); ++i)
        if (std::abs(circles[i].center().y() - back.center().y()) <= 1)
            QCOMPARE(circles[i + 1].left() - circles[i].right() - 1, 12);
}

void TestSensorsLook::oneMarginAllRound_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<bool>("centred");
    for (const auto& [name, mode] : everyView()) {
        // The cards of the category menu are laid out in rows of their own.
        if (mode == SensorsViewMode::addCategoryMenu) continue;
        for (QSize window : {AppWindow::kInitialSize, AppWindow::kMinimumSize})
            QTest::addRow("%s %dx%d", name, window.width(), window.height())
                << int(mode) << window << (mode == SensorsViewMode::constructorDut);
    }
}

// What each view draws above its row of round buttons, its table or its cards, stands 8 from the
// tab's left, top and right edges (the list's heading has no band: its check box stands lower), the margin the row keeps to the right and bottom edges; the
// constructor's card, at most 760 wide, stands in the middle of the width.
void TestSensorsLook::oneMarginAllRound() {
    QFETCH(int, mode);
    QFETCH(QSize, window);
    QFETCH(bool, centred);
    Look f(QStringLiteral("en"), window);
    QWidget* view = f.show(SensorsViewMode(mode));
    QVERIFY(view);
    const QList<IconButtonBackground*> buttons = shownRoundButtons(view);
    QVERIFY(!buttons.isEmpty());
    int rowTop = f.page->height();
    for (IconButtonBackground* b : buttons) rowTop = std::min(rowTop, b->mapTo(f.page, QPoint(0, 0)).y());
    const QImage image = f.page->grab().toImage();
    const QColor background = image.pixelColor(0, 0);
    const QRect above(0, 0, f.page->width(), rowTop - sensorsui::kRowMargin);
    const QRect ink = inkExtent(image, above, background, 40);
    const QString where = QStringLiteral("drawn from %1,%2 to %3,%4 in a tab of %5x%6")
                              .arg(ink.left())
                              .arg(ink.top())
                              .arg(ink.right())
                              .arg(ink.bottom())
                              .arg(f.page->width())
                              .arg(f.page->height());
    QVERIFY2(!ink.isEmpty(), qPrintable(where));
    // The list's heading draws no band of its own: its first ink is its check box, lower down.
    QVERIFY2(SensorsViewMode(mode) == SensorsViewMode::mainList ? ink.top() >= 8 : ink.top() == 8, qPrintable(where));
    if (centred) {
        QVERIFY2(ink.left() >= 8 && std::abs(ink.left() - (f.page->width() - 1 - ink.right())) <= 1, qPrintable(where));
    } else {
        QVERIFY2(ink.left() == 8, qPrintable(where));
        QVERIFY2(f.page->width() - 1 - ink.right() == 8, qPrintable(where));
    }
}

void TestSensorsLook::titlesStandOverTheirTexts_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("language");
    for (const auto& [name, mode] : everyView())
        if (mode == SensorsViewMode::mainList || mode == SensorsViewMode::simpleSensors ||
            mode == SensorsViewMode::tachoSensors || mode == SensorsViewMode::scannedSensors ||
            mode == SensorsViewMode::rawSensors)
            for (const char* language : {"en", "uk"})
                QTest::addRow("%s %s", name, language) << int(mode) << QString::fromLatin1(language);
}

// In every table of the tab a column's title starts at the x where the texts of its cells start.
void TestSensorsLook::titlesStandOverTheirTexts() {
    QFETCH(int, mode);
    QFETCH(QString, language);
    Look f(language, AppWindow::kInitialSize);
    QWidget* view = f.show(SensorsViewMode(mode));
    QVERIFY(view);
    const QImage image = view->grab().toImage();
    QTableView* table = view->findChild<QTableView*>();
    QVERIFY(table);
    QTRY_VERIFY(table->model()->rowCount() > 0);
    // The band of each column's title, in the view.
    QList<QPair<int, QRect>> titles;
    if (auto* list = qobject_cast<SensorsMainListView*>(view)) {
        const char* names[] = {"headerPosition", "headerIps", "headerSensor", "headerMode", "headerValue"};
        for (int i = 0; i < 5; ++i) {
            auto* label = list->findChild<QLabel*>(QLatin1String(names[i]));
            QVERIFY(label);
            titles.append({colPosition + i, QRect(label->mapTo(view, QPoint(0, 0)), label->size())});
        }
    } else {
        QHeaderView* header = table->horizontalHeader();
        for (int c = 0; c < table->model()->columnCount(); ++c) {
            if (header->isSectionHidden(c) || table->model()->headerData(c, Qt::Horizontal).toString().isEmpty())
                continue;
            const QRect section(header->sectionViewportPosition(c), 0, header->sectionSize(c), header->height());
            titles.append({c, section.translated(header->viewport()->mapTo(view, QPoint(0, 0)))});
        }
    }
    QVERIFY(titles.size() >= 2);
    for (const auto& [column, band] : titles) {
        // After the check box a column starts with, in the title and in the rows alike.
        int box = 0;
        if (auto* header = qobject_cast<CatalogueHeader*>(table->horizontalHeader()); header && column == 0) {
            const QRect section(header->sectionViewportPosition(0), 0, header->sectionSize(0), header->height());
            box = header->indicatorRect(section).right() + 1 - section.left();
        }
        // Above the header's bottom border and the rows' dividers.
        const QRect title = band.adjusted(box, 2, 0, -3);
        int textLeft = INT_MAX;
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            const QRect cell = table->visualRect(table->model()->index(row, column))
                                   .translated(table->viewport()->mapTo(view, QPoint(0, 0)));
            textLeft = std::min(textLeft, inkLeft(image, cell.adjusted(box, 2, 0, -3)));
        }
        const int titleLeft = inkLeft(image, title);
        QVERIFY2(std::abs(titleLeft - textLeft) <= 1,
                 qPrintable(QStringLiteral("column %1: the title at %2, the texts at %3")
                                .arg(column)
                                .arg(titleLeft)
                                .arg(textLeft)));
    }
}

void TestSensorsLook::modeLabelsOnOneLine_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QSize>("window");
    for (const char* language : {"en", "uk"})
        for (QSize window : {AppWindow::kInitialSize, AppWindow::kMinimumSize})
            QTest::addRow("%s %dx%d", language, window.width(), window.height())
                << QString::fromLatin1(language) << window;
}

// Every mode label stands whole on one line inside its cell, clear of the row's divider: the mode
// column takes from the sensor column the room its longest label needs. Its tooltip reads it too.
void TestSensorsLook::modeLabelsOnOneLine() {
    QFETCH(QString, language);
    QFETCH(QSize, window);
    Look f(language, window);
    // A row for each mode code with a label.
    SensorList sensors;
    for (int code : modeFunctionCodes()) sensors << sensor(QStringLiteral("S%1").arg(code), QString::number(code));
    f.device->sensors = sensors;
    auto* list = qobject_cast<SensorsMainListView*>(f.show(SensorsViewMode::mainList));
    QVERIFY(list);
    SensorListTable* table = list->table();
    QTRY_COMPARE(table->model()->rowCount(), int(sensors.size()));
    const QImage image = table->viewport()->grab().toImage();
    const QFontMetrics metrics(AppTheme::current().font(TextStyle::bodyMedium));
    const int line = metrics.height();
    const AppLocalizations& t = AppLocalizations::forLanguage(language);
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        const QModelIndex index = table->model()->index(row, colMode);
        const QRect cell = table->visualRect(index);
        const QColor background = image.pixelColor(cell.topLeft() + QPoint(1, 1));
        const QRect ink = inkExtent(image, cell.adjusted(0, 0, 0, -2), background, 90);
        const QString label = modeFunctionName(sensors[row]->modeFunction, t);
        // A label cut with an ellipsis is narrower than the whole label's ink.
        const int whole = metrics.tightBoundingRect(label).width();
        QVERIFY2(!ink.isEmpty() && ink.height() <= line && ink.top() >= cell.top() + 6 &&
                     ink.bottom() <= cell.bottom() - 6 && ink.left() >= cell.left() && ink.right() <= cell.right() &&
                     ink.width() >= whole - 2,
                 qPrintable(QStringLiteral("%1 (%10 px whole): ink %2x%3 at %4,%5 in a cell %6x%7 at %8,%9")
                                .arg(label)
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(ink.x())
                                .arg(ink.y())
                                .arg(cell.width())
                                .arg(cell.height())
                                .arg(cell.x())
                                .arg(cell.y())
                                .arg(whole)));
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), label);
    }
}

void TestSensorsLook::searchIconsAtTheirSizes_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("size");
    QTest::newRow("list") << int(SensorsViewMode::mainList) << "sensorSearchIcon" << 45;
    QTest::newRow("scanned") << int(SensorsViewMode::scannedSensors) << "scannedSearchIcon" << 45;
    QTest::newRow("raw lines") << int(SensorsViewMode::rawSensors) << "rawSearchIcon" << 50;
}

// Each search icon of the tab drawn at its size, in primary: the magnifier fills some three
// quarters of its square (17.5 of the 24 of the icon font's grid), as at any size.
void TestSensorsLook::searchIconsAtTheirSizes() {
    QFETCH(int, mode);
    QFETCH(QString, icon);
    QFETCH(int, size);
    Look f(QStringLiteral("en"), AppWindow::kInitialSize);
    QWidget* view = f.show(SensorsViewMode(mode));
    QVERIFY(view);
    auto* label = view->findChild<QLabel*>(icon);
    QVERIFY(label && label->isVisible());
    const QImage image = f.page->grab().toImage();
    const QRect place(label->mapTo(f.page, QPoint(0, 0)), label->size());
    const QRect ink = paintedExtent(image, place.adjusted(-4, -4, 4, 4), AppTheme::current().scheme.primary, 60);
    const int expected = size * 175 / 240;
    QVERIFY2(std::abs(ink.width() - expected) <= 3 && std::abs(ink.height() - expected) <= 3,
             qPrintable(QStringLiteral("%1x%2 for %3").arg(ink.width()).arg(ink.height()).arg(expected)));
}

void TestSensorsLook::repeatedNamesSayWhy_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << "en";
    QTest::newRow("uk") << "uk";
}

// A repeated IPS name is drawn in the error colour; its tooltip and its description for screen
// readers say why, in the interface language. Names that differ only in case are not repeated.
void TestSensorsLook::repeatedNamesSayWhy() {
    QFETCH(QString, language);
    Look f(language, AppWindow::kInitialSize);
    f.device->sensors << sensor("fuel", "3");
    auto* list = qobject_cast<SensorsMainListView*>(f.show(SensorsViewMode::mainList));
    QVERIFY(list);
    QAbstractItemModel* model = list->table()->model();
    QTRY_COMPARE(model->rowCount(), 5);
    const QString why = AppLocalizations::forLanguage(language).sensorNameRepeated();
    QVERIFY(!why.isEmpty());
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex ips = model->index(row, colIps);
        const bool repeated = ips.data().toString() == QLatin1String("FUEL");
        QCOMPARE(ips.data(Qt::ToolTipRole).toString(),
                 repeated ? ips.data().toString() + QLatin1Char('\n') + why : ips.data().toString());
        QCOMPARE(ips.data(Qt::AccessibleDescriptionRole).toString(), repeated ? why : QString());
    }
    // What the reader hears at the cell.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(list->table());
    QVERIFY(access && access->tableInterface());
    QAccessibleInterface* cell = access->tableInterface()->cellAt(0, colIps);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Description), why);
}

void TestSensorsLook::screenReadersHearNames_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("empty");
    for (const auto& [name, mode] : everyView())
        for (const char* language : {"en", "uk"})
            QTest::addRow("%s %s", name, language) << int(mode) << QString::fromLatin1(language) << false;
    // The views that show an empty state when there is nothing to list.
    for (const auto& [name, mode] : everyView())
        if (mode == SensorsViewMode::mainList || mode == SensorsViewMode::scannedSensors ||
            mode == SensorsViewMode::rawSensors)
            for (const char* language : {"en", "uk"})
                QTest::addRow("%s empty %s", name, language) << int(mode) << QString::fromLatin1(language) << true;
}

// A screen reader walking a view meets no control without a name, none named by its value and
// nothing, control or text, whose name is an icon glyph; a table's cells that hold only buttons
// are named by what the buttons do.
void TestSensorsLook::screenReadersHearNames() {
    QFETCH(int, mode);
    QFETCH(QString, language);
    QFETCH(bool, empty);
    Look f(language, AppWindow::kInitialSize);
    if (empty) {
        f.device->sensors.clear();
        f.h.data().scanState().scanResult.reset();
        f.h.data().scanState().rawScan.clear();
    }
    QWidget* view = f.show(SensorsViewMode(mode));
    QVERIFY(view);
    QStringList problems;
    const auto where = [](QAccessibleInterface* a) {
        QObject* o = a->object();
        return QStringLiteral("%1 (role %2)")
            .arg(o ? (o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName())
                   : QStringLiteral("a cell"))
            .arg(int(a->role()));
    };
    const auto check = [&](QAccessibleInterface* a) {
        const QString name = a->text(QAccessible::Name);
        if (privateUse(name)) problems << where(a) + QStringLiteral(": named by a glyph");
        const QAccessible::Role role = a->role();
        const bool control = role == QAccessible::Button || role == QAccessible::CheckBox ||
                             role == QAccessible::ComboBox || role == QAccessible::EditableText ||
                             role == QAccessible::RadioButton || role == QAccessible::Table;
        if (!control || a->state().invisible) return;
        if (name.trimmed().isEmpty()) problems << where(a) + QStringLiteral(": no name");
        const QString value = a->text(QAccessible::Value);
        // A drop-down's name on Linux is its current text (readers find its label through a
        // relation there); what the other platforms read is the name the screen gave it.
        const auto* widget = qobject_cast<const QWidget*>(a->object());
        if (role == QAccessible::ComboBox && widget && widget->accessibleName().isEmpty())
            problems << where(a) + QStringLiteral(": a drop-down without a name");
        else if (role != QAccessible::Table && role != QAccessible::ComboBox && !value.isEmpty() && name == value)
            problems << where(a) + QStringLiteral(": named by its value ") + value;
    };
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* a) {
        if (!a || a->state().invisible) return;
        check(a);
        if (QAccessibleTableInterface* cells = a->tableInterface()) {
            for (int r = 0; r < std::min(cells->rowCount(), 3); ++r)
                for (int c = 0; c < cells->columnCount(); ++c)
                    if (QAccessibleInterface* cell = cells->cellAt(r, c)) {
                        const QString name = cell->text(QAccessible::Name);
                        if (privateUse(name)) problems << where(a) + QStringLiteral(": a cell named by a glyph");
                    }
            return;
        }
        for (int i = 0; i < a->childCount(); ++i) walk(a->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(view));
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestSensorsLook)
#include "tst_sensorslook.moc"
