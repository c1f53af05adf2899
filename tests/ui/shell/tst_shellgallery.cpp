// Renders the device grid with its paging bar (several device families), the folder grid, a
// folder screen, the management screen wide and narrow with each of its tabs, and the Tools
// page, in both languages, to <build>/gallery/shell/ to look at.

#include "Data.h"
#include "Json.h"
#include "Gallery.h"
#include "ScreenHarness.h"
#include "shell/cards/DeviceGrid.h"
#include "shell/cards/Folders.h"
#include "shell/cards/TileGrid.h"
#include "shell/dashboard/DashboardRules.h"
#include "shell/management/Management.h"

#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace morvel;
using morvel::testbed::Gallery;
using morvel::testbed::ScreenHarness;
using namespace std::chrono_literals;

namespace {

const QStringList kVersions{"aster_hv3 / 2.1.0", "bastion_hv1 / 1.4", "kite_hv1 / 3.0.2",
                            "anvil_hv2 / 2.2",   "quill_hv1 / 1.0",   "unknown_hw / 0.9"};

void fillFleet(Data& data) {
    for (int i = 0; i < 26; ++i) {
        auto d =
            TrackerData::create({.imei = QStringLiteral("3520000000%1").arg(i, 5, 10, QChar('0')),
                                 .version = kVersions[i % kVersions.size()],
                                 .source = i < 2 ? QStringLiteral("COM") : QStringLiteral("SERVER"),
                                 .description = i % 3 == 0 ? QString() : QStringLiteral("Truck of the north %1").arg(i),
                                 .folder = i % 2 ? QStringLiteral("Fleet A") : QStringLiteral("Depot"),
                                 .status = i % 4 == 3 ? QStringLiteral("offline") : QStringLiteral("online"),
                                 .timestamp = QString::number(QDateTime::currentMSecsSinceEpoch() - 93'784'000),
                                 .uuid = QStringLiteral("AB12CD")});
        d->statuses.imei = d->imei;
        d->statuses.hwVer = d->version;
        d->statuses.mcuVer = QStringLiteral("1.7");
        for (QString* f :
             {&d->statuses.sim, &d->statuses.rssi, &d->statuses.opName, &d->statuses.gsm, &d->statuses.gprs,
              &d->statuses.gprsIp, &d->statuses.ntp, &d->statuses.connect, &d->statuses.server, &d->statuses.date,
              &d->statuses.gpsSync, &d->statuses.gpsPos, &d->statuses.hdop, &d->statuses.satt})
            *f = QStringLiteral("1");
        d->settings[QStringLiteral("0001")] = QStringLiteral("1");
        d->tachoTest = TachoTest{QStringLiteral("yes"), QStringLiteral("VDO"), QStringLiteral("OK")};
        if (i == 3) d->emnifyInfo = EmnifyInfo{};
        data.trackers << d;
    }
    data.refreshFolders();
    data.config = Config::fromJson(Json::parse("{\"hwMap\": {\"anvil_hv2\": {\"cpuMap\": {\"2.2\": {\"mcuMap\": "
                                               "{\"1.7\": {\"partitionMap\": {\"tacho\": {}}}}}}}}}"));
}

// A screen holding the device grid over the paging bar, as the dashboard's body stands: the page
// holds as many cards as the grid's area fits, measured after each layout.
class GridPage : public Screen {
public:
    explicit GridPage(Data& data) : data(data) {
        setObjectName(QStringLiteral("gridPage"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(grid = new TrackerGridView(data, this), 1);
        column->addWidget(new PaginationBar(data, this));
    }

protected:
    void refresh() override {}
    void resizeEvent(QResizeEvent* event) override {
        Screen::resizeEvent(event);
        QTimer::singleShot(0, this, [this] {
            const int size = dashboard::pageSizeFor(grid->size());
            if (size != data.pageSize) data.changePageSize(size);
        });
    }

private:
    Data& data;
    TrackerGridView* grid;
};

}  // namespace

class TestShellGallery : public QObject {
    Q_OBJECT
private slots:
    void render_data() { Gallery::addLanguageRows(); }
    void render() {
        QFETCH(QString, language);
        ScreenHarness h({.language = language});
        h.window().resize(1280, 740);
        fillFleet(h.data());

        h.push(new GridPage(h.data()));
        QVERIFY(shell.save(h.window(), QStringLiteral("devices"), language));
        h.push(new NoDevices);
        QVERIFY(shell.save(h.window(), QStringLiteral("no_devices"), language));
        h.navigator().pop();
        h.push(new NoFolders);
        QVERIFY(shell.save(h.window(), QStringLiteral("no_folders"), language));
        h.navigator().pop();
        h.push(new FolderGridView(h.data()));
        QVERIFY(shell.save(h.window(), QStringLiteral("folders"), language));
        FolderScreen::open(h.data(), QStringLiteral("Fleet A"), h.current());
        QVERIFY(h.waitForScreen<FolderScreen>());
        QVERIFY(shell.save(h.window(), QStringLiteral("folder_screen"), language));
        h.navigator().pop();

        for (int width : {1280, 1000}) {
            h.window().resize(width, 740);
            h.data().selectedTracker = h.data().trackers[3];
            auto* m = h.push(new Management(h.data()));
            for (SidebarTab tab : visibleTabs(QStringLiteral("SERVER"), true)) {
                m->selectTab(tab);
                const QString name = QStringLiteral("management_%1_%2").arg(width >= 1230 ? "wide" : "narrow");
                QVERIFY(shell.save(h.window(), name.arg(int(tab)), language));
            }
            m->goBack();
            QTRY_VERIFY(!qobject_cast<Management*>(h.current()));
        }
    }

private:
    const Gallery shell{QStringLiteral("shell"), 500ms};
};

QTEST_MAIN(TestShellGallery)
#include "tst_shellgallery.moc"
