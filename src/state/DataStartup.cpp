// Start-up and application configuration: the user settings file, the excluded modem ports, the
// partition map, the sensor catalogues and the operator list.

#include "Data.h"
#include "model/BoundedFile.h"

#include "BuildSettings.h"
#include "model/FilePathManager.h"
#include "model/Json.h"
#include "model/Log.h"
#include "model/WholeFile.h"
#include "platform/AppEnvironment.h"
#include "platform/ModemPorts.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

namespace morvel {

namespace {

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the files beside the executable may hold at most: the settings file is a few fields, the
// config file the partition map; the shipped catalogues are read from the resources.
constexpr qint64 kMaxSettingsFileBytes = 1024 * 1024;
constexpr qint64 kMaxConfigFileBytes = 16 * 1024 * 1024;

// The whole file: only a regular file up to `maxBytes` (a FIFO, a device, a folder or a larger
// file is refused at once, without blocking); the application's resources are read as they are.
QByteArray readWholeFile(const QString& path, qint64 maxBytes) {
    if (path.startsWith(QLatin1String(":/"))) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw FileError((path + QStringLiteral(": ") + f.errorString()).toStdString());
        return f.readAll();
    }
    QString error;
    std::optional<QByteArray> bytes = readBoundedFile(path, maxBytes, Links::Follow, &error);
    if (!bytes) throw FileError((path + QStringLiteral(": ") + error).toStdString());
    return std::move(*bytes);
}

// Replaces the file's content as a whole (written beside it, then renamed), creating its folder.
void writeWholeFile(const QString& path, const QByteArray& bytes) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw FileError((QStringLiteral("cannot create the folder of ") + path).toStdString());
    if (const std::optional<QString> error = files::writeWhole(path, bytes, Links::Refuse))
        throw FileError(error->toStdString());
}

QByteArray settingsDocument(const QString& lang, const QString& host) {
    Json o = Json::object();
    o["lang"] = json::toStd(lang);
    o["ip"] = json::toStd(host);
    return json::dump(o);
}

// "uk" or "en" from a locale name such as "uk_UA"; anything else gives "en".
QString systemLanguage() {
    const QString name = platform::appEnvironment().systemLocaleName();
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    return language == QLatin1String("uk") || language == QLatin1String("en") ? language : QStringLiteral("en");
}

// The stored object of the settings file; throws when the file cannot be read or is not an object.
Json readSettingsObject(const QString& path) {
    Json doc = json::parse(readWholeFile(path, kMaxSettingsFileBytes));
    json::requireObject(doc, "settings file");
    return doc;
}

template <typename T>
struct Decoded {
    std::optional<T> value;
    QString error;
};

Decoded<Config> decodeConfig(const QByteArray& text) {
    try {
        return {Config::fromJson(json::parse(text)), {}};
    } catch (...) {
        return {std::nullopt, exceptionText(std::current_exception())};
    }
}

Decoded<QList<Sensors>> decodeCatalogue(const QByteArray& text) {
    try {
        const Json doc = json::parse(text);
        json::requireArray(doc, "sensor catalogue");
        QList<Sensors> list;
        list.reserve(static_cast<qsizetype>(doc.size()));
        for (const Json& entry : doc) {
            json::requireObject(entry, "catalogue entry");
            list.append(Sensors::fromJson(entry));
        }
        return {std::move(list), {}};
    } catch (...) {
        return {std::nullopt, exceptionText(std::current_exception())};
    }
}

Decoded<QList<Operators>> decodeOperators(const QByteArray& text) {
    try {
        return {Operators::listFromJson(json::parse(text)), {}};
    } catch (...) {
        return {std::nullopt, exceptionText(std::current_exception())};
    }
}

QMutex& versionMutex() {
    static QMutex m;
    return m;
}

// The application version of this run, read once.
std::optional<QString>& cachedAppVersion() {
    static std::optional<QString> v;
    return v;
}

constexpr const char* kCatalogueAssets[] = {
    "assets/json/sensorsUnit.json", "assets/json/fmsUnit.json",    "assets/json/TachoUnit.json",
    "assets/json/bleUnit.json",     "assets/json/canlogUnit.json",
};

// A data file read on this thread and its decoding started on a worker; a file that cannot be read
// gives its error at once.
template <class T>
QFuture<Decoded<T>> startDecoding(const QString& path, Decoded<T> (*decode)(const QByteArray&)) {
    try {
        return QtConcurrent::run(decode, readWholeFile(path, kMaxConfigFileBytes));
    } catch (...) {
        return QtFuture::makeReadyFuture(Decoded<T>{std::nullopt, exceptionText(std::current_exception())});
    }
}

QFuture<Decoded<QList<Sensors>>> startCatalogue(const QString& path) { return startDecoding(path, &decodeCatalogue); }

QFuture<Decoded<QList<Operators>>> startOperators(const QString& path) { return startDecoding(path, &decodeOperators); }

// Adds a decoded catalogue to its list (by the file's name), or logs why there is none.
void applyCatalogue(Data& data, const QString& asset, const Decoded<QList<Sensors>>& decoded) {
    if (!decoded.value) {
        log(QStringLiteral("[parseSensor] ERROR: ") + decoded.error);
        log(QStringLiteral("[parseSensor] stackTrace: parseSensor(%1)").arg(asset));
        return;
    }
    const QString name = asset.section(QLatin1Char('/'), -1);
    QList<Sensors>* list = nullptr;
    if (name == QLatin1String("sensorsUnit.json"))
        list = &data.simpleSensors;
    else if (name == QLatin1String("fmsUnit.json"))
        list = &data.canSensors;
    else if (name == QLatin1String("bleUnit.json"))
        list = &data.bleSensors;
    else if (name == QLatin1String("canlogUnit.json"))
        list = &data.canLogSensors;
    else if (name == QLatin1String("TachoUnit.json"))
        list = &data.tachoSensors;
    if (!list) {
        qDebug().noquote() << QStringLiteral("Unknown file type: ") + name;
        return;
    }
    list->append(*decoded.value);
}

void applyOperators(Data& data, const Decoded<QList<Operators>>& decoded) {
    if (!decoded.value) {
        qDebug().noquote() << QStringLiteral("[parseOperators] ERROR: ") + decoded.error;
        return;
    }
    data.operators.append(*decoded.value);
}

constexpr const char* kOperatorsAsset = "assets/json/operators.json";

}  // namespace

QCoro::Task<QString> Data::getUserLocale(QString defaultHost) {
    QString path;
    try {
        path = FilePathManager::getSettingsFilePath();
    } catch (...) {
        log(QStringLiteral("[getUserLocale] ERROR: ") + exceptionText(std::current_exception()));
        co_return systemLanguage();
    }
    if (QFileInfo::exists(path)) {
        try {
            const Json doc = readSettingsObject(path);
            const auto it = doc.find("lang");
            // A "lang" that is not a text counts as absent.
            if (it != doc.end() && it->is_string()) co_return json::asStr(*it);
            co_return QStringLiteral("en");
        } catch (...) {
            // Unreadable: chosen anew and written below.
            log(QStringLiteral("[getUserLocale] ERROR: ") + exceptionText(std::current_exception()));
        }
    }
    const QString choice = systemLanguage();
    try {
        writeWholeFile(path, settingsDocument(choice, defaultHost));
    } catch (...) {
        log(QStringLiteral("[getUserLocale] ERROR: ") + exceptionText(std::current_exception()));
    }
    co_return choice;
}

QCoro::Task<QString> Data::getAppVersion() {
    bool first = false;
    QString version;
    {
        QMutexLocker lock(&versionMutex());
        if (!cachedAppVersion()) {
            cachedAppVersion() = platform::appEnvironment().applicationVersion();
            first = true;
        }
        version = *cachedAppVersion();
    }
    if (first) {
        setLogVersionProvider([] {
            QMutexLocker lock(&versionMutex());
            return cachedAppVersion().value_or(QString());
        });
    }
    co_return version;
}

QString Data::assetPath(const QString& relative) const {
    QString root = _assetRoot;
    if (root.isEmpty()) {
        root = QFileInfo::exists(QStringLiteral(":/assets/json")) ? QStringLiteral(":/")
                                                                  : FilePathManager::executableDirectory();
    }
    return QDir(root).filePath(relative);
}

void Data::getRestricredPorts() {
    restrictedPorts = QStringList{QStringLiteral("COM1"), QStringLiteral("COM2")};
    try {
        if (_modemPorts)
            restrictedPorts << _modemPorts();
        else
            restrictedPorts << platform::SysfsModemPortFinder().modemPorts();
    } catch (...) {
        log(QStringLiteral("[getRestricredPorts] ERROR: ") + exceptionText(std::current_exception()));
    }
}

QCoro::Task<> Data::_runVersions() {
    if (!_loadVersions) co_return;
    try {
        co_await _loadVersions();
    } catch (...) {
        log(QStringLiteral("[getVersions] ERROR: ") + exceptionText(std::current_exception()));
    }
}

void Data::_applyStoredHost() {
    // Only the host (and the masking choice) of a readable settings file; initializeSystem reads
    // the file again, with its logging and its defaults.
    try {
        const QString path = FilePathManager::getSettingsFilePath();
        if (!QFileInfo::exists(path)) return;
        const Json doc = readSettingsObject(path);
        changeMainURL(json::has(doc, "ip") ? json::anyToText(doc["ip"]) : _endpoints.defaultHost);
    } catch (...) {}
}

QCoro::Task<QString> Data::prepareSystem() {
    getRestricredPorts();

    // The token file's check (a bcrypt hash: tens of milliseconds, on a worker) goes on while the
    // preferences are read; its result is taken after them.
    std::optional<QCoro::Task<std::optional<QString>>> tokenCheck;
    try {
        tokenCheck.emplace(FilePathManager::readAndValidateWithBcrypt(FilePathManager::getDotTokenFilePath()));
    } catch (...) {
        tokenCheck.reset();
    }

    const bool useAutoLogin = co_await checkAutoLogin();
    const bool storedProMode = co_await checkProMode();
    co_await changeProMode(storedProMode);

    std::optional<QString> fileToken;
    try {
        if (tokenCheck) fileToken = co_await std::move(*tokenCheck);
    } catch (...) {
        fileToken.reset();
    }
    if (fileToken && fileToken->isEmpty()) fileToken.reset();

    QString signedIn;
    if (useAutoLogin && !fileToken) {
        // The sign-in loads the version table from the device server: the user's host must be in
        // place before it.
        _applyStoredHost();
        signedIn = co_await autoLogin();
    }

    co_await initializeSystem();

    if (fileToken) {
        userInfo.login = QStringLiteral("autologin");
        userInfo.password.clear();
        userInfo.token = *fileToken;
        co_await _runVersions();
        co_return *fileToken;
    }
    if (!signedIn.isEmpty() && signedIn != QLatin1String("DENY")) co_return signedIn;
    co_return QStringLiteral("DENY");
}

QCoro::Task<> Data::_applyUserSettings() {
    try {
        const QString path = FilePathManager::getSettingsFilePath();
        if (QFileInfo::exists(path)) {
            const Json doc = readSettingsObject(path);
            changeMainURL(json::has(doc, "ip") ? json::anyToText(doc["ip"]) : _endpoints.defaultHost);
            if (doc.contains("needObfuscate")) {
                const QString text = json::anyToText(doc["needObfuscate"]);
                needObfuscate = text != QLatin1String("false");
            }
        } else {
            writeWholeFile(path, settingsDocument(QStringLiteral("uk"), _endpoints.defaultHost));
        }
    } catch (...) {
        log(QStringLiteral("[loginPage] ERROR: ") + exceptionText(std::current_exception()));
        changeMainURL(_endpoints.defaultHost);
    }
    co_return;
}

void Data::_startSchemeLoad() {
    if (!_loadSchemes) return;
    if (_schemeLoadRunning) {
        _schemeLoadAgain = true;
        return;
    }
    _schemeLoadRunning = true;
    (void)_runSchemeLoads();
}

QCoro::Task<> Data::_runSchemeLoads() {
    const QPointer<Data> self(this);
    do {
        _schemeLoadAgain = false;
        try {
            co_await _loadSchemes();
        } catch (...) {
            log(QStringLiteral("[getAllSettingsForDevice] ERROR: ") + exceptionText(std::current_exception()));
        }
        if (!self) co_return;
    } while (_schemeLoadAgain);
    _schemeLoadRunning = false;
    emit schemesSettled();
}

void Data::holdSchemeWorkUntilShown(std::chrono::milliseconds bound) { _schemeWorkHold = bound; }

void Data::firstScreenShown() {
    if (_firstScreenShown) return;
    _firstScreenShown = true;
    emit shownFirstScreen();
}

QCoro::Task<> Data::_schemeWorkMayStart() {
    if (!_schemeWorkHold || _firstScreenShown) co_return;
    (void)co_await qCoro(this, &Data::shownFirstScreen, *_schemeWorkHold);
}

QCoro::Task<> Data::schemesReady() {
    const QPointer<Data> self(this);
    while (self && self->_schemeLoadRunning) co_await qCoro(self.data(), &Data::schemesSettled);
}

QCoro::Task<> Data::initializeSystem() {
    // The schemes (read from the server, else from the cache) are not waited for: the first
    // screen comes while they load.
    _startSchemeLoad();

    co_await _applyUserSettings();

    co_await clearAllSensors();

    // The catalogues are decoded on workers while the partition map is fetched and read, and are
    // taken in their order after it, as one after another.
    QList<QFuture<Decoded<QList<Sensors>>>> catalogues;
    for (const char* asset : kCatalogueAssets) catalogues << startCatalogue(assetPath(QString::fromLatin1(asset)));
    QFuture<Decoded<QList<Operators>>> operatorList = startOperators(assetPath(QString::fromLatin1(kOperatorsAsset)));

    const QString config = co_await getConfig();
    try {
        const QString path = FilePathManager::getConfigFilePath();
        if (!config.isEmpty())
            writeWholeFile(path, config.toUtf8());
        else if (!QFileInfo::exists(path))
            log(QStringLiteral("ERROR: %1 doesnt exists!").arg(path));
    } catch (...) {
        log(QStringLiteral("[getConfig] ERROR: ") + exceptionText(std::current_exception()));
    }

    co_await parseConfig();

    for (qsizetype i = 0; i < catalogues.size(); ++i) {
        QFuture<Decoded<QList<Sensors>>> pending = catalogues[i];
        const Decoded<QList<Sensors>> decoded = co_await pending;
        applyCatalogue(*this, QString::fromLatin1(kCatalogueAssets[i]), decoded);
    }
    const Decoded<QList<Operators>> operatorsDecoded = co_await operatorList;
    applyOperators(*this, operatorsDecoded);

    allSensors.clear();
    allSensors << simpleSensors << tachoSensors << canSensors << bleSensors << canLogSensors;
}

void Data::changeMainURL(const QString& text) {
    QString host = text;
    if (host.contains(QLatin1String("http://")))
        host.remove(0, 7);
    else if (host.contains(QLatin1String("https://")))
        host.remove(0, 8);
    const qsizetype colon = host.indexOf(QLatin1Char(':'));
    if (colon >= 0) host.truncate(colon);
    ip = host;
}

QCoro::Task<QString> Data::getConfig() {
    DeviceServerRequest request;
    request.operation = QStringLiteral("getConfig");
    request.port = deviceserver::kConfigPort;
    request.path = QStringLiteral("/config");
    request.timeoutSeconds = 10;
    request.onTimeout = OnTimeout::Substitute;
    request.substituteBody = "ERROR";
    const DeviceServerReply reply = co_await deviceServer().request(request);
    if (reply.hasFailed()) {
        log(QStringLiteral("[getConfig] ERROR: ") + reply.error);
        co_return QString();
    }
    if (reply.body == "ERROR") co_return QString();
    // Only a successful reply that reads as a partition map may replace the stored one.
    if (reply.statusCode < 200 || reply.statusCode > 299) {
        log(QStringLiteral("[getConfig] ERROR: the server answered with status %1").arg(reply.statusCode));
        co_return QString();
    }
    const Decoded<Config> decoded = co_await QtConcurrent::run(&decodeConfig, reply.body);
    if (!decoded.value) {
        log(QStringLiteral("[getConfig] ERROR: the reply is not a partition map: ") + decoded.error);
        co_return QString();
    }
    co_return reply.text();
}

QCoro::Task<> Data::parseConfig() {
    QByteArray text;
    try {
        const QString path = FilePathManager::getConfigFilePath();
        if (!QFileInfo::exists(path)) {
            qDebug().noquote() << "[parseConfig] File does not exist, creating default...";
            writeWholeFile(path, {});
            co_return;
        }
        text = readWholeFile(path, kMaxConfigFileBytes);
    } catch (...) {
        qDebug().noquote() << QStringLiteral("[parseConfig] ERROR: ") + exceptionText(std::current_exception());
        qDebug().noquote() << "Stack trace: parseConfig (reading the file)";
        co_return;
    }
    if (text.trimmed().isEmpty()) {
        qDebug().noquote() << "[parseConfig] File is empty";
        co_return;
    }
    Decoded<Config> decoded = co_await QtConcurrent::run(&decodeConfig, text);
    if (!decoded.value) {
        qDebug().noquote() << QStringLiteral("[parseConfig] ERROR: ") + decoded.error;
        qDebug().noquote() << "Stack trace: parseConfig (decoding the document)";
        co_return;
    }
    config = std::move(decoded.value);
}

QCoro::Task<> Data::clearAllSensors() {
    simpleSensors = {};
    canSensors = {};
    bleSensors = {};
    canLogSensors = {};
    tachoSensors = {};
    operators = {};
    co_return;
}

QCoro::Task<> Data::parseSensor(const QString& asset) {
    QFuture<Decoded<QList<Sensors>>> pending = startCatalogue(assetPath(asset));
    const Decoded<QList<Sensors>> decoded = co_await pending;
    applyCatalogue(*this, asset, decoded);
}

QCoro::Task<> Data::parseOperators() {
    QFuture<Decoded<QList<Operators>>> pending = startOperators(assetPath(QString::fromLatin1(kOperatorsAsset)));
    const Decoded<QList<Operators>> decoded = co_await pending;
    applyOperators(*this, decoded);
}

QCoro::Task<> Data::setLocale(const QString& language) {
    locale = language;
    const QString lang = language == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("uk");
    QString path;
    try {
        path = FilePathManager::getSettingsFilePath();
        // The stored form keeps its layout ({"lang": "uk", "ip":"host"}); both values are written as
        // JSON strings, so a host with a quote or a backslash still makes a readable file.
        const QByteArray text = QByteArrayLiteral("{\"lang\": ") + json::dump(Json(json::toStd(lang))) +
                                QByteArrayLiteral(", \"ip\":") + json::dump(Json(json::toStd(ip))) +
                                QByteArrayLiteral("}");
        writeWholeFile(path, text);
    } catch (...) {
        log(QStringLiteral("[setLocale] ") + exceptionText(std::current_exception()));
    }
    log(QStringLiteral("[setLocale] locale: %1 | myPath: %2 | _locale: %3").arg(language, path, locale));
    notifyListeners();
    co_return;
}

}  // namespace morvel
