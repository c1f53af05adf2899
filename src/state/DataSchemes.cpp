// Settings schemes: download from the settings-scheme server, the cache folder, lookup, the
// setting setter, the restore rule and the check before an upload or a backup.
#include "Data.h"

#include "BuildSettings.h"
#include "model/FilePathManager.h"
#include "model/Log.h"
#include "model/ReleaseOnWorker.h"
#include "model/ReplyBody.h"
#include "model/ReplyDeadline.h"
#include "model/ReplySizeLimit.h"
#include "Schemes.h"
#include "model/SettingValue.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

namespace morvel {

namespace {

constexpr int kSchemeTimeoutSeconds = 10;
const QString kAllSchemesPath = QStringLiteral("/api_alien/new_era_settings/get_json_for_all.php");
const QString kOneSchemePath = QStringLiteral("/api_alien/new_era_settings/get_json_for_device.php");

struct SchemeReply {
    bool answered = false;  // false: no reply at all (error holds why)
    int status = 0;         // 408 for the substitute reply of a time-out
    QByteArray body;
    QByteArray charset;  // the character set named by the reply's Content-Type; "" when none
    QString error;
};

QByteArray charsetOf(const QByteArray& contentType) {
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) {
            QByteArray name = part.mid(8).trimmed();
            if (name.size() >= 2 && name.startsWith('"') && name.endsWith('"')) name = name.mid(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

// The body as UTF-8: decoded by the named character set when it is one the program knows and not
// UTF-8 already; otherwise as it came.
QByteArray toUtf8(const QByteArray& body, const QByteArray& charset) {
    if (charset.isEmpty()) return body;
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid() || decoder.name() == QByteArrayLiteral("UTF-8")) return body;
    const QString text = decoder.decode(body);
    return text.toUtf8();
}

// The body (of every scheme of every version, some tens of MiB) is taken a slice per turn and never
// joined in one piece between two frames, neither while it arrives nor when the reply ends.
using BodyCollector = ReplyBody;

QUrl schemeUrl(const QString& base, const QString& path) {
    QUrl url(base.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
        return {};
    QString basePath = url.path();
    while (basePath.endsWith(u'/')) basePath.chop(1);
    url.setPath(basePath + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// A POST to the settings-scheme server with its access token, bounded as a whole by the deadline;
// on time-out the log gets "[<operation>] onTimeout 10 seconds" and the reply is the substitute
// (status 408, body "Error"). Redirects are not followed, so the token goes to no other host.
QCoro::Task<SchemeReply> postToSchemeServer(AuthHttpClient& client, QString base, QString path, QByteArray body,
                                            QString operation, std::chrono::milliseconds second) {
    SchemeReply out;
    const QUrl url = schemeUrl(base, path);
    if (url.isEmpty()) {
        out.error = path + QStringLiteral(": invalid settings-scheme server address");
        co_return out;
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + QByteArray(build::kSchemeAccessToken));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(0);

    QPointer<QNetworkReply> reply = client.send("POST", request, body);
    const auto release = qScopeGuard([&reply] {
        if (reply) reply->deleteLater();
    });
    ReplyDeadline deadline(reply.data(), second * kSchemeTimeoutSeconds);
    ReplySizeLimit sizeLimit(reply.data(), kSchemeServerReplyLimit);
    BodyCollector collector(reply.data(), kSchemeServerReplyLimit);

    co_await reply.data();
    deadline.stop();
    if (!reply) {
        out.error = path + QStringLiteral(": the request was dropped");
        co_return out;
    }
    if (sizeLimit.exceeded()) {
        out.error = path + QStringLiteral(": the reply is larger than %1 bytes").arg(sizeLimit.maxBytes());
        co_return out;
    }
    if (deadline.passed(*reply)) {
        log(QStringLiteral("[%1] onTimeout %2 seconds").arg(operation).arg(kSchemeTimeoutSeconds));
        out.answered = true;
        out.status = 408;
        out.body = QByteArrayLiteral("Error");
        co_return out;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status, or a connection that broke after the status line (a body cut short): no answer.
    if (!status.isValid() ||
        (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ProxyConnectionRefusedError)) {
        out.error = path + QStringLiteral(": ") + redactUrls(reply->errorString(), url);
        co_return out;
    }
    // A redirect is not followed (see above) and is no answer: its body is not the scheme server's.
    if (status.toInt() >= 300 && status.toInt() < 400) {
        out.error = path + QStringLiteral(": a redirect (%1), not followed").arg(status.toInt());
        co_return out;
    }
    out.answered = true;
    out.status = status.toInt();
    out.body = co_await collector.take();
    out.charset = charsetOf(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    co_return out;
}

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

const Json& requireObjectMember(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_object()) throw JsonTypeError(std::string(key) + ": expected object");
    return *it;
}

// (Keys are passed as a built list: GCC 12 mis-destroys initializer-list temporaries in coroutines.)
void enterScheme(Data& data, const std::shared_ptr<FinalSettings>& scheme, const QStringList& keys) {
    for (const QString& key : keys) data.settingsSchemes.insert(key, scheme);
}

// The cached scheme of exactly this version, else the default scheme of the hardware, entered
// under its own name and under the version's key.
void schemeFromCache(Data& data, const QString& hw, const QString& sw, const QString& key) {
    QString path;
    try {
        const QString folder = FilePathManager::getDevicesSettingsPath();
        if (const QString own = schemes::cacheFileName(hw, sw); !own.isEmpty())
            path = schemes::findCacheFile(folder, own);
        if (path.isEmpty()) {
            if (const QString fallback = schemes::cacheFileName(hw, QStringLiteral("default")); !fallback.isEmpty())
                path = schemes::findCacheFile(folder, fallback);
        }
    } catch (const FilePathManager::FolderError& e) {
        log(QStringLiteral("[getSettingsForDevice] getFileByIndex: %1").arg(e.message));
        return;
    }
    if (path.isEmpty()) return;
    try {
        const auto scheme = schemes::readCacheFile(path);
        const QString name = scheme->name;
        enterScheme(data, scheme, QStringList{name.toLower().trimmed(), key, name});
    } catch (const std::exception& e) {
        log(QStringLiteral("[getSettingsForDevice] error: %1").arg(errorText(e)));
    }
}

}  // namespace

// The worker's part of the all-schemes download: decoding, building the schemes and writing their
// cache files. A reply of every version is far too large to handle between two frames.
static schemes::AllSchemesDecoding decodeAndCache(const QByteArray& body, const QByteArray& charset,
                                                  const QString& folder) {
    return schemes::decodeAndCacheAllSchemes(toUtf8(body, charset), folder);
}

QCoro::Task<> Data::getAllSettingsForDevice() {
    // Start-up does not wait for this load: the state may go while it runs.
    const QPointer<Data> self(this);
    const SchemeReply reply =
        co_await postToSchemeServer(httpClient(), _endpoints.schemeServer, kAllSchemesPath, {},
                                    QStringLiteral("getAllSettingsForDevice"), schemeSecondLength);
    if (!self) co_return;
    if (!reply.answered) {
        log(QStringLiteral("[getAllSettingsForDevice] ERROR: %1").arg(reply.error));
    } else if (reply.body != "Error" && reply.status == 200) {
        QString folder;
        try {
            folder = FilePathManager::getDevicesSettingsPath();
        } catch (const FilePathManager::FolderError& e) {
            log(QStringLiteral("[saveSettingsForDevice] ERROR: %1").arg(e.message));
        }
        co_await _schemeWorkMayStart();
        if (!self) co_return;
        QFuture<schemes::AllSchemesDecoding> work =
            QtConcurrent::run(&decodeAndCache, reply.body, reply.charset, folder);
        co_await work;
        if (!self) co_return;
        // Taken out of the future rather than copied: a copy left in it would hold the set until
        // the future goes, and the set would then be freed on this thread.
        schemes::AllSchemesDecoding decoded = work.takeResult();
        for (const QString& error : decoded.errors)
            log(QStringLiteral("[getAllSettingsForDevice] ERROR: skipped %1").arg(error));
        QList<std::shared_ptr<FinalSettings>> replaced;
        for (const schemes::DecodedScheme& entry : decoded.schemes) {
            QStringList keys;
            keys << entry.hw.toLower() + QStringLiteral(" / ") + entry.sw.toLower() << entry.scheme->name;
            for (const QString& k : keys)
                if (const auto it = settingsSchemes.constFind(k); it != settingsSchemes.constEnd()) replaced << *it;
            enterScheme(*this, entry.scheme, keys);
        }
        const bool any = !decoded.schemes.isEmpty();
        decoded.schemes.clear();
        // Schemes that were replaced end on a worker: the last reference to a set of every version
        // would otherwise free a hundred thousand records between two frames.
        if (!replaced.isEmpty()) releaseOnWorker(std::move(replaced));
        if (any) co_return;
        // A reply without one usable scheme must not leave the program without the cached ones.
        log(QStringLiteral("[getAllSettingsForDevice] ERROR: the reply held no usable scheme"));
    }
    co_await loadAllSettingsLocally();
}

QCoro::Task<> Data::loadAllSettingsLocally() {
    QString folder;
    try {
        folder = FilePathManager::getDevicesSettingsPath();
    } catch (const FilePathManager::FolderError& e) {
        log(QStringLiteral("[loadAllSettingsLocally] ERROR: %1").arg(e.message));
    }
    if (folder.isEmpty()) co_return;
    const QPointer<Data> self(this);
    co_await _schemeWorkMayStart();
    if (!self) co_return;
    QFuture<QList<schemes::CachedScheme>> work = QtConcurrent::run(&schemes::readCacheFolder, folder, 0u);
    const QList<schemes::CachedScheme> cached = co_await work;
    if (!self) co_return;
    for (const schemes::CachedScheme& entry : cached) {
        QStringList keys;
        keys << entry.name.toLower().trimmed() << entry.name;
        enterScheme(*this, entry.scheme, keys);
    }
}

QCoro::Task<bool> Data::saveSettingsForDevice(QString hw, QString sw, Json document) {
    QString error;
    try {
        if (schemes::writeCacheFile(FilePathManager::getDevicesSettingsPath(), hw, sw, document, &error))
            co_return true;
    } catch (const FilePathManager::FolderError& e) {
        error = e.message;
    }
    log(QStringLiteral("[saveSettingsForDevice] ERROR: %1").arg(error));
    co_return false;
}

QCoro::Task<> Data::getSettingsForDevice(QString hw, QString sw) {
    hw = hw.trimmed();
    sw = sw.trimmed();
    const QString key = hw.toLower() + QStringLiteral(" / ") + sw.toLower();
    const Json request{{"hw_version", json::toStd(hw)}, {"sw_version", json::toStd(sw)}};
    const SchemeReply reply =
        co_await postToSchemeServer(httpClient(), _endpoints.schemeServer, kOneSchemePath, json::dump(request),
                                    QStringLiteral("getSettingsForDevice"), schemeSecondLength);
    bool fromCache = false;
    std::shared_ptr<FinalSettings> scheme;
    Json document;
    QString real;
    try {
        if (!reply.answered) throw std::runtime_error(reply.error.toStdString());
        if (reply.body == "Error") {
            fromCache = true;
        } else {
            const Json root = json::parse(toUtf8(reply.body, reply.charset));
            json::requireObject(root, "scheme reply");
            const auto error = root.find("error");
            if (error != root.end() && error->is_string() && error->get_ref<const std::string&>() == "none") {
                const Json& response = requireObjectMember(root, "response");
                document = requireObjectMember(response, "response");
                real = json::text(response, "real_sw_version");
                // The scheme is built before anything is cached: a reply that cannot be read
                // never replaces a good cached file.
                scheme = std::make_shared<FinalSettings>(FinalSettings::fromJson(document));
                scheme->name = hw + QStringLiteral(" / ") + real;
                const auto version = response.find("version");
                scheme->version =
                    version != response.end() ? schemes::versionText(*version).value_or(QString()) : QString();
            }
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("[getSettingsForDevice] ERROR: %1").arg(errorText(e)));
        fromCache = true;
    }
    if (fromCache) {
        schemeFromCache(*this, hw, sw, key);
        co_return;
    }
    if (!scheme) co_return;  // the server has no scheme for this version
    co_await saveSettingsForDevice(hw, real, document);
    QStringList keys;
    keys << hw.toLower() + QStringLiteral(" / ") + real.trimmed().toLower() << key << hw + QStringLiteral(" / ") + real
         << hw + QStringLiteral(" / ") + sw;
    enterScheme(*this, scheme, keys);
}

std::shared_ptr<FinalSettings> Data::getSettingsModel(const QString& version) const {
    const QString trimmed = version.trimmed();
    if (trimmed.isEmpty()) return nullptr;
    const QString lower = trimmed.toLower();
    if (const auto it = settingsSchemes.constFind(lower); it != settingsSchemes.constEnd()) return it.value();
    if (const auto it = settingsSchemes.constFind(version); it != settingsSchemes.constEnd()) return it.value();
    const qsizetype slash = lower.indexOf(u'/');
    const QString hw = (slash >= 0 ? lower.left(slash) : lower).trimmed();
    return settingsSchemes.value(hw + QStringLiteral(" / default"));
}

void Data::changeSetting(const QString& id, const QString& value) {
    if (!selectedTracker) return;
    if (!selectedTracker->settings.contains(id)) return;
    selectedTracker->settings[id] = value;
    notifyListeners();
}

BackupRestoreService::RestoredSettings Data::getValidSettings(const Json& grouped, const TrackerData& device) const {
    BackupRestoreService::RestoredSettings result = BackupRestoreService::validSettings(backupHost(), device, grouped);
    if (result.error) log(QStringLiteral("[getValidSettings] ERROR: %1").arg(*result.error));
    return result;
}

bool Data::acceptsRestoredValue(const TrackerData& device, const QString& id, const QString& value) const {
    const auto scheme = getSettingsModel(device.version);
    if (!scheme) return false;
    const auto model = scheme->find(id);
    return model && isSendableSettingValue(*model, value);
}

std::array<bool, 2> Data::validationData() const {
    const TrackerData* device = selectedTracker.get();
    if (!device) return {false, false};
    const auto scheme = getSettingsModel(device->version);
    if (!scheme) return {false, false};

    bool settingsValid = !device->settings.empty();
    for (auto it = device->settings.begin(); settingsValid && it != device->settings.end(); ++it) {
        const auto model = scheme->find(it.key());
        if (!model || !model->use) continue;
        // What the setting's row calls wrong is not sent: a value that fails the pattern, a number
        // setting that does not hold a number.
        settingsValid = isSendableSettingValue(*model, it.value());
    }

    bool sensorsValid = device->sensors.size() <= TrackerData::kMaxSensors;
    if (sensorsValid) {
        QSet<QString> names;
        for (const auto& sensor : device->sensors) {
            const QString name = sensor ? sensor->ipsName : QString();
            if (names.contains(name)) {
                sensorsValid = false;
                break;
            }
            names.insert(name);
        }
    }
    if (sensorsValid && device->bleSensorsCount() > TrackerData::kMaxBleSensors) sensorsValid = false;
    if (sensorsValid && device->uniqueBleMacs().size() > device->maxBleUniqueMacs()) sensorsValid = false;
    return {settingsValid, sensorsValid};
}

}  // namespace morvel
