// The device list on its own, without the state: what it keeps between calls (the number of
// devices in each folder, the match the dashboard's views share) and what ends each.
#include "state/DeviceList.h"

#include <QCoreApplication>
#include <QTest>

using namespace morvel;

namespace {

TrackerDataPtr entry(const QString& imei, const QString& source, const QString& description,
                     const QString& folder = {}) {
    return TrackerData::create({.imei = imei, .source = source, .description = description, .folder = folder});
}

QStringList imeis(const QList<TrackerDataPtr>& list) {
    QStringList out;
    for (const auto& d : list) out << d->imei;
    return out;
}

}  // namespace

class TestDeviceListCaches : public QObject {
    Q_OBJECT
private slots:
    // Depot 2, Yard 1 as the folders were made; then the list changes in one way.
    void folderCountsFollowTheList_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("depot");
        QTest::addColumn<int>("yard");
        QTest::addColumn<int>("garage");
        QTest::newRow("none") << "none" << 2 << 1 << 0;
        // Moved in place, the folders not made again: the counts are those the folders were made with.
        QTest::newRow("moved, folders not made") << "moved" << 2 << 1 << 0;
        QTest::newRow("moved, folders made") << "moved+refresh" << 1 << 1 << 1;
        QTest::newRow("list replaced") << "replaced" << 0 << 0 << 3;
        QTest::newRow("entry appended") << "appended" << 2 << 2 << 0;
        QTest::newRow("entry removed") << "removed" << 1 << 1 << 0;
        // The account's devices replace the SERVER entries; the others stay first.
        QTest::newRow("account list joined") << "joined" << 1 << 0 << 2;
        QTest::newRow("account list joined, a source ending like SERVER's key") << "joined+odd" << 1 << 1 << 2;
    }
    void folderCountsFollowTheList() {
        QFETCH(QString, change);
        QFETCH(int, depot);
        QFETCH(int, yard);
        QFETCH(int, garage);
        DeviceList list;
        list.trackers = {entry("1", "COM", {}, "Depot"), entry("2", "SERVER", {}, "Depot"),
                         entry("3", "SERVER", {}, "Yard")};
        list.refreshFolders();
        if (change == "moved" || change == "moved+refresh") {
            list.trackers[1]->folder = QStringLiteral("Garage");
            if (change == "moved+refresh") list.refreshFolders();
        } else if (change == "replaced") {
            list.trackers = {entry("7", "SERVER", {}, "Garage"), entry("8", "SERVER", {}, "Garage"),
                             entry("9", "SERVER", {}, "Garage")};
        } else if (change == "appended") {
            list.trackers.append(entry("4", "SERVER", {}, "Yard"));
        } else if (change == "removed") {
            list.trackers.removeAt(0);
        } else if (change.startsWith("joined")) {
            if (change == "joined+odd") list.trackers.append(entry("5", "X_SERVER", {}, "Yard"));
            devicelist::PreparedDeviceList prepared =
                devicelist::prepare(R"([{"imei": "2", "hw": "A", "sw": "1", "folder": "Garage"},
                                        {"imei": "6", "hw": "A", "sw": "1", "folder": "Garage"}])");
            list.joinAccountList(prepared);
            QCOMPARE(imeis(list.trackers).first(), QStringLiteral("1"));
            QCOMPARE(list.trackers.size(), change == "joined+odd" ? 4 : 3);
            const QStringList folders(list.folders.begin(), list.folders.end());
            QVERIFY2(folders.contains("Garage"), qPrintable(folders.join(',')));
        }
        QCOMPARE(list.folderDeviceCount("Depot"), depot);
        QCOMPARE(list.folderDeviceCount("Yard"), yard);
        QCOMPARE(list.folderDeviceCount("Garage"), garage);
        QCOMPARE(list.folderDeviceCount("Nowhere"), 0);
    }

    // "truck" matches two of three entries; then the third becomes a truck in place, and one more
    // thing happens: the match the views share is kept through the same turn of the event loop
    // and ends with what ends it.
    void theSharedMatchEnds_data() {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing") << "nothing" << QStringList{"1", "2"};
        QTest::newRow("a turn of the event loop") << "turn" << QStringList{"1", "2", "3"};
        QTest::newRow("the search text changes") << "search" << QStringList{"1", "2", "3"};
        QTest::newRow("an entry joins") << "appended" << QStringList{"1", "2", "3", "4"};
        QTest::newRow("the list is replaced") << "replaced" << QStringList{"1", "2", "3"};
        QTest::newRow("the owner ends it") << "forget" << QStringList{"1", "2", "3"};
        QTest::newRow("another query") << "query" << QStringList{"3"};
    }
    void theSharedMatchEnds() {
        QFETCH(QString, then);
        QFETCH(QStringList, shown);
        QCoreApplication::processEvents();
        DeviceList list;
        int watched = 0;
        list.watchShownMatch = [&] { ++watched; };
        list.searchController.setText(QStringLiteral("truck"));
        list.trackers = {entry("1", "SERVER", "truck a"), entry("2", "SERVER", "Truck b"), entry("3", "SERVER", "car")};
        QCOMPARE(imeis(list.shownTrackers("truck")), (QStringList{"1", "2"}));
        QCOMPARE(list.shownTotalPages(), 1);
        list.trackers[2]->description = QStringLiteral("truck c");
        QString query = QStringLiteral("truck");
        if (then == "turn") {
            QCoreApplication::processEvents();
        } else if (then == "search") {
            list.searchController.setText(QStringLiteral("truck "));
        } else if (then == "appended") {
            list.trackers.append(entry("4", "SERVER", "truck d"));
        } else if (then == "replaced") {
            QList<TrackerDataPtr> copy = list.trackers;
            copy.detach();
            list.trackers = copy;
        } else if (then == "forget") {
            list.forgetShownMatch();
        } else if (then == "query") {
            query = QStringLiteral("truck c");
        }
        QCOMPARE(imeis(list.shownTrackers(query)), shown);
        QCOMPARE(watched, 1);
    }

    // The shared match is in the order getTrackers gives: an unsorted list is sorted first, and COM
    // entries, whatever the case of their source, come first.
    void theSharedMatchSortsTheList() {
        DeviceList list;
        list.trackers = {entry("1", "SERVER", "a"), entry("2", "COM", "b"), entry("3", "com", "c")};
        QCOMPARE(imeis(list.shownTrackers(QString())), (QStringList{"2", "3", "1"}));
        QCOMPARE(imeis(list.trackers), (QStringList{"2", "3", "1"}));
        QCOMPARE(imeis(list.getTrackers(QString())), imeis(list.shownTrackers(QString())));
    }
};

QTEST_GUILESS_MAIN(TestDeviceListCaches)
#include "tst_devicelistcaches.moc"
