// The layout arithmetic and texts of the device grid, the folder screen and the management
// screen, as tables of cases: tiling, cut texts, folder page sizes, the wide layout's threshold,
// the tabs a device gets, the model line, and the time since last contact in both languages.

#include "ui/shell/ShellRules.h"
#include "ui/kit/AppLocalizations.h"

#include <QTest>

using namespace morvel;

// QTest::addColumn needs a registered metatype for each column's type, so a list of tabs can be a
// column of tabs_data only after this declaration.
Q_DECLARE_METATYPE(QList<morvel::SidebarTab>)

class TestShellRules : public QObject {
    Q_OBJECT
private slots:
    // The rows fit a margin of 16 and gaps of 10 between columns, with one column for each started
    // 190 of the width left after the margin. For example, 600 leaves 584, which gives 4 columns
    // of (584 - 3 * 10) / 4 = 138.5. A width of 206 leaves exactly 190 and stays at one column. A
    // width of 207 leaves 191 and gives two columns of (191 - 10) / 2 = 90.5.
    void tiling_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tile");
        QTest::newRow("600 wide: four of 138.5") << 600.0 << 4 << 138.5;
        QTest::newRow("190 wide: one of 174") << 190.0 << 1 << 174.0;
        QTest::newRow("206 wide: exactly one step") << 206.0 << 1 << 190.0;
        QTest::newRow("207 wide: two") << 207.0 << 2 << 90.5;
        // A width at or under the margin gives one column with a side of zero rather than a
        // negative one, and so does a width of nothing.
        QTest::newRow("below the margins: one, empty") << 10.0 << 1 << 0.0;
        QTest::newRow("nothing") << 0.0 << 1 << 0.0;
        // 1280 leaves 1264, which starts a seventh step of 190, so seven tiles share 1264 less six
        // gaps of 10: about 172 each.
        QTest::newRow("1280 wide") << 1280.0 << 7 << (1264.0 - 60) / 7;
    }
    void tiling() {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, tile);
        const GridTiling t = gridTiling(width);
        QCOMPARE(t.columns, columns);
        // QCOMPARE compares doubles fuzzily, so a side such as (1264 - 60) / 7 need not match to
        // the last bit.
        QCOMPARE(t.tile, tile);
    }

    // A height is the top margin of 16, plus the rows, plus gaps of 10 between rows. At 600 wide
    // the tiles are 138.5 in rows of four, so 4 tiles take one row and 5 take two. No tiles take
    // no height at all, margin included.
    void gridHeights() {
        QCOMPARE(gridHeight(600, 0), 0.0);
        QCOMPARE(gridHeight(600, 4), 16 + 138.5);
        QCOMPARE(gridHeight(600, 5), 16 + 2 * 138.5 + 10);
    }

    // A page is shown whole: tiles shrink where their rows would not fit the height, never below
    // the smallest side, and keep the width's side where the rows fit.
    void fittedTiles_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("tile");
        // The side the width alone gives at 1280, about 172, in seven columns.
        const double wide = (1264.0 - 60) / 7;
        // 21 tiles in 7 columns make 3 rows, needing 16 + 3 * 172 + 2 * 10, about 552. That fits
        // in 613, so the width's side is kept.
        QTest::newRow("three rows fit") << 1280.0 << 613.0 << 21 << wide;
        // 28 tiles make 4 rows, needing about 734, more than 673. The side becomes what 673 leaves
        // after the margin and three gaps, shared by 4 rows: 156.75.
        QTest::newRow("four rows shrink") << 1280.0 << 673.0 << 28 << (673.0 - 16 - 30) / 4;
        // 940 wide leaves 924, five columns of about 176.8, so 8 tiles take two rows. 346 less the
        // margin and one gap leaves 160 per row, which is smaller, so it wins.
        QTest::newRow("folder page of 940 by 510") << 940.0 << 346.0 << 8 << (346.0 - 16 - 10) / 2;
        // 40 tiles in 4 columns take 10 rows, which would leave under 20 each out of 300. The side
        // stops at 100 and the page scrolls instead.
        QTest::newRow("never below 100: scrolls") << 600.0 << 300.0 << 40 << 100.0;
        // With no tiles no rows need fitting, so the width's side of 138.5 stands however low the
        // page is.
        QTest::newRow("nothing to show") << 600.0 << 100.0 << 0 << 138.5;
    }
    void fittedTiles() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, count);
        QFETCH(double, tile);
        QCOMPARE(fittedTile(width, height, count), tile);
    }

    // The arrow keys in a page of 10 tiles in 4 columns (rows 0-3, 4-7, 8-9).
    void gridSteps_data() {
        // Each row gives a start index and a key, then the GridStep fields: the index moved to (-1
        // when the move leaves the page), the page step (-1 back, 1 on, 0 staying), and the column
        // to keep on the new page (-1 when none is kept).
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("pageStep");
        QTest::addColumn<int>("column");
        QTest::newRow("right") << 1 << int(Qt::Key_Right) << 2 << 0 << -1;
        QTest::newRow("right at a row's end goes on in reading order") << 3 << int(Qt::Key_Right) << 4 << 0 << -1;
        QTest::newRow("left at a row's start goes back") << 4 << int(Qt::Key_Left) << 3 << 0 << -1;
        QTest::newRow("down keeps the column") << 1 << int(Qt::Key_Down) << 5 << 0 << -1;
        QTest::newRow("up keeps the column") << 9 << int(Qt::Key_Up) << 5 << 0 << -1;
        // The tile below 7 would be 11, past the 10 tiles. Since 7's row is not the last, the move
        // lands on 9, the last tile, rather than leaving the page.
        QTest::newRow("down above a short row lands on the last") << 7 << int(Qt::Key_Down) << 9 << 0 << -1;
        QTest::newRow("home") << 6 << int(Qt::Key_Home) << 0 << 0 << -1;
        QTest::newRow("end") << 2 << int(Qt::Key_End) << 9 << 0 << -1;
        // Leaving the page sideways keeps no column (-1); only up and down carry the column over,
        // so the landing can keep it.
        QTest::newRow("right past the last: next page") << 9 << int(Qt::Key_Right) << -1 << 1 << -1;
        QTest::newRow("left before the first: previous page") << 0 << int(Qt::Key_Left) << -1 << -1 << -1;
        QTest::newRow("up from the first row: previous page, same column") << 2 << int(Qt::Key_Up) << -1 << -1 << 2;
        QTest::newRow("down from the last row: next page, same column") << 8 << int(Qt::Key_Down) << -1 << 1 << 0;
        // A key that is not a move returns the same index with no page step.
        QTest::newRow("another key stays") << 5 << int(Qt::Key_A) << 5 << 0 << -1;
    }
    void gridSteps() {
        QFETCH(int, index);
        QFETCH(int, key);
        QFETCH(int, to);
        QFETCH(int, pageStep);
        QFETCH(int, column);
        // The braces are wrapped in parentheses so that their commas do not split the macro's
        // arguments.
        QCOMPARE(gridStep(index, 10, 4, key), (GridStep{to, pageStep, column}));
    }

    // Where a move that left a page lands on a page of 6 tiles in 4 columns (rows 0-3, 4-5).
    void gridLandings_data() {
        QTest::addColumn<int>("pageStep");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("landing");
        // On 6 tiles in 4 columns the first row is 0-3 and the last row is 4-5.
        QTest::newRow("right: the first") << 1 << -1 << 0;
        QTest::newRow("left: the last") << -1 << -1 << 5;
        QTest::newRow("down: the column in the first row") << 1 << 3 << 3;
        // Up into column 1 lands in the last row at 4 + 1 = 5. Column 3 would be 7, past the short
        // last row, so the move lands in the row above, at 3.
        QTest::newRow("up: the column in the last row") << -1 << 1 << 5;
        QTest::newRow("up where the last row is short: the row above") << -1 << 3 << 3;
    }
    void gridLandings() {
        QFETCH(int, pageStep);
        QFETCH(int, column);
        QFETCH(int, landing);
        QCOMPARE(gridLanding(GridStep{-1, pageStep, column}, 6, 4), landing);
        // On an empty page every kind of move lands nowhere, so every row also checks that the
        // result is -1.
        QCOMPARE(gridLanding(GridStep{-1, pageStep, column}, 0, 4), -1);
    }

    // Short texts stay whole. A longer one keeps its first characters and gains three dots, so the
    // result is 17 + 3 for a subtitle of 20 or 22 characters, and 13 + 3 for a folder name of 16.
    void cuts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        QTest::newRow("subtitle of 19 whole") << QString(19, 'a') << kSubtitleLimit << QString(19, 'a');
        QTest::newRow("subtitle of 20 cut to 17")
            << QStringLiteral("abcdefghijklmnopqrst") << kSubtitleLimit << QStringLiteral("abcdefghijklmnopq...");
        QTest::newRow("folder of 15 whole") << QString(15, 'f') << kFolderNameLimit << QString(15, 'f');
        QTest::newRow("folder of 16 cut to 13")
            << QStringLiteral("Fleet-north-0016") << kFolderNameLimit << QStringLiteral("Fleet-north-0...");
        QTest::newRow("empty") << QString() << kSubtitleLimit << QString();
        // The text has 22 characters: "Вантажівка" (10), a blank, "номер" (5) and a blank make the
        // first 17, so the kept blank stands before the dots. Each Cyrillic letter counts once,
        // not by its UTF-8 bytes.
        QTest::newRow("non-ASCII counts characters")
            << QStringLiteral("Вантажівка номер 12345") << kSubtitleLimit << QStringLiteral("Вантажівка номер ...");
    }
    void cuts() {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        QCOMPARE(cutText(text, limit), shown);
    }

    // A card's name for a screen reader: the subtitle uncut, the status in the catalogue's words.
    void cardNames_data() {
        // The rows show the rules. An empty description gives way to the model, but a long
        // description goes in uncut. The status is read without case, and an empty status reads as
        // offline. A COM source reads "connected" whatever the status. The status words come in
        // the installed language.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        const QString imei = QStringLiteral("860000000000002");
        QTest::newRow("online, model") << "en"
                                       << ""
                                       << "online"
                                       << "SERVER" << imei + ", TR20 / 2.0.0, online";
        QTest::newRow("status in any case") << "en"
                                            << ""
                                            << "ONLINE"
                                            << "SERVER" << imei + ", TR20 / 2.0.0, online";
        QTest::newRow("offline, long description uncut")
            << "en"
            << "A description longer than twenty"
            << "offline"
            << "SERVER" << imei + ", A description longer than twenty, offline";
        QTest::newRow("no status is offline") << "en"
                                              << ""
                                              << ""
                                              << "SERVER" << imei + ", TR20 / 2.0.0, offline";
        QTest::newRow("on a port") << "en"
                                   << ""
                                   << ""
                                   << "COM" << imei + ", TR20 / 2.0.0, connected";
        QTest::newRow("uk online") << "uk"
                                   << ""
                                   << "online"
                                   << "SERVER" << imei + QString::fromUtf8(", TR20 / 2.0.0, онлайн");
        QTest::newRow("uk offline") << "uk"
                                    << ""
                                    << "offline"
                                    << "SERVER" << imei + QString::fromUtf8(", TR20 / 2.0.0, офлайн");
    }

    void cardNames() {
        QFETCH(QString, language);
        QFETCH(QString, description);
        QFETCH(QString, status);
        QFETCH(QString, source);
        QFETCH(QString, name);
        // English is put back before the comparison. A failing QCOMPARE returns at once, and if
        // the language were restored after it, Ukrainian would stay installed for the tests that
        // follow.
        AppLocalizations::install(language);
        const QString shown = cardAccessibleName(QStringLiteral("860000000000002"), QStringLiteral("TR20 / 2.0.0"),
                                                 description, status, source);
        AppLocalizations::install(QStringLiteral("en"));
        QCOMPARE(shown, name);
    }

    // An empty description falls back to the model, which is then cut like any subtitle: the model
    // of 20 characters shows its first 17 and three dots.
    void subtitleFallsBackToModel() {
        QCOMPARE(cardSubtitle(QString(), QStringLiteral("Kite")), QStringLiteral("Kite"));
        QCOMPARE(cardSubtitle(QString(), QStringLiteral("a model name of 20 c")),
                 QStringLiteral("a model name of 2..."));
        QCOMPARE(cardSubtitle(QStringLiteral("Truck 7"), QStringLiteral("Kite")), QStringLiteral("Truck 7"));
    }

    void folderPages_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("size");
        // A page holds columns times rows of folders: 6 x 3 = 18 at 1280 by 740.
        QTest::newRow("1280 by 740: 6 x 3") << 1280 << 740 << 18;
        QTest::newRow("the window's minimum 940 by 510: 4 x 2") << 940 << 510 << 8;
        // With no size yet, the page still holds one folder rather than none.
        QTest::newRow("before layout: at least one") << 0 << 0 << 1;
        QTest::newRow("narrow and tall") << 150 << 900 << 4;
        QTest::newRow("wide and low") << 900 << 200 << 4;
    }
    void folderPages() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, size);
        QCOMPARE(folderPageSize(width, height), size);
    }

    // Matching ignores case and keeps the list's order. An empty query keeps every folder, and a
    // query that matches nothing gives an empty list.
    void folderSearch() {
        const QStringList folders{QStringLiteral("Fleet A"), QStringLiteral("USB"), QStringLiteral("fleet b")};
        QCOMPARE(matchingFolders(folders, QString()), folders);
        QCOMPARE(matchingFolders(folders, QStringLiteral("FLEET")),
                 (QStringList{QStringLiteral("Fleet A"), QStringLiteral("fleet b")}));
        QCOMPARE(matchingFolders(folders, QStringLiteral("x")), QStringList());
    }

    // 1230 is the first wide width; one less stays narrow.
    void wideThreshold() {
        QVERIFY(!isWideManagement(1229));
        QVERIFY(isWideManagement(1230));
        QVERIFY(isWideManagement(1920));
    }

    void tabs_data() {
        using T = SidebarTab;
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("sim");
        QTest::addColumn<QList<SidebarTab>>("tabs");
        // The tabs come in a fixed order. A device on a port gets no categories tab, whatever the
        // case of its source.
        const QList<T> com{T::status, T::settings, T::sensors, T::backup, T::upload};
        QTest::newRow("COM") << "COM" << false << com;
        // SIM data adds the emnify tab at the end, for both kinds of device.
        QTest::newRow("COM with SIM data") << "COM" << true << (com + QList<T>{T::emnify});
        QTest::newRow("com in lower case") << "com" << false << com;
        // An account device gets categories between sensors and backup.
        QTest::newRow("account device") << "SERVER" << false << QList<T>{T::status,     T::settings, T::sensors,
                                                                         T::categories, T::backup,   T::upload};
        QTest::newRow("account device with SIM data")
            << "SERVER" << true
            << QList<T>{T::status, T::settings, T::sensors, T::categories, T::backup, T::upload, T::emnify};
    }
    void tabs() {
        QFETCH(QString, source);
        QFETCH(bool, sim);
        QFETCH(QList<SidebarTab>, tabs);
        QCOMPARE(visibleTabs(source, sim), tabs);
    }

    void modelLines() {
        // The name and the version are joined by " - ". When the two are equal, only one is shown,
        // so it does not appear twice.
        QCOMPARE(modelLine(QStringLiteral("Kite"), QStringLiteral("K1 / 2.0")), QStringLiteral("Kite - K1 / 2.0"));
        QCOMPARE(modelLine(QStringLiteral("Z9 / 1.0"), QStringLiteral("Z9 / 1.0")), QStringLiteral("Z9 / 1.0"));
    }

    // The status is read without case, and an empty status is not online.
    void onlineStatus() {
        QVERIFY(isOnlineStatus(QStringLiteral("ONLINE")));
        QVERIFY(isOnlineStatus(QStringLiteral("online")));
        QVERIFY(!isOnlineStatus(QStringLiteral("offline")));
        QVERIFY(!isOnlineStatus(QString()));
    }

    // An empty text reads as zero seconds and is converted. "0", negative counts, non-numbers and
    // a leading blank come back exactly as given.
    void convertTexts_data() {
        QTest::addColumn<QString>("seconds");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("ukrainian");
        QTest::newRow("empty") << ""
                               << "0 d. 00:00:00" << QStringLiteral("0 д. 00:00:00");
        QTest::newRow("not a number") << "abc"
                                      << "abc"
                                      << "abc";
        QTest::newRow("zero") << "0"
                              << "0"
                              << "0";
        QTest::newRow("negative") << "-3600"
                                  << "-3600"
                                  << "-3600";
        QTest::newRow("59 seconds") << "59"
                                    << "0 d. 00:00:59" << QStringLiteral("0 д. 00:00:59");
        // 90061 = 86400 + 3600 + 60 + 1, so one day, one hour, one minute and one second, with
        // hours, minutes and seconds shown in two digits each.
        QTest::newRow("a day, an hour, a minute, a second") << "90061"
                                                            << "1 d. 01:01:01" << QStringLiteral("1 д. 01:01:01");
        // 8640000 is 100 days of 86400 seconds. Days have no upper bound and no padding.
        QTest::newRow("many days") << "8640000"
                                   << "100 d. 00:00:00" << QStringLiteral("100 д. 00:00:00");
        QTest::newRow("blank inside") << " 5"
                                      << " 5"
                                      << " 5";
    }
    void convertTexts() {
        QFETCH(QString, seconds);
        QFETCH(QString, english);
        QFETCH(QString, ukrainian);
        // With no language given, the English text comes out.
        QCOMPARE(convert(seconds), english);
        QCOMPARE(convert(seconds, QStringLiteral("en")), english);
        QCOMPARE(convert(seconds, QStringLiteral("uk")), ukrainian);
    }

    void sinceContact_data() {
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<qint64>("seconds");
        // now is in milliseconds and is passed again below as the clock's reading; the timestamps
        // are milliseconds too.
        const qint64 now = 1'700'000'000'000;
        // 90 061 000 ms earlier is 90061 s.
        QTest::newRow("a day, an hour, a minute, a second ago") << QString::number(now - 90'061'000) << qint64(90061);
        // 1 999 ms earlier is 1 s: the fraction of a second is dropped.
        QTest::newRow("part of a second is dropped") << QString::number(now - 1'999) << qint64(1);
        // 5 500 ms ahead gives -5: the fraction is dropped toward zero, not down to -6.
        QTest::newRow("in the future") << QString::number(now + 5'500) << qint64(-5);
        QTest::newRow("empty counts as now") << "" << qint64(0);
        // Texts that are not whole numbers count as now and give 0 seconds, like an empty one.
        QTest::newRow("not an integer counts as now") << "12.5" << qint64(0);
        // 9e18 ms lies outside the range the clock accepts, so it counts as now.
        QTest::newRow("beyond the clock counts as now") << "9000000000000000000" << qint64(0);
        // The negative bound is still accepted: (now + 8 640 000 000 000 000) / 1000 seconds.
        QTest::newRow("the clock's last day") << "-8640000000000000" << (now + 8'640'000'000'000'000) / 1000;
    }
    void sinceContact() {
        QFETCH(QString, timestamp);
        QFETCH(qint64, seconds);
        QCOMPARE(secondsSinceContact(timestamp, 1'700'000'000'000), seconds);
    }
};

// The rules need no widgets, so the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(TestShellRules)
#include "tst_shellrules.moc"
