// The raw views inside the sensors page: the raw data screen opens the bit-range editor on a line
// and the editor's back returns to it; the editor opened from the scanned view returns there; the
// constructor's back shows the category menu; the outlined Back buttons of the empty views.

#include "state/Data.h"
#include "Pixels.h"
#include "ScreenHarness.h"
#include "TableClicks.h"
#include "ui/kit/AppTheme.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/sensors/constructor/ConstructorDUT.h"
#include "ui/sensors/raw/EditRawSensor.h"
#include "ui/sensors/raw/RawSensors.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace morvel;
using morvel::testbed::ScreenHarness;

namespace {

// The painted extents of the primary-coloured marks of a grab, left to right: runs of columns
// with such pixels, split where three or more columns in a row have none.
QList<QRect> primaryMarks(const QImage& image) {
    const QColor primary = AppTheme::current().scheme.primary;
    QList<QRect> marks;
    int gap = 3;
    for (int x = 0; x < image.width(); ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            if (testbed::pixelsNear(image, QRect(x, y, 1, 1), primary, 90) > 0) {
                if (top < 0) top = y;
                bottom = y;
            }
        if (top < 0) {
            ++gap;
            continue;
        }
        if (gap >= 3 || marks.isEmpty())
            marks << QRect(x, top, 1, bottom - top + 1);
        else
            marks.last() = marks.last().united(QRect(x, top, 1, bottom - top + 1));
        gap = 0;
    }
    return marks;
}

}  // namespace

class TestRawPage : public QObject {
    Q_OBJECT
private slots:
    void editorFromTheRawScreenReturnsThere() {
        ScreenHarness h;
        h.data().selectedTracker = TrackerData::create({.imei = QStringLiteral("352000000000082")});
        h.data().scanState().scanType = QStringLiteral("CAN");
        h.data().scanState().rawScan = {QStringLiteral("SCAN:0CF00400::0102030405060708")};
        auto* page = h.push(new SensorsScreen(h.data()));
        page->setViewMode(SensorsViewMode::rawSensors);
        QTRY_VERIFY(qobject_cast<RawSensors*>(page->view()));
        auto* raw = qobject_cast<RawSensors*>(page->view());
        QVERIFY(testbed::clickCellButton(raw->table(), 0, raw->model()->dataColumn(), RawLinesModel::editButton));
        QTRY_COMPARE(page->viewMode(), SensorsViewMode::editRawSensor);
        QTRY_VERIFY(qobject_cast<EditRawSensor*>(page->view()));
        QCOMPARE(h.find<QLineEdit>(QStringLiteral("rawPgnField"))->text(), QStringLiteral("0CF00400"));
        QCOMPARE(qobject_cast<EditRawSensor*>(page->view())->scanType(), QStringLiteral("CAN"));
        QVERIFY(h.click(QStringLiteral("editRawBackButton")));
        QTRY_COMPARE(page->viewMode(), SensorsViewMode::rawSensors);
        QTRY_COMPARE(h.window().findChildren<RawSensors*>().size(), 1);
        QVERIFY(h.click(QStringLiteral("rawBackButton")));
        QTRY_COMPARE(page->viewMode(), SensorsViewMode::scannedSensors);
    }

    void editorFromTheScannedViewReturnsThere() {
        ScreenHarness h;
        h.data().selectedTracker = TrackerData::create({.imei = QStringLiteral("352000000000082")});
        auto* page = h.push(new SensorsScreen(h.data()));
        page->setToEditRawPage(QStringLiteral("0"), QString(64, u'0'), QStringLiteral("BLE"),
                               [page] { page->setViewMode(SensorsViewMode::scannedSensors); });
        QTRY_VERIFY(qobject_cast<EditRawSensor*>(page->view()));
        QVERIFY(h.click(QStringLiteral("editRawBackButton")));
        QTRY_COMPARE(page->viewMode(), SensorsViewMode::scannedSensors);
    }

    void constructorBackShowsTheMenu() {
        ScreenHarness h;
        h.data().selectedTracker = TrackerData::create({.imei = QStringLiteral("352000000000082")});
        auto* page = h.push(new SensorsScreen(h.data()));
        page->setViewMode(SensorsViewMode::constructorDut);
        QTRY_VERIFY(qobject_cast<ConstructorDUT*>(page->view()));
        // The constructor fills the page as the other views do (its buttons stand in the same
        // corner), and follows the window's height.
        QTRY_COMPARE(page->view()->height(), page->contentsRect().height());
        QCOMPARE(page->view()->mapTo(page, QPoint()).y(), page->contentsMargins().top());
        h.window().resize(h.window().width(), h.window().height() + 100);
        QTRY_COMPARE(page->view()->height(), page->contentsRect().height());
        QVERIFY(h.click(QStringLiteral("dutBackButton")));
        QTRY_COMPARE(page->viewMode(), SensorsViewMode::addCategoryMenu);
        // The other views fill the page again.
        QTRY_VERIFY(page->view()->height() > h.window().height() - 101);
    }

    // The Back button of the scanned view's and the raw screen's empty states: a back arrow and a
    // label of the dialogs' button size; the arrow as tall as the label's letters, not a speck
    // beside large type.
    void emptyBackButtons_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("button");
        QTest::newRow("scanned") << int(SensorsViewMode::scannedSensors) << QStringLiteral("scannedEmptyBack");
        QTest::newRow("raw") << int(SensorsViewMode::rawSensors) << QStringLiteral("rawEmptyBack");
    }
    void emptyBackButtons() {
        QFETCH(int, mode);
        QFETCH(QString, button);
        ScreenHarness h;
        h.data().selectedTracker = TrackerData::create({.imei = QStringLiteral("352000000000082")});
        h.data().scanState().scanType = QStringLiteral("CAN");
        auto* page = h.push(new SensorsScreen(h.data()));
        page->setViewMode(SensorsViewMode(mode));
        QPushButton* back = nullptr;
        QTRY_VERIFY((back = h.find<QPushButton>(button)) && back->isVisible());
        const QList<QRect> marks = primaryMarks(back->grab().toImage());
        QVERIFY2(marks.size() >= 2, qPrintable(QString::number(marks.size())));
        const QRect arrow = marks.first();
        QRect label = marks[1];
        for (const QRect& m : marks.mid(1)) label = label.united(m);
        // "Back": the capital and the k stand about 12 high at 16 px, 16 at the raised buttons' 22.
        QVERIFY2(label.height() <= 13, qPrintable(QString::number(label.height())));
        QVERIFY2(arrow.height() >= label.height() - 2 && arrow.width() >= 10,
                 qPrintable(QStringLiteral("%1x%2").arg(arrow.width()).arg(arrow.height())));
    }
};

QTEST_MAIN(TestRawPage)
#include "tst_rawpage.moc"
