// What the dashboard decides without widgets: the page size whose rows fit the content area
// whole, and the toast the side menu shows for each result word of adding and deleting a device.
#include "kit/AppLocalizations.h"
#include "shell/ShellRules.h"
#include "shell/dashboard/DashboardRules.h"

#include <QTest>

#include <cmath>

using namespace morvel;
using namespace std::chrono_literals;
using dashboard::ResultToast;

Q_DECLARE_METATYPE(morvel::ToastType)

class TestDashboardRules : public QObject {
    Q_OBJECT

private slots:
    // The grid's own columns times the rows of its square tiles that fit whole.
    void pageSize_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("size");
        // 5 columns of 168.8: a third row would end at 542, past the area.
        QTest::newRow("900 by 500: 5 by 2") << QSize(900, 500) << 10;
        QTest::newRow("one tile of 180 exactly") << QSize(196, 196) << 1;
        QTest::newRow("one pixel short of a second row") << QSize(196, 385) << 1;
        QTest::newRow("a second row exactly") << QSize(196, 386) << 2;
        QTest::newRow("a second column at 191 available") << QSize(207, 400) << 2 * 3;
        QTest::newRow("narrower than a tile: one column of small tiles") << QSize(100, 700) << 7;
        QTest::newRow("lower than a tile: still one row") << QSize(1000, 40) << 6;
        QTest::newRow("no area at all") << QSize(0, 0) << 1;
        QTest::newRow("an invalid size") << QSize(-1, -1) << 1;
    }

    void pageSize() {
        QFETCH(QSize, area);
        QFETCH(int, size);
        QCOMPARE(dashboard::pageSizeFor(area), size);
    }

    // Over the sizes a window can give, a full page stands inside the area and one more row would
    // not: no card of the page is cut, and none is left out that would fit.
    void pageRowsFitWhole() {
        for (int width = 300; width <= 2000; width += 37)
            for (int height = 200; height <= 1400; height += 29) {
                const int size = dashboard::pageSizeFor(QSize(width, height));
                const int columns = gridTiling(width).columns;
                QCOMPARE(size % columns, 0);
                const double used = std::ceil(gridHeight(width, size));
                const double more = std::ceil(gridHeight(width, size + columns));
                QVERIFY2(used <= height && more > height,
                         qPrintable(QStringLiteral("%1x%2: page %3 takes %4, one row more %5")
                                        .arg(width)
                                        .arg(height)
                                        .arg(size)
                                        .arg(used)
                                        .arg(more)));
            }
    }

    void resultToasts_data() {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("text");
        QTest::addColumn<ToastType>("type");
        QTest::addColumn<int>("ms");
        const AppLocalizations& t = AppLocalizations::current();
        const QString company = t.deviceOfAnotherCompany();
        QTest::newRow("add unauthorized") << true << "unauthorized" << company << ToastType::error << 3000;
        QTest::newRow("add ERROR") << true << "ERROR" << t.unknownError() << ToastType::error << 2000;
        QTest::newRow("add timeout") << true << "timeout" << t.unknownError() << ToastType::error << 2000;
        QTest::newRow("add NOT CONNECTED")
            << true << "NOT CONNECTED" << t.deviceIsOffline() << ToastType::error << 2000;
        QTest::newRow("add not found") << true << "not found" << t.imeiIncorrect() << ToastType::error << 2000;
        QTest::newRow("add OK") << true << "OK" << t.deviceAddedSuccessfully() << ToastType::success << 2000;
        QTest::newRow("add OFFLINE") << true << "OFFLINE" << t.deviceAddedSuccessfully() << ToastType::success << 2000;
        QTest::newRow("add BAD TOKEN counts as done")
            << true << "BAD TOKEN" << t.deviceAddedSuccessfully() << ToastType::success << 2000;
        QTest::newRow("delete unauthorized") << false << "unauthorized" << company << ToastType::error << 3000;
        QTest::newRow("delete no device") << false << "" << t.deviceNotConnected() << ToastType::error << 2000;
        QTest::newRow("delete BAD TOKEN") << false << "BAD TOKEN" << company << ToastType::error << 3000;
        QTest::newRow("delete ERROR") << false << "ERROR" << t.unknownError() << ToastType::error << 2000;
        QTest::newRow("delete timeout") << false << "timeout" << t.unknownError() << ToastType::error << 2000;
        QTest::newRow("delete not found") << false << "not found" << t.imeiIncorrect() << ToastType::error << 2000;
        QTest::newRow("delete OK") << false << "OK" << t.deletedSuccessfully() << ToastType::success << 2000;
        QTest::newRow("delete another answer")
            << false << "DONE" << t.deletedSuccessfully() << ToastType::success << 2000;
        QTest::newRow("delete NOT CONNECTED counts as done")
            << false << "NOT CONNECTED" << t.deletedSuccessfully() << ToastType::success << 2000;
    }

    void resultToasts() {
        QFETCH(bool, adding);
        QFETCH(QString, word);
        QFETCH(QString, text);
        QFETCH(ToastType, type);
        QFETCH(int, ms);
        const ResultToast toast = adding ? dashboard::addResultToast(word) : dashboard::deleteResultToast(word);
        QCOMPARE(toast.text, text);
        QCOMPARE(toast.type, type);
        QCOMPARE(toast.duration, std::chrono::milliseconds(ms));
    }
};

QTEST_GUILESS_MAIN(TestDashboardRules)
#include "tst_dashboardrules.moc"
