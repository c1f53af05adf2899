// The management screen on the screen harness: a device opened from its card lands on it with
// the tabs its source and SIM data allow; each tab hosts its screen, created when the tab is
// chosen and kept through the state's notifications; the wide and narrow layouts at 1230; the
// status line's colours; and both back controls putting the main context back, so that a locked
// device's dialog raised afterwards opens on the screen below.

#include "AccessibleTree.h"
#include "DeviceFixture.h"
#include "state/Data.h"
#include "ScreenHarness.h"
#include "ui/kit/AppTheme.h"
#include "ui/shell/cards/DeviceGrid.h"
#include "ui/shell/cards/TileGrid.h"
#include "ui/shell/management/Management.h"
#include "ui/shell/Transitions.h"
#include "ui/sensors/SensorsScreen.h"
#include "ui/tools/CategoriesWidget.h"
#include "ui/tools/settings/SettingsScreen.h"
#include "ui/tools/EmnifyScreen.h"
#include "ui/tools/UploadScreen.h"
#include "ui/tools/status/StatusScreen.h"
#include "ui/tools/backup/BackUpScreen.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>

using namespace morvel;
using morvel::testbed::ScreenHarness;

namespace {

// A device that has been read already, so opening it goes straight to the management screen.
TrackerDataPtr readDevice(const QString& source, bool sim, const QString& status = QStringLiteral("online")) {
    auto d = TrackerData::create({.imei = QStringLiteral("352000000000042"),
                                  .version = QStringLiteral("K1 / 2.0.5"),
                                  .source = source,
                                  .description = QStringLiteral("Truck 7"),
                                  .folder = QStringLiteral("Fleet"),
                                  .status = status,
                                  .timestamp = QString::number(QDateTime::currentMSecsSinceEpoch() - 90'061'000),
                                  .uuid = QStringLiteral("AB12")});
    testbed::markRead(*d);
    if (sim) d->emnifyInfo = EmnifyInfo{};
    return d;
}

QStringList shownTabs(ScreenHarness& h, Management* m) {
    QStringList out;
    for (int i = 0; i <= int(SidebarTab::emnify); ++i) {
        auto* b = m->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(i));
        if (b && b->isVisibleTo(m)) out << b->text();
    }
    Q_UNUSED(h);
    return out;
}

struct Opened {
    ScreenHarness h;
    QPointer<Screen> below;
    QPointer<Management> management;
    explicit Opened(TrackerDataPtr device, int width = 1280, int height = 760) {
        h.window().resize(width, height);
        h.data().devices().trackers << device;
        below = h.push(new TrackerGridView(h.data()));
        h.data().mainContext = below.data();
        auto* grid = qobject_cast<TrackerGridView*>(below.data())->grid();
        QTRY_VERIFY(grid->tileAt(0));
        h.click(grid->tileAt(0));
        management = h.waitForScreen<Management>();
    }
};

bool hasColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 20 && std::abs(c.green() - colour.green()) < 20 &&
                std::abs(c.blue() - colour.blue()) < 20)
                return true;
        }
    return false;
}

}  // namespace

class TestManagement : public QObject {
    Q_OBJECT
private slots:
    void tabsByDevice_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("sim");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("COM") << "COM" << false << QStringList{"State", "Settings", "Sensors", "Backup", "Sync"};
        QTest::newRow("COM with SIM data")
            << "COM" << true << QStringList{"State", "Settings", "Sensors", "Backup", "Sync", "Sim card"};
        QTest::newRow("account device") << "SERVER" << false
                                        << QStringList{"State", "Settings", "Sensors", "Tools", "Backup", "Sync"};
        QTest::newRow("account device with SIM data")
            << "SERVER" << true << QStringList{"State", "Settings", "Sensors", "Tools", "Backup", "Sync", "Sim card"};
    }
    void tabsByDevice() {
        QFETCH(QString, source);
        QFETCH(bool, sim);
        QFETCH(QStringList, tabs);
        Opened o(readDevice(source, sim));
        QVERIFY(o.management);
        QTRY_COMPARE(shownTabs(o.h, o.management), tabs);
        QCOMPARE(o.h.find<QLabel>(QStringLiteral("managementTitle"))->text(), QStringLiteral("352000000000042"));
        // The status tab first, each tab hosting its screen when chosen.
        QCOMPARE(o.management->selectedTab(), SidebarTab::status);
        for (int i = 0; i <= int(SidebarTab::emnify); ++i) {
            auto* b = o.management->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(i));
            if (!b->isVisibleTo(o.management)) continue;
            QVERIFY(o.h.click(b));
            QTRY_VERIFY(o.management->tabScreen());
            if (b->tab() == SidebarTab::categories) {
                QVERIFY(qobject_cast<CategoriesWidget*>(o.management->tabScreen()));
            } else if (b->tab() == SidebarTab::sensors) {
                QVERIFY(qobject_cast<SensorsScreen*>(o.management->tabScreen()));
            } else if (b->tab() == SidebarTab::settings) {
                QVERIFY(qobject_cast<SettingsScreen*>(o.management->tabScreen()));
            } else if (b->tab() == SidebarTab::upload) {
                QVERIFY(qobject_cast<UploadScreen*>(o.management->tabScreen()));
            } else if (b->tab() == SidebarTab::emnify) {
                QVERIFY(qobject_cast<EmnifyScreen*>(o.management->tabScreen()));
            } else if (b->tab() == SidebarTab::status) {
                QVERIFY(qobject_cast<StatusScreen*>(o.management->tabScreen()));
            } else if (b->tab() == SidebarTab::backup) {
                QVERIFY(qobject_cast<BackUpScreen*>(o.management->tabScreen()));
            } else {
                auto* title = o.h.find<QLabel>(QStringLiteral("tabPlaceholderTitle"), o.management->tabScreen());
                QVERIFY(title);
                QTRY_COMPARE(title->text(), b->text());
            }
            QVERIFY(b->isChecked());
        }
        // The status line belongs to devices of the account only.
        QCOMPARE(o.h.find<QWidget>(QStringLiteral("wideStatus"))->isVisibleTo(o.management), source == "SERVER");
    }

    // Opened for a tab other than the status tab, the screen builds that tab's screen alone (no
    // status screen built and dropped before it); the status tab's is built when it is chosen.
    void opensOnTheChosenTabAlone_data() {
        QTest::addColumn<int>("tab");
        QTest::newRow("settings") << int(SidebarTab::settings);
        QTest::newRow("sensors") << int(SidebarTab::sensors);
        QTest::newRow("SIM card") << int(SidebarTab::emnify);
    }
    void opensOnTheChosenTabAlone() {
        QFETCH(int, tab);
        testbed::DeviceFixture f(readDevice("SERVER", true), {.window = QSize(1280, 760)});
        QPointer<Screen> page = f.openTab(SidebarTab(tab));
        QVERIFY(page);
        Management* m = f.management();
        QCOMPARE(m->selectedTab(), SidebarTab(tab));
        QVERIFY(m->findChildren<StatusScreen*>().isEmpty());
        QTRY_VERIFY(page->isVisible());
        for (int i = 0; i <= int(SidebarTab::emnify); ++i)
            QCOMPARE(m->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(i))->isChecked(), i == tab);
        QVERIFY(f.h.click(m->findChild<SidebarTabButton*>(QStringLiteral("tab_0"))));
        QTRY_VERIFY(qobject_cast<StatusScreen*>(m->tabScreen()));
        QTRY_VERIFY(page.isNull());
    }

    // The screen comes in with a fade that paints its widgets once they have changed and not at
    // each of its frames: the chosen tab's accent is there from the start (no accent animation on
    // a screen still fading in), and a tab chosen in the middle of the fade is painted once, then
    // shown by the frames that follow.
    void theFadeInPaintsTheScreenOnce_data() {
        QTest::addColumn<int>("tapped");
        QTest::newRow("on the status tab") << -1;
        QTest::newRow("the backup tab tapped mid-fade") << int(SidebarTab::backup);
        QTest::newRow("the SIM card tab tapped mid-fade") << int(SidebarTab::emnify);
    }
    void theFadeInPaintsTheScreenOnce() {
        QFETCH(int, tapped);
        Opened o(readDevice("SERVER", true));
        QVERIFY(o.management);
        QPointer<FadeEffect> fade = qobject_cast<FadeEffect*>(o.management->graphicsEffect());
        QVERIFY(fade);
        auto* animation = fade->findChild<QPropertyAnimation*>();
        QVERIFY(animation);
        animation->pause();
        const auto frame = [&](double at) {
            animation->setCurrentTime(int(animation->duration() * at));
            QCoreApplication::processEvents();
            o.h.window().repaint();
        };
        QTRY_VERIFY(qobject_cast<StatusScreen*>(o.management->tabScreen()));
        frame(0.2);
        for (auto* button : o.management->findChildren<SidebarTabButton*>()) {
            auto* accent = button->findChild<QVariantAnimation*>();
            QVERIFY(!accent || accent->state() != QAbstractAnimation::Running);
        }
        if (tapped >= 0) {
            auto* button = o.management->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(tapped));
            QVERIFY(button);
            // The press and the release paint nothing at once: the button's new look comes with
            // the next frame, not as a picture of the whole screen taken inside the tap.
            const int beforeTap = fade->pictures();
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
            QCOMPARE(fade->pictures(), beforeTap);
            QTRY_COMPARE(o.management->selectedTab(), SidebarTab(tapped));
            QTRY_VERIFY(!qobject_cast<StatusScreen*>(o.management->tabScreen()));
            frame(0.3);
            QVERIFY(o.management->tabScreen()->isVisible());
        }
        // The layout's own passes that showing a screen starts are over.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        frame(0.35);
        const int pictures = fade->pictures();
        QVERIFY(pictures >= 1);
        for (double at : {0.4, 0.5, 0.6, 0.7, 0.8, 0.9}) frame(at);
        QCOMPARE(fade->pictures(), pictures);
        animation->resume();
        QTRY_VERIFY(!o.management->graphicsEffect());
    }

    // A screen reader hears the side tabs as page tabs named by their labels, the chosen one
    // selected; pressing one through it chooses it.
    void tabsAreAnnouncedAsSelectableTabs() {
        Opened o(readDevice("SERVER", false));
        QVERIFY(o.management);
        auto* status =
            o.management->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(int(SidebarTab::status)));
        auto* settings =
            o.management->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(int(SidebarTab::settings)));
        QVERIFY(status && settings);
        QAccessibleInterface* statusTab = QAccessible::queryAccessibleInterface(status);
        QAccessibleInterface* settingsTab = QAccessible::queryAccessibleInterface(settings);
        QVERIFY(statusTab && settingsTab);
        for (QAccessibleInterface* tab : {statusTab, settingsTab}) {
            QCOMPARE(tab->role(), QAccessible::PageTab);
            QVERIFY(tab->state().focusable);
            QVERIFY(tab->state().selectable);
            QVERIFY(!tab->state().checkable);
        }
        QCOMPARE(statusTab->text(QAccessible::Name), status->text());
        QCOMPARE(settingsTab->text(QAccessible::Name), settings->text());
        QVERIFY(statusTab->state().selected && statusTab->state().checked);
        QVERIFY(!settingsTab->state().selected && !settingsTab->state().checked);

        QAccessibleActionInterface* press = settingsTab->actionInterface();
        QVERIFY(press);
        QVERIFY(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
        press->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(o.management->selectedTab(), SidebarTab::settings);
        QVERIFY(settingsTab->state().selected);
        QVERIFY(!statusTab->state().selected);
    }

    // Enter and Return choose a focused tab, as Space does.
    void keysChooseTheFocusedTab_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keysChooseTheFocusedTab() {
        QFETCH(int, key);
        Opened o(readDevice("SERVER", false));
        QVERIFY(o.management);
        auto* sensors =
            o.management->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(int(SidebarTab::sensors)));
        QVERIFY(sensors);
        sensors->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(sensors->hasFocus());
        QVERIFY(o.h.keyOnFocus(Qt::Key(key)));
        QTRY_COMPARE(o.management->selectedTab(), SidebarTab::sensors);
        QVERIFY(qobject_cast<SensorsScreen*>(o.management->tabScreen()));
        // The chosen tab keeps a focus ring of the theme inside its primary border.
        const QColor ring = AppTheme::current().focusRing;
        // Across the middle of the tab, just inside its top border (the card begins 1 below the
        // button's top, the ring 3 inside it).
        const auto ringDrawn = [&] {
            const QImage shot = sensors->grab().toImage();
            return hasColour(shot.copy(shot.width() / 2 - 10, 3, 20, 3), ring);
        };
        QTRY_VERIFY(ringDrawn());
        sensors->clearFocus();
        QTRY_VERIFY(!ringDrawn());
    }

    // Tab goes from the app bar's back arrow straight to the first tab.
    void tabLeadsFromTheBackArrowToTheTabs() {
        Opened o(readDevice("SERVER", false));
        QVERIFY(o.management);
        auto* back = o.management->findChild<QWidget*>(QStringLiteral("managementBackButton"));
        back->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(back->hasFocus());
        QVERIFY(o.h.keyOnFocus(Qt::Key_Tab));
        QCOMPARE(QApplication::focusWidget(),
                 o.management->findChild<QWidget*>(QStringLiteral("tab_%1").arg(int(SidebarTab::status))));
    }

    // The screen's frame (the app bar, the side tabs and the title block) as a screen reader finds
    // it, in the wide and the narrow layout: every control named, none by a glyph.
    void frameIsNamedForScreenReaders_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 1000;
    }
    void frameIsNamedForScreenReaders() {
        QFETCH(int, width);
        Opened o(readDevice("SERVER", true), width);
        QVERIFY(o.management);
        for (const char* part : {"managementAppBar", "managementSidePanel"}) {
            auto* frame = o.management->findChild<QWidget*>(QLatin1String(part));
            QVERIFY2(frame, part);
            QCOMPARE(testbed::accessibleFaultText(frame), QString());
        }
        QStringList names;
        for (const testbed::AccessibleNode& n : testbed::accessibleNodes(o.management)) names << n.name;
        QVERIFY(names.contains(AppLocalizations::current().backButton()));
        QVERIFY(names.contains(AppLocalizations::current().simCardLabel()));
    }

    void controllersFilledOnOpening() {
        Opened o(readDevice("SERVER", false));
        QCOMPARE(o.h.data().descriptionController.text(), QStringLiteral("Truck 7"));
        QCOMPARE(o.h.data().tachoUuidController.text(), QStringLiteral("AB12"));
    }

    void tabScreenSurvivesNotifications() {
        Opened o(readDevice("SERVER", false));
        auto* tools =
            o.management->findChild<SidebarTabButton*>(QStringLiteral("tab_%1").arg(int(SidebarTab::categories)));
        QVERIFY(o.h.click(tools));
        QPointer<Screen> page = o.management->tabScreen();
        auto* field = o.h.find<QLineEdit>(QStringLiteral("toolsDescriptionField"));
        QVERIFY(o.h.type(field, QStringLiteral("Truck 8")));
        field->setCursorPosition(3);
        const int refreshes = page->refreshCount();
        o.h.data().notifyListeners();
        QTRY_VERIFY(page->refreshCount() > refreshes);
        QCOMPARE(o.management->tabScreen(), page.data());
        QVERIFY(field->hasFocus());
        QCOMPARE(field->text(), QStringLiteral("Truck 8"));
        QCOMPARE(field->cursorPosition(), 3);
        // Another tab: the Tools screen goes.
        QVERIFY(o.h.click(o.management->findChild<SidebarTabButton*>(QStringLiteral("tab_0"))));
        QTRY_VERIFY(page.isNull());
    }

    void wideOrNarrow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<bool>("listScrolls");
        QTest::newRow("1229 narrow") << 1229 << 760 << false << false;
        QTest::newRow("1230 wide") << 1230 << 760 << true << false;
        // The smallest window: the tab list scrolls, its bar beside the tabs, never over them.
        QTest::newRow("940 x 510 narrow") << 940 << 510 << false << true;
    }
    void wideOrNarrow() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, wide);
        QFETCH(bool, listScrolls);
        Opened o(readDevice("SERVER", false), width, height);
        QTRY_COMPARE(o.h.find<QScrollArea>(QStringLiteral("managementTabList"))->verticalScrollBar()->isVisible(),
                     listScrolls);
        QTRY_COMPARE(o.management->isWide(), wide);
        QCOMPARE(o.h.find<QWidget>(QStringLiteral("managementTabPicture"))->isVisibleTo(o.management), wide);
        QCOMPARE(o.h.find<QWidget>(QStringLiteral("managementCircleBack"))->isVisibleTo(o.management), wide);
        QCOMPARE(o.h.find<QWidget>(QStringLiteral("narrowTitleBlock"))->isVisibleTo(o.management), !wide);
        auto* side = o.h.find<QWidget>(QStringLiteral("managementSidePanel"));
        QCOMPARE(side->width(), wide ? 440 : 200);
        // The panel (picture and tab list) is as high as the window less 160 (wide) or 56 (narrow),
        // and below the app bar.
        auto* panel = o.h.find<QWidget>(QStringLiteral("managementPanel"));
        QTRY_COMPARE(panel->height(), o.h.window().height() - (wide ? 160 : 56));
        QCOMPARE(panel->mapTo(&o.h.window(), QPoint(0, 0)).y(), 56);
        // The selected tab is drawn whole inside the column: its right border (primary colour) shows
        // in the column's pixels on the button's middle line, not cut off at the column's edge.
        auto* selected = o.h.find<QWidget>(QStringLiteral("tab_0"));
        const int middle = selected->mapTo(side, QPoint(0, selected->height() / 2)).y();
        const QImage drawn = side->grab().toImage();
        const QColor primary = AppTheme::current().scheme.primary;
        int rightmost = -1;
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, middle);
            if (std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) +
                    std::abs(c.blue() - primary.blue()) <
                90)
                rightmost = x;
        }
        const int buttonRight = selected->mapTo(side, QPoint(selected->width() - 1, 0)).x();
        QVERIFY2(buttonRight < side->width() && rightmost > buttonRight - 6,
                 qPrintable(QStringLiteral("button ends at %1, border drawn to %2, column %3")
                                .arg(buttonRight)
                                .arg(rightmost)
                                .arg(side->width())));
        // The model line: the record's version in the wide layout, the status record's in the narrow.
        QTRY_COMPARE(o.h.find<QLabel>(QString(wide ? "wideModelLine" : "narrowModelLine"))->text(),
                     QStringLiteral("K1 / 2.0.5"));
        QTRY_VERIFY(o.h.find<QLabel>(QString(wide ? "wideSinceContact" : "narrowSinceContact"))
                        ->text()
                        .startsWith(QStringLiteral("1 d. 01:01:0")));
    }

    // The tab buttons are drawn at least 52 high, and the selected one's border is the primary
    // colour itself, not a pale blend of it, in both layouts.
    void tabButtonsDrawn_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 940;
    }
    void tabButtonsDrawn() {
        QFETCH(int, width);
        Opened o(readDevice("SERVER", true), width);
        auto* selected = o.h.find<QWidget>(QStringLiteral("tab_0"));
        auto* other = o.h.find<QWidget>(QStringLiteral("tab_1"));
        QTRY_VERIFY(selected->isVisible() && other->isVisible());
        const QColor primary = AppTheme::current().scheme.primary;
        const QImage drawn = selected->grab().toImage();
        // Down the button's middle column: the first and last rows of the border.
        const int x = drawn.width() / 2;
        int top = -1, bottom = -1;
        for (int y = 0; y < drawn.height(); ++y) {
            const QColor c = drawn.pixelColor(x, y);
            if (std::abs(c.red() - primary.red()) + std::abs(c.green() - primary.green()) +
                    std::abs(c.blue() - primary.blue()) <
                24) {
                if (top < 0) top = y;
                bottom = y;
            }
        }
        QVERIFY2(top >= 0, "no border in the primary colour");
        QVERIFY2(bottom - top + 1 >= 52, qPrintable(QStringLiteral("drawn %1 high").arg(bottom - top + 1)));
        // The buttons do not overlap one another.
        QVERIFY(selected->geometry().bottom() < other->geometry().top());
        QVERIFY(other->height() >= 52);
    }

    void statusColours_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("online");
        QTest::newRow("ONLINE") << "ONLINE" << true;
        QTest::newRow("offline") << "offline" << false;
        QTest::newRow("other") << "sleeping" << false;
    }
    void statusColours() {
        QFETCH(QString, status);
        QFETCH(bool, online);
        Opened o(readDevice("SERVER", false, status));
        auto* label = o.h.find<QLabel>(QStringLiteral("wideStatus"));
        QTRY_COMPARE(label->text(), status.toUpper() + QStringLiteral("    "));
        const AppStatusColors colours = AppStatusColors::of(&AppTheme::current());
        const QImage image = label->grab().toImage();
        QCOMPARE(hasColour(image, colours.success), online);
        QCOMPARE(hasColour(image, colours.error), !online);
    }

    void backRestoresMainContext_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("app bar arrow") << "managementBackButton";
        QTest::newRow("round button") << "managementCircleBack";
    }
    void backRestoresMainContext() {
        QFETCH(QString, control);
        Opened o(readDevice("COM", false));
        QCOMPARE(o.h.data().mainContext.data(), o.management.data());
        QObject* dialogScreen = nullptr;
        o.h.bridge().alertDialog = [&](QObject* screen, const QString&, Command) {
            dialogScreen = screen;
            Data::showErrorDialog = false;
        };
        QVERIFY(o.h.click(control));
        QTRY_VERIFY(o.management.isNull());
        QCOMPARE(o.h.current(), o.below.data());
        QCOMPARE(o.h.data().mainContext.data(), o.below.data());
        o.h.data().onPassError(StreamComDev{QStringLiteral("COM3"), {QStringLiteral("UART:CLOSE")}, Command::INFO});
        QCOMPARE(dialogScreen, o.below.data());
    }
};

QTEST_MAIN(TestManagement)
#include "tst_management.moc"
