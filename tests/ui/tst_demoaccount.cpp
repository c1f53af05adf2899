// The workflows on an account device over the demo world, as a person tries them after
// scripts/demo: sign in, open an account device from its card (reached through the device server
// alone), edit a setting and upload it, download it again, change the SIM card's state, save the
// folder and description on the Tools page, update the firmware through the server, add and
// delete a device by IMEI from the side menu, log out and recover the password with the PIN the
// account server sends, then sign in with the password the demo tells. Every step goes through the
// real widgets and is checked on what the window shows and on what the demo world's servers
// received and now hold. Then the pages of the fleet's cards, on the dashboard and in a folder, at
// the smallest window and at 1280 x 740.

#include "state/Data.h"
#include "DemoWalk.h"
#include "DemoWorld.h"
#include "ScreenHarness.h"
#include "ui/kit/AppLocalizations.h"
#include "ui/kit/AppWindow.h"
#include "ui/shell/cards/DeviceCard.h"
#include "ui/shell/cards/Folders.h"
#include "ui/shell/dashboard/Dashboard.h"
#include "ui/shell/login/AuthGateway.h"
#include "ui/shell/login/LoginPage.h"
#include "ui/shell/management/Management.h"
#include "ui/tools/CategoriesWidget.h"
#include "ui/tools/EmnifyScreen.h"
#include "ui/tools/UploadScreen.h"
#include "ui/tools/settings/SettingsScreen.h"
#include "ui/tools/status/StatusScreen.h"
#include "ui/tools/status/StatusWidgets.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace morvel;
using namespace morvel::testbed;
using namespace std::chrono_literals;

namespace {

// The account device opened: a TR10 with an emnify card, older firmware than the version table's.
const QString kImei = QStringLiteral("350000000000101");
const QString kPeriod = QStringLiteral("0001");
const QString kAdded = QStringLiteral("350000000000104");
const QString kDeleted = QStringLiteral("350000000000103");

// Whether the device list holds the IMEI from that source.
bool listed(const Data& data, const QString& imei, const QString& source) {
    return std::any_of(data.devices().trackers.cbegin(), data.devices().trackers.cend(),
                       [&](const TrackerDataPtr& d) { return d->imei == imei && d->source == source; });
}

}  // namespace

class TestDemoAccount : public QObject {
    Q_OBJECT

    QTemporaryDir prefsDir;

private slots:
    void initTestCase() { keepPreferencesIn(prefsDir.path(), QStringLiteral("tst_demoaccount")); }

    void accountDevice() {
        DemoWorld world;
        QStringList notices;
        world.setNoticeHandler([&](const QString& text) { notices << text; });
        QVERIFY(startWorld(world));
        QVERIFY(world.servers());
        DemoDeviceServer& server = world.servers()->device();
        FakeDeviceServer& http = world.deviceServer();
        QVERIFY(server.device(kImei));
        const QString heldPeriod = server.setting(kImei, kPeriod);
        QVERIFY(!heldPeriod.isEmpty());

        ScreenHarness h({.serverSecond = 1s, .world = &world});
        prepareWalk(h, QStringLiteral(MORVEL_TEST_DATA "/../.."));
        Data& data = h.data();
        const AppLocalizations& t = AppLocalizations::current();
        const auto onDashboard = [&] { return h.current() && h.current()->objectName() == u"dashboard"; };
        // The locked tracker on its port asks for its port password on the dashboard.
        const auto unlockTracker = [&] { return unlockLockedTracker(h, world, kLong); };
        const auto toDashboard = [&] {
            if (onDashboard()) return true;
            if (!h.click(QStringLiteral("managementBackButton"))) return false;
            return h.waitUntil(onDashboard, kLong);
        };

        // ---- 1. Sign in: the dashboard shows the account's devices from the device server.
        h.navigator().reset(new AuthGateway(data));
        QVERIFY2(h.waitForScreen<LoginPage>(kLong), "step 1: the login page did not come");
        QVERIFY2(logInAsDemo(h, QString::fromLatin1(DemoWorld::kPassword), kLong),
                 "step 1: signing in did not lead to the dashboard");
        // The whole fleet is in the list; the devices the walk opens stand on the first page of cards.
        const auto showsAccount = [&] {
            for (const QString& imei : server.accountImeis())
                if (!listed(data, imei, QStringLiteral("SERVER"))) return false;
            const QStringList shown = cardImeis(h);
            for (const QString& imei : DemoWorld::walkedImeis())
                if (!shown.contains(imei + QStringLiteral("/SERVER"))) return false;
            return shown.contains(kSimulatedImei + QStringLiteral("/COM"));
        };
        QVERIFY2(h.waitUntil(showsAccount, kLong),
                 qPrintable(QStringLiteral("step 1: the cards show ") + cardImeis(h).join(QStringLiteral(", "))));
        QVERIFY2(unlockTracker(), qPrintable(QStringLiteral("step 1: the port password dialog: ") + dialogText(h)));
        h.setPollPeriod(1s);

        // ---- 2. Open the account device from its card: the server's status, settings and sensors.
        DeviceCard* card = nullptr;
        for (auto* c : h.window().findChildren<DeviceCard*>())
            if (c->isVisible() && c->tracker() && c->tracker()->imei == kImei && c->tracker()->source == u"SERVER")
                card = c;
        QVERIFY2(card, "step 2: no card of the account device");
        http.clearRequests();
        QVERIFY(h.click(card));
        QVERIFY2(
            h.waitForScreen<Management>(kLong),
            qPrintable(QStringLiteral("step 2: the card did not open the management screen; toast: ") + h.toastText()));
        QVERIFY2(h.waitUntil([&] { return !h.overlayShown(); }, kLong), "step 2: the overlay stayed");
        QCOMPARE(h.find<QLabel>(QStringLiteral("managementTitle"))->text(), kImei);
        // The title tells the time since the device's last contact, from the server's timestamp:
        // an online device reported within its sending period (at most two minutes).
        QCOMPARE(h.find<QLabel>(QStringLiteral("wideStatus"))->text(), QStringLiteral("ONLINE    "));
        const QString since = h.find<QLabel>(QStringLiteral("wideSinceContact"))->text();
        QVERIFY2(QRegularExpression(QStringLiteral("^0 d\\. 00:0[0-2]:\\d\\d$")).match(since).hasMatch(),
                 qPrintable(QStringLiteral("step 2: the time since the last contact reads ") + since));
        for (const char* path : {"/api/status", "/api/settings", "/api/sensors", "/api/values", "/api/keys",
                                 "/emnify/simdata", "/tacho/tachogroup"})
            QVERIFY2(!http.requestsTo(QString::fromLatin1(path), FakeDeviceServer::kMainPort).isEmpty(),
                     qPrintable(QStringLiteral("step 2: the server was not asked for ") + QLatin1String(path)));
        const TrackerDataPtr device = data.selectedTracker;
        QVERIFY(device && device->imei == kImei && device->source == u"SERVER");
        const DemoDeviceServer::Device& held = *server.device(kImei);
        QCOMPARE(device->statuses.hwVer, QStringLiteral("TR10 / 1.2.3"));
        QCOMPARE(device->statuses.imsi, held.imsi);
        QCOMPARE(qsizetype(device->settings.size()), held.settings.size());
        QCOMPARE(setting(device, kPeriod), heldPeriod);
        QCOMPARE(device->sensors.size(), qsizetype(held.sensors.size()));
        QCOMPARE(device->settingKeys.size(), held.keys.size());
        QVERIFY(device->emnifyInfo);
        QCOMPARE(device->uuid, held.uuid);
        StatusScreen* status = openTab<StatusScreen>(h, SidebarTab::status, kLong);
        QVERIFY2(status, "step 2: the status tab did not open");
        QVERIFY2(
            h.waitUntil([&] { return h.find<QLabel>(QStringLiteral("operatorName"))->text().contains(u"Kyivstar"); }),
            qPrintable(QStringLiteral("step 2: the operator shown: ") +
                       h.find<QLabel>(QStringLiteral("operatorName"))->text()));
        // The server reports the codes of a working tracker: every state reads connected, with a fix.
        const auto badge = [&](const QString& name) {
            auto* b = h.window().findChild<status::StatusBadge*>(name + QStringLiteral("Badge"));
            return b && b->isVisible() ? b->text() : QStringLiteral("<hidden>");
        };
        for (const QString& name :
             {QStringLiteral("sim"), QStringLiteral("gsm"), QStringLiteral("gprs"), QStringLiteral("connection")})
            QVERIFY2(h.waitUntil([&] { return badge(name) == u"Connected"; }),
                     qPrintable(QStringLiteral("step 2: %1 reads %2").arg(name, badge(name))));
        QCOMPARE(badge(QStringLiteral("sync")), QStringLiteral("External antenna"));

        // ---- 3. Settings tab: edit the period, upload; the server holds it; a download reads it back.
        const QString newPeriod = heldPeriod == u"45" ? QStringLiteral("90") : QStringLiteral("45");
        const auto periodField = [&]() -> QLineEdit* {
            return openTab<SettingsScreen>(h, SidebarTab::settings, kLong) ? settingField(h, 1, kPeriod, kLong)
                                                                           : nullptr;
        };
        QLineEdit* period = periodField();
        QVERIFY2(period, "step 3: the period's field is not shown");
        QCOMPARE(period->text(), heldPeriod);
        QVERIFY(h.type(period, newPeriod));
        QVERIFY(h.waitUntil([&] { return setting(device, kPeriod) == newPeriod; }));
        QCOMPARE(server.setting(kImei, kPeriod), heldPeriod);  // nothing is sent before the upload
        UploadScreen* upload = openTab<UploadScreen>(h, SidebarTab::upload, kLong);
        QVERIFY2(upload, "step 3: the upload tab did not open");
        http.clearRequests();
        QVERIFY(h.click(QStringLiteral("uploadButton")));
        QVERIFY2(h.waitUntil([&] { return !upload->isBusy() && !h.overlayShown(); }, kLong),
                 "step 3: the upload did not end");
        QVERIFY2(h.waitUntil([&] { return server.setting(kImei, kPeriod) == newPeriod; }, kLong),
                 qPrintable(QStringLiteral("step 3: the server holds the period ") + server.setting(kImei, kPeriod) +
                            QStringLiteral("; ") + dialogText(h) + QStringLiteral("; toast ") + h.toastText()));
        const QList<RecordedRequest> settingWrites = http.requestsTo(QStringLiteral("/api/settings"));
        QVERIFY(!settingWrites.isEmpty() && settingWrites.last().method == "POST");
        QCOMPARE(settingWrites.last().queryValue(QStringLiteral("imei")), kImei);
        QCOMPARE(settingWrites.last().queryValue(QStringLiteral("reboot")), QStringLiteral("false"));
        QVERIFY(settingWrites.last().body.contains(QStringLiteral(R"("value":"%1")").arg(newPeriod).toUtf8()));
        QVERIFY(!http.requestsTo(QStringLiteral("/api/sensors")).isEmpty());
        QCOMPARE(device->originalSettings, device->settings);
        // A third value typed and not sent; the download brings back what the server holds.
        period = periodField();
        QVERIFY(period);
        QVERIFY(h.type(period, QStringLiteral("15")));
        QVERIFY(h.waitUntil([&] { return setting(device, kPeriod) == u"15"; }));
        upload = openTab<UploadScreen>(h, SidebarTab::upload, kLong);
        QVERIFY(upload);
        http.clearRequests();
        QVERIFY(h.click(QStringLiteral("downloadButton")));
        QVERIFY2(
            h.waitUntil([&] { return !upload->isBusy() && !h.overlayShown() && setting(device, kPeriod) == newPeriod; },
                        kLong),
            qPrintable(QStringLiteral("step 3: after the download the period is ") + setting(device, kPeriod)));
        QVERIFY(!http.requestsTo(QStringLiteral("/api/settings")).isEmpty());
        period = periodField();
        QVERIFY(period);
        QCOMPARE(period->text(), newPeriod);

        // ---- 4. SIM card tab: disable the card; the server's card is disabled.
        EmnifyScreen* sim = openTab<EmnifyScreen>(h, SidebarTab::emnify, kLong);
        QVERIFY2(sim, "step 4: the SIM card tab did not open");
        auto* state = h.find<QComboBox>(QStringLiteral("simStateField"));
        QVERIFY(state);
        QCOMPARE(state->currentIndex(), 0);  // enabled
        QVERIFY(held.sim && held.sim->status == u"Enabled");
        http.clearRequests();
        // The person picks "Disabled" in the drop-down.
        state->setCurrentIndex(1);
        emit state->activated(1);
        QVERIFY2(
            h.waitUntil([&] { return server.device(kImei)->sim->status == u"Disabled" && !h.overlayShown(); }, kLong),
            qPrintable(QStringLiteral("step 4: the server's card is ") + server.device(kImei)->sim->status +
                       QStringLiteral("; toast ") + h.toastText()));
        const QList<RecordedRequest> stateChanges = http.requestsTo(QStringLiteral("/emnify/status"));
        QCOMPARE(stateChanges.size(), 1);
        QCOMPARE(stateChanges[0].method, QByteArray("PUT"));
        QCOMPARE(stateChanges[0].queryValue(QStringLiteral("status")), QStringLiteral("Disabled"));
        QCOMPARE(stateChanges[0].queryValue(QStringLiteral("iccid")), held.imsi.chopped(1));
        QVERIFY(h.waitUntil([&] { return state->currentIndex() == 1; }));
        QVERIFY2(h.toastText().isEmpty(), qPrintable(QStringLiteral("step 4: toast ") + h.toastText()));

        // ---- 5. Tools page: a new description, saved; the server holds it.
        const QString description = QStringLiteral("Truck 7 reefer");
        QVERIFY2(openTab<CategoriesWidget>(h, SidebarTab::categories, kLong), "step 5: the Tools tab did not open");
        // The folders of the account are offered, not "USB", where the simulated trackers stand.
        auto* folders = h.find<QComboBox>(QStringLiteral("toolsFolderField"));
        QVERIFY(folders);
        QStringList offered;
        for (int i = 1; i < folders->count(); ++i) offered << folders->itemText(i);
        QCOMPARE(offered, (QStringList{QStringLiteral("Kyiv fleet"), QStringLiteral("Lviv depot"),
                                       QStringLiteral("Odesa port")}));
        QCOMPARE(folders->currentText(), QStringLiteral("Kyiv fleet"));
        QVERIFY(h.type(QStringLiteral("toolsDescriptionField"), description));
        http.clearRequests();
        QVERIFY(h.click(QStringLiteral("toolsSaveButton")));
        QVERIFY2(h.waitUntil([&] { return h.toastText() == t.savedSuccessfully(); }, kLong),
                 qPrintable(QStringLiteral("step 5: the toast after saving: ") + h.toastText()));
        QCOMPARE(server.device(kImei)->description, description);
        QCOMPARE(server.device(kImei)->folder, QStringLiteral("Kyiv fleet"));
        QCOMPARE(http.requestsTo(QStringLiteral("/api/folder")).size(), 1);
        QCOMPARE(device->description, description);

        // ---- 6. Status tab: the version table offers 1.2.4; the update goes through the server.
        status = openTab<StatusScreen>(h, SidebarTab::status, kLong);
        QVERIFY(status);
        QVERIFY2(
            h.waitUntil([&] { return h.find<QWidget>(QStringLiteral("firmwareUpdateButton"))->isVisible(); }, kLong),
            "step 6: no firmware update is offered");
        http.clearRequests();
        QVERIFY(h.click(QStringLiteral("firmwareUpdateButton")));
        QVERIFY2(
            h.waitUntil([&] { return dialogButton(h, QStringLiteral("appDialogSecondButton")) != nullptr; }, kLong),
            qPrintable(QStringLiteral("step 6: no confirmation; ") + dialogText(h)));
        QVERIFY(h.click(dialogButton(h, QStringLiteral("appDialogSecondButton"))));
        QVERIFY2(h.waitUntil([&] { return h.toastText() == t.updatedToast(); }, kLong),
                 qPrintable(QStringLiteral("step 6: the toast after the update: ") + h.toastText()));
        QCOMPARE(http.requestsTo(QStringLiteral("/api/fotacpu")).size(), 1);
        QCOMPARE(server.device(kImei)->sw, QStringLiteral("1.2.4"));
        QCOMPARE(server.device(kImei)->mcu, QStringLiteral("0.9.2"));
        QVERIFY(h.waitUntil([&] { return device->statuses.hwVer == u"TR10 / 1.2.4"; }, kLong));
        QVERIFY2(h.waitUntil([&] { return !h.find<QWidget>(QStringLiteral("firmwareUpdateButton"))->isVisible(); }),
                 "step 6: an update is still offered");

        // ---- 7. Side menu: add a device by IMEI and delete one; the next poll lists them so.
        QVERIFY2(toDashboard(), "step 7: the management screen did not go back to the dashboard");
        auto* dashboard = qobject_cast<Dashboard*>(h.current());
        QVERIFY(dashboard);
        const auto imeiAction = [&](const char* entry, const QString& imei) {
            dashboard->openDrawer();
            if (!h.click(QString::fromLatin1(entry))) return false;
            if (!h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("imeiField")); }, kLong)) return false;
            if (!h.type(QStringLiteral("imeiField"), imei)) return false;
            return h.click(QStringLiteral("imeiConfirm"));
        };
        QVERIFY(imeiAction("drawerAddDevice", kAdded));
        QVERIFY2(h.waitUntil([&] { return h.toastText() == t.deviceAddedSuccessfully(); }, kLong),
                 qPrintable(QStringLiteral("step 7: the toast after adding: ") + h.toastText()));
        QVERIFY(server.accountImeis().contains(kAdded));
        QVERIFY(h.waitUntil([&] { return h.dialogCount() == 0; }, kLong));
        QVERIFY(imeiAction("drawerDeleteDevice", kDeleted));
        QVERIFY2(h.waitUntil([&] { return h.toastText() == t.deletedSuccessfully(); }, kLong),
                 qPrintable(QStringLiteral("step 7: the toast after deleting: ") + h.toastText()));
        QVERIFY(!server.accountImeis().contains(kDeleted));
        QVERIFY(h.waitUntil([&] { return h.dialogCount() == 0; }, kLong));
        const qsizetype polls = http.requestsTo(QStringLiteral("/api/imeis")).size();
        QVERIFY2(h.waitUntil([&] { return http.requestsTo(QStringLiteral("/api/imeis")).size() > polls + 1; }, kLong),
                 "step 7: no poll came");
        QVERIFY2(h.waitUntil(
                     [&] {
                         return listed(data, kAdded, QStringLiteral("SERVER")) &&
                                !listed(data, kDeleted, QStringLiteral("SERVER"));
                     },
                     kLong),
                 "step 7: the list did not take the change");
        // The added device stands last in the list: its card is on the last page, the deleted one's
        // on none.
        QVERIFY(!cardImeis(h).contains(kDeleted + QStringLiteral("/SERVER")));
        QVERIFY(h.click(QStringLiteral("lastPageButton")));
        QVERIFY2(h.waitUntil([&] { return cardImeis(h).contains(kAdded + QStringLiteral("/SERVER")); }, kLong),
                 qPrintable(QStringLiteral("step 7: the last page shows ") + cardImeis(h).join(QStringLiteral(", "))));
        QVERIFY(h.click(QStringLiteral("firstPageButton")));
        QVERIFY(http.requestsTo(QStringLiteral("/api/device")).size() >= 2);

        // ---- 8. Log out, then recover the password with the PIN the account server sends.
        dashboard->openDrawer();
        QVERIFY(h.click(QStringLiteral("drawerLogout")));
        QVERIFY2(h.waitForScreen<LoginPage>(kLong), "step 8: the logout did not lead to the login page");
        QVERIFY(data.userInfo.token.isEmpty());
        const QString email = QString::fromLatin1(DemoAccountServer::kDemoEmail);
        const QString newPassword = QStringLiteral("fresh-demo-7");
        const auto askPin = [&]() -> QString {
            notices.clear();
            if (!h.find<QWidget>(QStringLiteral("recoveryButton"))->isVisible())
                h.click(QStringLiteral("showRecoveryButton"));
            if (!h.waitUntil([&] { return h.find<QWidget>(QStringLiteral("recoveryButton"))->isVisible(); }, kLong))
                return {};
            if (!h.type(QStringLiteral("recoveryEmailInput"), email)) return {};
            if (!h.click(QStringLiteral("recoveryButton"))) return {};
            if (!h.waitUntil([&] { return h.has<QWidget>(QStringLiteral("recoveryPin")); }, kLong)) return {};
            const QRegularExpression pinPattern(QStringLiteral("PIN for (\\S+) is (\\d+)"));
            for (const QString& n : notices)
                if (const auto m = pinPattern.match(n); m.hasMatch() && m.captured(1) == email) return m.captured(2);
            return {};
        };
        const auto answerPin = [&](const QString& pin) {
            return h.type(QStringLiteral("recoveryNewPassword"), newPassword) &&
                   h.type(QStringLiteral("recoveryPin"), pin) &&
                   h.click(dialogButton(h, QStringLiteral("appDialogSecondButton")));
        };
        const auto closeNotice = [&](const QString& message) {
            if (!h.waitUntil(
                    [&] {
                        return !h.has<QWidget>(QStringLiteral("recoveryPin")) &&
                               dialogText(h).contains(message.section(QLatin1Char('\n'), 0, 0)) && dialogButton(h);
                    },
                    kLong))
                return false;
            h.click(dialogButton(h));
            return h.waitUntil([&] { return h.dialogCount() == 0; }, kLong);
        };
        QString pin = askPin();
        QVERIFY2(!pin.isEmpty(),
                 qPrintable(QStringLiteral("step 8: no PIN was printed; notices: ") +
                            notices.join(QStringLiteral(" | ")) + QStringLiteral("; ") + dialogText(h)));
        QCOMPARE(world.servers()->account().pendingPin(email), pin);
        // A wrong PIN fails and changes nothing.
        QVERIFY(answerPin(pin == u"111111" ? QStringLiteral("222222") : QStringLiteral("111111")));
        QVERIFY2(closeNotice(t.errorTryAgainOrLogin()),
                 qPrintable(QStringLiteral("step 8: wrong PIN: ") + dialogText(h)));
        QCOMPARE(world.servers()->account().account(QString::fromLatin1(DemoWorld::kUser))->password,
                 QString::fromLatin1(DemoWorld::kPassword));
        // A new PIN asked for; the right one resets the password.
        pin = askPin();
        QVERIFY2(!pin.isEmpty(), "step 8: no second PIN was printed");
        notices.clear();
        QVERIFY(answerPin(pin));
        QVERIFY2(closeNotice(t.passwordResetDone()), qPrintable(QStringLiteral("step 8: right PIN: ") + dialogText(h)));
        QCOMPARE(world.servers()->account().account(QString::fromLatin1(DemoWorld::kUser))->password, newPassword);
        // The terminal that showed the PIN tells the password that signs in now.
        QString told;
        const QRegularExpression signInPattern(QStringLiteral("sign in as (\\S+) / (\\S+)$"));
        for (const QString& n : notices)
            if (const auto m = signInPattern.match(n); m.hasMatch() && m.captured(1) == DemoWorld::kUser)
                told = m.captured(2);
        QVERIFY2(told == newPassword,
                 qPrintable(QStringLiteral("step 8: the notices say ") + notices.join(QStringLiteral(" | "))));
        const QList<RecordedRequest> checks = world.accountServer().requestsTo(QStringLiteral("/api.php"));
        QVERIFY(checks.last().body.contains("user_recovery_check_new"));

        // ---- 9. Sign in with the new password, and log out again.
        if (!h.find<QWidget>(QStringLiteral("logInButton"))->isVisible()) h.click(QStringLiteral("recoveryBackButton"));
        QVERIFY(h.waitUntil([&] { return h.find<QWidget>(QStringLiteral("logInButton"))->isVisible(); }, kLong));
        QVERIFY2(logInAsDemo(h, told, kLong), "step 9: the new password did not sign in");
        QCOMPARE(data.userInfo.token, QString::fromLatin1(DemoWorld::kToken));
        unlockTracker();
        dashboard = qobject_cast<Dashboard*>(h.current());
        QVERIFY(dashboard);
        dashboard->openDrawer();
        QVERIFY(h.click(QStringLiteral("drawerLogout")));
        QVERIFY2(h.waitForScreen<LoginPage>(kLong), "step 9: the logout did not lead to the login page");
        QVERIFY(data.userInfo.token.isEmpty());
    }

    // The fleet takes more than a page of cards at the smallest window and at 1280 x 740, on the
    // dashboard and in its largest folder: the paging bar and the folder screen's paging row go
    // through the pages, each page full but the last, and no device on two pages.
    void pagingOverTheFleet() {
        DemoWorld world;
        QVERIFY(startWorld(world));
        ScreenHarness h({.serverSecond = 1s, .world = &world});
        prepareWalk(h, QStringLiteral(MORVEL_TEST_DATA "/../.."));
        Data& data = h.data();
        h.navigator().reset(new AuthGateway(data));
        QVERIFY(h.waitForScreen<LoginPage>(kLong));
        QVERIFY(logInAsDemo(h, QString::fromLatin1(DemoWorld::kPassword), kLong));
        QVERIFY2(unlockLockedTracker(h, world, kLong), qPrintable(dialogText(h)));
        const qsizetype fleet = DemoWorld::accountImeis().size() + world.ports().size();
        QVERIFY(h.waitUntil([&] { return data.devices().trackers.size() == fleet; }, kLong));
        const auto label = [&](const char* name) { return h.find<QLabel>(QString::fromLatin1(name))->text(); };
        // Goes through the pages with the button to the next one: each page is told as shown, is full
        // but for the last, and shows no card an earlier page showed; every card is seen once, and on
        // the last page the button is disabled.
        const auto walkPages = [&](const QString& at, int pages, qsizetype pageSize, qsizetype total,
                                   const QString& next, const std::function<bool(int)>& showsPage) {
            QStringList seen;
            for (int page = 1; page <= pages; ++page) {
                if (page > 1) QVERIFY(h.click(next));
                QVERIFY2(h.waitUntil([&] { return showsPage(page); }),
                         qPrintable(at + QStringLiteral("page %1 is not told").arg(page)));
                const qsizetype expected = page < pages ? pageSize : total - (pages - 1) * pageSize;
                QVERIFY2(h.waitUntil([&] { return cardImeis(h).size() == expected; }),
                         qPrintable(at + QStringLiteral("page %1 shows %2 cards of %3")
                                             .arg(page)
                                             .arg(cardImeis(h).size())
                                             .arg(expected)));
                for (const QString& card : cardImeis(h)) {
                    QVERIFY2(!seen.contains(card), qPrintable(at + card + QStringLiteral(" on two pages")));
                    seen << card;
                }
            }
            QCOMPARE(seen.size(), total);
            QVERIFY(!h.find<QWidget>(next)->isEnabled());
        };

        for (const QSize size : {AppWindow::kMinimumSize, QSize(1280, 740)}) {
            const QString at = QStringLiteral("%1x%2: ").arg(size.width()).arg(size.height());
            const int before = data.devices().pageSize;
            h.window().resize(size);
            // The page size follows the window after its frame (each of these windows holds another
            // number of cards than the one before): the first page is then full.
            QVERIFY2(
                h.waitUntil([&] {
                    return data.devices().pageSize != before && cardImeis(h).size() == data.devices().pageSize;
                }),
                qPrintable(
                    at +
                    QStringLiteral("%1 cards for a page of %2").arg(cardImeis(h).size()).arg(data.devices().pageSize)));
            if (size == AppWindow::kMinimumSize) QCOMPARE(data.devices().pageSize, 10);
            const int pages = data.totalPages();
            QVERIFY2(pages >= 2, qPrintable(at + QStringLiteral("%1 cards a page").arg(data.devices().pageSize)));
            QCOMPARE(pages, int((fleet + data.devices().pageSize - 1) / data.devices().pageSize));
            QVERIFY2(h.waitUntil([&] {
                return h.has<QWidget>(QStringLiteral("paginationBar")) &&
                       label("totalPagesLabel") == QString::number(pages);
            }),
                     qPrintable(at + QStringLiteral("no paging bar of %1 pages").arg(pages)));
            walkPages(at, pages, data.devices().pageSize, fleet, QStringLiteral("nextPageButton"),
                      [&](int page) { return label("currentPageLabel") == QString::number(page); });
            if (QTest::currentTestFailed()) return;
            QVERIFY(h.click(QStringLiteral("firstPageButton")));
            QVERIFY(h.waitUntil([&] { return label("currentPageLabel") == u"1"; }));
        }

        // The folder of 40 devices, on the folder screen.
        QVERIFY(h.click(QStringLiteral("dashboardViewToggle")));
        FolderWidget* tile = nullptr;
        QVERIFY(h.waitUntil([&] {
            for (auto* f : h.window().findChildren<FolderWidget*>())
                if (f->isVisible() && f->folderName() == DemoWorld::pagedFolder()) tile = f;
            return tile != nullptr;
        }));
        QVERIFY(h.click(tile));
        auto* folder = h.waitForScreen<FolderScreen>(kLong);
        QVERIFY(folder);
        qsizetype inFolder = 0;
        for (const TrackerDataPtr& d : data.devices().trackers) inFolder += d->folder == DemoWorld::pagedFolder();
        const AppLocalizations& t = AppLocalizations::current();
        for (const QSize size : {AppWindow::kMinimumSize, QSize(1280, 740)}) {
            const QString at = QStringLiteral("%1x%2: ").arg(size.width()).arg(size.height());
            h.window().resize(size);
            // Cards per folder page: a column for each 200 of the width, a row for each 200 of
            // the height under the first 100.
            const int pageSize = (size.width() / 200) * ((size.height() - 100) / 200);
            const int pages = int((inFolder + pageSize - 1) / pageSize);
            QVERIFY2(pages >= 2, qPrintable(at + QStringLiteral("%1 devices in the folder").arg(inFolder)));
            QVERIFY2(h.waitUntil([&] {
                return data.devices().folderPageSize == pageSize && label("folderPageText") == t.pageOfTotal(1, pages);
            }),
                     qPrintable(at + label("folderPageText")));
            QVERIFY(h.find<QWidget>(QStringLiteral("folderScreenPager"))->isVisible());
            walkPages(at, pages, pageSize, inFolder, QStringLiteral("folderNextPage"),
                      [&](int page) { return label("folderPageText") == t.pageOfTotal(page, pages); });
            if (QTest::currentTestFailed()) return;
            for (int page = pages - 1; page >= 1; --page) {
                QVERIFY(h.click(QStringLiteral("folderPreviousPage")));
                QVERIFY2(h.waitUntil([&] { return label("folderPageText") == t.pageOfTotal(page, pages); }),
                         qPrintable(at + label("folderPageText")));
            }
        }
    }
};

QTEST_MAIN(TestDemoAccount)
#include "tst_demoaccount.moc"
