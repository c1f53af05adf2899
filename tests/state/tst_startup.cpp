// Start-up: the user settings file, the partition map download, the catalogues, the order of
// initializeSystem, and prepareSystem with the token file and the unattended sign-in.
#include "state/Data.h"
#include "FakeServers.h"
#include "model/FilePathManager.h"
#include "FullDisk.h"
#include "HostileFiles.h"
#include "model/Log.h"
#include "LogCapture.h"
#include "platform/AppEnvironment.h"
#include "platform/SecretProtection.h"
#include "TokenFile.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace morvel;
using namespace std::chrono_literals;
using morvel::testbed::CannedReply;
using morvel::testbed::FakeAccountServer;
using morvel::testbed::FakeDeviceServer;
using morvel::testbed::LogCapture;
using morvel::testbed::nowhereAddress;
using morvel::testbed::nowhereUrl;
using morvel::testbed::tokenFileFor;

namespace {

// Blocks until the coroutine finishes and hands back its value. QCoro::waitFor runs an event loop
// while it waits, so the fake servers' replies and Data's timers are delivered during the call,
// and each test can drive Data's asynchronous steps one after another.
template <typename T>
T wait(QCoro::Task<T> task) {
    return QCoro::waitFor(std::move(task));
}
// The overload for tasks that produce no value, such as initializeSystem, setLocale and
// parseConfig.
void wait(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

// A file that cannot be opened reads as the text "<missing>", so a comparison against expected
// content fails visibly. An existing empty file reads as an empty QByteArray, which
// noPartitionMapAnywhere relies on.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Parent folders are made first because the settings and catalogue files sit in subfolders.
// Truncate makes sure shorter content leaves no tail of what was written before.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A minimal partition map whose only hwMap key is "TR40". Tests look for that key to tell a fresh
// download apart from the older "OLD1" map they write beforehand.
const QByteArray kPartitionDoc =
    R"({"hwMap":{"TR40":{"cpuMap":{"default":{"mcuMap":{"default":{"partitionMap":{"standard":{"sensors":["1","2"]}}}}}}}}})";

// Collects each sensor's globalID in list order, so one QCOMPARE checks both the contents and the
// order of a catalogue.
QList<qint64> ids(const QList<Sensors>& list) {
    QList<qint64> out;
    for (const Sensors& s : list) out << s.globalID;
    return out;
}

}  // namespace

// Every test function shares one temporary executable folder, one preferences folder, two HTTP
// servers and one app environment, all set up in initTestCase. init() restores the files, routes,
// logs and recorded requests before each test, so no test sees another's leftovers.
class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir exeDir;
    // QSettings user-scope paths are pointed here in initTestCase, so stored credentials and PRO
    // mode are written to a throwaway folder.
    QTemporaryDir prefsDir;
    // Its host is written into settings files. A request that reaches this server proves Data took
    // its host from the settings file.
    FakeDeviceServer devices;
    // makeData passes this server's base URL as the account endpoint, so every sign-in POST lands
    // here and can be counted.
    FakeAccountServer accounts;
    // Installed as the app environment in initTestCase. Tests set localeName and version on it to
    // choose the system language and the reported app version.
    std::shared_ptr<platform::FakeAppEnvironment> environment = std::make_shared<platform::FakeAppEnvironment>();
    // Filled by the _loadSchemes and _loadVersions hooks from makeData, and in one test by a
    // request watcher. init() empties it.
    QStringList steps;  // what the hooks saw, in order

    // These paths only match Data's own paths because initTestCase makes exeDir the executable
    // directory. aReadOnlyProgramFolderKeepsTheFilesInTheUsersFolder changes that directory and
    // sets it back to exeDir at its end.
    QString settingsPath() const { return exeDir.filePath("settings/settings.json"); }
    QString configPath() const { return exeDir.filePath("settings/config.json"); }
    QString tokenPath() const { return exeDir.filePath("data_config.sys"); }

    // The fake device server's host, and the default host, where nothing listens: a request that
    // goes to the fake server shows that the settings file's host was used.
    QString deviceHost;
    QString defaultHost;

    // A settings file in the language that names the fake device server's host.
    QByteArray settingsFile(const char* lang) const {
        // Puts deviceHost into the JSON without escaping, so it only yields valid JSON while the
        // host has no quote or backslash.
        return QStringLiteral(R"({"lang":"%1","ip":"%2"})").arg(QLatin1String(lang), deviceHost).toUtf8();
    }

    // Each call gives a separate Data wired to the same servers and files. Tests build a second
    // one to see what a fresh start reads back from disk.
    std::unique_ptr<Data> makeData() {
        auto data = std::make_unique<Data>(DataEndpoints{accounts.baseUrl().toString(), nowhereUrl(), defaultHost});
        // Catalogues such as assets/json/sensorsUnit.json are resolved under this root. Two tests
        // point it at a temporary folder instead.
        data->setAssetRoot(QStringLiteral(MORVEL_TEST_DATA "/startup"));
        data->setSecretCodec(platform::secretCodec(std::make_shared<platform::FakeSecretProtector>()));
        // Both second lengths drop to 30 ms, so the account and device waits these tests trigger
        // end within the 5000 ms bound checked in hostileFilesBesideTheExecutable.
        data->setAccountSecondLength(30ms);
        data->deviceServer().setSecondLength(30ms);
        // A fixed modem port, which getRestricredPorts appends after COM1 and COM2 (see
        // excludedPorts and prepareSystemResult).
        data->setModemPortLookup([] { return QStringList{"/dev/ttyUSB2"}; });
        Data* d = data.get();
        // Replaces the schemes step with a recorder of the host in use and whether the config file
        // exists yet. From that, a test can tell that schemes load before the settings file is
        // read and before the map is downloaded. d points at the Data that owns the hook, so the
        // hook cannot outlive it.
        data->_loadSchemes = [this, d]() -> QCoro::Task<> {
            steps
                << QStringLiteral("schemes ip=%1 config=%2").arg(d->ip, QFileInfo::exists(configPath()) ? "yes" : "no");
            co_return;
        };
        // Records the host and token the version step would use, which shows whether sign-in
        // happened and which host it ended with.
        data->_loadVersions = [this, d]() -> QCoro::Task<> {
            steps << QStringLiteral("versions ip=%1 token=%2").arg(d->ip, d->userInfo.token);
            co_return;
        };
        return data;
    }

private slots:
    // Runs once for all tests. The organization and application names fix the QSettings file name.
    // Both native and INI formats are redirected so that neither reaches the real user profile.
    // The servers are started here and keep their ports for the whole run.
    void initTestCase() {
        FilePathManager::setExecutableDirectory(exeDir.path());
        QCoreApplication::setOrganizationName("morvel-tests");
        QCoreApplication::setApplicationName("tst_startup");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefsDir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, prefsDir.path());
        platform::setAppEnvironment(environment);
        LogCapture::install(LogCapture::Keep::DebugLines);
        QVERIFY(devices.start());
        deviceHost = devices.host();
        defaultHost = nowhereAddress().toString();
        QVERIFY(accounts.start());
    }

    // Before each test, the config port serves kPartitionDoc and the account server answers DENY,
    // so a test that sets no route gets a valid map and a refused sign-in. The three files beside
    // the executable are deleted and the preferences are cleared and synced to disk.
    void init() {
        LogCapture::clear();
        steps.clear();
        devices.clearRequests();
        accounts.clearRequests();
        devices.setRoute("GET", "/config", CannedReply::json(kPartitionDoc), FakeDeviceServer::kConfigPort);
        accounts.setRoute("POST", "/api.php", CannedReply::json(R"({"RESULT":"DENY"})"));
        QFile::remove(settingsPath());
        QFile::remove(configPath());
        QFile::remove(tokenPath());
        QSettings().clear();
        QSettings().sync();
        environment->localeName = "en_US";
    }

    // The version is cached by the first call: after the environment changes to 9.9.9, the second
    // call still returns 3.4.5, and log lines are prefixed with the cached value in brackets.
    void appVersionIsReadOnceAndPrefixesTheLog() {
        environment->version = "3.4.5";
        QCOMPARE(wait(Data::getAppVersion()), QString("3.4.5"));
        environment->version = "9.9.9";
        QCOMPARE(wait(Data::getAppVersion()), QString("3.4.5"));
        QVERIFY(_logLine("x").startsWith("[3.4.5] "));
    }

    // ---- the settings file ----

    void userLocale_data() {
        // The rows show how the language is chosen. A missing file, a non-JSON file or a JSON list
        // takes the language from the system locale ("uk" for uk_UA, otherwise "en") and rewrites
        // the file. A JSON object is left byte for byte as it was, and its lang counts as "en"
        // when it is absent or not text, even on a Ukrainian system.
        QTest::addColumn<QByteArray>("file");  // "<none>": no file
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("no file, Ukrainian system") << QByteArray("<none>") << "uk_UA"
                                                   << "uk" << true;
        QTest::newRow("no file, English system") << QByteArray("<none>") << "en_GB"
                                                 << "en" << true;
        QTest::newRow("no file, other system") << QByteArray("<none>") << "de_DE"
                                               << "en" << true;
        QTest::newRow("not JSON") << QByteArray("{lang: uk") << "uk_UA"
                                  << "uk" << true;
        QTest::newRow("a list") << QByteArray(R"(["uk"])") << "de_DE"
                                << "en" << true;
        QTest::newRow("stored Ukrainian") << QByteArray(R"({"lang":"uk","ip":"10.1.1.1"})") << "en_US"
                                          << "uk" << false;
        QTest::newRow("no lang") << QByteArray(R"({"ip":"10.1.1.1"})") << "uk_UA"
                                 << "en" << false;
        QTest::newRow("lang not a text") << QByteArray(R"({"lang":7})") << "uk_UA"
                                         << "en" << false;
    }
    // getUserLocale receives "dev.example" as the host to write. A rewritten file is compared as
    // parsed JSON, so its key order and spacing do not matter; an untouched file must match byte
    // for byte.
    void userLocale() {
        QFETCH(QByteArray, file);
        QFETCH(QString, system);
        QFETCH(QString, lang);
        QFETCH(bool, rewritten);
        environment->localeName = system;
        if (file != "<none>") writeFile(settingsPath(), file);
        QCOMPARE(wait(Data::getUserLocale("dev.example")), lang);
        const QByteArray after = readFile(settingsPath());
        if (rewritten)
            QVERIFY(json::parse(after) == (Json{{"lang", lang.toStdString()}, {"ip", "dev.example"}}));
        else
            QCOMPARE(after, file);
    }

    void storedHostLanguageAndMasking() {
        writeFile(settingsPath(),
                  "{\"lang\":\"uk\",\"ip\":\"https://" + deviceHost.toUtf8() + ":8080\",\"needObfuscate\":\"false\"}");
        QCOMPARE(wait(Data::getUserLocale()), QString("uk"));
        auto data = makeData();
        wait(data->initializeSystem());
        QCOMPARE(data->ip, deviceHost);
        QVERIFY(!data->needObfuscate);
        QCOMPARE(devices.requestsTo("/config", FakeDeviceServer::kConfigPort).size(), 1);

        // Exactly one changed signal is expected per setLocale call.
        int notified = 0;
        connect(data.get(), &Data::changed, this, [&] { ++notified; });
        wait(data->setLocale("en"));
        QCOMPARE(data->locale, QString("en"));
        QCOMPARE(notified, 1);
        QCOMPARE(readFile(settingsPath()), R"({"lang": "en", "ip":")" + deviceHost.toUtf8() + R"("})");
        QVERIFY(LogCapture::lines().contains(
            QStringLiteral("[setLocale] locale: en | myPath: %1 | _locale: en").arg(settingsPath())));

        // A fresh Data reads only what setLocale left on disk.
        auto next = makeData();
        wait(next->initializeSystem());
        QVERIFY(next->needObfuscate);  // the switch is not written back
        QCOMPARE(next->ip, deviceHost);
    }

    // Only the text "false" or the boolean false turn masking off. Case matters ("False" keeps
    // masking), and "no" and 0 keep it on as well.
    void maskingSwitch_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("masked");
        QTest::newRow("text false") << QByteArray(R"("false")") << false;
        QTest::newRow("boolean false") << QByteArray("false") << false;
        QTest::newRow("text true") << QByteArray(R"("true")") << true;
        QTest::newRow("False") << QByteArray(R"("False")") << true;
        QTest::newRow("no") << QByteArray(R"("no")") << true;
        QTest::newRow("zero") << QByteArray("0") << true;
    }
    void maskingSwitch() {
        QFETCH(QByteArray, value);
        QFETCH(bool, masked);
        writeFile(settingsPath(),
                  R"({"lang":"en","ip":")" + deviceHost.toUtf8() + R"(","needObfuscate":)" + value + "}");
        auto data = makeData();
        data->needObfuscate = !masked;
        wait(data->initializeSystem());
        QCOMPARE(data->needObfuscate, masked);
    }

    // No settings file: initializeSystem writes "uk" with the default host, but the ip set before
    // the call stays for this run. A missing file is not logged as a loginPage error.
    void missingSettingsFileIsCreatedInUkrainian() {
        auto data = makeData();
        data->ip = deviceHost;
        wait(data->initializeSystem());
        QVERIFY(json::parse(readFile(settingsPath())) == (Json{{"lang", "uk"}, {"ip", defaultHost.toStdString()}}));
        QCOMPARE(data->ip, deviceHost);  // kept for this run
        QVERIFY(!LogCapture::startsWith("[loginPage] ERROR"));
    }

    // The content "ip": host is not a JSON object. Unlike a missing file, this resets ip to the
    // default host even though it was set beforehand, and logs a loginPage error.
    void unreadableSettingsFileFallsBackToTheDefaultHost() {
        writeFile(settingsPath(), "\"ip\": " + deviceHost.toUtf8());
        auto data = makeData();
        data->ip = deviceHost;
        wait(data->initializeSystem());
        QCOMPARE(data->ip, defaultHost);
        QVERIFY(LogCapture::startsWith("[loginPage] ERROR: "));
    }

    // The files beside the executable may be anything: start-up reads neither a FIFO nor a
    // device nor a file past its size, never waits on one, falls back as for an unreadable file
    // and logs why.
    void hostileFilesBesideTheExecutable_data() {
        QTest::addColumn<QString>("file");  // "settings" or "config"
        QTest::addColumn<QString>("kind");
        // One row per file and per hostile kind from hostileFileKinds, named for example "settings
        // <kind>".
        for (const char* file : {"settings", "config"}) {
            for (const QString& kind : testbed::hostileFileKinds())
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(file, kind))) << QString(file) << kind;
        }
    }
    void hostileFilesBesideTheExecutable() {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        const QString path = file == "settings" ? settingsPath() : configPath();
        // In the config rows a valid settings file is written first, so the config file is the
        // only hostile one.
        if (file == "config") writeFile(settingsPath(), settingsFile("en"));
        // A lambda, because the settings branch must make the hostile file again after
        // getUserLocale has written over it. A failed QVERIFY inside it returns only from the
        // lambda.
        const auto makeHostile = [&] { QVERIFY(testbed::makeHostileFile(path, kind)); };
        makeHostile();
        // The clock catches a read that blocks, for example on a FIFO with no writer. The limit is
        // checked at the end of the test.
        QElapsedTimer clock;
        clock.start();
        if (file == "settings") {
            environment->localeName = "uk_UA";
            QCOMPARE(wait(Data::getUserLocale("dev.example")), QString("uk"));
            // Every kind except "binary" must log an error naming the settings path. For "binary"
            // only the returned language and the rewrite are checked.
            if (kind != "binary")
                QVERIFY2(LogCapture::startsWith("[getUserLocale] ERROR: " + settingsPath()),
                         qPrintable(LogCapture::joined()));
            // Written anew in place of what was there; a folder cannot be replaced, and a link is
            // never written through (it would replace its target).
            if (kind != "folder" && kind != "zero")
                QVERIFY(json::parse(readFile(settingsPath())) == (Json{{"lang", "uk"}, {"ip", "dev.example"}}));
            // The settings path is still a symbolic link, and its /dev/zero target is not a
            // regular file.
            if (kind == "zero") {
                QVERIFY(QFileInfo(settingsPath()).isSymLink());
                QVERIFY(!QFileInfo("/dev/zero").isFile());
            }
            // Made hostile again because getUserLocale may have replaced it. initializeSystem must
            // then fall back to the default host and log a loginPage error, as it does for an
            // unreadable file.
            makeHostile();
            auto data = makeData();
            data->ip = deviceHost;
            wait(data->initializeSystem());
            QCOMPARE(data->ip, defaultHost);
            QVERIFY(LogCapture::startsWith("[loginPage] ERROR: "));
        } else {
            // In the config rows only parseConfig runs. It must leave config empty and log a
            // parseConfig error.
            auto data = makeData();
            wait(data->parseConfig());
            QVERIFY2(!data->config, qPrintable(LogCapture::joined()));
            QVERIFY2(LogCapture::startsWith("[parseConfig] ERROR: "), qPrintable(LogCapture::joined()));
        }
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // A folder left behind would survive init's QFile::remove, so the hostile file is removed
        // here explicitly.
        testbed::removeHostileFile(path);
    }

    // Only the host is kept: the scheme and the port are dropped, and empty text gives an empty
    // ip.
    void changeMainUrl_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::newRow("bare") << "devices.example"
                              << "devices.example";
        QTest::newRow("http with port") << "http://10.0.0.5:8390"
                                        << "10.0.0.5";
        QTest::newRow("https") << "https://devices.example"
                               << "devices.example";
        QTest::newRow("port only") << "devices.example:80"
                                   << "devices.example";
        QTest::newRow("empty") << ""
                               << "";
    }
    // changeMainURL completes without a task and sets ip directly.
    void changeMainUrl() {
        QFETCH(QString, text);
        QFETCH(QString, host);
        auto data = makeData();
        data->changeMainURL(text);
        QCOMPARE(data->ip, host);
    }

    // Every language other than "en" is stored as "uk", while data->locale keeps the given one:
    // "de" leaves locale "de" and the file "uk". A quote and a backslash in the host are escaped,
    // and non-ASCII text is written as it is. The expected bytes pin the exact layout, including
    // the single space after the lang colon.
    void languageSwitchWritesReadableJsonForAnyHost_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ordinary") << "devices.example"
                                  << "uk" << QByteArray(R"({"lang": "uk", "ip":"devices.example"})");
        QTest::newRow("other language stored as uk") << "h"
                                                     << "de" << QByteArray(R"({"lang": "uk", "ip":"h"})");
        QTest::newRow("quote") << "ev\"il"
                               << "en" << QByteArray("{\"lang\": \"en\", \"ip\":\"ev\\\"il\"}");
        QTest::newRow("backslash") << "a\\b"
                                   << "en" << QByteArray("{\"lang\": \"en\", \"ip\":\"a\\\\b\"}");
        QTest::newRow("non-ASCII") << "хост"
                                   << "en" << QByteArray(R"({"lang": "en", "ip":"хост"})");
    }
    // The round trip getUserLocale performs on the next start must give back the host exactly,
    // which shows the escaping is read back correctly.
    void languageSwitchWritesReadableJsonForAnyHost() {
        QFETCH(QString, host);
        QFETCH(QString, language);
        QFETCH(QByteArray, expected);
        auto data = makeData();
        data->ip = host;
        wait(data->setLocale(language));
        QCOMPARE(data->locale, language);
        QCOMPARE(readFile(settingsPath()), expected);
        // The next start reads it back instead of rewriting it with defaults.
        QCOMPARE(wait(Data::getUserLocale()), language == "en" ? QString("en") : QString("uk"));
        QCOMPARE(json::text(json::parse(readFile(settingsPath())), "ip"), host);
    }

    // ---- where the files are kept ----

    // Beside the executable wherever it can be written; else the user's own data folder; and where
    // neither can, beside the executable still (nothing better to offer).
    void filesPlace_data() {
        // moved is true only when the user's folder is chosen. When neither folder can be written,
        // the program folder is used and nothing counts as moved.
        QTest::addColumn<bool>("programWritable");
        QTest::addColumn<bool>("userWritable");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("moved");
        QTest::newRow("program folder writable") << true << true << "/opt/morvel" << false;
        QTest::newRow("only the user's folder") << false << true << "/home/u/.local/share/morvel" << true;
        QTest::newRow("neither") << false << false << "/opt/morvel" << false;
    }
    void filesPlace() {
        QFETCH(bool, programWritable);
        QFETCH(bool, userWritable);
        QFETCH(QString, folder);
        QFETCH(bool, moved);
        const QString program = QStringLiteral("/opt/morvel"), user = QStringLiteral("/home/u/.local/share/morvel");
        // chooseFilesPlace takes the writability check as an argument, so each row decides the
        // answer for each folder without touching the disk.
        const auto writable = [&](const QString& f) { return f == program ? programWritable : userWritable; };
        QCOMPARE(FilePathManager::chooseFilesPlace(program, user, writable),
                 (FilePathManager::FilesPlace{folder, moved}));
    }

    // Started from a folder it cannot write, the program keeps its settings in the user's data
    // folder: the language and host chosen are read back at the next start, nothing is written
    // beside the executable, the token file is still looked for there, and the user is told of the
    // folder once, at the first start that keeps the files there.
    void aReadOnlyProgramFolderKeepsTheFilesInTheUsersFolder() {
        QTemporaryDir root;
        const QString program = root.filePath(QStringLiteral("program"));
        // The user folder's name contains a space, so the paths built from it must carry the space
        // through.
        const QString user = root.filePath(QStringLiteral("user/Pavrin Morvel"));
        QVERIFY(QDir().mkpath(program));
        // Root writes any folder: the program folder is made read-only through the check's seam.
        const auto writable = [&](const QString& f) { return f != program && FilePathManager::canKeepFilesIn(f); };
        // Acts as one program start. placeFiles returns the folder only when the user should be
        // told about it, and nullopt otherwise.
        const auto start = [&] {
            FilePathManager::setExecutableDirectory(program);
            return FilePathManager::placeFiles(user, writable);
        };

        // The first start moves the settings and the log to the user folder, while the token file
        // is still looked for beside the program.
        QCOMPARE(start(), std::optional<QString>(user));
        QCOMPARE(FilePathManager::getSettingsFilePath(), user + QStringLiteral("/settings/settings.json"));
        QCOMPARE(FilePathManager::getMorvelLogFilePath(), user + QStringLiteral("/logs/morvel.log"));
        QCOMPARE(FilePathManager::getDotTokenFilePath(), program + QStringLiteral("/data_config.sys"));
        {
            // The inner scope destroys this Data before the next start, so only what setLocale
            // wrote carries over.
            auto data = makeData();
            data->ip = QStringLiteral("devices.example");
            wait(data->setLocale(QStringLiteral("en")));
        }

        // The next start: told nothing again, and reads the choices back.
        QCOMPARE(start(), std::nullopt);
        QCOMPARE(wait(Data::getUserLocale()), QStringLiteral("en"));
        QCOMPARE(json::text(json::parse(readFile(FilePathManager::getSettingsFilePath())), "ip"),
                 QStringLiteral("devices.example"));
        QVERIFY(!QFileInfo::exists(program + QStringLiteral("/settings/settings.json")));
        // Later tests expect their files under exeDir.
        FilePathManager::setExecutableDirectory(exeDir.path());
    }

    // The check itself, on a folder the user may not write (root may write any).
    void aReadOnlyFolderCannotKeepFiles() {
        // A new temporary folder must pass the check, which shows the check does not refuse every
        // folder.
        QTemporaryDir root;
        QVERIFY(FilePathManager::canKeepFilesIn(root.path()));
        const QString locked = root.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked));
        // The result is taken while the write bit is off, and the bit is restored before any QSKIP
        // or QVERIFY, so the QTemporaryDir can still delete the folder.
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const bool canWrite = FilePathManager::canKeepFilesIn(locked);
        QVERIFY(
            QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        if (::geteuid() == 0) QSKIP("root writes a read-only folder");
        QVERIFY(!canWrite);
    }

    // ---- the partition map ----

    void partitionMapDownload_data() {
        // A map is stored only when the status is 200 and the body is a JSON object. An "ERROR"
        // body, an error status even with a JSON body, plain text and a JSON list all keep the
        // previous file. Rows with an empty logLine check no log line.
        QTest::addColumn<int>("kind");  // 0 reply, 1 silent
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("a partition map") << 0 << 200 << kPartitionDoc << true << "";
        QTest::newRow("ERROR") << 0 << 200 << QByteArray("ERROR") << false << "";
        QTest::newRow("no reply in 10 s") << 1 << 0 << QByteArray() << false << "[getConfig] onTimeout 10 seconds";
        QTest::newRow("error page") << 0 << 502 << QByteArray("<html>Bad gateway</html>") << false
                                    << "[getConfig] ERROR: ";
        QTest::newRow("error status with JSON")
            << 0 << 500 << QByteArray(R"({"hwMap":{}})") << false << "[getConfig] ERROR: ";
        QTest::newRow("not a document") << 0 << 200 << QByteArray("Service unavailable") << false
                                        << "[getConfig] ERROR: ";
        QTest::newRow("a list") << 0 << 200 << QByteArray("[1,2]") << false << "[getConfig] ERROR: ";
    }
    // An older map and a settings file that names the device server are on disk before the start.
    // A silent route holds the request without answering, so the timeout path runs. In every row
    // exactly one request goes out, with no authorization header and no query string, and config
    // is loaded either from the download or from the previous file.
    void partitionMapDownload() {
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, stored);
        QFETCH(QString, logLine);
        const QByteArray previous = R"({"hwMap":{"OLD1":{}}})";
        writeFile(configPath(), previous);
        writeFile(settingsPath(), settingsFile("en"));
        devices.setRoute("GET", "/config", kind == 1 ? CannedReply::silent() : CannedReply::json(body, status),
                         FakeDeviceServer::kConfigPort);
        auto data = makeData();
        wait(data->initializeSystem());
        const auto requests = devices.requestsTo("/config", FakeDeviceServer::kConfigPort);
        QCOMPARE(requests.size(), 1);
        QVERIFY(!requests[0].hasHeader("authorization"));
        QVERIFY(requests[0].rawQuery.isEmpty());
        QCOMPARE(readFile(configPath()), stored ? body : previous);
        QVERIFY(data->config);
        QVERIFY(data->config->hwMap.contains(stored ? "TR40" : "OLD1"));
        if (!logLine.isEmpty()) QVERIFY2(LogCapture::startsWith(logLine), qPrintable(LogCapture::joined()));
        // Releases a request the silent route may still hold, so it cannot spill into the next
        // test.
        devices.releaseSilent();
    }

    void fullDiskKeepsTheConfigurationFiles() {
        // A downloaded partition map and a language switch on a full disk: both files keep their
        // good content, and the failures are logged.
        const QByteArray previousMap = R"({"hwMap":{"OLD1":{}}})";
        const QByteArray previousSettings = settingsFile("uk");
        writeFile(configPath(), previousMap);
        writeFile(settingsPath(), previousSettings);
        auto data = makeData();
        {
            // The disk stays full only for this block, so the writes from both calls fail while
            // the checks that follow run with space available again.
            testbed::FullDisk full;
            QVERIFY(full.isFull());
            wait(data->initializeSystem());
            wait(data->setLocale("en"));
        }
        QCOMPARE(readFile(configPath()), previousMap);
        QCOMPARE(readFile(settingsPath()), previousSettings);
        QVERIFY(data->config && data->config->hwMap.contains("OLD1"));
        // Both error lines must name the file whose write failed.
        QVERIFY2(LogCapture::startsWith("[getConfig] ERROR: " + configPath()), qPrintable(LogCapture::joined()));
        QVERIFY2(LogCapture::startsWith("[setLocale] " + settingsPath()), qPrintable(LogCapture::joined()));
    }

    // The download answers "ERROR" and no map exists on disk. Start-up then logs that the file is
    // missing, creates it empty and leaves config null. A later parseConfig reports the empty
    // file, and broken JSON gives a parseConfig error with config still null.
    void noPartitionMapAnywhere() {
        writeFile(settingsPath(), settingsFile("en"));
        devices.setRoute("GET", "/config", CannedReply::text("ERROR"), FakeDeviceServer::kConfigPort);
        auto data = makeData();
        wait(data->initializeSystem());
        QVERIFY(LogCapture::lines().contains(QStringLiteral("ERROR: %1 doesnt exists!").arg(configPath())));
        QVERIFY(LogCapture::lines().contains("[parseConfig] File does not exist, creating default..."));
        QCOMPARE(readFile(configPath()), QByteArray());
        QVERIFY(!data->config);
        wait(data->parseConfig());
        QVERIFY(LogCapture::lines().contains("[parseConfig] File is empty"));
        writeFile(configPath(), "{broken");
        wait(data->parseConfig());
        QVERIFY(LogCapture::startsWith("[parseConfig] ERROR: "));
        QVERIFY(!data->config);
    }

    // ---- catalogues and the order of the steps ----

    void initializeSystemRunsItsStepsInOrder() {
        writeFile(settingsPath(), settingsFile("en"));
        auto data = makeData();
        // Stale entries put in before the run. The watcher below sees simpleSensors at 0 at the
        // moment of the download, which shows the catalogues were cleared before it.
        data->simpleSensors = {Sensors::empty()};
        data->operators = {Operators{"1", "old"}};
        // Notes the host and the catalogue size as each request reaches the device server. It is
        // disconnected right after, because it captures data by reference and the servers outlive
        // this test.
        const QMetaObject::Connection watch =
            connect(&devices, &FakeDeviceServer::requestReceived, this, [&](const morvel::testbed::RecordedRequest&) {
                steps << "config ip=" + data->ip + " simple=" + QString::number(data->simpleSensors.size());
            });
        wait(data->initializeSystem());
        disconnect(watch);
        // Schemes before the settings file is read and before the map is fetched; the catalogues
        // were cleared before the download.
        QCOMPARE(steps,
                 (QStringList{"schemes ip=" + defaultHost + " config=no", "config ip=" + deviceHost + " simple=0"}));
        QVERIFY(data->config);
        // The entries come from the catalogues under MORVEL_TEST_DATA/startup. allSensors lists
        // the simple, tacho, CAN, BLE and CAN-log entries in that order, for example 1, 2, 50, 10,
        // 20, 30, 31.
        QCOMPARE(ids(data->simpleSensors), (QList<qint64>{1, 2}));
        QCOMPARE(data->simpleSensors[0].offset, 0.5);
        QCOMPARE(ids(data->canSensors), (QList<qint64>{10}));
        QCOMPARE(ids(data->tachoSensors), (QList<qint64>{50}));
        QCOMPARE(ids(data->bleSensors), (QList<qint64>{20}));
        QCOMPARE(ids(data->canLogSensors), (QList<qint64>{30, 31}));
        QCOMPARE(ids(data->allSensors), (QList<qint64>{1, 2, 50, 10, 20, 30, 31}));
        QCOMPARE(data->operators.size(), 2);
        QCOMPARE(data->operators[0].mccMnc, QString("25501"));
        // The "old" operator is gone: the list is replaced by the two entries read from the file.
        QCOMPARE(data->operators[1], (Operators{"310410", "Unknown"}));

        // A second run holds every entry once.
        wait(data->initializeSystem());
        QCOMPARE(ids(data->allSensors), (QList<qint64>{1, 2, 50, 10, 20, 30, 31}));
        QCOMPARE(ids(data->canLogSensors), (QList<qint64>{30, 31}));
        QCOMPARE(data->operators.size(), 2);
    }

    // initializeSystem decodes the catalogues side by side: each list still gets its own file, a
    // bad or a missing one leaves only its list empty, and their errors come in the catalogues'
    // order.
    void initializeSystemTakesEachCatalogueOnItsOwn() {
        writeFile(settingsPath(), settingsFile("en"));
        QTemporaryDir assets;
        const QString source = QStringLiteral(MORVEL_TEST_DATA "/startup/assets/json/");
        QVERIFY(QDir().mkpath(assets.filePath("assets/json")));
        for (const char* name : {"sensorsUnit.json", "bleUnit.json", "canlogUnit.json", "operators.json"})
            QVERIFY(QFile::copy(source + name, assets.filePath(QStringLiteral("assets/json/") + name)));
        // fmsUnit.json holds an object instead of a list, so canSensors stays empty while the
        // other catalogues still load.
        writeFile(assets.filePath("assets/json/fmsUnit.json"), R"({"globalID": 7})");  // not a list
        // TachoUnit.json is missing.
        auto data = makeData();
        data->setAssetRoot(assets.path());
        wait(data->initializeSystem());
        QCOMPARE(ids(data->simpleSensors), (QList<qint64>{1, 2}));
        QVERIFY(data->canSensors.isEmpty());
        QVERIFY(data->tachoSensors.isEmpty());
        QCOMPARE(ids(data->bleSensors), (QList<qint64>{20}));
        QCOMPARE(ids(data->canLogSensors), (QList<qint64>{30, 31}));
        QCOMPARE(ids(data->allSensors), (QList<qint64>{1, 2, 20, 30, 31}));
        QCOMPARE(data->operators.size(), 2);
        // Exactly two stack traces, fmsUnit first and then TachoUnit, one for each catalogue that
        // failed.
        const QStringList traces = LogCapture::lines().filter(QRegularExpression("^\\[parseSensor\\] stackTrace: "));
        QCOMPARE(traces, (QStringList{"[parseSensor] stackTrace: parseSensor(assets/json/fmsUnit.json)",
                                      "[parseSensor] stackTrace: parseSensor(assets/json/TachoUnit.json)"}));
    }

    // One string globalID empties the whole simple list. The four parseSensor calls give three
    // parseSensor ERROR lines, and other.json is also reported as an unknown file type. Operators
    // that lack fields leave the operator list empty.
    void badCataloguesLeaveTheirListEmpty() {
        QTemporaryDir assets;
        writeFile(assets.filePath("assets/json/sensorsUnit.json"), R"([{"globalID": "7"}])");
        writeFile(assets.filePath("assets/json/fmsUnit.json"), R"({"globalID": 7})");
        writeFile(assets.filePath("assets/json/other.json"), R"([{"globalID": 7}])");
        writeFile(assets.filePath("assets/json/operators.json"), R"([{"MCC": "255"}])");
        auto data = makeData();
        data->setAssetRoot(assets.path());
        wait(data->parseSensor("assets/json/sensorsUnit.json"));
        wait(data->parseSensor("assets/json/fmsUnit.json"));
        wait(data->parseSensor("assets/json/other.json"));
        wait(data->parseSensor("assets/json/bleUnit.json"));  // missing
        wait(data->parseOperators());
        QVERIFY(data->simpleSensors.isEmpty());
        QVERIFY(data->canSensors.isEmpty());
        QVERIFY(data->bleSensors.isEmpty());
        QVERIFY(data->operators.isEmpty());
        QCOMPARE(LogCapture::lines().filter(QRegularExpression("^\\[parseSensor\\] ERROR: ")).size(), 3);
        QVERIFY(LogCapture::lines().contains("[parseSensor] stackTrace: parseSensor(assets/json/sensorsUnit.json)"));
        QVERIFY(LogCapture::lines().contains("Unknown file type: other.json"));
        QVERIFY(LogCapture::startsWith("[parseOperators] ERROR: "));
    }

    // The list is rebuilt on each call, so "old" disappears. When the modem lookup throws, the
    // call still finishes with only COM1 and COM2.
    void excludedPorts() {
        auto data = makeData();
        data->restrictedPorts = {"old"};
        data->getRestricredPorts();
        QCOMPARE(data->restrictedPorts, (QStringList{"COM1", "COM2", "/dev/ttyUSB2"}));
        data->setModemPortLookup([]() -> QStringList { throw std::runtime_error("no sysfs"); });
        data->getRestricredPorts();
        QCOMPARE(data->restrictedPorts, (QStringList{"COM1", "COM2"}));
    }

    // ---- prepareSystem ----

    void prepareSystemResult_data() {
        // A token file wins without any POST, even with auto-login on. An ALLOW answer without
        // morvel_access counts as DENY, as does a server that never answers. The posts column
        // counts the sign-in requests sent.
        QTest::addColumn<bool>("tokenFile");
        QTest::addColumn<bool>("autoLogin");
        QTest::addColumn<int>("server");  // 0 DENY, 1 ALLOW, 2 ALLOW without access, 3 silent
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("posts");
        QTest::newRow("token file wins over auto-login") << true << true << 1 << "file-token-1" << 0;
        QTest::newRow("token file, auto-login off") << true << false << 1 << "file-token-1" << 0;
        QTest::newRow("auto-login admitted") << false << true << 1 << "acct-token" << 1;
        QTest::newRow("auto-login refused") << false << true << 0 << "DENY" << 1;
        QTest::newRow("auto-login without access") << false << true << 2 << "DENY" << 1;
        QTest::newRow("auto-login, no answer") << false << true << 3 << "DENY" << 1;
        QTest::newRow("nothing") << false << false << 1 << "DENY" << 0;
    }
    void prepareSystemResult() {
        QFETCH(bool, tokenFile);
        QFETCH(bool, autoLogin);
        QFETCH(int, server);
        QFETCH(QString, result);
        QFETCH(int, posts);
        writeFile(settingsPath(), settingsFile("en"));
        if (tokenFile) writeFile(tokenPath(), tokenFileFor("file-token-1"));
        // Indexed by server codes 0 to 2. Code 3 uses a silent route and reads no entry.
        const QByteArray replies[] = {R"({"RESULT":"DENY"})",
                                      R"({"RESULT":"ALLOW","morvel_access":"ALLOW","TOKEN":"acct-token"})",
                                      R"({"RESULT":"ALLOW","TOKEN":"acct-token"})"};
        accounts.setRoute("POST", "/api.php", server == 3 ? CannedReply::silent() : CannedReply::json(replies[server]));
        {
            auto setup = makeData();
            QVERIFY(wait(setup->saveCredForAutoLogin("sam", "pw")));
            if (!autoLogin) QVERIFY(wait(setup->disableAutoLogin()));
            QVERIFY(wait(setup->changeProMode(true)));
        }
        auto data = makeData();
        QCOMPARE(wait(data->prepareSystem()), result);
        QCOMPARE(accounts.requestsTo("/api.php").size(), posts);
        // These checks hold in every row: the ports are rebuilt, the stored PRO mode is restored,
        // and all 7 catalogue entries are loaded.
        QCOMPARE(data->restrictedPorts, (QStringList{"COM1", "COM2", "/dev/ttyUSB2"}));
        QVERIFY(data->proMode);
        QVERIFY(data->config);  // initializeSystem ran in every case
        QCOMPARE(data->allSensors.size(), 7);
        // With a token file, the login is "autologin" and versions load exactly once. A refused
        // sign-in loads no versions.
        if (tokenFile) {
            QCOMPARE(data->userInfo.login, QString("autologin"));
            QCOMPARE(data->userInfo.token, QString("file-token-1"));
            QCOMPARE(steps.filter("versions").size(), 1);
        } else if (result == "DENY") {
            QVERIFY(steps.filter("versions").isEmpty());
        }
        // The sign-in timeout is logged only when a request actually went to the silent server.
        if (server == 3 && posts) QVERIFY(LogCapture::lines().contains("[login] onTimeout 10 seconds"));
        accounts.releaseSilent();
    }

    // Start-up sets the stored PRO mode again: it writes the preferences only when that changes
    // them (no file appears, none is rewritten), and a later change is still stored.
    void startUpRewritesNoUnchangedPreferences_data() {
        QTest::addColumn<int>("stored");  // -1: no preferences file
        QTest::newRow("no preferences") << -1;
        QTest::newRow("stored off") << 0;
        QTest::newRow("stored on") << 1;
    }
    void startUpRewritesNoUnchangedPreferences() {
        QFETCH(int, stored);
        writeFile(settingsPath(), settingsFile("en"));
        // The file name comes from QSettings with the paths redirected in initTestCase. It is
        // removed first, so the "no preferences" row starts with no file.
        const QString prefsFile = QSettings().fileName();
        QFile::remove(prefsFile);
        // Set 30 days back, so any rewrite shows up as a newer modification time.
        const QDateTime old = QDateTime::currentDateTime().addDays(-30);
        if (stored >= 0) {
            {
                auto setup = makeData();
                QVERIFY(wait(setup->saveCredForAutoLogin("sam", "pw")));
                QVERIFY(wait(setup->disableAutoLogin()));
                QCOMPARE(wait(setup->changeProMode(stored == 1)), stored == 1);
            }
            // setFileTime needs an open file, so the file is opened for writing to change only its
            // time.
            QFile file(prefsFile);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        }
        auto data = makeData();
        // With no token file and auto-login off or never stored, the result is DENY. The
        // preferences file must neither appear nor change its time.
        QCOMPARE(wait(data->prepareSystem()), QString("DENY"));
        QCOMPARE(data->proMode, stored == 1);
        QCOMPARE(QFileInfo::exists(prefsFile), stored >= 0);
        if (stored >= 0) QCOMPARE(QFileInfo(prefsFile).lastModified(), old);

        // changeProMode returns the new mode. The flip must write the file, and a fresh Data reads
        // the flipped value back.
        QVERIFY(wait(data->changeProMode(stored != 1)) == (stored != 1));
        QVERIFY(QFileInfo::exists(prefsFile));
        QVERIFY(QFileInfo(prefsFile).lastModified() > old);
        QCOMPARE(wait(makeData()->checkProMode()), stored != 1);
    }

    void unattendedSignInUsesTheStoredHost() {
        // The stored host carries the http scheme and port 8390, which must be dropped before the
        // version step uses it.
        writeFile(settingsPath(), "{\"lang\":\"uk\",\"ip\":\"http://" + deviceHost.toUtf8() + ":8390\"}");
        accounts.setRoute("POST", "/api.php",
                          CannedReply::json(R"({"RESULT":"ALLOW","morvel_access":"ALLOW","TOKEN":"acct-token"})"));
        {
            auto setup = makeData();
            QVERIFY(wait(setup->saveCredForAutoLogin("sam", "pw")));
        }
        auto data = makeData();
        QCOMPARE(wait(data->prepareSystem()), QString("acct-token"));
        // The version table after the sign-in was asked of the user's host, not of the default one.
        QCOMPARE(steps.first(), "versions ip=" + deviceHost + " token=acct-token");
    }

    void tokenFileRoadSkipsTheSavedAccount() {
        writeFile(settingsPath(), settingsFile("en"));
        writeFile(tokenPath(), tokenFileFor("file-token-2"));
        auto data = makeData();
        // The jwt set before the call must come out unchanged.
        data->userInfo.jwt = "kept";
        QCOMPARE(wait(data->prepareSystem()), QString("file-token-2"));
        // The token file gives login "autologin", an empty second field and the file's token, and
        // leaves the jwt as it was.
        QCOMPARE(data->userInfo, (UserInfo{"autologin", "", "file-token-2", "kept"}));
        // Versions are loaded after initializeSystem, with the stored host in place.
        QCOMPARE(steps, (QStringList{"schemes ip=" + defaultHost + " config=no",
                                     "versions ip=" + deviceHost + " token=file-token-2"}));
        QVERIFY(LogCapture::lines().contains(QStringLiteral("Валідація успішна. Токен справжній.")));

        // A damaged token file counts as none.
        writeFile(tokenPath(), "a|b|c");
        auto again = makeData();
        QCOMPARE(wait(again->prepareSystem()), QString("DENY"));
        QCOMPARE(again->userInfo.login, QString());
    }
};

// Runs the tests under a QCoreApplication with no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
