// The raw views inside the sensors page: the raw data screen opens the bit-range editor on a line
// and the editor's back returns to it; the editor opened from the scanned view returns there; the
// constructor's back shows the category menu.

#include "Data.h"
#include "ScreenHarness.h"
#include "TableClicks.h"
#include "sensors/SensorsScreen.h"
#include "sensors/constructor/ConstructorDUT.h"
#include "sensors/raw/EditRawSensor.h"
#include "sensors/raw/RawSensors.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>

using namespace morvel;
using morvel::testbed::ScreenHarness;

class TestRawPage : public QObject {
    Q_OBJECT
private slots:
    void editorFromTheRawScreenReturnsThere() {
        ScreenHarness h;
        h.data().selectedTracker = TrackerData::create({.imei = QStringLiteral("352000000000082")});
        h.data().scanType = QStringLiteral("CAN");
        h.data().rawScan = {QStringLiteral("SCAN:0CF00400::0102030405060708")};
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
};

QTEST_MAIN(TestRawPage)
#include "tst_rawpage.moc"
