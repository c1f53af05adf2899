// Renders the dashboard (devices, folders, empty list, offline), the side menu and its add dialog in both
// languages to PNG files in <build>/gallery.
#include "ScreenHarness.h"
#include "shell/dashboard/Dashboard.h"
#include "shell/dashboard/NavDrawer.h"

#include <QDir>
#include <QTest>

using namespace morvel;
using namespace morvel::testbed;
using namespace std::chrono_literals;

namespace {

const QStringList kFamilies{"aster_hv3 / 2.1.0", "bastion_hv1 / 1.4", "kite_hv1 / 3.0.2", "anvil_hv2 / 2.2",
                            "quill_hv1 / 1.0"};

TrackerDataPtr device(const QString& imei, const QString& source, const QString& description, const QString& folder,
                      const QString& version = kFamilies.first()) {
    return TrackerData::create({.imei = imei,
                                .version = version,
                                .statuses = {},
                                .sensors = {},
                                .source = source,
                                .description = description,
                                .folder = folder,
                                .status = QStringLiteral("online"),
                                .timestamp = {},
                                .uuid = {}});
}

}  // namespace

class TestDashboardGallery : public QObject {
    Q_OBJECT

    QString folder;

private slots:
    void initTestCase() {
        folder = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../gallery")).absolutePath();
        QVERIFY(QDir().mkpath(folder));
    }

    void render_data() {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("uk") << QStringLiteral("uk");
    }

    void render() {
        QFETCH(QString, language);
        const auto save = [&](ScreenHarness& h, const QString& name) {
            ScreenHarness::wait(450ms);
            QVERIFY(h.window().grab().save(folder + QStringLiteral("/dashboard_%1_%2.png").arg(name, language)));
        };
        {
            ScreenHarness h({.language = language});
            h.window().resize(1100, 700);
            h.data().userInfo.token = QStringLiteral("gallery-token");
            h.data().trackers = {device("860000000000001", "COM", {}, {}),
                                 device("350000000000101", "SERVER", QStringLiteral("Вантажівка 7"), "Kyiv fleet"),
                                 device("350000000000102", "SERVER", QStringLiteral("Tractor"), "Lviv depot")};
            // More devices than one page holds, of every family.
            for (int i = 0; i < 22; ++i)
                h.data().trackers << device(QStringLiteral("3500000000002%1").arg(i, 2, 10, QChar('0')), "SERVER",
                                            i % 3 ? QStringLiteral("Truck %1").arg(i) : QString(),
                                            i % 2 ? "Kyiv fleet" : "Lviv depot", kFamilies[i % kFamilies.size()]);
            h.data().refreshFolders();
            h.setPollPeriod(1h);
            auto* dashboard = h.push(new Dashboard(h.data()));
            save(h, QStringLiteral("devices"));
            QVERIFY(h.click("dashboardViewToggle"));
            QVERIFY(h.waitUntil([&] { return h.data().dashboardType == 1; }));
            save(h, QStringLiteral("folders"));
            QVERIFY(h.click("dashboardViewToggle"));
            QVERIFY(h.waitUntil([&] { return h.data().dashboardType == 0; }));
            dashboard->openDrawer();
            save(h, QStringLiteral("menu"));
            QVERIFY(h.click("drawerAddDevice"));
            QVERIFY(h.waitUntil([&] { return h.has<ImeiDialog>("imeiDialog"); }));
            QVERIFY(h.type("imeiField", "35000000000"));
            save(h, QStringLiteral("menu_add_dialog"));
        }
        {
            ScreenHarness h({.language = language});
            h.window().resize(1100, 700);
            h.data().userInfo.token = QStringLiteral("OFFLINE");
            h.data().trackers = {device("860000000000001", "COM", {}, {})};
            h.setPollPeriod(1h);
            h.push(new Dashboard(h.data()));
            save(h, QStringLiteral("offline"));
        }
        {
            ScreenHarness h({.language = language});
            h.window().resize(1100, 700);
            h.data().userInfo.token = QStringLiteral("OFFLINE");
            h.setPollPeriod(1h);
            h.push(new Dashboard(h.data()));
            ScreenHarness::wait(300ms);  // the first fill finds no port
            save(h, QStringLiteral("empty"));
        }
    }
};

QTEST_MAIN(TestDashboardGallery)
#include "tst_dashboardgallery.moc"
