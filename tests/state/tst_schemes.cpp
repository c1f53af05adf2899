// Settings schemes against the fake scheme server over the real HTTP client: both downloads with
// their cache files, every fallback to the cache and to "<hw>_default", the cache names that must
// never leave the cache folder, the lookup, the restore rule, the pattern check and the check
// before an upload or a backup on each of its limits.
#include "BuildSettings.h"
#include "state/Data.h"
#include "FakeServers.h"
#include "FullDisk.h"
#include "model/FilePathManager.h"
#include "LogCapture.h"
#include "model/SchemePattern.h"
#include "state/Schemes.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeSchemeServer;
using morvel::testbed::freeLoopbackAddress;
using morvel::testbed::LogCapture;
using morvel::testbed::nowhereAddress;
using morvel::testbed::nowhereUrl;

// Registers CannedReply so that it can be a QTest data column, as the fallback and redirect tables
// use it.
Q_DECLARE_METATYPE(morvel::testbed::CannedReply)

namespace {

// Route on the fake scheme server that answers the all-schemes download. Requests are counted and
// checked under this path.
const QString kAllPath = QStringLiteral("/api_alien/new_era_settings/get_json_for_all.php");
// Route that answers the download of one device's scheme. It is used by getSettingsForDevice and
// by the redirect test.
const QString kOnePath = QStringLiteral("/api_alien/new_era_settings/get_json_for_device.php");

// Reads a scheme document from the test data folder. qFatal ends the whole run when the file
// cannot be opened, since no test can go on without it.
Json fixture(const QString& name) {
    QFile f(QStringLiteral(MORVEL_TEST_DATA "/schemes/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture");
    return json::parse(f.readAll());
}

// A readable scheme document whose setting 0004 carries the marker as its key, so a test can tell
// which document a scheme came from.
Json marked(const QString& marker) {
    // markerOf() finds the setting by id "0004". The key written here therefore reaches it only
    // because the fixture's "period" setting carries that id.
    Json doc = fixture(QStringLiteral("kite_scheme.json"));
    doc["settings"]["period"]["key"] = json::toStd(marker);
    return doc;
}

// A missing scheme gives an empty text, so the tables can use "" to mean "no scheme". A scheme
// without setting 0004 gives "<no 0004>".
QString markerOf(const std::shared_ptr<FinalSettings>& scheme) {
    if (!scheme) return {};
    const auto model = scheme->find(QStringLiteral("0004"));
    return model ? model->key : QStringLiteral("<no 0004>");
}

// Builds one element of an all-schemes list. The version defaults to the text "1" and the error to
// "none". Any other error text, such as "not found" for 1.3.7, keeps the entry from being
// installed.
Json entry(const QString& hw, const QString& sw, const Json& document, const Json& version = "1",
           const char* error = "none") {
    return Json{{"hw_version", json::toStd(hw)},
                {"sw_version", json::toStd(sw)},
                {"template", {{"error", error}, {"version", version}, {"response", document}}}};
}

// Builds a one-scheme reply. real_sw_version names the firmware that the delivered scheme belongs
// to, which may differ from the firmware asked for; the version defaults to the text "4".
QByteArray oneReply(const QString& real, const Json& document, const Json& version = "4") {
    return json::dump(
        Json{{"error", "none"},
             {"response", {{"real_sw_version", json::toStd(real)}, {"version", version}, {"response", document}}}});
}

// JSON text written with single quotes, for readable tables.
QByteArray jq(const char* text) { return QByteArray(text).replace('\'', '"'); }

// The cache folder is derived from the executable directory set in initTestCase, so it lies at
// "app/settings/…" under the temporary folder.
QString cacheFolder() { return FilePathManager::getDevicesSettingsPath(); }

// Truncates any earlier content, so a fixture never keeps the tail of a longer file. A file that
// cannot be written ends the run.
void writeCache(const QString& name, const QByteArray& bytes) {
    QFile f(QDir(cacheFolder()).filePath(name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write cache fixture");
    f.write(bytes);
}

void writeCache(const QString& name, const Json& document) { writeCache(name, json::dump(document)); }

QStringList cacheFiles() {
    // Hidden entries are listed so that ".part" files count, and the list is sorted by name so
    // that it can be compared with a literal QStringList.
    QStringList names = QDir(cacheFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

// Reads the marker of any scheme file, also outside the cache folder. An unreadable file gives an
// empty text.
QString markerAt(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const Json doc = json::parse(f.readAll());
    return json::toQString(doc["settings"]["period"]["key"].get<std::string>());
}

QString cachedMarker(const QString& name) { return markerAt(QDir(cacheFolder()).filePath(name)); }

// A reply of versions 1.0 to 1.<n-1> of kite_hv2, each marked "v<i>".
Json versions(int n) {
    // Builds a list of n kite_hv2 entries, 1.0 to 1.<n-1>, each marked "v<i>"; for example,
    // versions(3) gives 1.0, 1.1 and 1.2 marked v0, v1 and v2.
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(entry("kite_hv2", QStringLiteral("1.%1").arg(i), marked(QStringLiteral("v%1").arg(i))));
    return list;
}

// Each file of the cache folder with what tells one writing of it from another: its inode and
// its change time.
QMap<QString, QString> fileIdentities() {
    // Maps each cache file to its identity; a name that stat() cannot read is left out of the map.
    QMap<QString, QString> out;
    for (const QString& name : cacheFiles()) {
        struct stat st {};
        if (::stat(QFile::encodeName(QDir(cacheFolder()).filePath(name)).constData(), &st) != 0) continue;
        // A file replaced by a rename gets a new inode, and one rewritten in place gets a new
        // change time. Either way the identity changes, so an equal identity means the file was
        // not written.
        out[name] = QStringLiteral("%1@%2.%3").arg(st.st_ino).arg(st.st_ctim.tv_sec).arg(st.st_ctim.tv_nsec);
    }
    return out;
}

// A BLE sensor has function "14" and a plain one has function "1". The MAC goes into pgn, which
// the MAC-count rows of the validation table fill.
TrackerSensorsPtr sensor(const QString& name, bool ble = false, const QString& mac = {}) {
    auto s = std::make_shared<TrackerSensors>();
    s->ipsName = name;
    s->sensorFunction = ble ? QStringLiteral("14") : QStringLiteral("1");
    s->pgn = mac;
    return s;
}

}  // namespace

// Runs against one fake scheme server that is shared by every test and cleared in init(). Each
// test builds its own Data over a cache folder that init() empties.
class TestSchemes : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    FakeSchemeServer server;

    // Only the second endpoint, the scheme server, is ever reachable. With reachable false it
    // points nowhere, which makes every download fail and the cache fallback run.
    DataEndpoints endpoints(bool reachable = true) const {
        return {nowhereUrl(), reachable ? server.baseUrl().toString() : nowhereUrl(), nowhereAddress().toString()};
    }

    // Every file under the executable folder except the logs, relative to it.
    QStringList filesBesideExecutable() const {
        // Walks the whole temporary folder, not only the cache folder, so that a name such as
        // "../evil" that would land outside the cache still shows up. The logs are left out
        // because logging writes there anyway.
        QStringList out;
        QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString rel = QDir(dir.path()).relativeFilePath(it.next());
            if (!rel.startsWith(QStringLiteral("app/logs/"))) out << rel;
        }
        out.sort();
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // The cache folder and the settings files all end up below "<tmp>/app", which
        // filesBesideExecutable() and the cacheFileNames rows depend on.
        FilePathManager::setExecutableDirectory(dir.path() + QStringLiteral("/app"));
        // Debug lines are kept, since several checks look for log lines that start with a given
        // prefix.
        LogCapture::install(LogCapture::Keep::DebugLines);
        QVERIFY(server.start());
    }
    void cleanupTestCase() { LogCapture::uninstall(); }
    void init() {
        LogCapture::clear();
        server.clearRequests();
        // The folder is removed, and the check on the next line needs cacheFolder() to create it
        // again on the call.
        QDir(cacheFolder()).removeRecursively();
        QVERIFY(QDir(cacheFolder()).exists());
    }

    // ---- all schemes ----

    void allSchemesAreDownloadedAndCached() {
        // A good cached scheme whose new delivery cannot be read must survive the download.
        writeCache(QStringLiteral("kite_hv2_1.3.6.json"), marked("cached-good"));
        // Of the kite list only 1.3.5 is installed. 1.3.6 cannot be read, 1.3.7 is refused by its
        // error, and the rest are dropped: an empty hardware, a template that is not an object, a
        // hardware that is an object, and a bare 5. "aster" adds two entries, and the "ignored"
        // group is not a list.
        const Json reply{
            {"response",
             {{"kite",
               {entry("kite_hv2", "1.3.5", marked("kite-135"), "7"),
                entry("kite_hv2", "1.3.6", fixture("bad_types.json")),
                entry("kite_hv2", "1.3.7", marked("refused"), "1", "not found"), entry("", "1.0", marked("no-hw")),
                Json{{"hw_version", "kite_hv2"}, {"sw_version", "2.0"}, {"template", "none"}},
                Json{{"hw_version", {{"odd", 1}}},
                     {"sw_version", "2.1"},
                     {"template", {{"error", "none"}, {"response", marked("odd")}}}},
                5}},
              {"aster",
               {entry(" ASTER_HV3 ", " 2.0 ", marked("aster-20"), 12), entry("../evil", "1.0", marked("evil"))}},
              {"ignored", "not a list"}}}};
        server.setRoute("POST", kAllPath, CannedReply::json(json::dump(reply)));

        Data data(endpoints());
        // A single download runs to its end, including decoding, installing and caching.
        QCoro::waitFor(data.getAllSettingsForDevice());

        const auto requests = server.requestsTo(kAllPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("POST"));
        // The download is a POST with an empty body and a bearer token from the build settings.
        QCOMPARE(requests.first().body, QByteArray());
        QCOMPARE(requests.first().header("authorization"), QByteArray("Bearer ") + build::kSchemeAccessToken);
        QCOMPARE(requests.first().header("content-type"), QByteArray("application/json"));

        // A download keeps the entry's own version, here "7", as the scheme's version.
        QCOMPARE(markerOf(data.settingsSchemes.value("kite_hv2 / 1.3.5")), QStringLiteral("kite-135"));
        QCOMPARE(data.settingsSchemes.value("kite_hv2 / 1.3.5")->version, QStringLiteral("7"));
        // The hardware and firmware are trimmed. The scheme is filed under its lower-case key and
        // under the key as delivered, while its name keeps the delivered case.
        const auto aster = data.settingsSchemes.value("aster_hv3 / 2.0");
        QCOMPARE(markerOf(aster), QStringLiteral("aster-20"));
        QCOMPARE(data.settingsSchemes.value("ASTER_HV3 / 2.0"), aster);  // one object, two keys
        QCOMPARE(aster->name, QStringLiteral("ASTER_HV3 / 2.0"));
        QCOMPARE(aster->version, QStringLiteral("12"));
        QCOMPARE(markerOf(data.settingsSchemes.value("../evil / 1.0")), QStringLiteral("evil"));  // kept, not cached
        // Four keys: kite_hv2 1.3.5, the two aster keys, and "../evil / 1.0".
        QCOMPARE(data.settingsSchemes.size(), 4);
        QVERIFY(!data.settingsSchemes.contains("kite_hv2 / 1.3.6"));  // unreadable, and the cache is not read

        // Only the two readable entries with valid names are written. The 1.3.6 file written
        // before the download stays as it was and is not replaced by the unreadable delivery.
        QCOMPARE(cacheFiles(), (QStringList{"aster_hv3_2.0.json", "kite_hv2_1.3.5.json", "kite_hv2_1.3.6.json"}));
        QCOMPARE(cachedMarker("kite_hv2_1.3.5.json"), QStringLiteral("kite-135"));
        QCOMPARE(cachedMarker("kite_hv2_1.3.6.json"), QStringLiteral("cached-good"));
        QCOMPARE(filesBesideExecutable().filter(QStringLiteral("evil")), QStringList());
        // The unreadable entry and the name that cannot be cached are both logged as errors with
        // their scheme names.
        QVERIFY(LogCapture::startsWith(QStringLiteral("[getAllSettingsForDevice] ERROR: skipped kite_hv2 / 1.3.6: ")));
        QVERIFY(LogCapture::startsWith(QStringLiteral("[saveSettingsForDevice] ERROR: ../evil / 1.0: ")));
    }

    // Every row must end with the cache loaded. logPrefix names a log line that must appear; an
    // empty prefix means the row checks only the schemes.
    void allSchemesFallBackToTheCache_data() {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QString>("logPrefix");
        const QByteArray good = json::dump(Json{{"response", {{"k", {entry("kite_hv2", "9.0", marked("server"))}}}}});
        QTest::newRow("Error body") << CannedReply::errorBody() << true << QString();
        QTest::newRow("status 500") << CannedReply::json(good, 500) << true << QString();
        // Data's second is shortened to 10 ms in the test, while the log still says "10 seconds".
        // The wait therefore lasts 10 of those seconds, 100 ms.
        QTest::newRow("no reply within 10 seconds")
            << CannedReply::silent() << true << QStringLiteral("[getAllSettingsForDevice] onTimeout 10 seconds");
        QTest::newRow("not JSON") << CannedReply::text("<html>") << true
                                  << QStringLiteral("[_parseAllSettingsJson] decode error: ");
        // A reply that parses but whose only entry cannot be read counts as a failed download too,
        // so the cache is loaded.
        QTest::newRow("no usable scheme")
            << CannedReply::json(
                   json::dump(Json{{"response", {{"k", {entry("kite_hv2", "9.0", fixture("bad_types.json"))}}}}}))
            << true << QStringLiteral("[getAllSettingsForDevice] ERROR: the reply held no usable scheme");
        // With no server the route is never asked, so an empty CannedReply is enough.
        QTest::newRow("no server") << CannedReply{} << false << QStringLiteral("[getAllSettingsForDevice] ERROR: ");
    }

    void allSchemesFallBackToTheCache() {
        QFETCH(CannedReply, reply);
        QFETCH(bool, reachable);
        QFETCH(QString, logPrefix);
        server.setRoute("POST", kAllPath, reply);
        // Besides the versioned file and the default, the cache holds a broken JSON file, a
        // non-.json file, and a folder named like a cache file.
        writeCache(QStringLiteral("kite_hv2_1.3.5.json"), marked("cached-135"));
        writeCache(QStringLiteral("kite_hv2_default.json"), marked("cached-default"));
        writeCache(QStringLiteral("broken.json"), QByteArray("{not json"));
        writeCache(QStringLiteral("notes.txt"), marked("txt"));
        QVERIFY(QDir(cacheFolder()).mkdir(QStringLiteral("folder.json")));

        Data data(endpoints(reachable));
        data.schemeSecondLength = 10ms;
        // The silent route holds its connection until releaseSilent(), so it is released only
        // after the wait has given up.
        QCoro::waitFor(data.getAllSettingsForDevice());
        server.releaseSilent();

        // Only the two good .json files become schemes. notes.txt and the folder are passed over
        // without a log line, and broken.json is only logged.
        QCOMPARE(data.settingsSchemes.keys(), (QStringList{"kite_hv2 / 1.3.5", "kite_hv2 / default"}));
        const auto scheme = data.settingsSchemes.value("kite_hv2 / 1.3.5");
        QCOMPARE(markerOf(scheme), QStringLiteral("cached-135"));
        QCOMPARE(scheme->name, QStringLiteral("kite_hv2 / 1.3.5"));
        // A scheme read from the cache has the version "1.0.0" here, unlike a downloaded one,
        // which keeps its entry's version.
        QCOMPARE(scheme->version, QStringLiteral("1.0.0"));
        QCOMPARE(markerOf(data.settingsSchemes.value("kite_hv2 / default")), QStringLiteral("cached-default"));
        QVERIFY(LogCapture::startsWith(QStringLiteral("[loadAllSettingsLocally] error parsing ") + cacheFolder() +
                                       "/broken.json: "));
        if (!logPrefix.isEmpty()) QVERIFY2(LogCapture::startsWith(logPrefix), qPrintable(LogCapture::joined()));
        // The failed download leaves the cached file as it was.
        QCOMPARE(cachedMarker("kite_hv2_1.3.5.json"), QStringLiteral("cached-135"));
    }

    // The application holds the schemes' heavy work (the cache read, or decoding and caching a
    // download) until its first screen is painted; the load counts as running meanwhile, so that
    // whatever needs a scheme waits for it rather than missing it. A screen that never comes holds
    // it only as long as the bound.
    void schemeWorkHeldUntilTheFirstScreen_data() {
        // Each pair of rows reads either the cache (server unreachable) or a download, and the
        // first screen is either shown or never shown.
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("key");
        QTest::newRow("cache read, first screen shown") << false << true << QStringLiteral("kite_hv2 / 1.3.5");
        QTest::newRow("download, first screen shown") << true << true << QStringLiteral("kite_hv2 / 9.0");
        QTest::newRow("cache read, no screen within the bound") << false << false << QStringLiteral("kite_hv2 / 1.3.5");
        QTest::newRow("download, no screen within the bound") << true << false << QStringLiteral("kite_hv2 / 9.0");
    }
    // Starts the system with the scheme work on hold and checks that no scheme is installed yet.
    // It then lets the hold end, by the first screen or by the bound, and waits for the schemes.
    void schemeWorkHeldUntilTheFirstScreen() {
        QFETCH(bool, reachable);
        QFETCH(bool, shown);
        QFETCH(QString, key);
        server.setRoute(
            "POST", kAllPath,
            CannedReply::json(json::dump(Json{{"response", {{"k", {entry("kite_hv2", "9.0", marked("server"))}}}}})));
        writeCache(QStringLiteral("kite_hv2_1.3.5.json"), marked("cached-135"));

        // The start writes the settings file and the partition map; the other tests expect neither.
        const auto cleanUp = qScopeGuard([] {
            QFile::remove(FilePathManager::getSettingsFilePath());
            QFile::remove(FilePathManager::getConfigFilePath());
        });
        Data data(endpoints(reachable));
        // When the screen is shown the bound is ten minutes, so only firstScreenShown() can end
        // the hold in time. Otherwise 300 ms lets the bound alone end it.
        data.holdSchemeWorkUntilShown(shown ? 10min : 300ms);
        QCoro::waitFor(data.initializeSystem());
        // The download request itself goes out during the hold; only its decoding and caching are
        // held.
        if (reachable) QTRY_COMPARE(server.requestsTo(kAllPath).size(), 1);
        // Long enough for a one-scheme read or download to have been done, were it not held.
        QTest::qWait(100);
        // During the hold the load still counts as running, and no scheme has been installed.
        QVERIFY(data.schemesLoading());
        QVERIFY(data.settingsSchemes.isEmpty());

        if (shown) data.firstScreenShown();
        // schemesReady() finishes only once the held work has run. The loading flag is then clear
        // and the row's key is present.
        QCoro::waitFor(data.schemesReady());
        QVERIFY(!data.schemesLoading());
        QVERIFY2(data.settingsSchemes.contains(key), qPrintable(data.settingsSchemes.keys().join(u',')));
    }

    void everyReadableEntryOfALongReplyIsInstalledAndCached() {
        // The reply is read entry by entry; a broken entry in the middle costs only itself.
        Json list = versions(41);
        // Entry 20 of 41 is replaced by an unreadable scheme for the same version 1.20, which
        // leaves 40 readable entries.
        list[20] = entry("kite_hv2", "1.20", fixture("bad_types.json"));
        server.setRoute("POST", kAllPath, CannedReply::json(json::dump(Json{{"response", {{"kite", list}}}})));

        Data data(endpoints());
        QCoro::waitFor(data.getAllSettingsForDevice());

        // 40 schemes: the 41 entries minus the broken one. Each is cached under its own version,
        // and nothing is cached for 1.20.
        QCOMPARE(data.settingsSchemes.size(), 40);
        QStringList cached;
        for (int i = 0; i < 41; ++i) {
            if (i == 20) continue;
            const QString key = QStringLiteral("kite_hv2 / 1.%1").arg(i);
            QCOMPARE(markerOf(data.settingsSchemes.value(key)), QStringLiteral("v%1").arg(i));
            QCOMPARE(cachedMarker(QStringLiteral("kite_hv2_1.%1.json").arg(i)), QStringLiteral("v%1").arg(i));
            cached << QStringLiteral("kite_hv2_1.%1.json").arg(i);
        }
        cached.sort();
        QCOMPARE(cacheFiles(), cached);
        QVERIFY(LogCapture::startsWith(QStringLiteral("[getAllSettingsForDevice] ERROR: skipped kite_hv2 / 1.20: ")));
    }

    void onlyChangedCacheFilesAreWritten() {
        // Each download uses a fresh Data, so no state carries over between them and only the
        // cache folder links them.
        const auto download = [this](const Json& list) {
            server.setRoute("POST", kAllPath, CannedReply::json(json::dump(Json{{"response", {{"kite", list}}}})));
            Data data(endpoints());
            QCoro::waitFor(data.getAllSettingsForDevice());
            return data.settingsSchemes.size();
        };
        Json list = versions(5);
        QCOMPARE(download(list), 5);
        // The identities of the five files written by the first download, as the baseline for the
        // next downloads.
        const QMap<QString, QString> first = fileIdentities();
        QCOMPARE(first.size(), 5);

        // The same set again: no file is written.
        QTest::qWait(20);
        QCOMPARE(download(list), 5);
        // Identical content gives identical identities, so none of the five files was rewritten.
        QCOMPARE(fileIdentities(), first);

        // One version changed, one added: only their files are written.
        list[2] = entry("kite_hv2", "1.2", marked("v2 changed"));
        list.push_back(entry("kite_hv2", "2.0", marked("new")));
        QCOMPARE(download(list), 6);
        const QMap<QString, QString> third = fileIdentities();
        QCOMPARE(third.size(), 6);
        // Only the five original files are checked: 1.2 must have been rewritten and the other
        // four left alone.
        for (const QString& name : first.keys()) {
            if (name == QLatin1String("kite_hv2_1.2.json"))
                QVERIFY(third[name] != first[name]);
            else
                QCOMPARE(third[name], first[name]);
        }
        QCOMPARE(cachedMarker("kite_hv2_1.2.json"), QStringLiteral("v2 changed"));
        QCOMPARE(cachedMarker("kite_hv2_2.0.json"), QStringLiteral("new"));

        // A single scheme that is already cached as it is delivered is not written either.
        Data data(endpoints());
        // saveSettingsForDevice reports success even though it writes nothing, because the file
        // already holds the delivered document.
        QVERIFY(QCoro::waitFor(data.saveSettingsForDevice("kite_hv2", "2.0", marked("new"))));
        QCOMPARE(fileIdentities(), third);
    }

    // Each row is a reply that cannot be read as a whole, while some of its entries could still be
    // read.
    void aReplyThatBreaksOffChangesNoCacheFile_data() {
        QTest::addColumn<QByteArray>("reply");
        const QByteArray whole = json::dump(Json{{"response", {{"kite", versions(6)}}}});
        // Six entries of about the same size: 4/5 of the bytes ends about 4.8 entries in, which is
        // inside the fifth entry.
        QTest::newRow("cut short in the fifth entry") << whole.left(whole.size() * 4 / 5);
        QTest::newRow("garbage after the document") << whole + "]";
        QByteArray deep = json::dump(Json{{"response", {{"kite", versions(6)}}}});
        // Removes the closing "]}}" and appends an entry nested 300 levels deep before closing
        // again, past the 256 levels that the decoder allows.
        deep.chop(3);  // "]}}"
        deep += ",{\"hw_version\":\"kite_hv2\",\"x\":" + QByteArray("[").repeated(300) + QByteArray("]").repeated(300) +
                "}]}}";
        QTest::newRow("an entry nested deeper than 256 levels") << deep;

        // Forty entries are read on several threads at once; a fault in one of them still spoils all.
        const QByteArray many = json::dump(Json{{"response", {{"kite", versions(40)}}}});
        // middle points at the opening quote of the marker "v25". The rows below damage that one
        // entry out of forty.
        const qsizetype middle = many.indexOf("\"v25\"");
        QByteArray badText = many;
        // Replaces the three characters v25 inside the quotes with bytes that are not UTF-8.
        badText.replace(middle + 1, 3, "\xff\xfe\xfd");
        QTest::newRow("bytes that are not UTF-8 in one of forty entries") << badText;
        QByteArray stray = many;
        stray.insert(middle, "]");
        QTest::newRow("a stray bracket in one of forty entries") << stray;
        QByteArray strayQuote = many;
        strayQuote.insert(middle, "\"");
        QTest::newRow("a stray quote in one of forty entries") << strayQuote;
        // Cuts the last ten bytes, which breaks off the reply inside its final entry.
        QTest::newRow("forty entries cut short in the last") << many.left(many.size() - 10);
    }

    // Writes one cached file and feeds a reply that breaks off. It then checks that the cache
    // folder is unchanged and that the scheme comes from the cache.
    void aReplyThatBreaksOffChangesNoCacheFile() {
        // The entries before the break were already built; none of them replaces a cached file,
        // and the cached schemes are loaded as for any reply that cannot be read.
        QFETCH(QByteArray, reply);
        writeCache(QStringLiteral("kite_hv2_1.1.json"), marked("cached"));
        const QMap<QString, QString> before = fileIdentities();
        server.setRoute("POST", kAllPath, CannedReply::json(reply));

        Data data(endpoints());
        QCoro::waitFor(data.getAllSettingsForDevice());

        // No file is written, replaced or left behind, not even a .part file, because the
        // identities of every entry are unchanged.
        QCOMPARE(fileIdentities(), before);
        // Only the one cached version is installed; no entry decoded before the break is kept.
        QCOMPARE(data.settingsSchemes.keys(), QStringList{"kite_hv2 / 1.1"});
        QCOMPARE(markerOf(data.settingsSchemes.value("kite_hv2 / 1.1")), QStringLiteral("cached"));
        QVERIFY2(LogCapture::startsWith(QStringLiteral("[_parseAllSettingsJson] decode error: ")),
                 qPrintable(LogCapture::joined()));
    }

    // A ".part" file left behind by a writer that stopped, and whether the next batch removes it.
    void aFileCutShortMidWriteIsNeverReadAsGood_data() {
        QTest::addColumn<QString>("left");     // what a program that stopped mid-write left in the folder
        QTest::addColumn<bool>("staleAfter");  // whether the next download removes it
        // Both names start with a dot, so they are hidden; cacheFiles() lists them because it asks
        // for hidden entries.
        QTest::newRow("a file being written, just now") << ".kite_hv2_1.1.json.k3x9.part" << false;
        QTest::newRow("a file being written, an hour ago") << ".kite_hv2_1.1.json.a7b2.part" << true;
    }

    void aFileCutShortMidWriteIsNeverReadAsGood() {
        QFETCH(QString, left);
        QFETCH(bool, staleAfter);
        writeCache(QStringLiteral("kite_hv2_1.1.json"), marked("good"));
        const QByteArray newer = json::dump(marked("newer"));
        // The partial file holds the first half of a newer document, under a name derived from
        // kite_hv2_1.1.json.
        writeCache(left, newer.left(newer.size() / 2));
        if (staleAfter) {
            QFile part(QDir(cacheFolder()).filePath(left));
            QVERIFY(part.open(QIODevice::ReadWrite));
            // Moves the partial file's modification time one hour back, which makes it old enough
            // to be removed.
            QVERIFY(part.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }

        Data data(endpoints(false));
        // The cache read skips .part files: the good file wins and no parse error is logged for
        // the cut half.
        QCoro::waitFor(data.loadAllSettingsLocally());
        QCOMPARE(data.settingsSchemes.keys(), QStringList{"kite_hv2 / 1.1"});
        QCOMPARE(markerOf(data.settingsSchemes.value("kite_hv2 / 1.1")), QStringLiteral("good"));
        QCOMPARE(LogCapture::joined().contains(QStringLiteral("error parsing")), false);

        // A batch that is not committed (the program stops before) leaves the old file and no
        // file of its own.
        {
            // This batch stages two files and is destroyed without commit(); neither file may
            // reach its final name.
            schemes::CacheBatch batch(cacheFolder());
            QVERIFY(batch.stage(QStringLiteral("kite_hv2"), QStringLiteral("1.1"), newer));
            QVERIFY(batch.stage(QStringLiteral("kite_hv2"), QStringLiteral("1.2"), newer));
            QCOMPARE(batch.pending(), 2);
        }
        QCOMPARE(cachedMarker("kite_hv2_1.1.json"), QStringLiteral("good"));
        // The hour-old partial file is gone after the batches above, while the fresh one is still
        // there.
        const QStringList after =
            staleAfter ? QStringList{"kite_hv2_1.1.json"} : QStringList{left, "kite_hv2_1.1.json"};
        QCOMPARE(cacheFiles(), after);

        // A committed batch puts its files in place whole.
        schemes::CacheBatch batch(cacheFolder());
        QVERIFY(batch.stage(QStringLiteral("kite_hv2"), QStringLiteral("1.1"), newer));
        // The committed file replaces the good one, and the folder holds the same names as before
        // the commit.
        QVERIFY(batch.commit().isEmpty());
        QCOMPARE(cachedMarker("kite_hv2_1.1.json"), QStringLiteral("newer"));
        QCOMPARE(cacheFiles(), after);
    }

    // Two other instances each stage a file and stop before they commit; one of them is killed.
    // The next batch removes what the killed one left at once, however new, and keeps what the
    // running one and this process are writing; once the other instance has ended, its file goes
    // with the next batch as well.
    void filesLeftByAWriterThatIsGoneAreRemovedAtOnce() {
        // One scheme document that each writer stages under its own firmware version.
        const QByteArray bytes = json::dump(marked("staged"));
        struct Writer {
            pid_t pid = -1;
            // The child blocks reading its end of this pipe. Closing the parent's end gives it end
            // of file and lets it exit.
            int hold = -1;  // the writer runs until this end of its pipe is closed
        };
        // Forks a child that stages one file with CacheBatch::prepare. The child reports 'y'
        // through the ready pipe when a temporary file was made, then waits on the hold pipe
        // without committing.
        const auto startWriter = [&bytes](const QString& sw) {
            int ready[2];
            int hold[2];
            if (::pipe(ready) != 0 || ::pipe(hold) != 0) qFatal("pipe");
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(ready[0]);
                ::close(hold[1]);
                const schemes::CacheBatch::Prepared file =
                    schemes::CacheBatch::prepare(cacheFolder(), QStringLiteral("kite_hv2"), sw, bytes);
                // An empty temporary name means nothing was staged; the parent treats that as
                // fatal.
                const char done = file.temporary.isEmpty() ? 'n' : 'y';
                (void)!::write(ready[1], &done, 1);
                char any;
                (void)!::read(hold[0], &any, 1);
                ::_exit(0);
            }
            ::close(ready[1]);
            ::close(hold[0]);
            char done = 0;
            // The parent waits until the child has staged its file, so the three .part files exist
            // before any check.
            const bool staged = ::read(ready[0], &done, 1) == 1 && done == 'y';
            ::close(ready[0]);
            if (!staged) qFatal("the writer staged nothing");
            return Writer{pid, hold[1]};
        };
        // Optionally kills the child with SIGKILL, then closes the hold pipe so that a living
        // child exits. waitpid reaps it either way, so the process is gone afterwards.
        const auto end = [](Writer& w, bool kill) {
            if (kill) ::kill(w.pid, SIGKILL);
            ::close(w.hold);
            int status = 0;
            ::waitpid(w.pid, &status, 0);
        };
        // Gives the firmware version of each .part file, for example ".kite_hv2_2.0.json.x.part":
        // the text after the second underscore is "2.0.json.x.part", cut at ".json" to "2.0".
        const auto staged = [] {
            QStringList versions;
            for (const QString& name : cacheFiles().filter(QRegularExpression(QStringLiteral("\\.part$"))))
                versions << name.section(u'_', 2).section(QStringLiteral(".json"), 0, 0);
            versions.sort();
            return versions;
        };

        Writer killed = startWriter(QStringLiteral("2.0"));
        Writer running = startWriter(QStringLiteral("3.0"));
        schemes::CacheBatch mine(cacheFolder());
        QVERIFY(mine.stage(QStringLiteral("kite_hv2"), QStringLiteral("4.0"), bytes));
        // Three staged files: one from each child and one from this process's batch.
        QCOMPARE(staged(), (QStringList{"2.0", "3.0", "4.0"}));
        // The killed writer's file is still only seconds old, so age cannot be the reason it is
        // removed next.
        end(killed, true);

        { schemes::CacheBatch next(cacheFolder()); }
        // A batch that is made and dropped removes the killed writer's file only. The running
        // writer's file and this process's own file stay.
        QCOMPARE(staged(), (QStringList{"3.0", "4.0"}));
        // Committing this process's batch turns its .part file into kite_hv2_4.0.json.
        QVERIFY(mine.commit().isEmpty());
        QCOMPARE(cachedMarker("kite_hv2_4.0.json"), QStringLiteral("staged"));
        QCOMPARE(staged(), QStringList{"3.0"});

        // The running writer ends normally, and the next batch then removes its file as well.
        end(running, false);
        { schemes::CacheBatch next(cacheFolder()); }
        QCOMPARE(staged(), QStringList());
        QCOMPARE(cacheFiles(), QStringList{"kite_hv2_4.0.json"});
    }

    // The cache is read on several threads, each taking a run of neighbouring files: what comes
    // out (schemes, their order, their texts, the log of files that could not be read, the
    // lookups) is what one thread reading every file gives.
    void cacheReadOnSeveralThreadsGivesWhatOneThreadGives_data() {
        // The cache then holds this many good files, named and marked by index.
        QTest::addColumn<int>("good");     // cached versions kite_hv2 1.<i>, each marked "v<i>"
        QTest::addColumn<QString>("odd");  // "": none; else "<name>|corrupt" or "<name>|cut"
        QTest::newRow("empty cache") << 0 << QString();
        QTest::newRow("one file") << 1 << QString();
        QTest::newRow("more files than threads") << 43 << QString();
        // The odd file names sort among the good ones ("1.17x", "1.25x"), before them ("aaa"), or
        // after them ("zzz"), so the bad file falls into different runs of files.
        QTest::newRow("a corrupt file among good ones") << 40 << "kite_hv2_1.17x.json|corrupt";
        QTest::newRow("a cut-short file among good ones") << 40 << "kite_hv2_1.25x.json|cut";
        QTest::newRow("the first file corrupt") << 40 << "aaa_1.0.json|corrupt";
        QTest::newRow("the last file cut short") << 40 << "zzz_1.0.json|cut";
    }
    void cacheReadOnSeveralThreadsGivesWhatOneThreadGives() {
        QFETCH(int, good);
        QFETCH(QString, odd);
        for (int i = 0; i < good; ++i)
            writeCache(QStringLiteral("kite_hv2_1.%1.json").arg(i), marked(QStringLiteral("v%1").arg(i)));
        QString oddPath;
        if (!odd.isEmpty()) {
            const QString name = odd.section(u'|', 0, 0);
            const QByteArray whole = json::dump(marked("odd"));
            // A corrupt file holds a JSON text that breaks early; a cut file holds the first two
            // thirds of a good document.
            writeCache(name, odd.endsWith(QStringLiteral("corrupt")) ? QByteArray("{\"settings\": [1, }")
                                                                     : whole.left(whole.size() * 2 / 3));
            oddPath = QDir(cacheFolder()).filePath(name);
        }

        // Prints each scheme's name, marker and full text, so both reads are compared in content
        // and in order.
        const auto described = [](const QList<schemes::CachedScheme>& list) {
            QStringList out;
            for (const schemes::CachedScheme& entry : list)
                out << entry.name + QStringLiteral(" = ") + markerOf(entry.scheme) + QStringLiteral(" ") +
                           entry.scheme->toString();
            return out;
        };
        LogCapture::clear();
        // The same folder is read once on one thread and once on four. The log is cleared before
        // each read so that each read's lines can be compared.
        const QList<schemes::CachedScheme> one = schemes::readCacheFolder(cacheFolder(), 1);
        const QStringList oneLog = LogCapture::lines();
        LogCapture::clear();
        const QList<schemes::CachedScheme> several = schemes::readCacheFolder(cacheFolder(), 4);
        const QStringList severalLog = LogCapture::lines();

        QCOMPARE(one.size(), good);
        QCOMPARE(described(several), described(one));
        // The threads must log the same lines in the same order as the single thread.
        QCOMPARE(severalLog, oneLog);
        // Exactly one unreadable file is logged, with its full path, and the good files all come
        // through: one.size() equals good.
        QCOMPARE(oneLog.filter(QStringLiteral("error parsing")).size(), odd.isEmpty() ? 0 : 1);
        if (!odd.isEmpty())
            QVERIFY(oneLog.filter(QStringLiteral("error parsing"))
                        .first()
                        .contains(QStringLiteral("[loadAllSettingsLocally] error parsing ") + oddPath +
                                  QStringLiteral(": ")));
        // Texts that the versions share are held once across the threads.
        if (several.size() > 1)
            QCOMPARE(several.first().scheme->find(QStringLiteral("0004"))->type.constData(),
                     several.last().scheme->find(QStringLiteral("0004"))->type.constData());

        // The state, which reads the cache on as many threads as the machine gives, finds each
        // version's scheme.
        Data data(endpoints(false));
        // The state reads the cache on its own choice of thread count. Lookups in upper case still
        // resolve, because each scheme is filed under its lower-case name.
        QCoro::waitFor(data.loadAllSettingsLocally());
        QCOMPARE(data.settingsSchemes.size(), good);  // names in lower case: one key each
        for (int i = 0; i < good; ++i)
            QCOMPARE(markerOf(data.getSettingsModel(QStringLiteral("KITE_HV2 / 1.%1").arg(i))),
                     QStringLiteral("v%1").arg(i));
    }

    // Each row is a whole reply, and expected lists the scheme names and markers that
    // decodeAllSchemes must give, in order, with no errors.
    void repliesOfEveryLayoutGiveTheirEntries_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("expected");  // "<scheme name>=<marker>", in the reply's order
        QStringList forty;
        Json tricky = Json::array();
        for (int i = 0; i < 40; ++i) {
            // Markers full of what a reader of the structure alone could mistake for structure.
            const QString marker = QStringLiteral("v%1 }]\"{[\\ \\\" response").arg(i);
            tricky.push_back(entry("kite_hv2", QStringLiteral("1.%1").arg(i), marked(marker)));
            forty << QStringLiteral("kite_hv2 / 1.%1=%2").arg(i).arg(marker);
        }
        // Decoy members put "response" both as a value and as a key one level down. Only the
        // top-level "response" member counts, so the "x" entry under "odd" never appears.
        const Json before{{"note", "response"}, {"odd", {{"response", {{"k", {entry("x", "1", marked("no"))}}}}}}};
        Json reply = before;
        reply["response"] = {{"kite", tricky}};
        QTest::newRow("forty entries, compact") << json::dump(reply) << forty;
        // The same reply written with an indent of 2 must give the same forty entries.
        QTest::newRow("forty entries, indented") << json::dump(reply, 2) << forty;

        const QByteArray one = json::dump(entry("kite_hv2", "1.0", marked("one")));
        const QByteArray two = json::dump(entry("kite_hv2", "2.0", marked("two")));
        QTest::newRow("the top key written with escapes")
            << QByteArray("{\"respon\\u0073e\": {\"k\": [" + one + "]}}") << QStringList{"kite_hv2 / 1.0=one"};
        // "response" as a text value is no member, so nothing is read.
        QTest::newRow("the word as a text, not a key")
            << QByteArray("{\"a\": \"response\", \"b\": {\"k\": [" + one + "]}}") << QStringList();
        // Entries are taken only from lists that are direct members of "response". A list inside a
        // list, or a list inside an object member, gives nothing.
        QTest::newRow("lists nested deeper hold no entries")
            << QByteArray("{\"response\": {\"k\": [[" + one + "]], \"j\": {\"x\": [" + two + "]}}}") << QStringList();
        // Both top-level "response" members are read in order. The 5 and "x" items are passed over
        // without counting as errors.
        QTest::newRow("two response members")
            << QByteArray("{\"response\": {\"k\": [" + one + ", 5, \"x\"]}, \"response\": {\"k\": [" + two + "]}}")
            << QStringList{"kite_hv2 / 1.0=one", "kite_hv2 / 2.0=two"};
    }

    void repliesOfEveryLayoutGiveTheirEntries() {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, expected);
        const schemes::AllSchemesDecoding decoded = schemes::decodeAllSchemes(reply);
        QVERIFY(decoded.decoded);
        QStringList got;
        for (const schemes::DecodedScheme& scheme : decoded.schemes) {
            got << scheme.scheme->name + u'=' + markerOf(scheme.scheme);
            // decodeAllSchemes keeps each entry's document, and building a scheme from that
            // document gives the same marker.
            QCOMPARE(FinalSettings::fromJson(scheme.document).find(QStringLiteral("0004"))->key,
                     markerOf(scheme.scheme));
        }
        QCOMPARE(got, expected);
        QCOMPARE(decoded.errors, QStringList());
    }

    void cacheFilesAreWrittenInOneFormWhateverTheReplysForm_data() {
        QTest::addColumn<QByteArray>("document");  // a scheme document as the reply writes it
        const QByteArray dumped = json::dump(marked("doc"));
        QTest::newRow("as the cache files are written") << dumped;
        QTest::newRow("indented") << json::dump(marked("doc"), 2);
        QByteArray escapes = dumped;
        escapes.replace("\"doc\"", "\"d\\/o\\u0063 \\n\\\"\"");
        QTest::newRow("escapes the writer does not use") << escapes;
        QByteArray kept = dumped;
        kept.replace("\"doc\"", "\"d\\to\\\\c\\b\\f\\r\\\"\"");
        QTest::newRow("escapes the writer uses") << kept;
        QByteArray numbers = dumped;
        // Numbers with trailing zeros, minus zero, an exponent, and an integer beyond 64 bits, all
        // to be rewritten in dump's own form.
        numbers.replace("{\"i18n\":", "{\"a\":1.50,\"b\":-0,\"c\":1e2,\"d\":123456789012345678901,\"e\":-7,\"i18n\":");
        QTest::newRow("numbers written otherwise") << numbers;
        QByteArray repeated = dumped;
        // A repeated key, which the file must hold in the parser's single copy.
        repeated.replace("{\"i18n\":", "{\"x\":1,\"x\":2,\"i18n\":");
        QTest::newRow("a repeated key") << repeated;
    }

    // Builds a reply of twenty entries that all share the row's document, decodes and caches it
    // twice, and compares each file with dump(parse(document)).
    void cacheFilesAreWrittenInOneFormWhateverTheReplysForm() {
        // The file holds the document as json::dump() writes it, whatever the form it came in.
        QFETCH(QByteArray, document);
        QByteArray list;
        for (int i = 0; i < 20; ++i) {
            list += (i ? "," : "") + QByteArray("{\"hw_version\":\"kite_hv2\",\"sw_version\":\"1.") +
                    QByteArray::number(i) + "\",\"template\":{\"error\":\"none\",\"response\":" + document + "}}";
        }
        const QByteArray reply = "{\"response\":{\"kite\":[" + list + "]}}";
        const QByteArray expected = json::dump(json::parse(document));
        // The second pass runs over a cache that already holds the set, so the files must stay in
        // the same form then as well.
        for (int pass = 0; pass < 2; ++pass) {  // into an empty cache, then into one holding the set
            const schemes::AllSchemesDecoding decoded = schemes::decodeAndCacheAllSchemes(reply, cacheFolder());
            QCOMPARE(decoded.schemes.size(), 20);
            QCOMPARE(cacheFiles().size(), 20);
            for (int i = 0; i < 20; ++i) {
                QFile file(QDir(cacheFolder()).filePath(QStringLiteral("kite_hv2_1.%1.json").arg(i)));
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), expected);
            }
        }
    }

    void aVersionDeliveredTwiceIsCachedAsDeliveredLast() {
        // Among many entries read on several threads, the later of two copies of a version wins,
        // in the cache as in the lookup; a broken entry between them costs only itself.
        Json list = versions(40);
        // Entries 3 and 36 both deliver 1.50, and entry 20 cannot be read. Versions 1.3, 1.20 and
        // 1.36 therefore drop out.
        list[3] = entry("kite_hv2", "1.50", marked("first"));
        list[20] = entry("kite_hv2", "1.20", fixture("bad_types.json"));
        list[36] = entry("kite_hv2", "1.50", marked("second"));
        const schemes::AllSchemesDecoding decoded =
            schemes::decodeAndCacheAllSchemes(json::dump(Json{{"response", {{"kite", list}}}}), cacheFolder());
        QVERIFY(decoded.decoded);
        // 39 schemes: 40 entries minus the broken one; both copies of 1.50 appear among the
        // decoded schemes.
        QCOMPARE(decoded.schemes.size(), 39);
        QCOMPARE(decoded.errors.size(), 1);
        QVERIFY(decoded.errors.first().startsWith(QStringLiteral("kite_hv2 / 1.20: ")));
        QCOMPARE(markerOf(decoded.schemes[3].scheme), QStringLiteral("first"));
        // Entry 36 lands at index 35, because the broken entry 20 before it is missing from the
        // list.
        QCOMPARE(markerOf(decoded.schemes[35].scheme), QStringLiteral("second"));
        // When the schemes are cached as they are decoded, no parsed document is kept with them.
        for (const schemes::DecodedScheme& scheme : decoded.schemes) QVERIFY(scheme.document.is_null());
        QCOMPARE(cachedMarker("kite_hv2_1.50.json"), QStringLiteral("second"));
        // 38 files: 40 entries less the broken one, and 1.50 written once with the later copy.
        QCOMPARE(cacheFiles().size(), 38);  // 40 entries: one version twice, one entry broken
        QCOMPARE(cacheFiles().filter(QStringLiteral(".part")), QStringList());
    }

    // Each cache file name becomes one or two scheme keys and a scheme name.
    void cachedFileNames_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("name");
        // The name is split at its last underscore, so "kite_hv2_1.3.5" gives hardware kite_hv2
        // and firmware 1.3.5, not kite and hv2_1.3.5.
        QTest::newRow("hardware with underscore")
            << "kite_hv2_1.3.5.json" << QStringList{"kite_hv2 / 1.3.5"} << "kite_hv2 / 1.3.5";
        QTest::newRow("default") << "kite_hv2_default.json" << QStringList{"kite_hv2 / default"}
                                 << "kite_hv2 / default";
        // An upper-case name, even with ".JSON", is filed under its own case and under lower case,
        // and the scheme keeps the file's case as its name.
        QTest::newRow("upper case") << "KITE_HV2_2.0.JSON" << QStringList{"KITE_HV2 / 2.0", "kite_hv2 / 2.0"}
                                    << "KITE_HV2 / 2.0";
        // A name without an underscore becomes the key as it stands.
        QTest::newRow("no underscore") << "plain.json" << QStringList{"plain"} << "plain";
    }

    void cachedFileNames() {
        QFETCH(QString, file);
        QFETCH(QStringList, keys);
        QFETCH(QString, name);
        writeCache(file, marked(file));
        Data data(endpoints(false));
        QCoro::waitFor(data.loadAllSettingsLocally());
        QCOMPARE(data.settingsSchemes.keys(), keys);
        QCOMPARE(data.settingsSchemes.first()->name, name);
        QCOMPARE(markerOf(data.settingsSchemes.first()), file);
    }

    // Each row replaces the device's own cache entry kite_hv2_1.3.5.json with something other than
    // a good regular file, next to a good default file.
    void cacheEntriesThatAreNotRegularFilesAreNotRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fallback");  // the marker the device's version gets from the cache
        QTest::addColumn<QString>("reason");    // the error of reading the entry, when it is read
        QTest::newRow("link to /dev/zero") << "zero"
                                           << "default" << QString();
        QTest::newRow("link to a FIFO") << "fifo link"
                                        << "default" << QString();
        QTest::newRow("link to a scheme elsewhere") << "link"
                                                    << "default" << QString();
        QTest::newRow("FIFO") << "fifo"
                              << "default" << QString();
        // 16 MiB + 1 is 16777217 bytes, one past the limit of 16777216 that the log names.
        QTest::newRow("file past 16 MiB") << "large"
                                          << ""
                                          << "larger than 16777216 bytes";
        // fallback is empty here. A regular file that fails to read blocks the fallback to the
        // default, while an entry that is no regular file is passed over as if absent.
        QTest::newRow("nested 100000 deep") << "deep"
                                            << ""
                                            << "the document is nested deeper than 256 levels";
    }

    // Builds the row's odd entry, loads the cache, checks the log, and then asks for the device's
    // own version with the server unreachable.
    void cacheEntriesThatAreNotRegularFilesAreNotRead() {
        QFETCH(QString, kind);
        QFETCH(QString, fallback);
        QFETCH(QString, reason);
        const QString own = QDir(cacheFolder()).filePath(QStringLiteral("kite_hv2_1.3.5.json"));
        QTemporaryDir outsideFolder;
        const QString fifo = outsideFolder.filePath(QStringLiteral("fifo"));
        const QString elsewhere = outsideFolder.filePath(QStringLiteral("elsewhere.json"));
        QFile outside(elsewhere);
        QVERIFY(outside.open(QIODevice::WriteOnly | QIODevice::Truncate));
        outside.write(json::dump(marked("elsewhere")));
        outside.close();
        writeCache(QStringLiteral("kite_hv2_default.json"), marked("default"));
        if (kind == QLatin1String("zero")) QVERIFY(QFile::link(QStringLiteral("/dev/zero"), own));
        if (kind == QLatin1String("fifo link")) {
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            QVERIFY(QFile::link(fifo, own));
        }
        if (kind == QLatin1String("link")) QVERIFY(QFile::link(elsewhere, own));
        if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(QFile::encodeName(own).constData(), 0600), 0);
        if (kind == QLatin1String("large")) {
            QFile big(own);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(16 * 1024 * 1024 + 1));  // sparse: nothing is really written
        }
        if (kind == QLatin1String("deep"))
            writeCache(QStringLiteral("kite_hv2_1.3.5.json"),
                       QByteArray("[").repeated(100000) + QByteArray("]").repeated(100000));

        Data data(endpoints(false));
        QCoro::waitFor(data.loadAllSettingsLocally());
        // In every row only the default is loaded; the odd entry never becomes a scheme.
        QCOMPARE(data.settingsSchemes.keys(), QStringList{"kite_hv2 / default"});
        const QString parseError = QStringLiteral("[loadAllSettingsLocally] error parsing ") + own + ": ";
        // Links and FIFOs are passed over without a parse error. The large and the deep file are
        // read and logged with their reason.
        if (reason.isEmpty())
            QVERIFY2(!LogCapture::startsWith(parseError), qPrintable(LogCapture::joined()));
        else
            QVERIFY2(LogCapture::lines().contains(parseError + reason), qPrintable(LogCapture::joined()));

        // A fresh Data asks for 1.3.5 with no server, so the answer comes from the cache fallback
        // alone.
        Data opening(endpoints(false));
        QCoro::waitFor(opening.getSettingsForDevice(QStringLiteral("kite_hv2"), QStringLiteral("1.3.5")));
        QCOMPARE(markerOf(opening.settingsSchemes.value(QStringLiteral("kite_hv2 / 1.3.5"))), fallback);
        // The linked file outside the cache is never written to.
        QCOMPARE(markerAt(elsewhere), QStringLiteral("elsewhere"));
    }

    // Puts a symlink in place of a cache file that points outside the folder. Writing the scheme
    // then replaces the link itself instead of writing through it.
    void writingReplacesALinkAndNeverWritesThroughIt() {
        QTemporaryDir outsideFolder;
        const QString elsewhere = outsideFolder.filePath(QStringLiteral("elsewhere.json"));
        QFile outside(elsewhere);
        QVERIFY(outside.open(QIODevice::WriteOnly | QIODevice::Truncate));
        outside.write(json::dump(marked("elsewhere")));
        outside.close();
        const QString own = QDir(cacheFolder()).filePath(QStringLiteral("kite_hv2_1.3.5.json"));
        QVERIFY(QFile::link(elsewhere, own));

        QString error;
        // writeCacheFile reports failure through its result and fills the error text, which is
        // shown when the check fails.
        QVERIFY2(schemes::writeCacheFile(cacheFolder(), QStringLiteral("kite_hv2"), QStringLiteral("1.3.5"),
                                         marked("new"), &error),
                 qPrintable(error));
        QCOMPARE(markerAt(elsewhere), QStringLiteral("elsewhere"));
        QVERIFY(!QFileInfo(own).isSymLink());
        QCOMPARE(cachedMarker(QStringLiteral("kite_hv2_1.3.5.json")), QStringLiteral("new"));
        QCOMPARE(cacheFiles(), QStringList{"kite_hv2_1.3.5.json"});  // no temporary file left behind
    }

    // ---- one scheme ----

    void oneSchemeOfAnotherFirmwareIsFoundUnderBoth() {
        // The server answers a request for 1.3.6 with the scheme for firmware 1.3.5, version 4.
        server.setRoute("POST", kOnePath, CannedReply::json(oneReply("1.3.5", marked("server-135"), 4)));
        Data data(endpoints());
        // The hardware and firmware are asked with blanks and mixed case.
        QCoro::waitFor(data.getSettingsForDevice(QStringLiteral(" Kite_HV2 "), QStringLiteral(" 1.3.6 ")));

        const auto requests = server.requestsTo(kOnePath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("POST"));
        // The body is compared as parsed JSON, so member order and spacing are free. The blanks
        // must be trimmed.
        QVERIFY(json::parse(requests.first().body) == (Json{{"hw_version", "Kite_HV2"}, {"sw_version", "1.3.6"}}));
        QCOMPARE(requests.first().header("authorization"), QByteArray("Bearer ") + build::kSchemeAccessToken);
        QCOMPARE(requests.first().header("content-type"), QByteArray("application/json"));

        // The scheme is filed under both the asked and the delivered firmware, each in the
        // delivered case and in lower case: four keys.
        QCOMPARE(data.settingsSchemes.keys(),
                 (QStringList{"Kite_HV2 / 1.3.5", "Kite_HV2 / 1.3.6", "kite_hv2 / 1.3.5", "kite_hv2 / 1.3.6"}));
        const auto scheme = data.getSettingsModel(QStringLiteral("kite_hv2 / 1.3.6"));
        QCOMPARE(markerOf(scheme), QStringLiteral("server-135"));
        // The scheme's name comes from the delivered firmware, not the asked one.
        QCOMPARE(scheme->name, QStringLiteral("Kite_HV2 / 1.3.5"));
        QCOMPARE(scheme->version, QStringLiteral("4"));
        QCOMPARE(data.getSettingsModel(QStringLiteral("KITE_HV2 / 1.3.5")), scheme);
        // Only the delivered firmware is cached, under its lower-case name.
        QCOMPARE(cacheFiles(), QStringList{"kite_hv2_1.3.5.json"});
        QCOMPARE(cachedMarker("kite_hv2_1.3.5.json"), QStringLiteral("server-135"));
    }

    void oneSchemeDecodedByTheNamedCharacterSet() {
        // "Zähler" in ISO-8859-1: read as UTF-8 it would not survive.
        QByteArray body = oneReply("1.0", marked("Z\xc3\xa4hler"));
        // Turns the UTF-8 body into Latin-1 bytes, so only the declared character set decodes the
        // marker correctly.
        body = QString::fromUtf8(body).toLatin1();
        CannedReply reply = CannedReply::json(body);
        reply.contentType = "application/json; charset=ISO-8859-1";
        server.setRoute("POST", kOnePath, reply);
        Data data(endpoints());
        QCoro::waitFor(data.getSettingsForDevice(QStringLiteral("kite_hv2"), QStringLiteral("1.0")));
        QCOMPARE(markerOf(data.getSettingsModel(QStringLiteral("kite_hv2 / 1.0"))), QStringLiteral("Zähler"));
    }

    // A reply whose error member refuses the scheme installs nothing, even though both the own
    // version and the default are cached.
    void oneSchemeRefusedByTheServerIsNotTakenFromTheCache() {
        writeCache(QStringLiteral("kite_hv2_1.3.6.json"), marked("cached"));
        writeCache(QStringLiteral("kite_hv2_default.json"), marked("default"));
        server.setRoute("POST", kOnePath, CannedReply::json(jq("{'error':'no scheme for this version'}")));
        Data data(endpoints());
        QCoro::waitFor(data.getSettingsForDevice(QStringLiteral("kite_hv2"), QStringLiteral("1.3.6")));
        QVERIFY(data.settingsSchemes.isEmpty());
    }

    // For each failed reply, which cache file, if any, must serve the version 1.3.6. The cached
    // files must stay unchanged.
    void oneSchemeFallsBackToTheCache_data() {
        QTest::addColumn<CannedReply>("reply");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QStringList>("cached");  // cache files, each marked with its own name
        QTest::addColumn<QString>("expected");    // the file the scheme must come from; "" for none

        const QString own = QStringLiteral("kite_hv2_1.3.6.json");
        const QString def = QStringLiteral("kite_hv2_default.json");
        QTest::newRow("Error body: own version") << CannedReply::errorBody() << true << QStringList{own, def} << own;
        QTest::newRow("silent: the default") << CannedReply::silent() << true << QStringList{def} << def;
        // Only exact names count: a prefix before kite_hv2 or before the default's name is not a
        // match.
        QTest::newRow("not JSON: look-alike names do not count")
            << CannedReply::text("oops", 502) << true
            << QStringList{"xkite_hv2_1.3.6.json", "old_kite_hv2_default.json", def} << def;
        // A reply with error "none" but no response member; with nothing cached, no scheme comes
        // out.
        QTest::newRow("no response member: nothing cached")
            << CannedReply::json(jq("{'error':'none'}")) << true << QStringList{} << "";
        QTest::newRow("unreadable scheme: own version")
            << CannedReply::json(oneReply("1.3.6", fixture("bad_types.json"))) << true << QStringList{own} << own;
        QTest::newRow("no server: only look-alikes")
            << CannedReply{} << false << QStringList{"xkite_hv2_1.3.6.json", "akite_hv2_default.json"} << "";
        // The own version is found under a file name in upper case.
        QTest::newRow("no server: name in other case")
            << CannedReply{} << false << QStringList{"KITE_HV2_1.3.6.json"} << "KITE_HV2_1.3.6.json";
    }

    void oneSchemeFallsBackToTheCache() {
        QFETCH(CannedReply, reply);
        QFETCH(bool, reachable);
        QFETCH(QStringList, cached);
        QFETCH(QString, expected);
        server.setRoute("POST", kOnePath, reply);
        for (const QString& name : cached) writeCache(name, marked(name));

        Data data(endpoints(reachable));
        // With a 10 ms second, the silent row gives up after the same count of seconds instead of
        // real seconds.
        data.schemeSecondLength = 10ms;
        QCoro::waitFor(data.getSettingsForDevice(QStringLiteral("kite_hv2"), QStringLiteral("1.3.6")));
        server.releaseSilent();

        const auto scheme = data.settingsSchemes.value(QStringLiteral("kite_hv2 / 1.3.6"));
        QCOMPARE(markerOf(scheme), expected);
        if (!expected.isEmpty()) {
            // A scheme from the cache is also filed under its own name and under that name in
            // lower case.
            QCOMPARE(data.settingsSchemes.value(scheme->name), scheme);
            QCOMPARE(data.settingsSchemes.value(scheme->name.toLower()), scheme);
        }
        // A cached file is never replaced by a reply that could not be read.
        for (const QString& name : cached) QCOMPARE(cachedMarker(name), name);
    }

    // A redirect would carry the access token elsewhere: the server's scheme would come from
    // whoever answers there, and its body is no answer either.
    void redirectsAreNotFollowed_data() {
        // Each redirect status is tried for both downloads.
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("status");
        for (const int status : {302, 307, 308}) {
            QTest::addRow("one scheme, %d", status) << false << status;
            QTest::addRow("all schemes, %d", status) << true << status;
        }
    }
    void redirectsAreNotFollowed() {
        QFETCH(bool, all);
        QFETCH(int, status);
        const QString path = all ? kAllPath : kOnePath;
        const QByteArray scheme =
            all ? json::dump(Json{{"response", {{"kite", {entry("kite_hv2", "1.3.6", marked("foreign"))}}}}})
                : oneReply("1.3.6", marked("foreign"));
        FakeSchemeServer elsewhere;
        QVERIFY(elsewhere.start(freeLoopbackAddress()));
        elsewhere.setRoute("POST", path, CannedReply::json(scheme));
        CannedReply redirect = CannedReply::json(scheme, status);
        // The redirect points at a second fake server that would answer with the "foreign" scheme.
        redirect.location = elsewhere.baseUrl().toString().toUtf8() + path.toUtf8();
        server.setRoute("POST", path, redirect);
        writeCache(QStringLiteral("kite_hv2_1.3.6.json"), marked("cached"));

        Data data(endpoints());
        if (all)
            QCoro::waitFor(data.getAllSettingsForDevice());
        else
            QCoro::waitFor(data.getSettingsForDevice(QStringLiteral("kite_hv2"), QStringLiteral("1.3.6")));

        // The first server is asked once and the second server never, so the scheme comes from the
        // cache, which stays unchanged.
        QCOMPARE(server.requestsTo(path).size(), 1);
        QCOMPARE(elsewhere.requests().size(), 0);
        QCOMPARE(markerOf(data.getSettingsModel(QStringLiteral("kite_hv2 / 1.3.6"))), QStringLiteral("cached"));
        QCOMPARE(cachedMarker("kite_hv2_1.3.6.json"), QStringLiteral("cached"));
    }

    // The delivered firmware "../../../escaped" would name a file outside the cache folder. The
    // scheme is still installed under the asked version, but nothing is written anywhere under the
    // temporary folder.
    void oneSchemeWithAnUnsafeVersionIsKeptButNotCached() {
        server.setRoute("POST", kOnePath, CannedReply::json(oneReply("../../../escaped", marked("server"))));
        Data data(endpoints());
        QCoro::waitFor(data.getSettingsForDevice(QStringLiteral("kite_hv2"), QStringLiteral("1.3.6")));
        QCOMPARE(markerOf(data.getSettingsModel(QStringLiteral("kite_hv2 / 1.3.6"))), QStringLiteral("server"));
        QCOMPARE(filesBesideExecutable(), QStringList());
        QVERIFY(LogCapture::startsWith(QStringLiteral("[saveSettingsForDevice] ERROR: ")));
    }

    // Each row gives a hardware and a firmware, and the file name that saveSettingsForDevice must
    // write, or "" when it must write nothing.
    void cacheFileNames_data() {
        QTest::addColumn<QString>("hw");
        QTest::addColumn<QString>("sw");
        QTest::addColumn<QString>("file");  // "" when nothing may be written
        // Blanks are trimmed and the whole name is lower-cased.
        QTest::newRow("trimmed, lower case") << " Kite_HV2 "
                                             << " 1.3.5 "
                                             << "kite_hv2_1.3.5.json";
        // Dash, plus and underscore may appear in both parts.
        QTest::newRow("dash, plus and underscore") << "a-b+c"
                                                   << "1.0_rc"
                                                   << "a-b+c_1.0_rc.json";
        // The rows that follow are refused: separators, "..", a leading dot, control characters,
        // non-ASCII, a blank firmware, and a 200-character hardware.
        QTest::newRow("parent folder") << "../evil"
                                       << "1"
                                       << "";
        QTest::newRow("slash") << "kite"
                               << "a/b"
                               << "";
        QTest::newRow("backslash") << "kite"
                                   << "a\\b"
                                   << "";
        QTest::newRow("dot dot") << "kite"
                                 << ".."
                                 << "";
        QTest::newRow("dot dot inside") << "kite"
                                        << "1..2"
                                        << "";
        QTest::newRow("hidden") << ".kite"
                                << "1"
                                << "";
        QTest::newRow("NUL") << "kite" << QStringLiteral("1") + QChar(0) + "x"
                             << "";
        QTest::newRow("line break") << "kite"
                                    << "1\n2"
                                    << "";
        QTest::newRow("non-ASCII") << QStringLiteral("кайт") << "1"
                                   << "";
        QTest::newRow("empty firmware") << "kite"
                                        << "  "
                                        << "";
        QTest::newRow("too long") << QString(200, u'k') << "1"
                                  << "";
    }

    void cacheFileNames() {
        QFETCH(QString, hw);
        QFETCH(QString, sw);
        QFETCH(QString, file);
        Data data(endpoints(false));
        // The result tells whether a file was written.
        const bool written = QCoro::waitFor(data.saveSettingsForDevice(hw, sw, marked("doc")));
        QCOMPARE(written, !file.isEmpty());
        // Nothing else appears below the executable folder, so a refused name writes no file
        // anywhere.
        QCOMPARE(filesBesideExecutable(), file.isEmpty()
                                              ? QStringList()
                                              : QStringList{"app/settings/com.pavrin.morvel.devicesSettings/" + file});
        if (!file.isEmpty()) QCOMPARE(cachedMarker(file), QStringLiteral("doc"));
    }

    void cacheFileOnFullDisk() {
        // The disk is full: the scheme is not cached, and the file cached before stays whole.
        writeCache(QStringLiteral("kite_hv2_1.3.5.json"), marked("cached-135"));
        Data data(endpoints(false));
        bool written = true;
        {
            // While the FullDisk object is alive the disk has no free space; leaving the block
            // frees it again.
            testbed::FullDisk full;
            QVERIFY(full.isFull());
            written = QCoro::waitFor(data.saveSettingsForDevice("kite_hv2", "1.3.5", marked("new")));
        }
        // The save fails, and the earlier file keeps its content with no partly written file next
        // to it.
        QVERIFY(!written);
        QCOMPARE(cachedMarker("kite_hv2_1.3.5.json"), QStringLiteral("cached-135"));
        QCOMPARE(QDir(cacheFolder()).entryList(QDir::Files), QStringList{"kite_hv2_1.3.5.json"});
        QVERIFY(LogCapture::startsWith(QStringLiteral("[saveSettingsForDevice] ERROR: ")));
    }

    // ---- lookup and setter ----

    void lookup_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("expected");  // marker, "" for none
        // Lookups are trimmed and lower-cased, so the lower-case key answers in any case and with
        // blanks around.
        QTest::newRow("lower-case key") << "kite_hv2 / 1.3.5"
                                        << "A";
        QTest::newRow("other case") << "KITE_HV2 / 1.3.5"
                                    << "A";
        QTest::newRow("blanks around") << "  kite_hv2 / 1.3.5 "
                                       << "A";
        // Aster_HV3 is stored with capitals and is asked with exactly the same key.
        QTest::newRow("exact key only") << "Aster_HV3 / 2.0"
                                        << "B";
        // An unknown firmware falls back to "<hardware> / default". The hardware is taken from
        // before the slash even without blanks, or is the whole text.
        QTest::newRow("unknown firmware: default") << "kite_hv2 / 9.9.9"
                                                   << "D";
        QTest::newRow("no blanks around slash") << "KITE_HV2/9"
                                                << "D";
        QTest::newRow("hardware only") << "kite_hv2"
                                       << "D";
        // A blank or empty text, and an unknown hardware, give no scheme.
        QTest::newRow("three blanks") << "   "
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("unknown hardware") << "anvil_hv1 / 1.0"
                                          << "";
    }

    void lookup() {
        QFETCH(QString, version);
        QFETCH(QString, expected);
        Data data(endpoints(false));
        const auto scheme = [](const char* m) {
            return std::make_shared<FinalSettings>(FinalSettings::fromJson(marked(m)));
        };
        data.settingsSchemes.insert("kite_hv2 / 1.3.5", scheme("A"));
        data.settingsSchemes.insert("Aster_HV3 / 2.0", scheme("B"));
        data.settingsSchemes.insert("kite_hv2 / default", scheme("D"));
        QCOMPARE(markerOf(data.getSettingsModel(version)), expected);
    }

    // changeSetting ignores an id the tracker does not hold and emits no change for it. A known id
    // is updated with one change signal.
    void changeSettingOnlyChangesExistingSettings() {
        Data data(endpoints(false));
        data.selectedTracker->settings["0004"] = "30";
        int notified = 0;
        connect(&data, &Data::changed, this, [&] { ++notified; });
        data.changeSetting("0099", "1");
        QCOMPARE(notified, 0);
        QVERIFY(!data.selectedTracker->settings.contains("0099"));
        data.changeSetting("0004", "60");
        QCOMPARE(notified, 1);
        QCOMPARE(data.selectedTracker->settings.at("0004"), QStringLiteral("60"));
    }

    // ---- the restore rule ----

    void validSettings_data() {
        // The grouped column is the backup's settings, expected is what the restore takes, and
        // refused means an error refuses the whole restore.
        QTest::addColumn<QByteArray>("grouped");
        QTest::addColumn<bool>("withScheme");       // the device's version has a scheme
        QTest::addColumn<QStringList>("expected");  // "id=value", in backup order
        QTest::addColumn<bool>("refused");          // the whole restore is refused
        const auto row = [](const char* name, const char* grouped, QStringList expected, bool refused = false,
                            bool withScheme = true) {
            QTest::newRow(name) << QByteArray(jq(grouped)) << withScheme << expected << refused;
        };
        // The device's own scheme decides; the backup's pattern is never asked.
        row("passes the device's pattern, fails the backup's", "{'g_1':[{'id':'0004','value':'45','val_regex':'^x$'}]}",
            {"0004=45"});
        // "4a" fails the device's ^[0-9]+$, so 0004 keeps the device's 30; the backup's empty
        // pattern is not consulted.
        row("fails the device's pattern, passes the backup's", "{'g_1':[{'id':'0004','value':'4a','val_regex':''}]}",
            {"0004=30"});
        // 0050 is neither in the scheme nor on the device, so nothing is restored for it.
        row("id the device lacks is dropped", "{'g_1':[{'id':'0050','value':'x'}]}", {});
        // 0080 is on the device but not in the scheme, so the device's value is kept.
        row("setting outside the scheme keeps the device's", "{'g_1':[{'id':'0080','value':'new'}]}", {"0080=keep"});
        row("searched anywhere", "{'g_1':[{'id':'0020','value':'abc1'}]}", {"0020=abc1"});
        row("case-sensitive", "{'g_1':[{'id':'0030','value':'ABC'}]}", {"0030=abc"});
        row("invalid scheme pattern keeps the device's", "{'g_1':[{'id':'0040','value':'new'}]}", {"0040=x"});
        row("empty scheme pattern accepts", "{'g_1':[{'id':'0070','value':'any thing'}]}", {"0070=any thing"});
        // "абв" is six bytes in UTF-8 but three characters, so it matches ^.{3}$.
        row("non-ASCII counts characters", "{'g_1':[{'id':'0060','value':'абв'}]}", {"0060=абв"});
        // The restore takes what the setting's row takes, no more: the device keeps its value.
        row("whole number that is not a number keeps the device's", "{'g_1':[{'id':'0090','value':'abc'}]}",
            {"0090=5"});
        row("whole number taken", "{'g_1':[{'id':'0090','value':'12'}]}", {"0090=12"});
        row("empty whole number keeps the device's", "{'g_1':[{'id':'0090','value':''}]}", {"0090=5"});
        row("empty text taken where the pattern takes it", "{'g_1':[{'id':'0070','value':''}]}", {"0070="});
        // A numeric value in the backup is taken as its text.
        row("numbers as text", "{'g_1':[{'id':'0004','value':77}]}", {"0004=77"});
        // 0008 and 0009 are not even kept at the device's values; they are left out of the result.
        row("0008 and 0009 never taken", "{'g_1':[{'id':'0008','value':'x'},{'id':'0009','value':'y'}]}", {});
        // Groups come out in the order the backup lists them, g_2 before g_1, not sorted by name.
        row("several groups in backup order",
            "{'g_2':[{'id':'0020','value':'9'}],'g_1':[{'id':'0004','value':'5'},{'id':'0070','value':'w'}]}",
            {"0020=9", "0004=5", "0070=w"});
        row("groups and entries of other types skipped", "{'g_0':'x','g_1':[5,{'id':'0004','value':'1'}]}", {"0004=1"});
        // Without a scheme for the device, every backup value is refused in favour of the device's
        // own.
        row("no scheme for the device keeps every value",
            "{'g_1':[{'id':'0004','value':'45'},{'id':'0070','value':'w'}]}", {"0004=30", "0070=v"}, false, false);
        // A line break would reach the device as a second command: nothing is taken.
        row("line break refuses the whole restore",
            "{'g_1':[{'id':'0004','value':'45'},{'id':'0070','value':'1\\r\\nSENS:delete:0'}]}", {}, true);
        row("line break refused even where the pattern would pass it", "{'g_1':[{'id':'0020','value':'1\\nx'}]}", {},
            true);
        row("line break in 0008 refused too", "{'g_1':[{'id':'0008','value':'a\\nb'}]}", {}, true);
        row("line break refused for an id the device lacks", "{'g_1':[{'id':'0050','value':'a\\rb'}]}", {}, true);
        // A value that is an object refuses the whole restore as well.
        row("unreadable value refuses", "{'g_1':[{'id':'0004','value':'5'},{'id':'0020','value':{'a':1}}]}", {}, true);
        row("not an object", "[1]", {}, true);
    }

    void validSettings() {
        QFETCH(QByteArray, grouped);
        QFETCH(bool, withScheme);
        QFETCH(QStringList, expected);
        QFETCH(bool, refused);
        Data data(endpoints(false));
        if (withScheme) {
            data.settingsSchemes.insert("kite_hv2 / 1.3.5",
                                        std::make_shared<FinalSettings>(FinalSettings::fromJson(
                                            Json::parse(jq("{'settings':{"
                                                           "'0004':{'id':'0004','val_regex':'^[0-9]+$'},"
                                                           "'0020':{'id':'0020','val_regex':'[0-9]'},"
                                                           "'0030':{'id':'0030','val_regex':'^[a-z]+$'},"
                                                           "'0040':{'id':'0040','val_regex':'(['},"
                                                           "'0060':{'id':'0060','val_regex':'^.{3}$'},"
                                                           "'0070':{'id':'0070','val_regex':''},"
                                                           "'0090':{'id':'0090','type':'int','val_regex':'.'},"
                                                           "'0008':{'id':'0008','val_regex':''},"
                                                           "'0009':{'id':'0009','val_regex':''}}}")))));
        }
        // The tracker's version names the scheme inserted above. Its settings are the device
        // values that a refused backup value falls back to.
        auto device = TrackerData::create({.imei = "860000000000001", .version = "kite_hv2 / 1.3.5"});
        for (const char* kv : {"0004=30", "0020=old", "0030=abc", "0040=x", "0060=xyz", "0070=v", "0080=keep", "0090=5",
                               "0008=tok", "0009=own"}) {
            const QString pair = QString::fromUtf8(kv);
            device->settings[pair.section('=', 0, 0)] = pair.section('=', 1);
        }
        const BackupRestoreService::RestoredSettings result = data.getValidSettings(json::parse(grouped), *device);
        QStringList got;
        for (const auto& [id, value] : result.settings) got << id + "=" + value;
        QCOMPARE(got, expected);
        QCOMPARE(result.error.has_value(), refused);
    }

    // The state's restore goes by the same rule: a value the device's scheme refuses keeps the
    // device's value, a line break changes nothing at all, and ".bin" files use the build's mask.
    void restoreThroughTheState() {
        Data data(endpoints(false));
        data.settingsSchemes.insert("kite_hv2 / 1.3.5",
                                    std::make_shared<FinalSettings>(FinalSettings::fromJson(
                                        Json::parse(jq("{'settings':{'0004':{'id':'0004','val_regex':'^[0-9]+$'},"
                                                       "'0020':{'id':'0020','val_regex':'^[0-9]+$'}}}")))));
        auto device = TrackerData::create({.imei = "860000000000001", .version = "kite_hv2 / 1.3.5"});
        device->settings["0004"] = "30";
        device->settings["0020"] = "10";
        device->settings["0008"] = "tok";
        // Parses the backup text and applies it at once with the replace strategy for sensors.
        const auto restore = [&](const char* doc) {
            const ParsedBackupResult parsed =
                BackupRestoreService::parseBackupBytes(QByteArray(jq(doc)), false, data.exportObfuscation);
            return BackupRestoreService::applyRestoreNow(data.backupHost(), *device, parsed,
                                                         SensorRestoreStrategy::replace, "acct");
        };
        // 0004 takes 45. 0020's "x" fails the device's pattern despite the backup's empty one and
        // keeps 10. 0008, absent from the backup, stays.
        RestoreResult r = restore("{'meta':{'hw':'kite_hv2'},'settings':{'g_1':[{'id':'0004','value':'45'},"
                                  "{'id':'0020','value':'x','val_regex':''}]}}");
        QVERIFY(r.success);
        QCOMPARE(device->settings.at("0004"), QStringLiteral("45"));
        QCOMPARE(device->settings.at("0020"), QStringLiteral("10"));
        QCOMPARE(device->settings.at("0008"), QStringLiteral("tok"));

        // A line break in one value fails the restore, and 0004 stays at 45 rather than 46:
        // nothing at all is applied.
        r = restore("{'meta':{'hw':'kite_hv2'},'settings':{'g_1':[{'id':'0004','value':'46'},"
                    "{'id':'0020','value':'1\\r\\nSENS:delete:0'}]}}");
        QVERIFY(!r.success);
        QCOMPARE(device->settings.at("0004"), QStringLiteral("45"));
        QCOMPARE(device->settings.at("0020"), QStringLiteral("10"));

        data.needObfuscate = true;
        QVERIFY(data.backupHost().needObfuscate());
        QVERIFY(&data.backupHost().exportObfuscation() == &data.exportObfuscation);
        const QByteArray masked = data.exportObfuscation.encode(QStringLiteral("{\"meta\":{}}"));
        QVERIFY(masked != QByteArray("{\"meta\":{}}").toBase64());
        QCOMPARE(ExportObfuscation().decode(masked).value_or(QString()), QStringLiteral("{\"meta\":{}}"));
    }

    void pattern_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty pattern") << ""
                                       << "anything" << true;
        QTest::newRow("searched anywhere") << "b"
                                           << "abc" << true;
        QTest::newRow("anchored") << "^b"
                                  << "abc" << false;
        QTest::newRow("single-line start") << "^b"
                                           << "a\nb" << false;
        QTest::newRow("dot and line break") << "^a.b$"
                                            << "a\nb" << false;
        QTest::newRow("case-sensitive") << "^abc$"
                                        << "ABC" << false;
        QTest::newRow("ECMAScript class") << "^\\d{2}\\s\\w+$"
                                          << "12 ab_c" << true;
        QTest::newRow("non-ASCII") << "^[а-я]{3}$"
                                   << "абв" << true;
        QTest::newRow("invalid pattern") << "(["
                                         << "([" << false;
        // kMaxCheckedLength characters are still checked; one more is refused even though the
        // pattern would match.
        QTest::newRow("longest checked value") << "^a*$" << QString(SchemePattern::kMaxCheckedLength, u'a') << true;
        QTest::newRow("longer value refused") << "^a*$" << QString(SchemePattern::kMaxCheckedLength + 1, u'a') << false;

        // Where the engine's own syntax differs, the pattern keeps its ECMAScript meaning.
        const auto row = [](const char* name, const char* pattern, const QString& value, bool matches) {
            QTest::newRow(name) << QString::fromUtf8(pattern) << value << matches;
        };
        // Digits outside ASCII do not count for \d.
        row("\\d is ASCII only", "^\\d+$", QStringLiteral("١٢٣"), false);
        row("\\w is ASCII only", "^\\w+$", QStringLiteral("абв"), false);
        row("\\b between ASCII word characters only", "\\bя", QStringLiteral("я"), false);
        row("\\B beside a non-ASCII letter", "\\Bя", QStringLiteral("я"), true);
        row("\\s takes the byte order mark", "^\\s$", QStringLiteral("\uFEFF"), true);
        row("\\s leaves out the next-line character", "^\\s$", QStringLiteral("\u0085"), false);
        // $ matches only at the very end of the value, so a final line break stops "^a$".
        row("$ is the very end, not before a final line break", "^a$", QStringLiteral("a\n"), false);
        row("dot and line separator", "^.$", QStringLiteral("\u2028"), false);
        row("dot and next-line character", "^.$", QStringLiteral("\u0085"), true);
        row("\\v is the vertical tab", "^\\v$", QStringLiteral("\v"), true);
        row("\\v is not a line feed", "^\\v$", QStringLiteral("\n"), false);
        row("escaped letter stands for itself", "^\\e\\a\\z$", QStringLiteral("eaz"), true);
        row("\\Q and \\E are letters", "^\\Q.\\E$", QStringLiteral("QxE"), true);
        row("\\p and a stray brace are literal", "^\\p{L}$", QStringLiteral("p{L}"), true);
        row("\\k without named groups", "^\\k$", QStringLiteral("k"), true);
        row("bracket inside a class is literal", "^[[a]]$", QStringLiteral("[]"), true);
        row("&& inside a class is literal", "^[a&&b]$", QStringLiteral("&"), true);
        row("POSIX name inside a class is literal", "^[[:digit:]]+$", QStringLiteral(":]"), true);
        row("brace that is no count", "^a{,2}$", QStringLiteral("a{,2}"), true);
        row("lone closing brace and bracket", "^}]$", QStringLiteral("}]"), true);
        row("count", "^a{2,3}$", QStringLiteral("aaa"), true);
        row("count exceeded", "^a{2,3}$", QStringLiteral("aaaa"), false);
        // A count far beyond any real length is accepted and behaves as "at most".
        row("huge count", "^a{0,99999999999}$", QStringLiteral("aaa"), true);
        row("[^] takes any character", "^[^]$", QStringLiteral("\n"), true);
        row("[] takes none", "[]", QStringLiteral("a"), false);
        row("\\b inside a class is a backspace", "^[\\b]$", QStringLiteral("\b"), true);
        row("class escape ends no range", "^[\\d-z]+$", QStringLiteral("-"), true);
        row("negated class of class escapes", "^[^\\d\\s]+$", QStringLiteral("a-b"), true);
        row("back reference", "^(a|b)\\1$", QStringLiteral("bb"), true);
        row("back reference refuses another text", "^(a|b)\\1$", QStringLiteral("ab"), false);
        row("named group", "^(?<first>ab)\\k<first>$", QStringLiteral("abab"), true);
        row("octal escape past the groups", "^\\101$", QStringLiteral("A"), true);
        row("\\8 past the groups is the digit", "^\\8$", QStringLiteral("8"), true);
        row("\\0 is NUL", "^a\\0$", QStringLiteral("a") + QChar(u'\0'), true);
        row("hex and Unicode escapes", "^\\x41\\u0430$", QStringLiteral("Aа"), true);
        // Two escaped surrogates make one character, which matches a single emoji.
        row("escaped surrogate pair is one character", "^\\uD83D\\uDE00$", QStringLiteral("😀"), true);
        row("non-BMP character is one character", "^.$", QStringLiteral("😀"), true);
        row("control escape", "^\\cJ$", QStringLiteral("\n"), true);
        row("\\c without a letter", "^\\c$", QStringLiteral("\\c"), true);
        row("lazy quantifier", "^a+?b$", QStringLiteral("aab"), true);
        row("lookahead", "^(?=a)\\w+$", QStringLiteral("ab"), true);
        row("quantified lookahead", "^(?=a)*b$", QStringLiteral("b"), true);
        row("lookbehind", "(?<=a)b", QStringLiteral("ab"), true);
        row("ICU text of # and blanks", "^a #b$", QStringLiteral("a #b"), true);

        // Not ECMAScript: no value is accepted.
        row("possessive quantifier", "^a*+$", QStringLiteral("aaa"), false);
        row("atomic group", "^(?>a)$", QStringLiteral("a"), false);
        row("inline flag", "(?i)a", QStringLiteral("a"), false);
        row("comment group", "a(?#note)", QStringLiteral("a"), false);
        row("nothing to repeat", "*a", QStringLiteral("*a"), false);
        row("quantified anchor", "^*a", QStringLiteral("a"), false);
        row("double quantifier", "a**", QStringLiteral("a"), false);
        row("reversed range", "[z-a]", QStringLiteral("b"), false);
        row("reversed count", "a{2,1}", QStringLiteral("aa"), false);
        row("unclosed group", "(a", QStringLiteral("a"), false);
        row("unmatched parenthesis", "a)", QStringLiteral("a)"), false);
        row("unclosed class", "[a", QStringLiteral("a"), false);
        row("trailing backslash", "a\\", QStringLiteral("a\\"), false);
        row("unknown group name", "(?<x>a)\\k<y>", QStringLiteral("aa"), false);
        row("repeated group name", "(?<x>a)(?<x>b)", QStringLiteral("ab"), false);

        // Catastrophic backtracking: the check gives up in bounded time and does not accept.
        row("alternation of equals", "^(a|a)*$", QString(30, u'a') + u'!', false);
        row("nested repetition", "^(a+)+$", QString(40, u'a') + u'b', false);
        row("overlapping repetitions", "(x+x+)+y", QString(40, u'x'), false);
        // The same pattern on a value it matches still succeeds within the bound.
        row("catastrophic pattern on a matching value", "^(a|a)*$", QString(30, u'a'), true);
    }

    void pattern() {
        QFETCH(QString, pattern);
        QFETCH(QString, value);
        QFETCH(bool, matches);
        QCOMPARE(SchemePattern::matches(pattern, value), matches);
        QCOMPARE(SchemePattern::matches(pattern, value), matches);  // the second time from the cache
    }

    // A pattern that gives up logs the pattern and the value's length, never the value itself.
    // Here the length is 31: five times "secret" plus "!".
    void patternThatGivesUpIsLoggedWithoutTheValue() {
        const QString value = QStringLiteral("secretsecretsecretsecretsecret!");
        QVERIFY(!SchemePattern::matches(QStringLiteral("^([a-z]|[a-z])*$"), value));
        QCOMPARE(LogCapture::lines(),
                 QStringList{QStringLiteral(
                     "[SchemePattern.matches] ERR: pattern \"^([a-z]|[a-z])*$\" gave up on a value of 31 characters")});
        // Giving up on one value does not make the pattern invalid.
        QVERIFY(SchemePattern::isValid(QStringLiteral("^([a-z]|[a-z])*$")));
    }

    // ---- the check before an upload or a backup ----

    void validation_data() {
        // plain, ble and macs give the counts of sensors and of distinct MACs; extraNames adds
        // plain sensors with chosen names. The two bools are the expected verdicts for settings
        // and for sensors.
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("settings");    // "id=value"
        QTest::addColumn<int>("plain");               // plain sensors, named S0, S1, ...
        QTest::addColumn<int>("ble");                 // BLE sensors, named B0, B1, ...
        QTest::addColumn<int>("macs");                // distinct MACs among the BLE sensors
        QTest::addColumn<QStringList>("extraNames");  // more plain sensors with these names
        QTest::addColumn<bool>("settingsValid");
        QTest::addColumn<bool>("sensorsValid");

        const QString kite = QStringLiteral("kite_hv2 / 1.0");    // not 4G: 5 MACs
        const QString aster = QStringLiteral("aster_hv3 / 1.0");  // 4G: 3 MACs
        const QStringList ok{"0004=30", "0012=anything", "0030=free text", "0099=not in scheme"};
        // Without a scheme for the version, both verdicts are false, even with a single sensor.
        QTest::newRow("no scheme") << "anvil_hv1 / 1.0" << ok << 1 << 0 << 0 << QStringList{} << false << false;
        QTest::newRow("blank device") << "" << QStringList{} << 0 << 0 << 0 << QStringList{} << false << false;
        // No settings at all fails the settings check, while the sensor check still passes.
        QTest::newRow("empty settings") << kite << QStringList{} << 1 << 0 << 0 << QStringList{} << false << true;
        QTest::newRow("all valid") << kite << ok << 0 << 0 << 0 << QStringList{} << true << true;
        // "KITE_HV2 / 7.7" has no scheme of its own and uses the hardware's default, in any case.
        QTest::newRow("default scheme of the hardware")
            << "KITE_HV2 / 7.7" << ok << 0 << 0 << 0 << QStringList{} << true << true;
        // "3a" fails setting 0004's pattern.
        QTest::newRow("value fails") << kite << QStringList{"0004=3a"} << 0 << 0 << 0 << QStringList{} << false << true;
        QTest::newRow("unused setting not checked")
            << kite << QStringList{"0012=y"} << 0 << 0 << 0 << QStringList{} << true << true;
        // A setting whose pattern is invalid fails the check.
        QTest::newRow("invalid pattern fails")
            << kite << QStringList{"0020=x"} << 0 << 0 << 0 << QStringList{} << false << true;
        // What the setting's row refuses is refused here too, also where the pattern takes it.
        QTest::newRow("whole number that is not a number")
            << kite << QStringList{"0050=abc"} << 0 << 0 << 0 << QStringList{} << false << true;
        QTest::newRow("whole number") << kite << QStringList{"0050=12"} << 0 << 0 << 0 << QStringList{} << true << true;
        // An empty text asks to be filled in on its row, but a device that holds it so is not kept
        // from every other change.
        QTest::newRow("empty text, pattern takes all")
            << kite << QStringList{"0030="} << 0 << 0 << 0 << QStringList{} << true << true;
        // An empty value for a whole number fails, while an empty text that its pattern takes
        // passes.
        QTest::newRow("empty whole number")
            << kite << QStringList{"0050="} << 0 << 0 << 0 << QStringList{} << false << true;
        // 100 sensors pass and 101 fail.
        QTest::newRow("100 sensors") << kite << ok << 100 << 0 << 0 << QStringList{} << true << true;
        QTest::newRow("101 sensors") << kite << ok << 101 << 0 << 0 << QStringList{} << true << false;
        // Two sensors named alike fail, while names that differ in case or in a trailing blank
        // count as different.
        QTest::newRow("same IPS name") << kite << ok << 2 << 0 << 0 << QStringList{"S1"} << true << false;
        QTest::newRow("IPS names differing in case") << kite << ok << 2 << 0 << 0 << QStringList{"s1"} << true << true;
        QTest::newRow("IPS names differing in blanks")
            << kite << ok << 2 << 0 << 0 << QStringList{"S1 "} << true << true;
        // 25 BLE sensors pass and 26 fail; they share one MAC, so only their count is checked.
        QTest::newRow("25 BLE") << kite << ok << 0 << 25 << 1 << QStringList{} << true << true;
        QTest::newRow("26 BLE") << kite << ok << 0 << 26 << 1 << QStringList{} << true << false;
        // aster_hv3 allows 3 distinct MACs and kite_hv2 allows 5, one more fails each.
        QTest::newRow("3 MACs on 4G") << aster << ok << 0 << 3 << 3 << QStringList{} << true << true;
        QTest::newRow("4 MACs on 4G") << aster << ok << 0 << 4 << 4 << QStringList{} << true << false;
        QTest::newRow("5 MACs on others") << kite << ok << 0 << 5 << 5 << QStringList{} << true << true;
        QTest::newRow("6 MACs on others") << kite << ok << 0 << 6 << 6 << QStringList{} << true << false;
    }

    void validation() {
        QFETCH(QString, version);
        QFETCH(QStringList, settings);
        QFETCH(int, plain);
        QFETCH(int, ble);
        QFETCH(int, macs);
        QFETCH(QStringList, extraNames);
        QFETCH(bool, settingsValid);
        QFETCH(bool, sensorsValid);

        Data data(endpoints(false));
        const auto scheme = std::make_shared<FinalSettings>(FinalSettings::fromJson(fixture("kite_scheme.json")));
        // One scheme is filed under both devices' keys and under kite_hv2's default, which the
        // default-scheme row needs.
        for (const char* key : {"kite_hv2 / 1.0", "aster_hv3 / 1.0", "kite_hv2 / default"})
            data.settingsSchemes.insert(key, scheme);

        auto& device = *data.selectedTracker;
        device.version = version;
        for (const QString& kv : settings) device.settings[kv.section('=', 0, 0)] = kv.section('=', 1);
        for (int i = 0; i < plain; ++i) device.sensors.append(sensor(QStringLiteral("S%1").arg(i)));
        for (int i = 0; i < ble; ++i)
            device.sensors.append(
                sensor(QStringLiteral("B%1").arg(i), true, QStringLiteral("AA:00:00:00:00:%1").arg(i % macs)));
        for (const QString& name : extraNames) device.sensors.append(sensor(name));

        // The first element is the settings verdict and the second the sensors verdict.
        const std::array<bool, 2> result = data.validationData();
        QCOMPARE(result[0], settingsValid);
        QCOMPARE(result[1], sensorsValid);
    }
};

QTEST_GUILESS_MAIN(TestSchemes)
#include "tst_schemes.moc"
