#include "Schemes.h"

#include "Log.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvel::schemes {

namespace {

constexpr qsizetype kMaxFileNameLength = 128;

// Builds the ordered document from parser events. The library's own builder grows each object's
// member vector one member at a time, and because a member's key is const every growth copies
// the whole subtree; here members are gathered in a movable list and the object is made once, at
// its exact size. A repeated key keeps its first place and takes the last value, as the library's
// reader does.
class OrderedBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Json()); }
    bool boolean(bool v) { return put(Json(v)); }
    bool number_integer(number_integer_t v) { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return put(Json(v)); }
    bool string(string_t& v) { return put(Json(std::move(v))); }
    bool binary(binary_t& v) { return put(Json::binary(std::move(v))); }
    bool start_object(std::size_t) {
        frames.push_back(Frame{true, {}, {}, {}});
        return true;
    }
    bool key(string_t& k) {
        frames.back().pendingKey = std::move(k);
        return true;
    }
    bool end_object() {
        Frame frame = std::move(frames.back());
        frames.pop_back();
        Json object = Json::object();
        // The object's member list, used as the plain vector it is (no per-member key search).
        Json::object_t::Container& members = object.get_ref<Json::object_t&>();
        members.reserve(frame.members.size());
        std::unordered_map<std::string_view, std::size_t> seen;
        seen.reserve(frame.members.size());
        for (auto& [k, v] : frame.members) {
            const auto [it, fresh] = seen.try_emplace(k, members.size());
            if (fresh) {
                members.emplace_back(std::move(k), std::move(v));
                // The view must point at the stored key, not at the moved-from one.
                seen.erase(it);
                seen.emplace(members.back().first, members.size() - 1);
            } else {
                members[it->second].second = std::move(v);
            }
        }
        return put(std::move(object));
    }
    bool start_array(std::size_t) {
        frames.push_back(Frame{false, {}, {}, Json::array()});
        return true;
    }
    bool end_array() {
        Json array = std::move(frames.back().array);
        frames.pop_back();
        return put(std::move(array));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        throw JsonTypeError(json::parseErrorText(e));
    }

    Json result;

private:
    struct Frame {
        bool isObject;
        std::string pendingKey;
        std::vector<std::pair<std::string, Json>> members;
        Json array;
    };

    bool put(Json value) {
        if (frames.empty()) {
            result = std::move(value);
        } else if (frames.back().isObject) {
            frames.back().members.emplace_back(std::move(frames.back().pendingKey), std::move(value));
        } else {
            frames.back().array.get_ref<Json::array_t&>().push_back(std::move(value));
        }
        return true;
    }

    std::vector<Frame> frames;
};

Json parseLarge(const QByteArray& bytes) {
    OrderedBuilder builder;
    Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &builder);
    return std::move(builder.result);
}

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
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(file.errorString());
    const QByteArray bytes = json::dump(document);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return fail(file.errorString());
    }
    if (!file.commit()) return fail(file.errorString());
    return true;
}

QString findCacheFile(const QString& folder, const QString& fileName) {
    const QString wanted = fileName.toLower();
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (entry.fileName().toLower() == wanted) return entry.filePath();
    return {};
}

std::shared_ptr<FinalSettings> readCacheFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    const Json document = json::parse(file.readAll());
    auto scheme = std::make_shared<FinalSettings>(FinalSettings::fromJson(document));
    scheme->name = nameFromFileName(QFileInfo(path).fileName());
    return scheme;
}

QList<CachedScheme> readCacheFolder(const QString& folder) {
    QList<CachedScheme> out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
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
        root = parseLarge(body);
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
