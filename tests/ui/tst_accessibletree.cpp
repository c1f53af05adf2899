// What a screen reader is told, read from the accessible tree of the real window over the demo
// world: the login page, the dashboard, the management screen of an account device and of a
// serial tracker, and each of their tabs. Every control it reaches has a name; none is named by an
// icon font's glyph, and no field or drop-down is named by the value it holds. Texts on screen
// (labels) are never glyphs either: an icon is drawn, not read out.

#include "state/Data.h"
#include "AccessibleTree.h"
#include "DemoWalk.h"
#include "DemoWorld.h"
#include "ScreenHarness.h"
#include "ui/shell/cards/DeviceCard.h"
#include "ui/shell/login/AuthGateway.h"
#include "ui/shell/login/LoginPage.h"
#include "ui/shell/management/Management.h"

#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace morvel;
using namespace morvel::testbed;
using namespace std::chrono_literals;

namespace {

QStringList faultsOf(ScreenHarness& h, const QString& where) {
    QStringList faults = accessibleFaults(&h.window());
    for (QString& f : faults) f.prepend(where + QStringLiteral(": "));
    faults.removeDuplicates();
    return faults;
}

DeviceCard* cardOf(ScreenHarness& h, const std::function<bool(const TrackerDataPtr&)>& which) {
    for (auto* c : h.window().findChildren<DeviceCard*>())
        if (c->isVisible() && c->tracker() && which(c->tracker())) return c;
    return nullptr;
}

}  // namespace

class TestAccessibleTree : public QObject {
    Q_OBJECT

    QTemporaryDir prefsDir;

    // Every visible tab of the management screen, each read once it is shown.
    void readTabs(ScreenHarness& h, const QString& device, QStringList& faults) {
        auto* management = qobject_cast<Management*>(h.current());
        QVERIFY2(management, qPrintable(device + QStringLiteral(": no management screen")));
        faults << faultsOf(h, device + QStringLiteral(" management"));
        const QList<SidebarTabButton*> tabs = management->findChildren<SidebarTabButton*>();
        int read = 0;
        for (SidebarTabButton* tab : tabs) {
            if (!tab->isVisible()) continue;
            QVERIFY(h.click(tab));
            QVERIFY2(
                h.waitUntil([&] { return management->tabScreen() && management->tabScreen()->isVisible(); }, kLong),
                qPrintable(device + QStringLiteral(": the tab %1 showed no screen").arg(tab->objectName())));
            h.waitUntil([&] { return !h.overlayShown() && h.dialogCount() == 0; }, kLong);
            faults << faultsOf(h, device + QStringLiteral(" ") + tab->objectName());
            ++read;
        }
        QVERIFY2(read >= 4, qPrintable(device + QStringLiteral(": only %1 tabs").arg(read)));
    }

private slots:
    void initTestCase() { keepPreferencesIn(prefsDir.path(), QStringLiteral("tst_accessibletree")); }

    void everyScreenTellsItsControls() {
        QAccessible::setActive(true);
        DemoWorld world;
        QVERIFY(startWorld(world));
        ScreenHarness h({.serverSecond = 1s, .world = &world});
        prepareWalk(h, QStringLiteral(MORVEL_TEST_DATA "/../.."));
        QStringList faults;

        h.navigator().reset(new AuthGateway(h.data()));
        QVERIFY(h.waitForScreen<LoginPage>(kLong));
        faults << faultsOf(h, QStringLiteral("login page"));

        QVERIFY(logInAsDemo(h, QString::fromLatin1(DemoWorld::kPassword), kLong));
        const auto isAccount = [](const TrackerDataPtr& t) { return t->source == u"SERVER"; };
        const auto isSimulated = [](const TrackerDataPtr& t) {
            return t->source == u"COM" && t->imei == kSimulatedImei;
        };
        QVERIFY(h.waitUntil([&] { return cardOf(h, isAccount) && cardOf(h, isSimulated); }, kLong));
        // The locked tracker asks for its port password; it is answered so that nothing covers the
        // dashboard.
        QVERIFY(h.waitUntil([&] { return h.has<QLineEdit>(QStringLiteral("appDialogInput")); }, kLong));
        faults << faultsOf(h, QStringLiteral("port password dialog"));
        QVERIFY(h.type(QStringLiteral("appDialogInput"), QString::fromLatin1(DemoWorld::kLockedPassword)));
        QVERIFY(h.click(QStringLiteral("appDialogSecondButton")));
        QVERIFY2(h.waitUntil([&] { return h.dialogCount() == 0 && !h.overlayShown(); }, kLong),
                 qPrintable(dialogText(h)));
        faults << faultsOf(h, QStringLiteral("dashboard"));

        QVERIFY(h.click(cardOf(h, isAccount)));
        QVERIFY(h.waitForScreen<Management>(kLong));
        QVERIFY(h.waitUntil([&] { return !h.overlayShown(); }, kLong));
        readTabs(h, QStringLiteral("account device"), faults);
        if (QTest::currentTestFailed()) return;

        h.navigator().pop();
        QVERIFY(h.waitUntil([&] { return cardOf(h, isSimulated) != nullptr; }, kLong));
        QVERIFY(h.click(cardOf(h, isSimulated)));
        QVERIFY(h.waitForScreen<Management>(kLong));
        QVERIFY(h.waitUntil([&] { return !h.overlayShown(); }, kLong));
        readTabs(h, QStringLiteral("serial tracker"), faults);

        faults.removeDuplicates();
        // Each on a line of its own: a failure message is cut at a length.
        for (const QString& f : faults) qWarning().noquote() << f;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(faults.size())));
    }
};

QTEST_MAIN(TestAccessibleTree)
#include "tst_accessibletree.moc"
