#include "Schemes.h"

#include "BoundedFile.h"
#include "Log.h"
#include "WholeFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>
#include <string_view>

namespace morvel::schemes {

namespace {

constexpr qsizetype kMaxFileNameLength = 128;
// Far above the largest scheme of one version.
constexpr qint64 kMaxCacheFileBytes = 16 * 1024 * 1024;

bool isSafePart(const QString& part) {
    if (part.isEmpty() || part.startsWith(u'.') || part.contains(QStringLiteral(".."))) return false;
    for (const QChar c : part) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'-' || u == u'+';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

QString cacheFileName(const QString& hw, const QString& sw) {
    const QString h = hw.trimmed().toLower();
    const QString s = sw.trimmed().toLower();
    if (!isSafePart(h) || !isSafePart(s)) return {};
    QString name = h + u'_' + s + QStringLiteral(".json");
    if (name.size() > kMaxFileNameLength) return {};
    return name;
}

QString nameFromFileName(const QString& fileName) {
    QString base = fileName;
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot >= 0) base.truncate(dot);
    const qsizetype bar = base.lastIndexOf(u'_');
    if (bar < 0) return base;
    return base.left(bar) + QStringLiteral(" / ") + base.mid(bar + 1);
}

bool writeCacheFile(const QString& folder, const QString& hw, const QString& sw, const Json& document, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    const QString name = cacheFileName(hw, sw);
    if (name.isEmpty()) return fail(QStringLiteral("refused an unsafe cache file name"));
    const QString path = QDir(folder).filePath(name);
    // The file is replaced, never written through: an entry of that name that is a link (or
    // anything but a regular file) is removed first, so the writer cannot follow it elsewhere.
    const QFileInfo existing(path);
    if ((existing.isSymLink() || (existing.exists() && !existing.isFile())) && !QFile::remove(path))
        return fail(QStringLiteral("could not replace a cache entry that is not a regular file"));
    if (const std::optional<QString> written = files::writeWhole(path, json::dump(document))) return fail(*written);
    return true;
}

QString findCacheFile(const QString& folder, const QString& fileName) {
    const QString wanted = fileName.toLower();
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (entry.fileName().toLower() == wanted) return entry.filePath();
    return {};
}

std::shared_ptr<FinalSettings> readCacheFile(const QString& path) {
    QString error;
    const std::optional<QByteArray> bytes = readBoundedFile(path, kMaxCacheFileBytes, Links::Refuse, &error);
    if (!bytes) throw std::runtime_error(error.toStdString());
    const Json document = json::parse(*bytes);
    auto scheme = std::make_shared<FinalSettings>(FinalSettings::fromJson(document));
    scheme->name = nameFromFileName(QFileInfo(path).fileName());
    return scheme;
}

QList<CachedScheme> readCacheFolder(const QString& folder) {
    QList<CachedScheme> out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!entry.filePath().toLower().endsWith(QStringLiteral(".json"))) continue;
        try {
            auto scheme = readCacheFile(entry.filePath());
            out.append({scheme->name, std::move(scheme)});
        } catch (const std::exception& e) {
            log(QStringLiteral("[loadAllSettingsLocally] error parsing %1: %2")
                    .arg(entry.filePath(), QString::fromUtf8(e.what())));
        }
    }
    return out;
}

std::optional<QString> versionText(const Json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string() || value.is_number() || value.is_boolean()) return json::asText(value);
    return QString::fromUtf8(json::dump(value));
}

AllSchemesDecoding decodeAllSchemes(const QByteArray& body) {
    AllSchemesDecoding out;
    Json root;
    try {
        root = json::parse(body);
        json::requireObject(root, "all-schemes reply");
    } catch (const std::exception& e) {
        qDebug().noquote()
            << QStringLiteral("[_parseAllSettingsJson] decode error: %1").arg(QString::fromUtf8(e.what()));
        return out;
    }
    out.decoded = true;
    const auto response = root.find("response");
    if (response == root.end() || !response->is_object()) return out;

    for (auto& [listName, list] : response->items()) {
        if (!list.is_array()) continue;
        for (Json& element : list) {
            if (!element.is_object()) continue;
            QString hw;
            QString sw;
            try {
                hw = json::text(element, "hw_version").trimmed();
                sw = json::text(element, "sw_version").trimmed();
                const auto tpl = element.find("template");
                if (tpl == element.end() || !tpl->is_object()) continue;
                const auto error = tpl->find("error");
                if (error == tpl->end() || !error->is_string() || error->get_ref<const std::string&>() != "none")
                    continue;
                const auto document = tpl->find("response");
                if (document == tpl->end() || !document->is_object()) continue;
                if (hw.isEmpty() || sw.isEmpty()) continue;

                DecodedScheme entry;
                entry.hw = hw;
                entry.sw = sw;
                if (const auto v = tpl->find("version"); v != tpl->end()) entry.version = versionText(*v);
                // Built before anything is kept, so an entry that cannot be read never replaces
                // a good cached scheme.
                entry.scheme = std::make_shared<FinalSettings>(FinalSettings::fromJson(*document));
                entry.scheme->name = hw + QStringLiteral(" / ") + sw;
                if (entry.version) entry.scheme->version = *entry.version;
                entry.document = std::move(*document);
                out.schemes.append(std::move(entry));
            } catch (const std::exception& e) {
                out.errors.append(QStringLiteral("%1 / %2: %3").arg(hw, sw, QString::fromUtf8(e.what())));
            }
        }
    }
    return out;
}

}  // namespace morvel::schemes
