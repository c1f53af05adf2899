// The device grid, its cards and the paging bar on the screen harness: cards of the current page
// in order, only the cards in view built, the badge's colours, the cut subtitle with its tooltip,
// the copy menu through the clipboard seam with its toasts, and the paging bar's buttons.

#include "state/Data.h"
#include "Pixels.h"
#include "AccessibleTree.h"
#include "ScreenHarness.h"
#include "ui/kit/AppTheme.h"
#include "ui/shell/cards/DeviceCard.h"
#include "ui/shell/cards/DeviceGrid.h"
#include "ui/shell/cards/Folders.h"
#include "ui/shell/ShellRules.h"
#include "ui/shell/cards/TileGrid.h"
#include "ui/shell/dashboard/DevicePoll.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace morvel;
using morvel::testbed::ScreenHarness;

namespace {

// Builds one tracker with a fixed version "K1 / 2.0.5" and folder "Fleet". By default it comes
// from SERVER, is online and has no description. The subtitle and copy-menu tests rely on this
// version string being what a card falls back to and copies.
TrackerDataPtr device(const QString& imei, const QString& source = QStringLiteral("SERVER"),
                      const QString& status = QStringLiteral("online"), const QString& description = {}) {
    // Fields not named in the designated initializer keep TrackerData's defaults, so each device
    // starts with empty statuses.
    return TrackerData::create({.imei = imei,
                                .version = QStringLiteral("K1 / 2.0.5"),
                                .source = source,
                                .description = description,
                                .folder = QStringLiteral("Fleet"),
                                .status = status});
}

// Appends `count` SERVER devices that are online, with 15-digit IMEIs made of a 10-digit prefix
// and the index zero-padded to five digits. For example, i = 7 gives "352000000000007". The IMEIs
// stay distinct for any count below 100000.
void fill(Data& data, int count) {
    // Devices go in by index, so a test can reason about which device sits at which list position
    // and page.
    for (int i = 0; i < count; ++i)
        data.devices().trackers << device(QStringLiteral("3520000000%1").arg(i, 5, 10, QChar('0')));
}

// The colour at the badge's left middle, inside its circle.
QColor badgeColour(StatusBadge* badge) {
    // grab() renders the badge at its current size, so the sampled point depends on the badge's
    // laid-out geometry.
    const QImage image = badge->grab().toImage();
    return image.pixelColor(4, image.height() / 2);
}

// Compares each of red, green and blue within a tolerance below 12 and ignores alpha. This absorbs
// antialiasing and blending: (100,100,100) is near (111,100,100) but not (112,100,100).
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 &&
           std::abs(a.blue() - b.blue()) < 12;
}

// The account's list as the device server sends it: each device as the fixture has it, but the
// ones named in `offline` offline.
QByteArray pollReply(const QList<TrackerDataPtr>& devices, const QStringList& offline) {
    // One JSON object per device. Its status is the fixture's own unless the IMEI is listed in
    // `offline`.
    QStringList items;
    // The IMEI and status are inserted by plain string formatting, so they must hold only
    // characters that need no JSON escaping, as the fixture's values do.
    for (const TrackerDataPtr& d : devices)
        items << QStringLiteral("{\"imei\":\"%1\",\"hw\":\"K1\",\"sw\":\"2.0.5\",\"status\":\"%2\"}")
                     .arg(d->imei, offline.contains(d->imei) ? QStringLiteral("offline") : d->status);
    // An empty device list yields "[]".
    return ('[' + items.join(',') + ']').toUtf8();
}

}  // namespace

// Each slot builds its own ScreenHarness and so starts from a fresh Data and window; nothing
// carries over between tests.
class TestDeviceCards : public QObject {
    Q_OBJECT
private slots:
    // With a page size of 3 and four devices there are two pages. The COM device sorts first (222,
    // 111, 333, 444), so page 1 holds only 444.
    void gridShowsThePageInOrder() {
        ScreenHarness h;
        // The window width fixes the grid's viewport width, which the tiling check below is
        // computed from.
        h.window().resize(600, 700);
        h.data().devices().pageSize = 3;
        h.data().devices().currentPage = 5;  // beyond the last page: lowered by the state
        h.data().devices().trackers << device("111111111111111") << device("222222222222222", "COM")
                                    << device("333333333333333") << device("444444444444444");
        // The grid fills through the event loop after the push, hence the QTRY waits that follow.
        auto* view = h.push(new TrackerGridView(h.data()));
        QTRY_COMPARE(view->grid()->count(), 1);
        // The out-of-range page 5 is clamped to the last page: ceil(4 / 3) - 1 = 1.
        QCOMPARE(h.data().devices().currentPage, 1);
        auto* card = qobject_cast<DeviceCard*>(view->grid()->tileAt(0));
        QVERIFY(card);
        QCOMPARE(card->tracker()->imei, QStringLiteral("444444444444444"));

        // Going back to page 0 shows a full page of three.
        h.data().changeCurrentPage(0);
        QTRY_COMPARE(view->grid()->count(), 3);
        // COM devices first.
        QCOMPARE(qobject_cast<DeviceCard*>(view->grid()->tileAt(0))->tracker()->imei,
                 QStringLiteral("222222222222222"));
        // The tiles stand where the tiling puts them for the grid's width.
        const GridTiling tiling = gridTiling(view->grid()->viewport()->width());
        // The expected x places the first tile at 8 with a gap of 10 before the second. With a
        // tile size of 180, for example, the second tile sits at 198. The x is rounded while the
        // size is truncated, matching how the grid is expected to place tiles.
        QCOMPARE(view->grid()->tileAt(1)->x(), qRound(8 + tiling.tile + 10));
        // Tiles are square: width and height both equal the tiling's tile size.
        QCOMPARE(view->grid()->tileAt(1)->width(), int(tiling.tile));
        QCOMPARE(view->grid()->tileAt(1)->height(), int(tiling.tile));

        // The search text filters the list, and only one IMEI contains "333".
        h.data().devices().searchController.setText(QStringLiteral("333"));
        QTRY_COMPARE(view->grid()->count(), 1);
        QCOMPARE(qobject_cast<DeviceCard*>(view->grid()->tileAt(0))->tracker()->imei,
                 QStringLiteral("333333333333333"));
    }

    // Puts 400 devices on one page in a small window. The grid must count all 400 but build
    // widgets only for the tiles in view.
    void onlyCardsInViewAreBuilt() {
        ScreenHarness h;
        h.window().resize(600, 400);
        // A page size of 400 keeps all devices on a single page, so paging does not hide any of
        // them.
        h.data().devices().pageSize = 400;
        fill(h.data(), 400);
        auto* view = h.push(new TrackerGridView(h.data()));
        QTRY_COMPARE(view->grid()->count(), 400);
        const int built = view->grid()->builtTiles();
        // On failure the message prints the built count. Fewer than 40 means only roughly the
        // visible rows exist.
        QVERIFY2(built > 0 && built < 40, qPrintable(QString::number(built)));
        QVERIFY(view->grid()->tileAt(0));
        // tileAt returns null for an index whose widget has not been built.
        QVERIFY(!view->grid()->tileAt(399));
        // Scrolling to the very bottom must build the last tile and release the first.
        view->grid()->verticalScrollBar()->setValue(view->grid()->verticalScrollBar()->maximum());
        QTRY_VERIFY(view->grid()->tileAt(399));
        QVERIFY(!view->grid()->tileAt(0));
        // Tiles leaving the view are reused; at most a partial row more is built.
        QVERIFY(view->grid()->builtTiles() <= built + gridTiling(view->grid()->viewport()->width()).columns);
    }

    // A poll that changes one device: the grid keeps its tiles, each showing the device it showed,
    // the focused card keeps the focus and the scroll position stays; the changed card shows the
    // change. A poll that changes nothing does not even notify.
    void pollChangesOnlyTheCardsThatChanged() {
        // The view is scrolled to the middle so that the tiles under test are ones built after
        // scrolling, not the initial ones.
        ScreenHarness h;
        h.window().resize(600, 400);
        h.data().devices().pageSize = 60;
        fill(h.data(), 60);
        for (const TrackerDataPtr& d : h.data().devices().trackers) d->statuses.hwVer = d->version;
        auto* view = h.push(new TrackerGridView(h.data()));
        QTRY_COMPARE(view->grid()->count(), 60);
        QScrollBar* scroll = view->grid()->verticalScrollBar();
        // Half the scroll range is enough to push tile 0 out of view, which the next wait
        // confirms.
        scroll->setValue(scroll->maximum() / 2);
        QTRY_VERIFY(!view->grid()->tileAt(0));
        // std::map orders by index, so begin() is the lowest built index and the third entry is a
        // different, later card.
        std::map<int, QWidget*> tiles;
        for (int i = 0; i < 60; ++i)
            if (QWidget* tile = view->grid()->tileAt(i)) tiles[i] = tile;
        // At least three built tiles are needed so that the focused card (first) and the changed
        // card (third) differ; four are required.
        QVERIFY(tiles.size() >= 4);
        const int focused = tiles.begin()->first;
        const int changed = std::next(tiles.begin(), 2)->first;
        tiles[focused]->setFocus();
        QTRY_VERIFY(tiles[focused]->hasFocus());
        const int scrolled = scroll->value();
        std::map<int, TrackerDataPtr> shown;
        for (const auto& [i, tile] : tiles) shown[i] = qobject_cast<DeviceCard*>(tile)->tracker();
        // The refresh count is recorded before the poll so the test can see that exactly this
        // reply triggered a refresh.
        const int refreshes = view->refreshCount();
        const QString changedImei = qobject_cast<DeviceCard*>(tiles[changed])->tracker()->imei;
        // applyReply returns an empty string when the reply is accepted. The reply marks only
        // `changedImei` offline and sends every other device as it already is.
        QCOMPARE(devicepoll::applyReply(h.data(), pollReply(h.data().devices().trackers, {changedImei})), QString());
        QTRY_VERIFY(view->refreshCount() > refreshes);
        // The short wait lets deferred layout or focus work run, so the checks below see the
        // settled state.
        QTest::qWait(50);

        QCOMPARE(view->grid()->count(), 60);
        QCOMPARE(scroll->value(), scrolled);
        for (const auto& [i, tile] : tiles) {
            // Comparing widget pointers proves the tiles were kept, not rebuilt with equal
            // content.
            QCOMPARE(view->grid()->tileAt(i), tile);
            QCOMPARE(qobject_cast<DeviceCard*>(tile)->tracker(), shown[i]);
        }
        QVERIFY(tiles[focused]->hasFocus());
        QVERIFY(h.data().devices().trackers.size() == 60);
        // The changed card's badge has left the primary colour for the offline one.
        QVERIFY(near(badgeColour(tiles[changed]->findChild<StatusBadge*>()), QColor(0x9e, 0x9e, 0x9e)));

        // The same reply again changes nothing: no notice, no refresh.
        const int before = view->refreshCount();
        // After the first reply the data already holds that device as offline. pollReply copies
        // each status from the data, so an empty offline list reproduces the current state
        // exactly.
        QCOMPARE(devicepoll::applyReply(h.data(), pollReply(h.data().devices().trackers, {})), QString());
        QTest::qWait(50);
        // An identical reply must cause no refresh, even though the state was updated in place.
        QCOMPARE(view->refreshCount(), before);
        for (const auto& [i, tile] : tiles) QCOMPARE(view->grid()->tileAt(i), tile);
        QVERIFY(tiles[focused]->hasFocus());
    }

    // The focused card's device moves on the page (a device before it leaves the list): the focus
    // goes with it. The focused device itself leaves: the focus stays at its place, on the card
    // that comes there; the last one leaves: on the card before.
    void focusFollowsItsDeviceAcrossRefreshes() {
        ScreenHarness h;
        h.window().resize(900, 700);
        // Six devices on one page in a window large enough that every card is built.
        h.data().devices().pageSize = 6;
        fill(h.data(), 6);
        auto* view = h.push(new TrackerGridView(h.data()));
        QTRY_COMPARE(view->grid()->count(), 6);
        const auto cardOf = [&](int i) { return qobject_cast<DeviceCard*>(view->grid()->tileAt(i)); };
        cardOf(3)->setFocus();
        QTRY_VERIFY(cardOf(3)->hasFocus());
        // The device itself is kept, not the card, so the test can follow where it ends up after
        // the list shrinks.
        const TrackerDataPtr focused = cardOf(3)->tracker();

        // Removing the device at index 1 shifts the focused device from position 3 to position 2.
        h.data().devices().trackers.removeAt(1);
        // Editing the list directly does not signal anything; notifyListeners makes the view
        // refresh.
        h.data().notifyListeners();
        QTRY_COMPARE(view->grid()->count(), 5);
        QTRY_COMPARE(QApplication::focusWidget(), cardOf(2));
        QCOMPARE(cardOf(2)->tracker(), focused);

        // Index 2 now holds the focused device itself. After removal, position 2 shows the device
        // that was at position 3, and the focus must stay on that position.
        h.data().devices().trackers.removeAt(2);
        h.data().notifyListeners();
        QTRY_COMPARE(view->grid()->count(), 4);
        QTRY_COMPARE(QApplication::focusWidget(), cardOf(2));
        QCOMPARE(cardOf(2)->tracker(), h.data().devices().trackers[2]);

        // Focus moves to the last card (position 3 of 4) to test removing the final device.
        cardOf(3)->setFocus();
        QTRY_VERIFY(cardOf(3)->hasFocus());
        // With the focused last device gone, no card stands at position 3, so the focus falls back
        // to position 2, the new last card.
        h.data().devices().trackers.removeLast();
        h.data().notifyListeners();
        QTRY_COMPARE(view->grid()->count(), 3);
        QTRY_COMPARE(QApplication::focusWidget(), cardOf(2));
    }

    // Rows cover both sources and both letter cases of "online". The primary colour is expected
    // only for the online rows; offline and empty statuses are not.
    void badgeColours_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("primary");
        QTest::newRow("account device ONLINE") << "SERVER"
                                               << "ONLINE" << true;
        QTest::newRow("COM device online") << "COM"
                                           << "online" << true;
        QTest::newRow("offline") << "SERVER"
                                 << "offline" << false;
        QTest::newRow("no status") << "SERVER"
                                   << "" << false;
    }
    // Builds a grid with the single device and samples its badge's fill colour.
    void badgeColours() {
        QFETCH(QString, source);
        QFETCH(QString, status);
        QFETCH(bool, primary);
        ScreenHarness h;
        h.data().devices().trackers << device("111111111111111", source, status);
        auto* view = h.push(new TrackerGridView(h.data()));
        QTRY_VERIFY(view->grid()->tileAt(0));
        auto* badge = h.find<StatusBadge>(QStringLiteral("statusBadge"), view);
        QVERIFY(badge);
        const QColor drawn = badgeColour(badge);
        QCOMPARE(near(drawn, AppTheme::current().scheme.primary), primary);
        // Any badge that is not primary must show the one expected non-primary colour, not just
        // some other colour.
        if (!primary) QVERIFY(near(drawn, QColor(0x9e, 0x9e, 0x9e)));
        // The icon in the middle is white.
        const QImage image = badge->grab().toImage();
        bool white = false;
        // Scans the 16-by-16 square from (12,12) to (27,27) for a pure white pixel; one is enough.
        // This assumes the badge image is at least 28 pixels on each side.
        for (int x = 12; x < 28 && !white; ++x)
            for (int y = 12; y < 28 && !white; ++y) white = image.pixelColor(x, y) == QColor(Qt::white);
        QVERIFY(white);
    }

    // The description "Truck of the north." is 19 characters and shown whole. At 20 characters the
    // text is cut to its first 17 characters plus "...", and the full text moves to the tooltip.
    void subtitleCutWithTooltip_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("19 whole") << "Truck of the north."
                                  << "Truck of the north."
                                  << "";
        QTest::newRow("20 cut") << "Truck of the north 2"
                                << "Truck of the nort..."
                                << "Truck of the north 2";
        // With no description the subtitle shows the version instead, with no tooltip.
        QTest::newRow("no description: the model") << ""
                                                   << "K1 / 2.0.5"
                                                   << "";
        // The tags must appear literally, which the PlainText check below confirms.
        QTest::newRow("markup stays text") << "<b>bold</b>"
                                           << "<b>bold</b>"
                                           << "";
    }
    void subtitleCutWithTooltip() {
        QFETCH(QString, description);
        QFETCH(QString, shown);
        QFETCH(QString, tooltip);
        ScreenHarness h;
        h.data().devices().trackers << device("111111111111111", "SERVER", "online", description);
        auto* view = h.push(new TrackerGridView(h.data()));
        QTRY_VERIFY(view->grid()->tileAt(0));
        auto* subtitle = h.find<QLabel>(QStringLiteral("deviceSubtitle"), view);
        QVERIFY(subtitle);
        QCOMPARE(subtitle->text(), shown);
        // Plain text format is what keeps a description from being read as rich text.
        QCOMPARE(subtitle->textFormat(), Qt::PlainText);
        QCOMPARE(subtitle->toolTip(), tooltip);
    }

    // The last row checks that an empty description leaves the clipboard untouched and shows a
    // different toast.
    void copyMenu_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("toast");
        QTest::newRow("IMEI") << "copyImei"
                              << "Truck"
                              << "111111111111111"
                              << "IMEI copied to the clipboard";
        QTest::newRow("version") << "copyVersion"
                                 << "Truck"
                                 << "K1 / 2.0.5"
                                 << "Version copied to the clipboard";
        QTest::newRow("description") << "copyDescription"
                                     << "Truck"
                                     << "Truck"
                                     << "Description copied to the clipboard";
        QTest::newRow("empty description copies nothing") << "copyDescription"
                                                          << ""
                                                          << "before"
                                                          << "Description is empty";
    }
    void copyMenu() {
        QFETCH(QString, entry);
        QFETCH(QString, description);
        QFETCH(QString, clipboard);
        QFETCH(QString, toast);
        ScreenHarness h;
        // Seeding the clipboard with "before" lets a row prove that nothing was written.
        h.clipboard().setText(QStringLiteral("before"));
        h.data().devices().trackers << device("111111111111111", "SERVER", "online", description);
        auto* view = h.push(new TrackerGridView(h.data()));
        QTRY_VERIFY(view->grid()->tileAt(0));
        QWidget* card = view->grid()->tileAt(0);
        // The right-click at (30,30) opens the card's menu at that point.
        QTest::mouseClick(card, Qt::RightButton, {}, QPoint(30, 30));
        QMenu* menu = nullptr;
        // The menu is looked up by object name among the card's children. It is assigned inside
        // the wait because it appears only after the click is processed.
        QTRY_VERIFY((menu = card->findChild<QMenu*>(QStringLiteral("deviceCardMenu"))) != nullptr);
        QTRY_VERIFY(menu->isVisible());
        // At the pointer.
        QCOMPARE(menu->pos(), card->mapToGlobal(QPoint(30, 30)));
        // The menu has exactly three entries: IMEI, version and description.
        QCOMPARE(menu->actions().size(), 3);
        QAction* action = menu->findChild<QAction*>(entry);
        QVERIFY(action);
        action->trigger();
        QCOMPARE(h.clipboard().text(), clipboard);
        QTRY_COMPARE(h.toastText(), toast);
        // Nothing opened the device.
        QCOMPARE(h.navigator().depth(), 1);
    }

    // The menu's entries are 48 high with icons of 20: the information glyph (a disc filling 5/6
    // of its em) is painted some 16 px across, not shrunk to the menu's small icon size.
    void copyMenuIconsAtTheirSize() {
        ScreenHarness h;
        h.data().devices().trackers << device("111111111111111", "SERVER", "online", "Truck");
        auto* view = h.push(new TrackerGridView(h.data()));
        QTRY_VERIFY(view->grid()->tileAt(0));
        auto* card = qobject_cast<DeviceCard*>(view->grid()->tileAt(0));
        QVERIFY(card);
        QMenu* menu = card->showDeviceMenu(card->mapToGlobal(QPoint(30, 30)));
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        const QImage shot = menu->grab().toImage();
        // The glyph is expected in the on-primary-container colour, so that colour identifies its
        // pixels.
        const QColor ink = AppTheme::current().scheme.onPrimaryContainer;
        // Every entry must be at least 48 pixels high.
        for (QAction* action : menu->actions()) QVERIFY(menu->actionGeometry(action).height() >= 48);
        const QRect item = menu->actionGeometry(menu->findChild<QAction*>(QStringLiteral("copyVersion")));
        // The glyph's run of inked columns from the item's left, ending at the first gap.
        int first = -1, last = -1, top = item.bottom(), bottom = item.top();
        for (int x = item.left(); x < item.right(); ++x) {
            bool inked = false;
            for (int y = item.top(); y <= item.bottom(); ++y)
                if (testbed::pixelsNear(shot, QRect(x, y, 1, 1), ink, 60) == 1) {
                    inked = true;
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            if (inked && first < 0) first = x;
            if (inked) last = x;
            // Stops at the first clear column after the run, so the entry's text further right is
            // not counted as part of the icon.
            if (!inked && first >= 0) break;
        }
        QVERIFY(first >= 0);
        // Width and height must each be at least 15, and the width at most 20, matching a glyph
        // painted at about 16 pixels.
        QVERIFY2(last - first + 1 >= 15, qPrintable(QStringLiteral("icon %1 wide").arg(last - first + 1)));
        QVERIFY2(bottom - top + 1 >= 15, qPrintable(QStringLiteral("icon %1 high").arg(bottom - top + 1)));
        QVERIFY(last - first + 1 <= 20);
        menu->close();
    }

    // Each enabled string lists the first, previous, next and last buttons in order, where '1'
    // means enabled.
    void pagingButtons_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("devices");
        QTest::addColumn<QString>("enabled");  // first, previous, next, last
        // With 45 devices at 20 per page there are 3 pages. Page 0 can only go forward, page 2
        // only back, and a single page of 5 devices disables all four buttons.
        QTest::newRow("first page") << 0 << 45 << "0011";
        QTest::newRow("middle page") << 1 << 45 << "1111";
        QTest::newRow("last page") << 2 << 45 << "1100";
        QTest::newRow("one page") << 0 << 5 << "0000";
    }
    void pagingButtons() {
        QFETCH(int, page);
        QFETCH(int, devices);
        QFETCH(QString, enabled);
        ScreenHarness h;
        fill(h.data(), devices);
        // The page is set before the bar exists, so the bar must read it on creation.
        h.data().devices().currentPage = page;
        auto* bar = h.push(new PaginationBar(h.data()));
        const QStringList names{"firstPageButton", "previousPageButton", "nextPageButton", "lastPageButton"};
        QTRY_COMPARE(h.find<QLabel>(QStringLiteral("currentPageLabel"), bar)->text(), QString::number(page + 1));
        // Rounds up: (45 + 19) / 20 = 3 and (5 + 19) / 20 = 1.
        QCOMPARE(h.find<QLabel>(QStringLiteral("totalPagesLabel"), bar)->text(), QString::number((devices + 19) / 20));
        QString state;
        // Builds the state string in the order of `names`, one character per button.
        for (const QString& n : names) state += h.find<QToolButton>(n, bar)->isEnabled() ? '1' : '0';
        QCOMPARE(state, enabled);
        QCOMPARE(h.find<QToolButton>(names[0], bar)->toolTip(), QStringLiteral("First page"));
        QCOMPARE(h.find<QToolButton>(names[3], bar)->toolTip(), QStringLiteral("Last page"));
        // A reader hears the position as one text between the buttons, in the order they stand, not
        // as four labels.
        QStringList read;
        // Collects non-empty accessible names in tree order. The position text must be a single
        // entry between the previous and next buttons.
        for (const testbed::AccessibleNode& n : testbed::accessibleNodes(bar))
            if (!n.name.isEmpty()) read << n.name;
        QCOMPARE(read, (QStringList{"First page", "Previous page",
                                    QStringLiteral("Page %1 of %2").arg(page + 1).arg((devices + 19) / 20), "Next page",
                                    "Last page"}));
    }

    // With 45 devices on 3 pages, the clicks go last → 2, previous → 1, next → 2 and first → 0,
    // each checked after the state updates.
    void pagingButtonsMoveThePage() {
        ScreenHarness h;
        fill(h.data(), 45);
        h.push(new PaginationBar(h.data()));
        QVERIFY(h.click(QStringLiteral("lastPageButton")));
        QTRY_COMPARE(h.data().devices().currentPage, 2);
        QVERIFY(h.click(QStringLiteral("previousPageButton")));
        QTRY_COMPARE(h.data().devices().currentPage, 1);
        QVERIFY(h.click(QStringLiteral("nextPageButton")));
        QTRY_COMPARE(h.data().devices().currentPage, 2);
        QVERIFY(h.click(QStringLiteral("firstPageButton")));
        QTRY_COMPARE(h.data().devices().currentPage, 0);
    }

    void barIsPaintedInThePrimaryContainer() {
        ScreenHarness h;
        fill(h.data(), 45);
        auto* bar = h.push(new PaginationBar(h.data()));
        h.window().resize(600, 300);
        QTRY_VERIFY(bar->width() > 100);
        const QImage image = bar->grab().toImage();
        // The point at x = 20 lies inside the bar's filled card; the point at x = 4 must be
        // outside it, in the bar's margin.
        QCOMPARE(image.pixelColor(20, image.height() / 2), AppTheme::current().scheme.primaryContainer);
        QVERIFY(image.pixelColor(4, image.height() / 2) != AppTheme::current().scheme.primaryContainer);
        // An enabled arrow stands out of the card (on the first page: next and last), a disabled one
        // is faded, and both can be seen.
        const auto darkest = [&](const QString& name) {
            auto* button = h.find<QToolButton>(name, bar);
            const QImage icon = image.copy(QRect(button->mapTo(bar, QPoint(0, 0)), button->size()));
            int least = 255;
            for (int y = 0; y < icon.height(); ++y)
                for (int x = 0; x < icon.width(); ++x) least = std::min(least, icon.pixelColor(x, y).lightness());
            return least;
        };
        const int card = AppTheme::current().scheme.primaryContainer.lightness();
        // On page 0, next is enabled and must be over 100 darker than the card, while first is
        // disabled.
        QVERIFY2(darkest(QStringLiteral("nextPageButton")) < card - 100, "an enabled arrow stands out");
        // The disabled arrow must still be at least 20 darker than the card so it stays visible.
        QVERIFY(darkest(QStringLiteral("firstPageButton")) < card - 20);
        // The enabled arrow must be darker than the disabled one.
        QVERIFY(darkest(QStringLiteral("nextPageButton")) < darkest(QStringLiteral("firstPageButton")));
    }

    // The heading must equal each language's own string, not one language's text reused in the
    // other.
    void noDevicesTexts() {
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("uk")}) {
            ScreenHarness h({.language = language});
            auto* empty = h.push(new NoDevices);
            auto* heading = h.find<QLabel>(QStringLiteral("emptyStateHeading"), empty);
            QVERIFY(heading);
            QCOMPARE(heading->text(), AppLocalizations::forLanguage(language).noDevicesFound());
        }
    }

    // Every wrapped text of an empty state has the height it needs at the width it is given, and
    // the texts of the card and the tip stand apart, in both languages, at the window's default
    // and minimum sizes.
    void emptyStatesFitTheirTexts_data() {
        QTest::addColumn<bool>("folders");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        // Two screens, two languages and two sizes make eight rows.
        for (bool folders : {false, true})
            for (const char* language : {"en", "uk"})
                for (QSize size : {QSize(1280, 740), QSize(940, 510)})
                    QTest::addRow("%s %s %dx%d", folders ? "folders" : "devices", language, size.width(), size.height())
                        << folders << QString::fromLatin1(language) << size;
    }
    void emptyStatesFitTheirTexts() {
        QFETCH(bool, folders);
        QFETCH(QString, language);
        QFETCH(QSize, size);
        ScreenHarness h({.language = language});
        h.window().resize(size);
        // The cast gives both branches of the conditional the common type Screen*.
        Screen* empty = h.push(folders ? static_cast<Screen*>(new NoFolders) : new NoDevices);
        QTRY_VERIFY(empty->isVisible());
        // Processing events lets the layout settle before label sizes are read.
        QCoreApplication::processEvents();
        QList<QLabel*> texts;
        for (const char* box : {"emptyStateCard", "emptyStateTip"}) {
            auto* frame = h.find<QWidget>(QLatin1String(box), empty);
            QVERIFY(frame);
            for (QLabel* label : frame->findChildren<QLabel*>())
                if (label->isVisible() && !label->text().isEmpty()) texts << label;
        }
        // Both frames together must yield at least six visible, non-empty texts; otherwise the
        // checks would pass on too few.
        QVERIFY(texts.size() >= 6);
        for (QLabel* label : texts) {
            // heightForWidth gives the height a wrapped label needs at its actual width. Any
            // smaller height would clip its text.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QStringLiteral("\"%1\" is %2 high, needs %3 at %4")
                                    .arg(label->text())
                                    .arg(label->height())
                                    .arg(label->heightForWidth(label->width()))
                                    .arg(label->width())));
            // Each rectangle is mapped into the empty screen's coordinates, so labels in the card
            // and in the tip can be compared.
            const QRect mine(label->mapTo(empty, QPoint(0, 0)), label->size());
            for (QLabel* other : texts) {
                if (other == label) continue;
                const QRect theirs(other->mapTo(empty, QPoint(0, 0)), other->size());
                // Every pair is tested in both orders. Any overlap fails and names both texts.
                QVERIFY2(!mine.intersects(theirs),
                         qPrintable(QStringLiteral("\"%1\" overlaps \"%2\"").arg(label->text(), other->text())));
            }
        }
    }
};

// QTEST_MAIN supplies main(): it creates the application object and runs each private slot, with
// its _data rows.
QTEST_MAIN(TestDeviceCards)
#include "tst_devicecards.moc"
