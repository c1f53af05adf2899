// The folder grid and the folder screen on the screen harness: folder tiles (cut names, counts
// over the whole list), opening a folder, its page size from the window, paging through it, the
// search, resizing, and the empty state.

#include "state/Data.h"
#include "ScreenHarness.h"
#include "ui/shell/cards/DeviceCard.h"
#include "ui/shell/cards/Folders.h"
#include "ui/shell/cards/TileGrid.h"
#include "ui/shell/dashboard/NavDrawer.h"
#include "ui/shell/ShellRules.h"
#include "ui/kit/AppTheme.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace morvel;
using morvel::testbed::ScreenHarness;
using namespace std::chrono_literals;

namespace {

void fill(Data& data, const QString& folder, int count, const QString& description = {}) {
    for (int i = 0; i < count; ++i)
        data.devices().trackers << TrackerData::create(
            {.imei = QStringLiteral("35%1%2").arg(folder.size()).arg(i, 13, 10, QChar('0')),
             .version = QStringLiteral("K1 / 2.0.5"),
             .source = QStringLiteral("SERVER"),
             .description = description,
             .folder = folder,
             .status = QStringLiteral("online")});
    data.refreshFolders();
}

FolderScreen* openFolder(ScreenHarness& h, const QString& name) {
    auto* grid = h.push(new FolderGridView(h.data()));
    QWidget* tile = nullptr;
    h.waitUntil([&] {
        for (int i = 0; i < grid->grid()->count(); ++i)
            if (auto* f = qobject_cast<FolderWidget*>(grid->grid()->tileAt(i)); f && f->folderName() == name) {
                tile = f;
                return true;
            }
        return false;
    });
    if (!tile || !h.click(tile)) return nullptr;
    return h.waitForScreen<FolderScreen>();
}

}  // namespace

class TestFolders : public QObject {
    Q_OBJECT
private slots:
    void pagingThroughAFolder() {
        ScreenHarness h;
        h.window().resize(1280, 740);
        fill(h.data(), QStringLiteral("Fleet"), 25);
        fill(h.data(), QStringLiteral("Depot"), 3);
        h.data().devices().currentFolderPage = 4;
        FolderScreen* screen = openFolder(h, QStringLiteral("Fleet"));
        QVERIFY(screen);
        QCOMPARE(h.data().devices().currentFolder, QStringLiteral("Fleet"));
        QTRY_COMPARE(h.data().devices().folderPageSize, 18);
        QTRY_COMPARE(screen->grid()->count(), 18);
        QCOMPARE(h.data().devices().currentFolderPage, 0);
        auto* text = h.find<QLabel>(QStringLiteral("folderPageText"), screen);
        QTRY_COMPARE(text->text(), QStringLiteral("Page 1 of 2"));
        QVERIFY(!h.find<QToolButton>(QStringLiteral("folderPreviousPage"), screen)->isEnabled());
        QVERIFY(h.click(QStringLiteral("folderNextPage")));
        QTRY_COMPARE(screen->grid()->count(), 7);
        QCOMPARE(text->text(), QStringLiteral("Page 2 of 2"));
        QVERIFY(!h.find<QToolButton>(QStringLiteral("folderNextPage"), screen)->isEnabled());
        QCOMPARE(h.find<QToolButton>(QStringLiteral("folderNextPage"), screen)->toolTip(), QStringLiteral("Next page"));

        // A larger window: one page, the page beyond it falls back to the last.
        h.window().resize(1600, 1000);
        QTRY_COMPARE(h.data().devices().folderPageSize, 8 * 4);
        QTRY_COMPARE(screen->grid()->count(), 25);
        QCOMPARE(h.data().devices().currentFolderPage, 0);
        QVERIFY(!h.find<QWidget>(QStringLiteral("folderScreenPager"), screen)->isVisibleTo(screen));

        // The round button closes the folder screen.
        h.window().resize(1280, 740);
        QVERIFY(h.click(QStringLiteral("folderScreenBack")));
        QTRY_VERIFY(qobject_cast<FolderGridView*>(h.current()));
    }

    // The back button and the folder's name stand in a row of their own under the cards: no card
    // lies under the button, at the window's minimum and default sizes, with and without paging.
    void backButtonBesideTheFolderName_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("devices");
        QTest::newRow("minimum, paged") << QSize(940, 510) << 25;
        QTest::newRow("minimum, one page") << QSize(940, 510) << 3;
        QTest::newRow("default, paged") << QSize(1280, 740) << 25;
    }
    void backButtonBesideTheFolderName() {
        QFETCH(QSize, size);
        QFETCH(int, devices);
        ScreenHarness h;
        h.window().resize(size);
        fill(h.data(), QStringLiteral("Fleet north"), devices);
        FolderScreen* screen = openFolder(h, QStringLiteral("Fleet north"));
        QVERIFY(screen);
        QTRY_VERIFY(screen->grid()->count() > 0);
        auto* title = h.find<QLabel>(QStringLiteral("folderScreenTitle"), screen);
        QVERIFY(title && title->isVisible());
        QTRY_COMPARE(title->text(), QStringLiteral("Fleet north"));
        auto* back = h.find<QWidget>(QStringLiteral("folderScreenBack"), screen);
        const QRect button(back->mapTo(screen, QPoint(0, 0)), back->size());
        QVERIFY(button.bottom() < screen->height());
        QVERIFY(!button.intersects(QRect(title->mapTo(screen, QPoint(0, 0)), title->size())));
        const QRect view(screen->grid()->viewport()->mapTo(screen, QPoint(0, 0)), screen->grid()->viewport()->size());
        for (int i = 0; i < screen->grid()->count(); ++i) {
            QWidget* card = screen->grid()->tileAt(i);
            if (!card || !card->isVisible()) continue;
            const QRect shown = QRect(card->mapTo(screen, QPoint(0, 0)), card->size()) & view;
            QVERIFY2(!shown.intersects(button), qPrintable(QStringLiteral("card %1 under the back button").arg(i)));
        }
    }

    // Every card of a page is drawn whole above the paging row, down to the smallest window
    // (940 by 510, a page of 4 x 2) and in a large one; the arrow keys go on to the next page.
    void aPageIsDrawnWholeAboveThePagingRow_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("smallest window") << QSize(940, 510);
        QTest::newRow("1280 by 740") << QSize(1280, 740);
    }
    void aPageIsDrawnWholeAboveThePagingRow() {
        QFETCH(QSize, window);
        ScreenHarness h;
        h.window().resize(window);
        fill(h.data(), QStringLiteral("Fleet"), 40);
        FolderScreen* screen = openFolder(h, QStringLiteral("Fleet"));
        QVERIFY(screen);
        const int pageSize = folderPageSize(window.width(), window.height());
        QTRY_COMPARE(screen->grid()->count(), pageSize);
        auto* pager = h.find<QWidget>(QStringLiteral("folderScreenPager"), screen);
        QTRY_VERIFY(pager->isVisible());
        h.wait(50ms);
        const int pagerTop = pager->mapTo(screen, QPoint(0, 0)).y();
        const QImage shot = screen->grab().toImage();
        const QColor card = AppTheme::current().scheme.surfaceContainerLowest;
        for (int i = 0; i < pageSize; ++i) {
            QWidget* tile = screen->grid()->tileAt(i);
            QVERIFY(tile);
            QCOMPARE(tile->visibleRegion(), QRegion(tile->rect()));
            const QRect drawn(tile->mapTo(screen, QPoint(0, 0)), tile->size());
            QVERIFY2(drawn.bottom() < pagerTop,
                     qPrintable(QStringLiteral("card %1 reaches %2, the paging row starts at %3")
                                    .arg(i)
                                    .arg(drawn.bottom())
                                    .arg(pagerTop)));
            // The card's colour just above its rounded lower edge, in the middle.
            const QColor at = shot.pixelColor(drawn.center().x(), drawn.bottom() - 2);
            QVERIFY2(std::abs(at.red() - card.red()) + std::abs(at.green() - card.green()) +
                             std::abs(at.blue() - card.blue()) <
                         30,
                     qPrintable(QStringLiteral("card %1 bottom drawn in %2").arg(i).arg(at.name())));
        }
        screen->grid()->focusIndex(pageSize - 1);
        QVERIFY(h.keyOnFocus(Qt::Key_Right));
        QTRY_COMPARE(h.data().devices().currentFolderPage, 1);
        QTRY_COMPARE(screen->grid()->focusedIndex(), 0);
    }

    // The folder's cards are the dashboard's: tiles as wide as the grid's columns make them (at
    // most 180), filling the width inside the margin of 8 rather than shrunk to fit the height
    // with room left at both sides. Measured on the drawn cards of the first row.
    void cardsFillTheWidthAsOnTheDashboard_data() {
        QTest::addColumn<QSize>("window");
        QTest::newRow("smallest window") << QSize(940, 510);
        QTest::newRow("1280 by 740") << QSize(1280, 740);
        QTest::newRow("1100 by 600") << QSize(1100, 600);
    }
    void cardsFillTheWidthAsOnTheDashboard() {
        QFETCH(QSize, window);
        ScreenHarness h;
        h.window().resize(window);
        fill(h.data(), QStringLiteral("Fleet"), 40);
        FolderScreen* screen = openFolder(h, QStringLiteral("Fleet"));
        QVERIFY(screen);
        QTRY_COMPARE(screen->grid()->count(), folderPageSize(window.width(), window.height()));
        QTRY_VERIFY(h.find<QWidget>(QStringLiteral("folderScreenPager"), screen)->isVisible());
        h.wait(50ms);
        QWidget* first = screen->grid()->tileAt(0);
        QVERIFY(first);
        const QImage shot = screen->grab().toImage();
        const QColor card = AppTheme::current().scheme.surfaceContainerLowest;
        const QColor background = AppTheme::current().scheme.surface;
        const auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 6;
        };
        // A line across the first row, under the cards' rounded corners. A card is what lies from
        // one stretch of its colour to the last one before the background shows again (its
        // picture stands between them).
        const int y = first->mapTo(screen, QPoint(0, 0)).y() + 24;
        QList<QPair<int, int>> runs;  // the cards' left and right edges along the line
        bool backgroundSince = true;
        for (int x = 0; x < shot.width(); ++x) {
            const QColor at = shot.pixelColor(x, y);
            if (near(at, background)) backgroundSince = true;
            if (!near(at, card)) continue;
            if (!runs.isEmpty() && !backgroundSince)
                runs.last().second = x;
            else
                runs.append({x, x});
            backgroundSince = false;
        }
        const GridTiling tiling = gridTiling(screen->grid()->viewport()->width());
        QCOMPARE(int(runs.size()), tiling.columns);
        const QSize box = screen->grid()->viewport()->size();
        for (const auto& [left, right] : runs)
            // The tile less the pixel the card's edge blends with the background at each side.
            QVERIFY2(std::abs(right - left + 1 - tiling.tile) <= 3,
                     qPrintable(QStringLiteral("a card %1 wide at %2 (tiles of %3 in %4x%5)")
                                    .arg(right - left + 1)
                                    .arg(left)
                                    .arg(tiling.tile)
                                    .arg(box.width())
                                    .arg(box.height())));
        QVERIFY2(std::abs(runs.first().first - kGridMargin) <= 1,
                 qPrintable(QStringLiteral("the first card at %1").arg(runs.first().first)));
        const int viewRight = screen->grid()->viewport()->mapTo(screen, QPoint(box.width(), 0)).x();
        QVERIFY2(std::abs(viewRight - 1 - runs.last().second - kGridMargin) <= 1,
                 qPrintable(QStringLiteral("the last card ends at %1 of %2").arg(runs.last().second).arg(viewRight)));
    }

    void fullPageShowsNoPager() {
        ScreenHarness h;
        h.window().resize(1280, 740);
        fill(h.data(), QStringLiteral("Fleet"), 18);
        FolderScreen* screen = openFolder(h, QStringLiteral("Fleet"));
        QVERIFY(screen);
        QTRY_COMPARE(screen->grid()->count(), 18);
        QVERIFY(!h.find<QWidget>(QStringLiteral("folderScreenPager"), screen)->isVisibleTo(screen));
    }

    void searchInAFolder() {
        ScreenHarness h;
        h.window().resize(1280, 740);
        fill(h.data(), QStringLiteral("Fleet"), 4, QStringLiteral("truck"));
        fill(h.data(), QStringLiteral("Fleet"), 2, QStringLiteral("van"));
        FolderScreen* screen = openFolder(h, QStringLiteral("Fleet"));
        QVERIFY(screen);
        // The folder screen's own app bar edits the one search text.
        auto* search = h.find<QLineEdit>(QStringLiteral("dashboardSearch"), screen);
        QVERIFY(search && search->isVisible());
        QVERIFY(h.type(search, QStringLiteral("van")));
        QCOMPARE(h.data().devices().searchController.text(), QStringLiteral("van"));
        QTRY_COMPARE(screen->grid()->count(), 2);
        h.data().devices().searchController.setText(QStringLiteral("bus"));
        QTRY_VERIFY(h.find<QLabel>(QStringLiteral("folderScreenEmpty"), screen)->isVisibleTo(screen));
        QCOMPARE(h.find<QLabel>(QStringLiteral("folderScreenEmpty"), screen)->text(),
                 QStringLiteral("No devices found"));
        QVERIFY(!h.find<QWidget>(QStringLiteral("folderScreenPager"), screen)->isVisibleTo(screen));
    }

    void theMenuButtonOpensTheSideMenuOverTheFolder() {
        ScreenHarness h;
        h.window().resize(1280, 740);
        fill(h.data(), QStringLiteral("Fleet"), 3);
        FolderScreen* screen = openFolder(h, QStringLiteral("Fleet"));
        QVERIFY(screen);
        QVERIFY(!screen->drawer()->isOpen());
        QVERIFY(h.click(h.find<QToolButton>(QStringLiteral("dashboardMenuButton"), screen)));
        QTRY_VERIFY(screen->drawer()->isOpen());
        QCOMPARE(screen->drawer()->geometry(), screen->rect());
    }

    void folderTiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("15 whole") << "Fleet-north-015"
                                  << "Fleet-north-015"
                                  << "";
        QTest::newRow("16 cut") << "Fleet-north-0016"
                                << "Fleet-north-0..."
                                << "Fleet-north-0016";
        QTest::newRow("markup stays text") << "<i>x</i>"
                                           << "<i>x</i>"
                                           << "";
    }
    void folderTiles() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QFETCH(QString, tooltip);
        ScreenHarness h;
        fill(h.data(), name, 3, QStringLiteral("truck"));
        fill(h.data(), QStringLiteral("Other"), 1);
        // The count ignores the search; the grid's names follow it.
        h.data().devices().searchController.setText(QStringLiteral("nothing-matches"));
        auto* grid = h.push(new FolderGridView(h.data()));
        QTRY_COMPARE(grid->grid()->count(), 0);
        h.data().devices().searchController.setText(name.left(3).toUpper());
        QTRY_COMPARE(grid->names(), QStringList{name});
        QTRY_VERIFY(grid->grid()->tileAt(0));
        auto* title = h.find<QLabel>(QStringLiteral("folderName"), grid->grid()->tileAt(0));
        QCOMPARE(title->text(), shown);
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(title->toolTip(), tooltip);
        QCOMPARE(h.find<QLabel>(QStringLiteral("folderCount"), grid->grid()->tileAt(0))->text(),
                 QStringLiteral("The number of devices: 3"));
    }

    // Every tile counts the devices of the whole list in its own folder, a search or not, and the
    // counts follow a device moved to another folder, to a new one, and a device added.
    void folderCountsFollowTheList() {
        ScreenHarness h;
        h.window().resize(1280, 740);
        fill(h.data(), QStringLiteral("Depot"), 3);
        fill(h.data(), QStringLiteral("Yard"), 1);
        fill(h.data(), QStringLiteral("Fleet north"), 5, QStringLiteral("truck"));
        auto* grid = h.push(new FolderGridView(h.data()));
        const auto shown = [&] {
            QStringList out;
            for (int i = 0; i < grid->grid()->count(); ++i) {
                auto* tile = qobject_cast<FolderWidget*>(grid->grid()->tileAt(i));
                if (!tile) return QStringList{QStringLiteral("tile %1 not built").arg(i)};
                out << tile->folderName() + QStringLiteral(": ") +
                           h.find<QLabel>(QStringLiteral("folderCount"), tile)->text().section(u' ', -1);
            }
            // The folders stand in the order the list gives them; only the counts are checked.
            out.sort();
            return out;
        };
        QTRY_COMPARE(shown(), (QStringList{"Depot: 3", "Fleet north: 5", "Yard: 1"}));
        h.data().devices().searchController.setText(QStringLiteral("truck"));  // matches devices, not folders
        QTRY_COMPARE(grid->grid()->count(), 0);
        h.data().devices().searchController.setText(QStringLiteral("R"));
        QTRY_COMPARE(shown(), (QStringList{"Fleet north: 5", "Yard: 1"}));
        h.data().devices().searchController.setText(QString());

        h.data().changeDeviceFolder(h.data().devices().trackers[0], QStringLiteral("Yard"), {});
        QTRY_COMPARE(shown(), (QStringList{"Depot: 2", "Fleet north: 5", "Yard: 2"}));
        h.data().changeDeviceFolder(h.data().devices().trackers[1], QStringLiteral("Garage"), {});
        QTRY_COMPARE(shown(), (QStringList{"Depot: 1", "Fleet north: 5", "Garage: 1", "Yard: 2"}));
        fill(h.data(), QStringLiteral("Depot"), 1);
        QTRY_COMPARE(shown(), (QStringList{"Depot: 2", "Fleet north: 5", "Garage: 1", "Yard: 2"}));
    }

    void noFoldersTexts() {
        for (const QString& language : {QStringLiteral("en"), QStringLiteral("uk")}) {
            ScreenHarness h({.language = language});
            auto* empty = h.push(new NoFolders);
            QCOMPARE(h.find<QLabel>(QStringLiteral("emptyStateHeading"), empty)->text(),
                     AppLocalizations::forLanguage(language).noFoldersFound());
        }
    }
};

QTEST_MAIN(TestFolders)
#include "tst_folders.moc"
