// What a screen reader is told, read from the accessible tree of the real window over the demo
// world: the login page, the dashboard, the management screen of an account device and of a
// serial tracker, and each of their tabs; on the serial tracker's sensors tab, its list with rows
// ticked, its batch delete's confirmation and its editor. Every control it reaches has a name; none
// is named by an icon font's glyph, no field or drop-down is named by the value it holds, and
// nothing says it has the focus when its widget has not. Texts on screen (labels) are never glyphs
// either: an icon is drawn, not read out.

#include "state/Data.h"
#include "AccessibleTree.h"
#include "DemoWalk.h"
#include "DemoWorld.h"
#include "ScreenHarness.h"
#include "ui/shell/cards/DeviceCard.h"
#include "ui/shell/login/AuthGateway.h"
#include "ui/shell/login/LoginPage.h"
#include "ui/shell/management/Management.h"
#include "ui/sensors/SensorsMainListView.h"
#include "ui/sensors/SensorsScreen.h"

#include <QAccessible>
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

    // The sensors tab as a reader meets it. Two rows are ticked through the reader's own action on
    // their tick cells, and the tree then names both as checked check boxes, by their rows; the edit
    // and delete cells are buttons named by their rows. The batch delete's confirmation, opened
    // while a cell of the list has the focus, leaves nothing under it focused; it is cancelled and
    // both sensors stay. The edit button, pressed by its action, opens the editor.
    void readSensorList(ScreenHarness& h, const QString& device, QStringList& faults) {
        auto* sensors = openTab<SensorsScreen>(h, SidebarTab::sensors, kLong);
        QVERIFY2(sensors, qPrintable(device + QStringLiteral(": no sensors tab")));
        auto* list = sensors->findChild<SensorsMainListView*>();
        QVERIFY(list);
        SensorListTable* table = list->table();
        QVERIFY(h.waitUntil([&] { return table->isVisible() && table->model()->rowCount() >= 2; }, kLong));
        QAccessibleTableInterface* grid = QAccessible::queryAccessibleInterface(table)->tableInterface();
        QVERIFY2(grid, "the sensor list is not a table to a reader");
        for (int row : {0, 1}) {
            QAccessibleInterface* tick = grid->cellAt(row, colCheck);
            QVERIFY(tick && tick->actionInterface());
            QVERIFY(tick->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            tick->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        }
        QCOMPARE(list->model()->selection().count(), 2);

        const QList<DeviceSensorRow>& rows = list->model()->rows();
        QStringList checked, unchecked, buttons;
        for (const AccessibleNode& n : accessibleNodes(&h.window())) {
            if (n.widget != table || n.className == QLatin1String("morvel::SensorListTable")) continue;
            if (n.role == QAccessible::CheckBox) (n.state.checked ? checked : unchecked) << n.name;
            if (n.role == QAccessible::Button) buttons << n.name;
        }
        QStringList ticked, rowButtons;
        for (int row = 0; row < rows.size(); ++row) {
            const QString which = QStringLiteral("sensor %1 (%2)").arg(rows[row].position, rows[row].ipsName);
            if (row < 2) ticked << QStringLiteral("Select ") + which;
            rowButtons << QStringLiteral("Edit ") + which << QStringLiteral("Delete ") + which;
        }
        QCOMPARE(checked, ticked);
        QCOMPARE(unchecked.size(), rows.size() - 2);
        QCOMPARE(buttons, rowButtons);
        faults << faultsOf(h, device + QStringLiteral(" sensor list, two rows ticked"));

        // A cell has the focus; the confirmation takes it.
        table->setFocus(Qt::OtherFocusReason);
        table->setCurrentIndex(table->model()->index(0, colIps));
        QVERIFY(h.waitUntil([&] { return table->hasFocus(); }));
        list->confirmAndBatchDelete();
        QVERIFY(h.waitUntil([&] { return h.dialogCount() == 1 && !table->hasFocus(); }, kLong));
        faults << faultsOf(h, device + QStringLiteral(" batch delete confirmation"));
        QVERIFY(h.click(QStringLiteral("appDialogFirstButton")));
        QVERIFY(h.waitUntil([&] { return h.dialogCount() == 0; }));
        QCOMPARE(table->model()->rowCount(), rows.size());

        QAccessibleInterface* edit = grid->cellAt(0, colEdit);
        QVERIFY(edit && edit->actionInterface());
        edit->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(h.waitUntil([&] { return sensors->viewMode() == SensorsViewMode::editSensor; }, kLong));
        h.waitUntil([&] { return !h.overlayShown(); }, kLong);
        faults << faultsOf(h, device + QStringLiteral(" sensor editor"));
        sensors->setToSensorPage();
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
        if (QTest::currentTestFailed()) return;
        readSensorList(h, QStringLiteral("serial tracker"), faults);
        if (QTest::currentTestFailed()) return;

        faults.removeDuplicates();
        // Each on a line of its own: a failure message is cut at a length.
        for (const QString& f : faults) qWarning().noquote() << f;
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 faults, listed above").arg(faults.size())));
    }
};

QTEST_MAIN(TestAccessibleTree)
#include "tst_accessibletree.moc"
