// Renders the device grid with its paging bar (several device families), the folder grid, a
// folder screen with its pages, the management screen wide, narrow and at the smallest window
// with each of its tabs, a device on a serial port and one online, and the Tools page without a
// tachograph with the new folder's dialog, in both languages, to <build>/gallery/shell/ to look at.

#include "DeviceFixture.h"
#include "state/Data.h"
#include "model/Json.h"
#include "Gallery.h"
#include "ScreenHarness.h"
#include "ui/shell/cards/DeviceGrid.h"
#include "ui/shell/cards/Folders.h"
#include "ui/shell/cards/TileGrid.h"
#include "ui/shell/dashboard/DashboardRules.h"
#include "ui/shell/management/Management.h"
#include "ui/shell/ShellRules.h"
#include "ui/kit/AppWindow.h"
#include "ui/kit/Dialogs.h"
#include "ui/tools/CategoriesWidget.h"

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
        testbed::markRead(*d);
        d->tachoTest = TachoTest{QStringLiteral("yes"), QStringLiteral("VDO"), QStringLiteral("OK")};
        if (i == 3) d->emnifyInfo = EmnifyInfo{};
        data.devices().trackers << d;
    }
    data.refreshFolders();
    data.config = Config::fromJson(Json::parse("{\"hwMap\": {\"anvil_hv2\": {\"cpuMap\": {\"2.2\": {\"mcuMap\": "
                                               "{\"1.7\": {\"partitionMap\": {\"tacho\": {}}}}}}}}}"));
}

// A screen holding the device grid over the paging bar, as the dashboard's body stands: the page
// holds as many cards as the grid's area fits, measured after each layout, and the bar is there
// from two pages on.
class GridPage : public Screen {
public:
    explicit GridPage(Data& data) : data(data) {
        setObjectName(QStringLiteral("gridPage"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(grid = new TrackerGridView(data, this), 1);
        column->addWidget(bar = new PaginationBar(data, this));
        watch(&data, &Data::changed);
        grid->installEventFilter(this);
    }

protected:
    void refresh() override { bar->setVisible(dashboard::showsPagingBar(data)); }
    // The grid's area changes with the window and with the bar coming or going.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == grid && event->type() == QEvent::Resize)
            QTimer::singleShot(0, this, [this] {
                const int size = dashboard::pageSizeFor(grid->size());
                if (size != data.devices().pageSize) data.changePageSize(size);
            });
        return Screen::eventFilter(watched, event);
    }

private:
    Data& data;
    TrackerGridView* grid;
    PaginationBar* bar;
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

        // The cards and folders at the window's first size and at its smallest.
        for (const QSize size : {AppWindow::kInitialSize, AppWindow::kMinimumSize}) {
            h.window().resize(size);
            QCOMPARE(h.window().size(), size);
            const QString suffix = size == AppWindow::kInitialSize ? QString() : QStringLiteral("_min");
            const auto save = [&](const char* name) {
                QVERIFY(shell.save(h.window(), QLatin1String(name) + suffix, language));
            };
            h.push(new GridPage(h.data()));
            ScreenHarness::wait(200ms);  // the page takes the size the grid's area gives
            if (dashboard::showsPagingBar(h.data()))
                save("devices");
            else if (Gallery::drawsWordlessPictures(language))  // cards alone: the same in every language
                QVERIFY(shell.save(h.window(), QLatin1String("devices") + suffix, {}));
            h.push(new NoDevices);
            save("no_devices");
            h.navigator().pop();
            h.push(new NoFolders);
            save("no_folders");
            h.navigator().pop();
            h.push(new FolderGridView(h.data()));
            save("folders");
            FolderScreen::open(h.data(), QStringLiteral("Fleet A"), h.current());
            QVERIFY(h.waitForScreen<FolderScreen>());
            ScreenHarness::wait(200ms);  // the page takes the size the window gives
            if (h.data().totalFolderPages(h.data().devices().searchController.text()) >= 2)
                save("folder_screen");
            else if (Gallery::drawsWordlessPictures(language))  // cards alone: the same in every language
                QVERIFY(shell.save(h.window(), QLatin1String("folder_screen") + suffix, {}));
            if (size == AppWindow::kMinimumSize) {
                // The folder's second page: fewer cards fit the smallest window.
                QTRY_VERIFY(h.data().devices().folderPageSize < 13);
                h.data().chnageCurrentFolderPage(1);
                save("folder_screen_page_2");
                h.data().chnageCurrentFolderPage(0);
            }
            h.navigator().pop();
            h.navigator().pop();
            h.navigator().pop();
        }

        // The management screen with each tab: wide, narrow, and at the smallest window.
        for (const QSize size : {AppWindow::kInitialSize, QSize(1000, 740), AppWindow::kMinimumSize}) {
            h.window().resize(size);
            QCOMPARE(h.window().size(), size);
            const QString kind = size == AppWindow::kMinimumSize  ? QStringLiteral("min")
                                 : isWideManagement(size.width()) ? QStringLiteral("wide")
                                                                  : QStringLiteral("narrow");
            h.data().selectedTracker = h.data().devices().trackers[3];
            auto* m = h.push(new Management(h.data()));
            QCOMPARE(m->isWide(), kind == u"wide");
            for (SidebarTab tab : visibleTabs(QStringLiteral("SERVER"), true)) {
                m->selectTab(tab);
                QVERIFY(shell.save(h.window(), QStringLiteral("management_%1_%2").arg(kind).arg(int(tab)), language));
            }
            m->goBack();
            QTRY_VERIFY(!qobject_cast<Management*>(h.current()));
        }

        // A device on a serial port (no Tools tab), and one online on the server whose hardware has
        // no tachograph: its Tools page without the tachograph's rows, and the new folder's dialog.
        h.window().resize(AppWindow::kInitialSize);
        h.data().selectedTracker = h.data().devices().trackers[0];
        QCOMPARE(h.data().devices().trackers[0]->source, QStringLiteral("COM"));
        auto* com = h.push(new Management(h.data()));
        QVERIFY(shell.save(h.window(), QStringLiteral("management_com"), language));
        com->goBack();
        QTRY_VERIFY(!qobject_cast<Management*>(h.current()));
        h.data().selectedTracker = h.data().devices().trackers[5];
        QCOMPARE(h.data().devices().trackers[5]->status, QStringLiteral("online"));
        auto* online = h.push(new Management(h.data()));
        QVERIFY(shell.save(h.window(), QStringLiteral("management_online"), language));
        online->selectTab(SidebarTab::categories);
        QVERIFY(shell.save(h.window(), QStringLiteral("tools_no_tacho"), language));
        (void)CategoriesWidget::createNewFolder(online->tabScreen(), h.data());
        QVERIFY(h.waitUntil([&] { return h.topDialog() != nullptr; }));
        QVERIFY(h.type("appDialogInput", "Night shift"));
        QVERIFY(shell.save(h.window(), QStringLiteral("tools_new_folder"), language));
        QVERIFY(AppDialogs::closeTop(online->tabScreen(), std::nullopt));
        QTRY_COMPARE(h.dialogCount(), 0);
    }

private:
    const Gallery shell{QStringLiteral("shell")};
};

QTEST_MAIN(TestShellGallery)
#include "tst_shellgallery.moc"
