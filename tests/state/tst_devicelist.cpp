// The device list of the application state: the fetch and merge of the account's list with the
// COM entries, the search tokens, paging at its edges, folders, adding and removing devices (on
// the server, and for COM devices by writing setting 0008 to a fake tracker), the poll's updates
// and the logout clearing.
#include "BuildSettings.h"
#include "state/Data.h"
#include "FakeServers.h"
#include "FakeTracker.h"
#include "model/FilePathManager.h"
#include "LogCapture.h"
#include "link/SerialWorker.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeDeviceServer;
using morvel::testbed::FakeTracker;
using morvel::testbed::LogCapture;
using morvel::testbed::RecordedRequest;

// Registers CannedReply with the meta-type system so it can be used as a data-driven column with
// addColumn and QFETCH.
Q_DECLARE_METATYPE(morvel::testbed::CannedReply)

namespace {

// The account token; cleanup checks that no captured log line contains it.
const QString kToken = QStringLiteral("acc-token-7");
const QString kComImei = QStringLiteral("860000000000001");  // the fake tracker's IMEI
// Passed to setSecondLength in init, so the client's time-outs, logged as 30, 20 or 120 seconds,
// pass quickly in the silent-reply rows.
constexpr auto kSecond = 5ms;

// Builds a record with status "online" and a default version of "A10 / 1.0". Designated
// initializers must follow the declaration order of TrackerData's fields.
TrackerDataPtr entry(const QString& imei, const QString& source, const QString& description = {},
                     const QString& version = QStringLiteral("A10 / 1.0"), const QString& folder = {}) {
    return TrackerData::create({.imei = imei,
                                .version = version,
                                .statuses = {},
                                .sensors = {},
                                .source = source,
                                .description = description,
                                .folder = folder,
                                .status = "online",
                                .timestamp = {},
                                .uuid = {}});
}

// Joins IMEI and source, so a COM twin and a SERVER twin of one IMEI stay distinct in comparisons.
QStringList keys(const QList<TrackerDataPtr>& list) {
    QStringList out;
    for (const auto& d : list) out << d->imei + '_' + d->source;
    return out;
}
QStringList imeis(const QList<TrackerDataPtr>& list) {
    QStringList out;
    for (const auto& d : list) out << d->imei;
    return out;
}
// Copies the folders in the container's own iteration order; the tests compare that order, e.g.
// {"USB", "Fleet", "Depot"}.
QStringList folderList(const Data& data) {
    return QStringList(data.devices().folders.begin(), data.devices().folders.end());
}

QByteArray fixture(const QString& name) {
    QFile f(QStringLiteral(MORVEL_TEST_DATA "/devlist/") + name);
    // Aborts the run rather than letting a missing file pass as an empty reply.
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture");
    return f.readAll();
}

// n entries: COM and SERVER alternating, IMEIs 1..n (as 15-digit texts).
QList<TrackerDataPtr> numbered(int n, const QString& source = QStringLiteral("SERVER")) {
    QList<TrackerDataPtr> out;
    // Every entry gets the one source given. Entry i becomes "35" plus i padded to 13 digits, e.g.
    // 7 gives 350000000000007.
    for (int i = 1; i <= n; ++i) out << entry(QStringLiteral("35%1").arg(i, 13, 10, QChar('0')), source);
    return out;
}

}  // namespace

class TestDeviceList : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // One fake server serves the whole test case; each test sets its own routes and init clears
    // the recorded requests.
    FakeDeviceServer fake;
    std::unique_ptr<Data> data;

    // Both block on the coroutine and return the status word the call produced, such as "OK",
    // "ERROR" or "unauthorized".
    QString addWord(const QString& imei) { return QCoro::waitFor(data->addDeviceFromSideBar(imei)); }
    QString removeWord(const TrackerDataPtr& d) { return QCoro::waitFor(data->removeDevice(d)); }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        FilePathManager::setExecutableDirectory(dir.path());
        // Installed before the server starts so that every log line of the run is captured.
        LogCapture::install();
        QVERIFY(fake.start());
    }

    void init() {
        // A fresh Data for each test; only the third endpoint is set, pointing at the fake
        // server's host.
        data = std::make_unique<Data>(DataEndpoints{{}, {}, fake.host()});
        data->userInfo.token = kToken;
        data->userInfo.jwt = QStringLiteral("jwt-1");
        data->deviceServer().setSecondLength(kSecond);
        fake.clearRequests();
        // Clearing requests and captured lines here means each test sees only its own traffic and
        // log.
        LogCapture::clear();
    }

    void cleanup() {
        fake.releaseSilent();
        // Applies to every test: the account token must never reach the log, whichever path was
        // taken.
        for (const QString& line : LogCapture::lines()) QVERIFY2(!line.contains(kToken), qPrintable(line));
    }

    // ---- fetch and merge ----

    void mergeKeepsComTwinsAndReplacesServerEntries() {
        fake.setRoute("GET", "/api/imeis", CannedReply::json(fixture("imeis_merge.json")), 8390);
        const TrackerDataPtr comA = entry(kComImei, "COM", {}, "A10 / 1.0", "USB");
        const TrackerDataPtr comB = entry("860000000000002", "COM", {}, "A10 / 1.0", "USB");
        const TrackerDataPtr stale = entry("350000000000009", "SERVER");
        // The stale SERVER entry is not in the reply, while the two COM entries carry folder
        // "USB".
        data->devices().trackers = {stale, comA, comB};
        data->selectedTracker = stale;
        QSignalSpy notified(data.get(), &Data::changed);

        QVERIFY(QCoro::waitFor(data->checkMyDevices(QStringLiteral("passed-token"))));

        // COM entries stay in front in their old order, SERVER entries are rebuilt from the reply
        // in reply order, and the stale entry is dropped.
        QCOMPARE(keys(data->devices().trackers),
                 (QStringList{"860000000000001_COM", "860000000000002_COM", "350000000000001_SERVER",
                              "350000000000002_SERVER", "860000000000001_SERVER"}));
        QVERIFY(data->devices().trackers[0] == comA && data->devices().trackers[1] == comB);  // the very COM records
        // A repeated IMEI: the later element's values, in the first one's place.
        const TrackerData& dup = *data->devices().trackers[2];
        QCOMPARE(dup.version, QStringLiteral("A10 / 1.3"));
        QCOMPARE(dup.description, QStringLiteral("Truck 1 renamed"));
        QCOMPARE(dup.folder, QStringLiteral("Fleet"));
        QCOMPARE(dup.status, QStringLiteral("offline"));
        QCOMPARE(dup.timestamp, QStringLiteral("2024-01-02 11:00"));
        // Numbers and nulls in their text form; a missing hw/sw reads "null".
        QCOMPARE(data->devices().trackers[3]->version, QStringLiteral("220 / 3.5"));
        QCOMPARE(data->devices().trackers[3]->description, QString());
        QCOMPARE(data->devices().trackers[4]->version, QStringLiteral("null / null"));
        QCOMPARE(data->devices().trackers[4]->status, QStringLiteral("true"));
        for (int i = 2; i < 5; ++i) {
            QCOMPARE(data->devices().trackers[i]->source, QStringLiteral("SERVER"));
            QVERIFY(data->devices().trackers[i]->statuses.isEmpty());
        }
        // The COM entries' "USB" comes first, then the reply's folders in the order they first
        // appear.
        QCOMPARE(folderList(*data), (QStringList{"USB", "Fleet", "Depot"}));
        QVERIFY(data->selectedTracker == stale);  // the selection keeps its record
        // One notification for the whole merge, not one per entry.
        QCOMPARE(notified.count(), 1);

        const RecordedRequest r = fake.requestsTo("/api/imeis").value(0);
        QCOMPARE(r.port, 8390);
        QCOMPARE(r.query, (QList<QPair<QString, QString>>{{"token", "passed-token"}}));
        // The bearer header is built from userInfo.jwt, which init sets to "jwt-1".
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer jwt-1"));
        QVERIFY(LogCapture::startsWith("[checkMyDevices] Starting..."));
    }

    // Every row leaves the list as it was. Unreadable replies still return true with one
    // notification, while the time-out returns false and notifies nothing.
    void unreadableListsLeaveTheList_data() {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<bool>("result");
        QTest::addColumn<int>("notifications");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("error page") << CannedReply::text("<html>502</html>", 502) << true << 1
                                    << "[checkMyDevices] ERROR: ";
        QTest::newRow("server's Error") << CannedReply::errorBody() << true << 1 << "[checkMyDevices] ERROR: ";
        QTest::newRow("an object") << CannedReply::json(R"({"status":"OK"})") << true << 1
                                   << "[checkMyDevices] ERROR: ";
        QTest::newRow("description a number") << CannedReply::json(R"([{"imei":"1"},{"imei":"2","description":5}])")
                                              << true << 1 << "[checkMyDevices] ERROR: ";
        QTest::newRow("element not an object")
            << CannedReply::json(R"([{"imei":"1"},"2"])") << true << 1 << "[checkMyDevices] ERROR: ";
        QTest::newRow("mcu a number") << CannedReply::json(R"([{"imei":"1","mcu":1}])") << true << 1
                                      << "[checkMyDevices] ERROR: ";
        QTest::newRow("time-out") << CannedReply::silent() << false << 0 << "[checkMyDevices] onTimeout 30 seconds";
    }

    void unreadableListsLeaveTheList() {
        QFETCH(CannedReply, reply);
        QFETCH(bool, result);
        QFETCH(int, notifications);
        QFETCH(QString, logLine);
        fake.setRoute("GET", "/api/imeis", reply, 8390);
        data->devices().trackers = {entry("1", "SERVER"), entry(kComImei, "COM")};
        const QStringList before = keys(data->devices().trackers);
        QSignalSpy notified(data.get(), &Data::changed);
        QCOMPARE(QCoro::waitFor(data->checkMyDevices(kToken)), result);
        QCOMPARE(keys(data->devices().trackers), before);
        QCOMPARE(notified.count(), notifications);
        QVERIFY2(LogCapture::startsWith(logLine), qPrintable(LogCapture::joined()));
    }

    void nullListKeepsOnlyComEntries() {
        fake.setRoute("GET", "/api/imeis", CannedReply::json("null"), 8390);
        // The lower-case "server" entry is dropped along with "SERVER"; only the COM entry is
        // kept.
        data->devices().trackers = {entry("1", "SERVER"), entry(kComImei, "COM"), entry("2", "server")};
        QVERIFY(QCoro::waitFor(data->checkMyDevices(kToken)));
        QCOMPARE(keys(data->devices().trackers), (QStringList{kComImei + "_COM"}));
    }

    // ---- search ----

    void searchTokens_data() {
        // The query is split on commas, each token is trimmed and blank tokens are ignored. A
        // device matches when any token matches. Tokens made only of digits are compared only with
        // the IMEI. Other tokens are compared with the lower-cased description and version and
        // with the IMEI exactly as written, each field on its own.
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("no query") << "" << QStringList{"111352", "222", "333", "444", "truck9"};
        QTest::newRow("only a comma") << "," << QStringList{"111352", "222", "333", "444", "truck9"};
        QTest::newRow("blank tokens") << " , ,, " << QStringList{"111352", "222", "333", "444", "truck9"};
        QTest::newRow("352, truck") << "352, truck" << QStringList{"111352", "222", "444", "truck9"};
        QTest::newRow("digits match the IMEI only") << "352" << QStringList{"111352"};
        QTest::newRow("digits not in descriptions") << "77" << QStringList{};
        QTest::newRow("other tokens in the version") << "a10" << QStringList{"333"};
        QTest::newRow("letter case of description") << "TRUCK" << QStringList{"222", "444"};
        // "TRUCK" still finds 222 and 444 by description, but the IMEI "truck9" is compared with
        // the token as given, so "TRUCK9" misses it.
        QTest::newRow("IMEI is compared as it is") << "TRUCK9" << QStringList{};
        QTest::newRow("IMEI with letters") << "truck9" << QStringList{"truck9"};
        QTest::newRow("non-ASCII description") << "ВАНТАЖ" << QStringList{"333"};
        QTest::newRow("mixed token with digits") << "77a" << QStringList{};
        QTest::newRow("trimmed token") << "  fuel  " << QStringList{"444"};
        QTest::newRow("no match") << "xyz" << QStringList{};
        QTest::newRow("not across IMEI and description") << "352van" << QStringList{};
        QTest::newRow("not across description and version") << "vanb20" << QStringList{};
        QTest::newRow("not across them with letter case") << "352Van" << QStringList{};
    }

    void searchTokens() {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        data->devices().trackers = {entry("111352", "SERVER", "van", "B20 / 2.0"),
                                    entry("222", "SERVER", "Big Truck 77"), entry("333", "COM", "Вантаж", "A10 / 1.0"),
                                    entry("444", "SERVER", "fuel truck", "C / 1"),
                                    entry("truck9", "SERVER", "", "B / 1")};
        for (auto& d : data->devices().trackers)
            if (d->imei != "333") d->version = d->version.replace("A10", "B");
        QStringList got = imeis(data->getFilteredTrackers(query));
        // Sorted because this test checks only which devices are found, not their order.
        got.sort();
        QCOMPARE(got, found);
    }

    void searchFollowsChangedTexts_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("description replaced") << "replace";
        QTest::newRow("description edited in place") << "edit";
        QTest::newRow("version replaced") << "version";
        QTest::newRow("device replaced by another") << "device";
    }

    void searchFollowsChangedTexts() {
        // The lower-case texts the search keeps for each device follow every change of the device.
        QFETCH(QString, change);
        data->devices().trackers = {entry("111", "SERVER", "Old Van", "A10 / 1.0"),
                                    entry("222", "SERVER", "Truck", "B / 1")};
        QCOMPARE(imeis(data->getFilteredTrackers("old van")), QStringList{"111"});
        QCOMPARE(imeis(data->getFilteredTrackers("a10")), QStringList{"111"});
        TrackerData& d = *data->devices().trackers[0];
        QString expected = "tanker";
        if (change == "replace") d.description = QStringLiteral("Tanker");
        if (change == "edit") {
            // "Old Van" is 7 characters, so the same string object becomes "TANKER" in place
            // rather than being replaced.
            d.description.replace(0, 7, QStringLiteral("TANKER"));
        }
        if (change == "version") {
            // Only the version changes here, so "old van" still finds 111 through its description
            // while "a10" no longer does.
            d.version = QStringLiteral("TANKER / 2.0");
        }
        if (change == "device") data->devices().trackers[0] = entry("111", "SERVER", "Tanker", "C / 1");
        QCOMPARE(imeis(data->getFilteredTrackers(expected)), QStringList{"111"});
        const QStringList old = change == "version" ? QStringList{"111"} : QStringList{};
        QCOMPARE(imeis(data->getFilteredTrackers("old van")), old);
        QCOMPARE(imeis(data->getFilteredTrackers("a10")),
                 change == "version" || change == "device" ? QStringList{} : QStringList{"111"});
    }

    void searchFollowsTheList_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("found");  // the page for "van", in order
        QTest::newRow("reversed") << "reversed" << QStringList{"222", "111"};
        QTest::newRow("entry removed") << "removed" << QStringList{"222"};
        QTest::newRow("entry inserted") << "inserted" << QStringList{"111", "444", "222"};
        // The list holds record a twice, so it is found twice; in the "null" row the null entry is
        // skipped and b is no longer listed.
        QTest::newRow("same device twice") << "twice" << QStringList{"111", "222", "111"};
        QTest::newRow("null entry") << "null" << QStringList{"111"};
        QTest::newRow("moved and renamed") << "moved and renamed" << QStringList{"333", "111"};
        // b becomes a COM entry, so it moves ahead of a in the results.
        QTest::newRow("SERVER entry became COM") << "com" << QStringList{"222", "111"};
    }

    void searchFollowsTheList() {
        // The kept search texts move with their devices when the list changes between keystrokes.
        QFETCH(QString, change);
        QFETCH(QStringList, found);
        const auto a = entry("111", "SERVER", "Van A"), b = entry("222", "SERVER", "Van B"),
                   c = entry("333", "SERVER", "Truck C");
        data->devices().trackers = {a, b, c};
        // A page size of 10 keeps every match on one page, so getTrackers returns them all.
        data->devices().pageSize = 10;
        QCOMPARE(imeis(data->getTrackers("van")), (QStringList{"111", "222"}));
        if (change == "reversed") data->devices().trackers = {c, b, a};
        if (change == "removed") data->devices().trackers = {b, c};
        if (change == "inserted") data->devices().trackers = {a, entry("444", "SERVER", "Van D"), b, c};
        if (change == "twice") data->devices().trackers = {a, b, a, c};
        if (change == "null") data->devices().trackers = {a, nullptr, c};
        if (change == "moved and renamed") {
            data->devices().trackers = {c, a};
            c->description = QStringLiteral("Van C");
        }
        if (change == "com") b->source = QStringLiteral("COM");
        QCOMPARE(imeis(data->getTrackers("van")), found);
        // Renaming c to "Van C" leaves no truck in the list.
        QCOMPARE(data->getFilteredTrackers("truck").size(), change == "moved and renamed" ? 0 : 1);
    }

    void adoptedSearchTexts_data() {
        QTest::addColumn<QString>("join");
        QTest::addColumn<QStringList>("vans");  // the matches of "van", in list order
        QTest::addColumn<int>("trucks");
        QTest::newRow("appended to the list") << "appended" << QStringList{"111", "444"} << 2;
        QTest::newRow("among the entries") << "among" << QStringList{"444", "111"} << 2;
        // 555 was never prepared, yet it is still found in its list position.
        QTest::newRow("behind an entry never searched") << "behind new" << QStringList{"111", "555", "444"} << 2;
        QTest::newRow("changed before joining") << "changed" << QStringList{"111", "333", "444"} << 1;
        QTest::newRow("only one joins") << "one" << QStringList{"111", "444"} << 0;
        // Neither prepared record joins. 555's "Removal van" is found by its own texts, and b is
        // the one truck.
        QTest::newRow("none joins") << "none" << QStringList{"111", "555"} << 1;
    }

    void adoptedSearchTexts() {
        // Texts made away from the list for records about to join it serve once they have joined;
        // a record changed meanwhile is found by its new texts, and the texts of records that never
        // join find nothing.
        QFETCH(QString, join);
        QFETCH(QStringList, vans);
        QFETCH(int, trucks);
        const auto a = entry("111", "SERVER", "Van A"), b = entry("222", "SERVER", "Truck B");
        data->devices().trackers = {a, b};
        QCOMPARE(imeis(data->getFilteredTrackers("van")), QStringList{"111"});
        const auto c = entry("333", "SERVER", "Truck C"), d = entry("444", "SERVER", "Van D");
        // Texts are prepared for c and d while they are outside the list; the next check shows
        // they find nothing until c and d join.
        data->adoptSearchTexts(DeviceSearch::prepare({c, d}));
        QCOMPARE(imeis(data->getFilteredTrackers("van")), QStringList{"111"});
        if (join == "appended") data->devices().trackers = {a, b, c, d};
        if (join == "among") data->devices().trackers = {d, a, c, b};
        if (join == "behind new") data->devices().trackers = {a, b, entry("555", "SERVER", "Van E"), c, d};
        if (join == "changed") {
            c->description = QStringLiteral("Van C");
            data->devices().trackers = {a, b, c, d};
        }
        if (join == "one") data->devices().trackers = {a, d};
        if (join == "none") data->devices().trackers = {a, b, entry("555", "SERVER", "Removal van")};
        QCOMPARE(imeis(data->getFilteredTrackers("van")), vans);
        QCOMPARE(data->getFilteredTrackers("truck").size(), trucks);
    }

    void aLongListIsSearchedAsAShortOne_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("folder");
        QTest::newRow("everything") << ""
                                    << "";
        QTest::newRow("a description") << "van 1"
                                       << "";
        QTest::newRow("digits and a text") << "35000000000077,TRUCK 2"
                                           << "";
        QTest::newRow("in one folder") << "van"
                                       << "F3";
    }

    void aLongListIsSearchedAsAShortOne() {
        // A list long enough for its walks to be shared out in parts: the matches are those of each
        // entry on its own, COM entries first, each group in list order, after edits here and there.
        QFETCH(QString, query);
        QFETCH(QString, folder);
        // 45001 entries, a list long enough for its walks to be split into parts.
        constexpr int kCount = 45001;
        QList<TrackerDataPtr> list;
        list.reserve(kCount);
        for (int i = 0; i < kCount; ++i)
            list << entry(QStringLiteral("35%1").arg(i, 13, 10, QChar('0')), i % 997 == 5 ? "COM" : "SERVER",
                          (i % 3 ? QStringLiteral("Van %1") : QStringLiteral("Truck %1")).arg(i), "A10 / 1.0",
                          QStringLiteral("F%1").arg(i % 7));
        data->devices().trackers = list;
        // Indices 0 to 45000 include 15001 multiples of 3, and (45001 + 2) / 3 = 15001, so 30000
        // vans. This first search also builds the kept texts before the edits.
        QCOMPARE(data->getFilteredTrackers("van").size(), kCount - (kCount + 2) / 3);
        // The edits go through the shared records after that first search, so the kept texts must
        // follow them.
        for (int i = 0; i < kCount; i += 1201) list[i]->description = QStringLiteral("Truck %1 edited").arg(i);
        list[kCount - 1]->source = QStringLiteral("COM");
        // The expected result is computed entry by entry with the public token and match
        // functions, keeping COM entries first and each group in list order.
        const std::vector<SearchToken> tokens = searchTokensOf(query);
        QStringList com, other;
        for (const TrackerDataPtr& d : std::as_const(list)) {
            if (!folder.isEmpty() && d->folder != folder) continue;
            if (!searchTextsMatch(d->imei, d->description.toLower(), d->version.toLower(), tokens)) continue;
            (d->source == "COM" ? com : other) << d->imei;
        }
        // Ensures the comparison is not between two empty lists.
        QVERIFY(!other.isEmpty());
        QCOMPARE(imeis(data->getFilteredTrackers(query, folder)), com + other);
    }

    void comEntriesComeFirstWhateverTheirCase_data() {
        QTest::addColumn<QString>("comSource");
        QTest::addColumn<QString>("serverSource");
        QTest::newRow("as written") << "COM"
                                    << "SERVER";
        QTest::newRow("lower case") << "com"
                                    << "server";
        QTest::newRow("mixed case") << "Com"
                                    << "Server";
    }

    void comEntriesComeFirstWhateverTheirCase() {
        // The search reads a source as the record does, without regard to case: a COM entry is
        // listed before the account's devices whatever the case it was written in, as in the
        // sorted list.
        QFETCH(QString, comSource);
        QFETCH(QString, serverSource);
        data->devices().trackers = {entry("111", serverSource, "Van A"), entry("222", comSource, "Van B"),
                                    entry("333", "SERVER", "Van C"), entry("444", comSource, "Truck D")};
        // COM entries first, then the rest, each group in list order; "Truck D" does not match
        // "van".
        QCOMPARE(imeis(data->getFilteredTrackers("van")), (QStringList{"222", "111", "333"}));
        QCOMPARE(imeis(data->getFilteredTrackers("")), (QStringList{"222", "444", "111", "333"}));
        data->sortDevices();
        QCOMPARE(imeis(data->devices().trackers), (QStringList{"222", "444", "111", "333"}));
    }

    void searchKeepsUpWithManyEdits() {
        // Each edit leaves the texts made before it behind, and the search drops those now and
        // then; every device is still found by its latest text only.
        data->devices().trackers = numbered(50);
        // 400 rounds over 50 entries edit each entry 8 times. Entry k keeps round 350 + k, so
        // rounds 350 to 399 survive and round 349 is gone.
        for (int round = 0; round < 400; ++round) {
            TrackerData& d = *data->devices().trackers[round % 50];
            d.description = QStringLiteral("Round %1 description of some length").arg(round);
            QCOMPARE(imeis(data->getFilteredTrackers(QStringLiteral("round %1 desc").arg(round))), QStringList{d.imei});
        }
        QCOMPARE(data->getFilteredTrackers("round 349 desc").size(), 0);
        QCOMPARE(data->getFilteredTrackers("round 350 desc").size(), 1);
        QCOMPARE(data->getFilteredTrackers("description").size(), 50);
        QCOMPARE(data->getFilteredTrackers("35000000000001").size(), 10);  // 10..19
    }

    // ---- paging ----

    void paging_data() {
        // Rows trace the clamping. For 45 devices at 20 per page there are ceil(45/20) = 3 pages,
        // so page 5 drops to the last index 2, whose first device is the 41st and holds 5. With no
        // devices the page is left alone, a negative page rises to 0, and a page size of 0 is
        // treated as 1.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pageAfter");
        QTest::addColumn<int>("firstIndex");  // 1-based position of the page's first device; 0 for none
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pages");
        QTest::newRow("45 at 20, page 5 lowered to 2") << 45 << 20 << 5 << 2 << 41 << 5 << 3;
        QTest::newRow("45 at 20, page 1") << 45 << 20 << 1 << 1 << 21 << 20 << 3;
        QTest::newRow("exactly 40 at 20, page 2 lowered") << 40 << 20 << 2 << 1 << 21 << 20 << 2;
        QTest::newRow("one device, page 3") << 1 << 20 << 3 << 0 << 1 << 1 << 1;
        QTest::newRow("no device keeps the page") << 0 << 20 << 4 << 4 << 0 << 0 << 0;
        QTest::newRow("page size 1") << 3 << 1 << 2 << 2 << 3 << 1 << 3;
        QTest::newRow("negative page") << 10 << 4 << -2 << 0 << 1 << 4 << 3;
        QTest::newRow("page size 0 counts as 1") << 3 << 0 << 9 << 2 << 3 << 1 << 3;
    }

    void paging() {
        QFETCH(int, count);
        QFETCH(int, pageSize);
        QFETCH(int, page);
        QFETCH(int, pageAfter);
        QFETCH(int, firstIndex);
        QFETCH(int, size);
        QFETCH(int, pages);
        data->devices().trackers = numbered(count);
        data->devices().pageSize = pageSize;
        data->devices().currentPage = page;
        QSignalSpy notified(data.get(), &Data::changed);
        const QList<TrackerDataPtr> shown = data->getTrackers(QString());
        QCOMPARE(data->devices().currentPage, pageAfter);
        QCOMPARE(shown.size(), size);
        if (firstIndex) QVERIFY(shown.first() == data->devices().trackers[firstIndex - 1]);
        QCOMPARE(data->totalPages(), pages);
        // Clamping the page during getTrackers sends no changed signal.
        QCOMPARE(notified.count(), 0);

        // The folder screen pages alike, with its own fields.
        for (auto& d : data->devices().trackers) d->folder = "F";
        data->devices().currentFolder = "F";
        data->devices().folderPageSize = pageSize;
        data->devices().currentFolderPage = page;
        QCOMPARE(data->getFolderTrackers(QString(), "F").size(), size);
        QCOMPARE(data->devices().currentFolderPage, pageAfter);
        QCOMPARE(data->totalFolderPages(QString()), pages);
        QCOMPARE(data->devices().currentPage, pageAfter);
    }

    void pagesCountOnlyMatches() {
        data->devices().trackers = numbered(40);
        for (auto& d : data->devices().trackers) d->folder = "F";
        data->devices().trackers << entry("999", "SERVER", "other folder", "A / 1", "G");
        data->devices().currentFolder = "F";
        data->devices().folderPageSize = 12;
        // The 40 devices in F at 12 per page make ceil(40/12) = 4 pages; the device in G does not
        // count.
        QCOMPARE(data->totalFolderPages(QString()), 4);
        data->devices().searchController.setText("35000000000001");  // 10..19
        data->devices().pageSize = 20;
        // totalPages takes its query from searchController. IMEIs 10 to 19 match, which fits one
        // page of 20.
        QCOMPARE(data->totalPages(), 1);
        QCOMPARE(data->getTrackers(data->devices().searchController.text()).size(), 10);
    }

    void comEntriesComeFirst() {
        const auto s1 = entry("1", "SERVER"), c1 = entry("1", "COM"), s2 = entry("2", "SERVER"), c2 = entry("2", "COM");
        data->devices().trackers = {s1, c1, s2, c2};
        data->devices().pageSize = 3;
        // getTrackers returns COM entries first and, per the next line, reorders the stored list
        // as well.
        QCOMPARE(data->getTrackers(QString()), (QList<TrackerDataPtr>{c1, c2, s1}));
        QCOMPARE(data->devices().trackers, (QList<TrackerDataPtr>{c1, c2, s1, s2}));  // sorted in place
        // The folder screen keeps list order.
        data->devices().trackers = {s1, c1};
        QCOMPARE(data->getFolderTrackers(QString(), QString()), (QList<TrackerDataPtr>{s1, c1}));
        QCOMPARE(data->getFilteredTrackers(QString()), (QList<TrackerDataPtr>{c1, s1}));
    }

    void foldersAreTrimmedButComparedExactly() {
        data->devices().trackers = {
            entry("1", "SERVER", {}, "A / 1", "  Fleet  "), entry("2", "SERVER", {}, "A / 1", "Depot"),
            entry("3", "SERVER", {}, "A / 1", "   "), entry("4", "SERVER", {}, "A / 1", "Fleet")};
        QSignalSpy notified(data.get(), &Data::changed);
        // The extra folder is trimmed and appended. The blank folder is dropped, and "  Fleet  "
        // and "Fleet" become one "Fleet".
        data->refreshFolders("  New one ");
        QCOMPARE(folderList(*data), (QStringList{"Fleet", "Depot", "New one"}));
        QCOMPARE(notified.count(), 1);
        // Filtering by folder compares exactly, so entry 1 with the padded folder is not found.
        QCOMPARE(imeis(data->getFilteredTrackers(QString(), "Fleet")), QStringList{"4"});
        // A blank extra adds nothing, and "New one" goes because no device holds it and it was not
        // passed again.
        data->refreshFolders("   ");
        QCOMPARE(folderList(*data), (QStringList{"Fleet", "Depot"}));
    }

    void foldersOfADecodedListInListOrder() {
        // 300 devices over 150 folders, more than the folder walk keeps in mind at once; a decoded
        // reply lets the devices of one folder share its text.
        QByteArray body = "[";
        for (int i = 0; i < 300; ++i) {
            if (i > 0) body += ',';
            // The folder is F(i % 150), except that remainder 7 gets " F7 " with spaces, which the
            // folder list must trim.
            body += QStringLiteral(R"({"imei":"%1","hw":"A","sw":"1","folder":"%2"})")
                        .arg(350000000000000 + i)
                        .arg(i % 150 == 7 ? QStringLiteral(" F7 ") : QStringLiteral("F%1").arg(i % 150))
                        .toUtf8();
        }
        body += "]";
        const DeviceListDecode decoded = devicelist::decode(body);
        QVERIFY(decoded.ok());
        // Devices 1 and 151 share one string buffer for "F1" after decoding.
        QCOMPARE(decoded.devices[1]->folder.constData(), decoded.devices[151]->folder.constData());
        QCOMPARE(decoded.devices[7]->folder, QStringLiteral(" F7 "));
        data->devices().trackers = decoded.devices;
        data->refreshFolders();
        QStringList expected;
        for (int i = 0; i < 150; ++i) expected << QStringLiteral("F%1").arg(i);
        // 150 distinct folders in the order first seen, with " F7 " listed as "F7".
        QCOMPARE(folderList(*data), expected);

        // A device moved to another folder, and one of a shared folder renamed in place.
        data->devices().trackers[150]->folder = QStringLiteral("New");
        // Writing through operator[] detaches device 1's string, so it becomes "FX" while device
        // 151 keeps "F1". The list then gets "FX" in F1's old place, followed by "New" (device
        // 150) and "F1" (device 151). F0 stays, held by device 0.
        data->devices().trackers[1]->folder[1] = u'X';
        data->refreshFolders();
        expected[1] = QStringLiteral("FX");
        expected << QStringLiteral("New") << QStringLiteral("F1");
        QCOMPARE(folderList(*data), expected);
    }

    // ---- adding entries ----

    void addDeviceAndAddComSkipTheirTwins() {
        data->addDevice("1", "A / 1", "d", "Fleet", "online", "t", "U");
        // A second entry with the same IMEI and source is ignored, for addDevice and addCOM alike.
        data->addDevice("1", "B / 2", "other", "X", "offline", "", "");
        data->addCOM("1", "A10  /   1.2", TrackerStatuses{}, {});
        data->addCOM("1", "other", TrackerStatuses{}, {});
        QCOMPARE(keys(data->devices().trackers), (QStringList{"1_SERVER", "1_COM"}));
        const TrackerData& server = *data->devices().trackers[0];
        QCOMPARE(server.version, QStringLiteral("A / 1"));
        QCOMPARE(server.uuid, QStringLiteral("U"));
        const TrackerData& com = *data->devices().trackers[1];
        QCOMPARE(com.version, QStringLiteral("A10 /  1.2"));  // each pair of blanks once, left to right
        // COM entries get folder "USB" and status "online", whatever was passed.
        QCOMPARE(com.folder, QStringLiteral("USB"));
        QCOMPARE(com.status, QStringLiteral("online"));
        QCOMPARE(folderList(*data), (QStringList{"Fleet", "USB"}));
    }

    // ---- adding and removing through the server ----

    void addThroughTheServer_data() {
        // Rows map server replies to status words. "OK" adds the device as online and "OFFLINE"
        // adds it as offline. A body element with another IMEI, a numeric status, error bodies and
        // HTTP 401, 404, 408 and 500 add nothing.
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("addedStatus");  // "" when nothing is added
        QTest::addColumn<QString>("addedFolder");
        const QByteArray element =
            R"({"imei":"350000000000001","hw":"A10","sw":"1.2","description":"Van","folder":null})";
        QTest::newRow("OK") << CannedReply::json("{\"status\":\"OK\",\"body\":[" + element + "]}") << "OK"
                            << "online"
                            << "New folder";
        QTest::newRow("OFFLINE") << CannedReply::json("{\"status\":\"OFFLINE\",\"body\":[" + element + "]}")
                                 << "OFFLINE"
                                 << "offline"
                                 << "New folder";
        QTest::newRow("OK, trimmed body")
            << CannedReply::json("\n  {\"status\":\"OK\",\"body\":[{\"imei\":\"350000000000001\",\"folder\":\"F\"}]}  ")
            << "OK"
            << "online"
            << "F";
        QTest::newRow("OK without the IMEI") << CannedReply::json(R"({"status":"OK","body":[{"imei":"1"}]})") << "OK"
                                             << ""
                                             << "";
        QTest::newRow("numeric status") << CannedReply::json(R"({"status":0,"body":[]})") << "NOT CONNECTED"
                                        << ""
                                        << "";
        QTest::newRow("other status") << CannedReply::json(R"({"status":"BAD TOKEN"})") << "BAD TOKEN"
                                      << ""
                                      << "";
        QTest::newRow("Error body") << CannedReply::errorBody() << "ERROR"
                                    << ""
                                    << "";
        QTest::newRow("empty body") << CannedReply::text("  ") << "ERROR"
                                    << ""
                                    << "";
        QTest::newRow("not JSON") << CannedReply::text("<html>") << "ERROR"
                                  << ""
                                  << "";
        QTest::newRow("401") << CannedReply::json("{}", 401) << "unauthorized"
                             << ""
                             << "";
        QTest::newRow("404") << CannedReply::json("{}", 404) << "not found"
                             << ""
                             << "";
        QTest::newRow("408") << CannedReply::json("{}", 408) << "timeout"
                             << ""
                             << "";
        QTest::newRow("500") << CannedReply::json("{}", 500) << "ERROR"
                             << ""
                             << "";
        QTest::newRow("no reply in 120 seconds") << CannedReply::silent() << "ERROR"
                                                 << ""
                                                 << "";
    }

    void addThroughTheServer() {
        QFETCH(CannedReply, reply);
        QFETCH(QString, word);
        QFETCH(QString, addedStatus);
        QFETCH(QString, addedFolder);
        fake.setRoute("POST", "/api/device", reply, 8390);
        // After a successful add, the tacho group route provides the uuid stored on the new entry.
        fake.setRoute("GET", "/tacho/tachogroup", CannedReply::json(R"({"uuid":"TG-1"})"), 8390);
        // A COM entry for another IMEI is already present; an added device is appended after it.
        data->devices().trackers = {entry(kComImei, "COM")};
        QCOMPARE(addWord("350000000000001"), word);

        const RecordedRequest r = fake.requestsTo("/api/device").value(0);
        QCOMPARE(r.method, QByteArray("POST"));
        // The IMEI and token travel in the query, and the body is empty.
        QCOMPARE(r.query, (QList<QPair<QString, QString>>{{"imei", "350000000000001"}, {"token", kToken}}));
        QCOMPARE(r.body, QByteArray());
        if (addedStatus.isEmpty()) {
            QCOMPARE(data->devices().trackers.size(), 1);
            // No tacho group request is made when nothing was added.
            QVERIFY(fake.requestsTo("/tacho/tachogroup").isEmpty());
        } else {
            QCOMPARE(keys(data->devices().trackers), (QStringList{kComImei + "_COM", "350000000000001_SERVER"}));
            const TrackerData& added = *data->devices().trackers[1];
            QCOMPARE(added.status, addedStatus);
            QCOMPARE(added.folder, addedFolder);
            QCOMPARE(added.uuid, QStringLiteral("TG-1"));
            QCOMPARE(added.timestamp, QString());
        }
        if (word == "ERROR" && reply.kind == CannedReply::Kind::Silent)
            QVERIFY(LogCapture::startsWith("[addDeviceFromSideBar] ERROR: "));
    }

    void addedDeviceVersionAndDescription() {
        fake.setRoute(
            "POST", "/api/device",
            CannedReply::json(
                R"({"status":"OK","body":[{"imei":"9"},{"imei":"350000000000001","hw":"A10","sw":2,"description":"Van"}]})"),
            8390);
        fake.setRoute("GET", "/tacho/tachogroup", CannedReply::json(R"({"uuid":null})"), 8390);
        QSignalSpy notified(data.get(), &Data::changed);
        QCOMPARE(addWord("350000000000001"), QStringLiteral("OK"));
        QCOMPARE(data->devices().trackers.size(), 1);
        QCOMPARE(data->devices().trackers[0]->version, QStringLiteral("A10 / 2"));
        QCOMPARE(data->devices().trackers[0]->description, QStringLiteral("Van"));
        QCOMPARE(data->devices().trackers[0]->uuid, QString());
        QVERIFY(notified.count() >= 1);
    }

    void removeThroughTheServer_data() {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("removed");
        QTest::newRow("OK") << CannedReply::json(R"({"status":"OK"})") << "OK" << true;
        QTest::newRow("other status") << CannedReply::json(R"({"status":"BAD TOKEN"})") << "BAD TOKEN" << false;
        QTest::newRow("no status") << CannedReply::json(R"({})") << "ERROR" << false;
        QTest::newRow("status with more")
            << CannedReply::json(R"({"status":"OK","token":"tok-secret-77"})") << "OK" << true;
        QTest::newRow("Error body") << CannedReply::errorBody() << "ERROR" << false;
        QTest::newRow("not JSON") << CannedReply::text("<html>") << "ERROR" << false;
        // A 401 gives "unauthorized" even when the body says OK.
        QTest::newRow("401") << CannedReply::json(R"({"status":"OK"})", 401) << "unauthorized" << false;
        QTest::newRow("404") << CannedReply::json("{}", 404) << "not found" << false;
        QTest::newRow("408") << CannedReply::json("{}", 408) << "timeout" << false;
        QTest::newRow("503") << CannedReply::json("{}", 503) << "ERROR" << false;
        QTest::newRow("no reply in 120 seconds") << CannedReply::silent() << "ERROR" << false;
    }

    void removeThroughTheServer() {
        QFETCH(CannedReply, reply);
        QFETCH(QString, word);
        QFETCH(bool, removed);
        fake.setRoute("DELETE", "/api/device", reply, 8390);
        const auto server = entry("350000000000001", "SERVER", {}, "A / 1", "Gone");
        const auto com = entry("350000000000001", "COM", {}, "A / 1", "USB");
        com->settings.insert({"0008", "someone-else"});  // bound to another account: the server decides
        data->devices().trackers = {com, server, entry("2", "SERVER", {}, "A / 1", "Stays")};
        data->refreshFolders();
        // removeDevice is called with the COM entry, but because its 0008 belongs to someone else
        // the request goes to the server. On success the SERVER twin is removed and the COM entry
        // stays.
        QCOMPARE(removeWord(com), word);
        const RecordedRequest r = fake.requestsTo("/api/device").value(0);
        QCOMPARE(r.method, QByteArray("DELETE"));
        QCOMPARE(r.query, (QList<QPair<QString, QString>>{{"imei", "350000000000001"}, {"token", kToken}}));
        QCOMPARE(keys(data->devices().trackers),
                 removed ? (QStringList{"350000000000001_COM", "2_SERVER"})
                         : (QStringList{"350000000000001_COM", "350000000000001_SERVER", "2_SERVER"}));
        // "Gone" was held only by the SERVER twin, so it disappears together with that twin.
        QCOMPARE(folderList(*data).contains("Gone"), !removed);
        if (reply.kind == CannedReply::Kind::Silent)
            QVERIFY(LogCapture::startsWith("[removeDevice] Exception: "));
        else
            QVERIFY2(LogCapture::lines().contains(
                         QStringLiteral("[RemoveDevice] statusCode: %1 | status: %2").arg(reply.status).arg(word)),
                     qPrintable(LogCapture::joined()));
        // What the server sent stays out of the log; only the status word is there.
        if (reply.body.size() > 8) QVERIFY2(!LogCapture::contains(reply.body), qPrintable(LogCapture::joined()));
        QVERIFY(!LogCapture::contains("tok-secret-77"));
    }

    // ---- binding and unbinding a COM device through setting 0008 ----

    void comBindAndUnbind_data() {
        QTest::addColumn<QString>("operation");  // "bind" or "unbind"
        QTest::addColumn<QString>("before");     // the entry's 0008 ("-" for none)
        QTest::addColumn<bool>("deviceAccepts");
        QTest::addColumn<QString>("word");
        const QString unbind = QString::fromUtf8(build::kUnbindValue);
        QTest::newRow("bind a device never read") << "bind"
                                                  << "-" << true << "OK";
        QTest::newRow("bind a device of another owner") << "bind"
                                                        << "other" << true << "OK";
        QTest::newRow("bind refused by the device") << "bind"
                                                    << "-" << false << "ERROR";
        QTest::newRow("unbind") << "unbind" << kToken << true << "OK";
        QTest::newRow("unbind refused by the device") << "unbind" << kToken << false << "ERROR";
    }

    void comBindAndUnbind() {
        QFETCH(QString, operation);
        QFETCH(QString, before);
        QFETCH(bool, deviceAccepts);
        QFETCH(QString, word);
        const bool bind = operation == "bind";
        // Binding writes this account's token as 0008, and unbinding writes build::kUnbindValue.
        const QString expected = bind ? kToken : QString::fromUtf8(build::kUnbindValue);

        FakeTracker tracker;
        QVERIFY(tracker.isOpen());
        // The device's own 0008 starts as another owner for a bind and as this account's token for
        // an unbind.
        tracker.setSettings({{"0001", "5"}, {"0008", bind ? "other" : kToken}});
        // Every SETT:0008 line gets no reply lines, so the device never confirms the write.
        if (!deviceAccepts)
            tracker.onLine([](const QString& l) { return l.startsWith("SETT:0008:"); },
                           [](const QString&) { return QStringList{}; });
        SerialWorker::instance().setBackend(
            std::shared_ptr<SerialBackend>(makePosixBackend({{"COM3", tracker.slavePath()}})));
        data->driver->setWritePauseMs(20);
        // Registering the port with the tracker's status line tells the link which device sits on
        // COM3.
        QVERIFY(QCoro::waitFor(data->driver->registerScannedPort("COM3", {tracker.statusLine()})));

        const auto com = entry(kComImei, "COM");
        if (before != "-") {
            com->settings.insert({"0008", before});
            com->originalSettings.insert({"0008", before});
        }
        data->devices().trackers = {com};
        // Binding goes through the sidebar add with the COM IMEI, unbinding through removeDevice.
        const QString result = bind ? addWord(kComImei) : removeWord(com);
        QCOMPARE(result, word);

        // On the wire: the owner line and the save as data lines, the save again as the command, then the read-back.
        QCOMPARE(tracker.receivedLines(),
                 (QStringList{"SETT:0008:" + expected, "SETT:save", "SETT:save", "SETT:read"}));
        // The device's setting changes only when it accepts the write.
        QCOMPARE(tracker.setting("0008"), deviceAccepts ? expected : (bind ? QStringLiteral("other") : kToken));
        QVERIFY(fake.requestsTo("/api/device").isEmpty());  // no server call for a COM device
        // An entry that holds a read 0008 follows the device, so a later upload does not undo the change.
        if (before != "-") {
            QCOMPARE(com->settings.at("0008"), deviceAccepts ? expected : before);
            QCOMPARE(com->originalSettings.at("0008"), deviceAccepts ? expected : before);
        } else {
            // An entry that never read 0008 is left without one.
            QVERIFY(!com->settings.contains("0008"));
        }
        if (!deviceAccepts)
            QVERIFY(LogCapture::startsWith(bind ? "[addDeviceFromSideBar] ERROR: " : "[removeDevice] ERROR: "));
        // An empty port map, so later tests cannot reach this tracker once it is destroyed at the
        // end of the scope.
        SerialWorker::instance().setBackend(std::shared_ptr<SerialBackend>(makePosixBackend({})));
    }

    void addWithoutAnAccountWritesNothing_data() {
        QTest::addColumn<QString>("token");
        QTest::newRow("offline") << "OFFLINE";
        QTest::newRow("signed out") << "";
    }

    void addWithoutAnAccountWritesNothing() {
        // A COM device not yet bound would otherwise be given this text as its owner.
        QFETCH(QString, token);
        FakeTracker tracker;
        QVERIFY(tracker.isOpen());
        SerialWorker::instance().setBackend(
            std::shared_ptr<SerialBackend>(makePosixBackend({{"COM3", tracker.slavePath()}})));
        QVERIFY(QCoro::waitFor(data->driver->registerScannedPort("COM3", {tracker.statusLine()})));
        data->devices().trackers = {entry(kComImei, "COM")};
        // Either text leaves the account unusable for both paths: no serial write and no server
        // request.
        data->userInfo.token = token;

        QCOMPARE(addWord(kComImei), QStringLiteral("ERROR"));
        QCOMPARE(addWord("350000000000001"), QStringLiteral("ERROR"));
        // Gives any late write time to reach the tracker before checking that it received nothing.
        QTest::qWait(100);
        QVERIFY(tracker.receivedLines().isEmpty());
        QVERIFY(fake.requestsTo("/api/device").isEmpty());
        SerialWorker::instance().setBackend(std::shared_ptr<SerialBackend>(makePosixBackend({})));
    }

    void bindOfADeviceNotOnAPortFails() {
        // The entry exists but its port is unknown to the link: nothing is written and nothing confirmed.
        data->devices().trackers = {entry("860000000000077", "COM")};
        QCOMPARE(addWord("860000000000077"), QStringLiteral("ERROR"));
        QVERIFY(fake.requestsTo("/api/device").isEmpty());
    }

    void boundComDeviceIsAddedThroughTheServer() {
        // A COM device already bound to this account goes to the server like any other IMEI.
        fake.setRoute("POST", "/api/device", CannedReply::json(R"({"status":"OK","body":[]})"), 8390);
        const auto com = entry(kComImei, "COM");
        // The entry's 0008 equals this account's token, which sends the add to the server.
        com->settings.insert({"0008", kToken});
        data->devices().trackers = {com};
        QCOMPARE(addWord(kComImei), QStringLiteral("OK"));
        QCOMPARE(fake.requestsTo("/api/device").size(), 1);
    }

    // ---- folders on the server ----

    void changeTrackerFolder_data() {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<bool>("result");
        // Only the 200 reply with a readable body returns true.
        QTest::newRow("200") << CannedReply::json(R"({"status":"OK"})") << true;
        QTest::newRow("500") << CannedReply::json(R"({"status":"OK"})", 500) << false;
        QTest::newRow("Error") << CannedReply::errorBody() << false;
        QTest::newRow("time-out") << CannedReply::silent() << false;
    }

    void changeTrackerFolder() {
        QFETCH(CannedReply, reply);
        QFETCH(bool, result);
        fake.setRoute("POST", "/api/folder", reply, 8390);
        const auto d = entry("350000000000001", "SERVER", "old", "A / 1", "Old");
        data->devices().trackers = {d};
        data->refreshFolders();
        // The quoted folder and Cyrillic description check JSON escaping and UTF-8 in the body.
        QCOMPARE(QCoro::waitFor(data->changeTrackerFolder(d, "New \"one\"", "Описание")), result);
        const RecordedRequest r = fake.requestsTo("/api/folder").value(0);
        // The token goes in the query and is repeated in the body as "password"; the body keys
        // come in the order imei, password, folder, description.
        QCOMPARE(r.query, (QList<QPair<QString, QString>>{{"token", kToken}}));
        const Json body = json::parse(r.body);
        QCOMPARE(json::dump(body), QByteArray("{\"imei\":\"350000000000001\",\"password\":\"acc-token-7\",\"folder\":"
                                              "\"New \\\"one\\\"\",\"description\":\"Описание\"}"));
        // The record is changed only on success.
        QCOMPARE(d->folder, result ? QStringLiteral("New \"one\"") : QStringLiteral("Old"));
        QCOMPARE(d->description, result ? QStringLiteral("Описание") : QStringLiteral("old"));
        // The folder list follows the record's folder in both cases.
        QCOMPARE(folderList(*data), QStringList{d->folder});
        if (reply.kind == CannedReply::Kind::Silent)
            QVERIFY(LogCapture::startsWith("[changeTrackerFolder] onTimeout 20 seconds"));
    }

    // ---- the poll's updates and clearing ----

    void pollUpdates() {
        const auto com = entry("1", "COM"), server = entry("1", "SERVER"),
                   other = entry("2", "SERVER", {}, "A / 1", "Only");
        data->devices().trackers = {com, server, other};
        data->selectedTracker = server;
        QSignalSpy notified(data.get(), &Data::changed);

        // The version is built as "hw / sw" and also stored as statuses.hwVer, while the last
        // argument becomes mcuVer.
        data->changeDeviceInfo(com, "offline", "ts", "B20", "3.0", "0.7");
        QCOMPARE(com->version, QStringLiteral("B20 / 3.0"));
        QCOMPARE(com->statuses.hwVer, QStringLiteral("B20 / 3.0"));
        QCOMPARE(com->statuses.mcuVer, QStringLiteral("0.7"));
        QVERIFY(data->selectedTracker == server);  // the twin of another source is not the selection

        const auto fresh = entry("1", "SERVER");
        data->devices().trackers.append(fresh);
        data->changeDeviceInfo(fresh, "online", "", "C", "1", "");
        QVERIFY(data->selectedTracker == fresh);  // same IMEI and source as the selection

        // Only the first SERVER entry with IMEI "1" is updated, and the selection moves back from
        // fresh to that entry.
        data->_updateTrackerVersion("1", "D / 9");
        QCOMPARE(server->version, QStringLiteral("D / 9"));  // the first SERVER entry
        QVERIFY(data->selectedTracker == server);
        QVERIFY(notified.count() >= 4);

        data->deleteDeviceFromList(fresh);
        data->deleteDeviceFromList(other);
        QCOMPARE(data->devices().trackers, (QList<TrackerDataPtr>{com, server}));
        // "Only" leaves the folder list together with its only device.
        QVERIFY(!folderList(*data).contains("Only"));

        notified.clear();
        data->clearTrackers();
        QVERIFY(data->devices().trackers.isEmpty());
        // Clearing the list sends a single notification.
        QCOMPARE(notified.count(), 1);
    }

    void logoutKeepsTheCatalogues() {
        data->devices().trackers = {entry("1", "SERVER", {}, "A / 1", "F")};
        data->refreshFolders();
        data->userInfo = UserInfo{"login", "pw", kToken, "jwt"};
        Sensors catalogueEntry;
        data->simpleSensors = {catalogueEntry};
        data->canSensors = {catalogueEntry};
        data->bleSensors = {catalogueEntry};
        data->canLogSensors = {catalogueEntry};
        data->tachoSensors = {catalogueEntry};
        data->allSensors = {catalogueEntry, catalogueEntry};
        data->devices().searchController.setText("abc");
        data->scanState().scanType = "CAN";
        data->scanState().canScanResult = QList<LibUnitEntity>{LibUnitEntity{}};
        data->scanState().canRawScan = QStringList{"raw"};
        data->scanState().rawScan = {"raw"};
        QTimer poll;
        poll.start(10000);
        // statusTimer points at a local running timer; clearDevices must stop it and drop the
        // pointer.
        data->statusTimer = &poll;
        data->devices().currentPage = 3;
        const auto selected = data->selectedTracker;
        QSignalSpy notified(data.get(), &Data::changed);

        // Clears the list, user info, folders, search text and scan state, and stops the poll. It
        // keeps the sensor catalogues, the selection and the current page, and sends no changed
        // signal.
        data->clearDevices();

        QVERIFY(data->devices().trackers.isEmpty());
        QCOMPARE(data->userInfo, UserInfo{});
        QVERIFY(data->devices().folders.empty());
        QCOMPARE(data->devices().searchController.text(), QString());
        QCOMPARE(data->scanState().scanType, QString());
        // The CAN scan result and raw scan become present but empty, while the BLE result is left
        // absent.
        QVERIFY(data->scanState().canScanResult && data->scanState().canScanResult->isEmpty());
        QVERIFY(!data->scanState().bleScanResult);
        QVERIFY(data->scanState().canRawScan && data->scanState().canRawScan->isEmpty());
        QVERIFY(data->scanState().rawScan.isEmpty());
        QVERIFY(!poll.isActive());
        QVERIFY(!data->statusTimer);
        // Offline work after a logout still has every catalogue.
        QCOMPARE(data->simpleSensors.size(), 1);
        QCOMPARE(data->canSensors.size(), 1);
        QCOMPARE(data->bleSensors.size(), 1);
        QCOMPARE(data->canLogSensors.size(), 1);
        QCOMPARE(data->tachoSensors.size(), 1);
        QCOMPARE(data->allSensors.size(), 2);
        QVERIFY(data->selectedTracker == selected);
        QCOMPARE(data->devices().currentPage, 3);
        QCOMPARE(notified.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
