// Renders the dashboard (devices, folders, empty list, offline) with the account's dialog, a card's
// copy menu, a toast and the loading overlay, the side menu and its add and delete dialogs, at the
// window's first size and at its smallest, in both languages to PNG files in <build>/gallery.
#include "Gallery.h"
#include "ScreenHarness.h"
#include "SignedIn.h"
#include "state/Feedback.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/kit/AppWindow.h"
#include "ui/kit/Dialogs.h"
#include "ui/shell/cards/DeviceCard.h"
#include "ui/shell/dashboard/Dashboard.h"
#include "ui/shell/dashboard/NavDrawer.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

using namespace morvel;
using namespace morvel::testbed;
using namespace std::chrono_literals;

namespace {

const QStringList kFamilies{"aster_hv3 / 2.1.0", "bastion_hv1 / 1.4", "kite_hv1 / 3.0.2", "anvil_hv2 / 2.2",
                            "quill_hv1 / 1.0"};

// The COM device a port scan found.
TrackerDataPtr comDevice() { return listedDevice("860000000000001", "COM", {}, kFamilies.first()); }

}  // namespace

class TestDashboardGallery : public QObject {
    Q_OBJECT

    const Gallery gallery{};

private slots:
    void render_data() { Gallery::addLanguageRows(); }

    void render() {
        QFETCH(QString, language);
        const auto save = [&](ScreenHarness& h, const QString& name) {
            QVERIFY(gallery.save(h.window(), QStringLiteral("dashboard_") + name, language));
        };
        {
            ScreenHarness h({.language = language});
            signIn(h);
            h.data().devices().trackers = {
                comDevice(),
                listedDevice("350000000000101", "SERVER", "Kyiv fleet", kFamilies.first(),
                             QStringLiteral("Вантажівка 7")),
                listedDevice("350000000000102", "SERVER", "Lviv depot", kFamilies.first(), QStringLiteral("Tractor"))};
            // More devices than one page holds, of every family.
            for (int i = 0; i < 22; ++i)
                h.data().devices().trackers
                    << listedDevice(QStringLiteral("3500000000002%1").arg(i, 2, 10, QChar('0')), "SERVER",
                                    i % 2 ? "Kyiv fleet" : "Lviv depot", kFamilies[i % kFamilies.size()],
                                    i % 3 ? QStringLiteral("Truck %1").arg(i) : QString());
            h.data().refreshFolders();
            h.setPollPeriod(1h);
            auto* dashboard = h.push(new Dashboard(h.data()));
            save(h, QStringLiteral("devices"));
            // The copy menu of a card, opened where the pointer stands on it.
            auto* card = dashboard->findChild<DeviceCard*>();
            QVERIFY(card);
            QMenu* copy = card->showDeviceMenu(card->mapToGlobal(card->rect().center()));
            QVERIFY(copy);
            QTRY_VERIFY(copy->isVisible());
            save(h, QStringLiteral("copy_menu"));
            copy->close();
            QTRY_VERIFY(!QApplication::activePopupWidget());
            // What the state shows over the screen: the overlay of a flow, and a toast.
            const AppLocalizations& t = AppLocalizations::current();
            {
                OverlayGuard overlay(dashboard, t.pleaseWait());
                save(h, QStringLiteral("loading"));
            }
            showToast(dashboard, t.deviceAddedSuccessfully(), ToastType::success);
            QVERIFY(h.waitUntil([&] { return !h.toastText().isEmpty(); }));
            save(h, QStringLiteral("toast"));
            QVERIFY(h.waitUntil([&] { return h.toastText().isEmpty(); }));
            // The account's dialog over the blurred dashboard.
            QVERIFY(h.click("dashboardAccountButton"));
            QVERIFY(h.waitUntil([&] { return h.dialogCount() == 1; }));
            save(h, QStringLiteral("account"));
            QVERIFY(AppDialogs::closeTop(dashboard, std::nullopt));
            QVERIFY(h.waitUntil([&] { return h.dialogCount() == 0 && !dashboard->graphicsEffect(); }));
            QVERIFY(h.click("dashboardViewToggle"));
            QVERIFY(h.waitUntil([&] { return h.data().dashboardType == 1; }));
            save(h, QStringLiteral("folders"));
            h.window().resize(AppWindow::kMinimumSize);
            save(h, QStringLiteral("folders_min"));
            h.window().resize(AppWindow::kInitialSize);
            QVERIFY(h.click("dashboardViewToggle"));
            QVERIFY(h.waitUntil([&] { return h.data().dashboardType == 0; }));
            // Back from the folders, the same page of cards as before them.
            save(h, QStringLiteral("devices_after_folders"));
            dashboard->openDrawer();
            save(h, QStringLiteral("menu"));
            QVERIFY(h.click("drawerAddDevice"));
            QVERIFY(h.waitUntil([&] { return h.has<ImeiDialog>("imeiDialog"); }));
            QVERIFY(h.type("imeiField", "35000000000"));
            save(h, QStringLiteral("menu_add_dialog"));
            QVERIFY(h.click("imeiCancel"));
            QVERIFY(h.waitUntil([&] { return h.dialogCount() == 0; }));
            // The delete dialog of the side menu.
            dashboard->openDrawer();
            QVERIFY(h.click("drawerDeleteDevice"));
            QVERIFY(h.waitUntil([&] { return h.has<ImeiDialog>("imeiDialog"); }));
            QVERIFY(h.type("imeiField", "350000000000101"));
            save(h, QStringLiteral("menu_delete_dialog"));
            QVERIFY(h.click("imeiCancel"));
            QVERIFY(h.waitUntil([&] { return h.dialogCount() == 0; }));
            // Cancel leaves the menu open.
            dashboard->closeDrawer();
            QVERIFY(h.waitUntil([&] { return !dashboard->isDrawerOpen(); }));
            // At the smallest window: the page holds fewer cards, the menu less room.
            h.window().resize(AppWindow::kMinimumSize);
            save(h, QStringLiteral("devices_min"));
            dashboard->openDrawer();
            save(h, QStringLiteral("menu_min"));
        }
        {
            ScreenHarness h({.language = language});
            signIn(h, QStringLiteral("OFFLINE"));
            h.data().devices().trackers = {comDevice()};
            h.setPollPeriod(1h);
            h.push(new Dashboard(h.data()));
            // The COM device's card alone: the same in every language.
            if (Gallery::drawsWordlessPictures(language))
                QVERIFY(gallery.save(h.window(), QStringLiteral("dashboard_offline"), {}));
        }
        {
            ScreenHarness h({.language = language});
            signIn(h, QStringLiteral("OFFLINE"));
            h.setPollPeriod(1h);
            h.push(new Dashboard(h.data()));
            ScreenHarness::wait(300ms);  // the first fill finds no port
            save(h, QStringLiteral("empty"));
            h.window().resize(AppWindow::kMinimumSize);
            save(h, QStringLiteral("empty_min"));
        }
    }
};

QTEST_MAIN(TestDashboardGallery)
#include "tst_dashboardgallery.moc"
