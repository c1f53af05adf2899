#pragma once
// What the tests that walk the real window over the demo world share: their preferences in a
// folder of their own, the harness made ready for the walk, and the steps they take on the login
// page, the management screen and its dialogs.
//
//     void initTestCase() { keepPreferencesIn(prefsDir.path(), QStringLiteral("tst_demoworld")); }
//     ...
//     DemoWorld world;
//     QVERIFY(startWorld(world));
//     ScreenHarness h({.serverSecond = 1s, .world = &world});
//     prepareWalk(h, QStringLiteral(MORVEL_TEST_DATA "/../.."));
//     h.navigator().reset(new AuthGateway(h.data()));
//     QVERIFY(h.waitForScreen<LoginPage>(kLong));
//     QVERIFY(logInAsDemo(h, QString::fromLatin1(DemoWorld::kPassword), kLong));
//     ...
//     auto* upload = openTab<UploadScreen>(h, SidebarTab::upload, kLong);
//     QVERIFY2(upload, qPrintable(dialogText(h)));

#include "ScreenHarness.h"
#include "model/TrackerData.h"
#include "ui/shell/ShellRules.h"
#include "ui/shell/management/Management.h"

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>

#include <chrono>

namespace morvel::testbed {

class DemoWorld;

// The simulated tracker that the walks open from its card: not in the demo account, so it is
// reached over its port alone.
inline const QString kSimulatedPort = QStringLiteral("COM4");
inline const QString kSimulatedImei = QStringLiteral("860000000000002");

// How long a walk waits for what goes through the demo world's servers and trackers: generous,
// as the whole suite runs side by side with the walks.
constexpr std::chrono::seconds kLong{30};

// The application's preferences (QSettings) under the organisation "morvel-tests" and the test's
// own name, kept in the folder and emptied; for initTestCase.
void keepPreferencesIn(const QString& folder, const QString& application);

// Starts the world with its device server on a loopback address of its own and the account's and
// scheme's servers on another one (both free, LoopbackAddress.h); false, with a failure that says
// why, when it cannot start.
bool startWorld(DemoWorld& world);

// "<IMEI>/<source>" of every device card the dashboard shows, sorted.
QStringList cardImeis(ScreenHarness& h);

// Makes the harness ready for a walk: a window large enough for every tab, secrets kept with a
// fake protector, and the sensor catalogues read from assets/json below the asset root (the
// source tree's, for the catalogues the application ships).
void prepareWalk(ScreenHarness& h, const QString& assetRoot);

// On the login page: types the demo account's name and the password, logs in and waits for the
// dashboard; false when a field or the button is missing (a failure is then recorded) or the
// dashboard does not come in time.
bool logInAsDemo(ScreenHarness& h, const QString& password, std::chrono::milliseconds timeout);

// On the dashboard: answers the locked simulated tracker's port password dialog with its password
// until the tracker is unlocked and its card is listed; false (with a warning that says what stays)
// when that does not come in time.
bool unlockLockedTracker(ScreenHarness& h, DemoWorld& world, std::chrono::milliseconds timeout);

// Chooses a tab of the management screen and waits for its screen, shown and refreshed; null when
// the management screen is not current or the screen does not come. A screen of the same kind
// that an earlier visit left behind fails the test (the screen is still given). Each of the two
// waits lasts up to the timeout: the harness's own five seconds unless told.
template <typename S>
S* openTab(ScreenHarness& h, SidebarTab tab, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    auto* management = qobject_cast<Management*>(h.current());
    if (!management) return nullptr;
    if (!h.click(management->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(int(tab))))) return nullptr;
    S* screen = nullptr;
    h.waitUntil(
        [&] {
            screen = qobject_cast<S*>(management->tabScreen());
            return screen && screen->isVisible() && screen->refreshCount() > 0;
        },
        timeout);
    if (screen && !h.waitUntil([&] { return h.window().findChildren<S*>().size() == 1; }, timeout))
        QTest::qFail(qPrintable(QStringLiteral("an earlier %1 stays").arg(S::staticMetaObject.className())), __FILE__,
                     __LINE__);
    return screen;
}

// On the settings tab: expands the group (when it is collapsed) and gives the setting's one
// visible field; null when the group's header does not come in time or the field does not show.
QLineEdit* settingField(ScreenHarness& h, int group, const QString& id, std::chrono::milliseconds timeout);

// The value the device's record holds for the setting: "<none>" when it holds none, "<no device>"
// when there is no record.
QString setting(const TrackerDataPtr& device, const QString& id);

// What the topmost dialog says (its name and its visible labels), for failure messages.
QString dialogText(ScreenHarness& h);

// The visible button of the topmost dialog with the object name (the single one when the name is
// empty); null when there is no dialog, or not exactly one such button.
QPushButton* dialogButton(ScreenHarness& h, const QString& name = QString());

}  // namespace morvel::testbed
