// What the dashboard decides without widgets: the page size that fits the content area, and the
// toast the side menu shows for each result word of adding and deleting a device.
#include "ui/kit/AppLocalizations.h"
#include "ui/shell/dashboard/DashboardRules.h"

#include <QTest>

using namespace morvel;
using namespace std::chrono_literals;
using dashboard::ResultToast;

Q_DECLARE_METATYPE(morvel::ToastType)

class TestDashboardRules : public QObject {
    Q_OBJECT

private slots:
    void pageSize_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<int>("size");
        QTest::newRow("900 by 500: 5 by 3") << QSize(900, 500) << 15;
        QTest::newRow("exactly one tile") << QSize(180, 165) << 1;
        QTest::newRow("one pixel short of a second column and row") << QSize(359, 329) << 1;
        QTest::newRow("two by two") << QSize(360, 330) << 4;
        QTest::newRow("narrower than a tile: still one column") << QSize(100, 700) << 4;
        QTest::newRow("lower than a tile: still one row") << QSize(1000, 40) << 5;
        QTest::newRow("no area at all") << QSize(0, 0) << 1;
        QTest::newRow("an invalid size") << QSize(-1, -1) << 1;
    }

    void pageSize() {
        QFETCH(QSize, area);
        QFETCH(int, size);
        QCOMPARE(dashboard::pageSizeFor(area), size);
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
