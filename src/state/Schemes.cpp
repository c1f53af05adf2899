#include "Schemes.h"

#include "BoundedFile.h"
#include "JsonBuilder.h"
#include "Log.h"
#include "WholeFile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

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

// Whether the regular file at path (not a link) holds exactly these bytes.
bool holdsExactly(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() != bytes.size()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    QByteArray chunk(qMin<qsizetype>(bytes.size(), 1 << 20), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.read(chunk.data(), qMin<qsizetype>(chunk.size(), bytes.size() - done));
        if (n <= 0 || std::memcmp(chunk.constData(), bytes.constData() + done, static_cast<std::size_t>(n)) != 0)
            return false;
        done += n;
    }
    char extra = 0;
    return file.read(&extra, 1) == 0;
}

// The cache entry of that name is a link or anything but a regular file: it is removed, so that
// the new file replaces it and nothing is written through it. False when it cannot be removed.
bool clearOddEntry(const QString& path) {
    const QFileInfo existing(path);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile())) return QFile::remove(path);
    return true;
}

// Files being written carry this ending, so no reader takes them for cache files.
const QString kPartSuffix = QStringLiteral(".part");
// A file being written that is older than this was left by a program that stopped mid-write.
constexpr qint64 kStalePartSeconds = 600;

void removeStaleParts(const QString& folder) {
    const QFileInfoList parts = QDir(folder).entryInfoList(QStringList{QStringLiteral(".*") + kPartSuffix},
                                                           QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-kStalePartSeconds);
    for (const QFileInfo& part : parts)
        if (part.lastModified().toUTC() < before) QFile::remove(part.filePath());
}

// Everything written to the file system of the folder reaches the disk: one sync of the whole file
// system where there is one, else each file's own. File systems without a sync count as synced.
std::optional<QString> syncAll(const QString& folder, const QStringList& files) {
#ifdef Q_OS_UNIX
    const auto failed = [] { return errno != EINVAL && errno != EROFS; };
#ifdef __linux__
    (void)files;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
    const int rc = ::syncfs(fd);
    const int error = errno;
    ::close(fd);
    errno = error;
    if (rc != 0 && failed()) return QString::fromLocal8Bit(std::strerror(errno));
#else
    (void)folder;
    for (const QString& path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        const int rc = ::fsync(fd);
        const int error = errno;
        ::close(fd);
        errno = error;
        if (rc != 0 && failed()) return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }
#endif
#else
    (void)folder;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite)) return path + QStringLiteral(": ") + file.errorString();
        if (!file.flush()) return path + QStringLiteral(": ") + file.errorString();
    }
#endif
    return std::nullopt;
}

// The folder's own entry (the names now in it) reaches the disk.
void syncFolder(const QString& folder) {
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
#else
    (void)folder;
#endif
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
    const QByteArray bytes = json::dump(document);
    if (holdsExactly(path, bytes)) return true;
    // The file is replaced, never written through: an entry of that name that is a link (or
    // anything but a regular file) is removed first, so the writer cannot follow it elsewhere.
    if (!clearOddEntry(path)) return fail(QStringLiteral("could not replace a cache entry that is not a regular file"));
    if (const std::optional<QString> written = files::writeWhole(path, bytes)) return fail(*written);
    return true;
}

CacheBatch::CacheBatch(QString folder) : folder(std::move(folder)) {
    if (!this->folder.isEmpty()) removeStaleParts(this->folder);
}

CacheBatch::~CacheBatch() {
    for (const Staged& file : staged) QFile::remove(file.temporary);
}

bool CacheBatch::stage(const QString& hw, const QString& sw, const QByteArray& bytes, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    const QString name = cacheFileName(hw, sw);
    if (name.isEmpty()) return fail(QStringLiteral("refused an unsafe cache file name"));
    const QDir dir(folder);
    const QString target = dir.filePath(name);
    if (holdsExactly(target, bytes)) return true;
    // A file staged before under the same name (the reply named the version twice) gives way.
    for (qsizetype i = 0; i < staged.size(); ++i) {
        if (staged[i].target != target) continue;
        QFile::remove(staged[i].temporary);
        staged.remove(i);
        break;
    }
    const QString temporary =
        dir.filePath(QStringLiteral(".%1.%2%3")
                         .arg(name, QString::number(QRandomGenerator::global()->generate64(), 36), kPartSuffix));
    QFile file(temporary);
    // NewOnly: a new file or none, so an entry planted under that name is never written through.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return fail(temporary + QStringLiteral(": ") + file.errorString());
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) break;
        done += n;
    }
    file.close();
    if (done < bytes.size() || file.error() != QFileDevice::NoError) {
        const QString reason = file.errorString();
        QFile::remove(temporary);
        return fail(temporary + QStringLiteral(": ") + reason);
    }
    staged.append({hw, sw, temporary, target});
    return true;
}

QList<CacheBatch::Failure> CacheBatch::commit() {
    QList<Failure> failures;
    if (staged.isEmpty()) return failures;
    QStringList temporaries;
    for (const Staged& file : staged) temporaries << file.temporary;
    if (const std::optional<QString> error = syncAll(folder, temporaries)) {
        // Not on the disk for sure: the old files stay.
        for (const Staged& file : staged) {
            failures.append({file.hw, file.sw, *error});
            QFile::remove(file.temporary);
        }
        staged.clear();
        return failures;
    }
    for (const Staged& file : staged) {
        std::error_code ec;
        if (!clearOddEntry(file.target)) {
            failures.append(
                {file.hw, file.sw, QStringLiteral("could not replace a cache entry that is not a regular file")});
        } else {
            std::filesystem::rename(std::filesystem::path(file.temporary.toStdU16String()),
                                    std::filesystem::path(file.target.toStdU16String()), ec);
            if (!ec) continue;
            failures.append(
                {file.hw, file.sw, file.target + QStringLiteral(": ") + QString::fromStdString(ec.message())});
        }
        QFile::remove(file.temporary);
    }
    staged.clear();
    syncFolder(folder);
    return failures;
}

QString findCacheFile(const QString& folder, const QString& fileName) {
    const QString wanted = fileName.toLower();
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (entry.fileName().toLower() == wanted) return entry.filePath();
    return {};
}

std::shared_ptr<FinalSettings> readCacheFile(const QString& path, SchemeTextPool* pool) {
    QString error;
    const std::optional<QByteArray> bytes = readBoundedFile(path, kMaxCacheFileBytes, Links::Refuse, &error);
    if (!bytes) throw std::runtime_error(error.toStdString());
    const Json document = json::parse(*bytes);
    auto scheme = std::make_shared<FinalSettings>(FinalSettings::fromJson(document, pool));
    scheme->name = nameFromFileName(QFileInfo(path).fileName());
    return scheme;
}

QList<CachedScheme> readCacheFolder(const QString& folder) {
    QList<CachedScheme> out;
    SchemeTextPool pool;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (!entry.filePath().toLower().endsWith(QStringLiteral(".json"))) continue;
        try {
            auto scheme = readCacheFile(entry.filePath(), &pool);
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

namespace {

// Builds one version entry of the reply into its scheme; skips it silently when it is not usable.
void takeEntry(Json& element, AllSchemesDecoding& out, SchemeTextPool& pool, const DecodedSchemeSink& each) {
    QString hw;
    QString sw;
    try {
        hw = json::text(element, "hw_version").trimmed();
        sw = json::text(element, "sw_version").trimmed();
        const auto tpl = element.find("template");
        if (tpl == element.end() || !tpl->is_object()) return;
        const auto error = tpl->find("error");
        if (error == tpl->end() || !error->is_string() || error->get_ref<const std::string&>() != "none") return;
        const auto document = tpl->find("response");
        if (document == tpl->end() || !document->is_object()) return;
        if (hw.isEmpty() || sw.isEmpty()) return;

        DecodedScheme entry;
        entry.hw = hw;
        entry.sw = sw;
        if (const auto v = tpl->find("version"); v != tpl->end()) entry.version = versionText(*v);
        // Built before anything is kept, so an entry that cannot be read never replaces
        // a good cached scheme.
        entry.scheme = std::make_shared<FinalSettings>(FinalSettings::fromJson(*document, &pool));
        entry.scheme->name = hw + QStringLiteral(" / ") + sw;
        if (entry.version) entry.scheme->version = *entry.version;
        entry.document = std::move(*document);
        if (each) each(entry);
        out.schemes.append(std::move(entry));
    } catch (const std::exception& e) {
        out.errors.append(QStringLiteral("%1 / %2: %3").arg(hw, sw, QString::fromUtf8(e.what())));
    }
}

// Reads the reply's events in one pass. The reply is {"response": {<list name>: [<entry>, ...]}}:
// only the entries of those lists are built as trees, one at a time, and everything else is
// stepped over without being kept.
class AllSchemesReader {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    AllSchemesReader(AllSchemesDecoding& out, const DecodedSchemeSink& each) : out(out), each(each) {}

    bool null() {
        return scalar([&] { return entry.null(); }, "null");
    }
    bool boolean(bool v) {
        return scalar([&] { return entry.boolean(v); }, "boolean");
    }
    bool number_integer(number_integer_t v) {
        return scalar([&] { return entry.number_integer(v); }, "number");
    }
    bool number_unsigned(number_unsigned_t v) {
        return scalar([&] { return entry.number_unsigned(v); }, "number");
    }
    bool number_float(number_float_t v, const string_t& s) {
        return scalar([&] { return entry.number_float(v, s); }, "number");
    }
    bool string(string_t& v) {
        return scalar([&] { return entry.string(v); }, "string");
    }
    bool binary(binary_t& v) {
        return scalar([&] { return entry.binary(v); }, "binary");
    }

    bool start_object(std::size_t n) {
        enter("object");
        if (building) return entry.start_object(n);
        if (depth == 4 && inResponse && inList) {
            building = true;
            return entry.start_object(n);
        }
        if (depth == 2 && responseKey) inResponse = true;
        return true;
    }
    bool key(string_t& k) {
        if (building) return entry.key(k);
        if (depth == 1) responseKey = k == "response";
        return true;
    }
    bool end_object() {
        if (building) {
            entry.end_object();
            if (!entry.building()) {
                building = false;
                Json element = std::move(entry.result);
                entry.result = Json();
                takeEntry(element, out, pool, each);
            }
        } else if (depth == 2) {
            inResponse = false;
        }
        --depth;
        return true;
    }
    bool start_array(std::size_t n) {
        enter("array");
        if (building) return entry.start_array(n);
        if (depth == 3 && inResponse) inList = true;
        return true;
    }
    bool end_array() {
        if (building) {
            entry.end_array();
        } else if (depth == 3) {
            inList = false;
        }
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        throw JsonTypeError(json::parseErrorText(e));
    }

    // What the document was at its top: "object" when it is the reply's kind.
    const char* rootKind = nullptr;

private:
    template <typename F>
    bool scalar(F put, const char* kind) {
        if (!rootKind) rootKind = kind;
        if (building) return put();
        return true;
    }
    void enter(const char* kind) {
        if (!rootKind) rootKind = kind;
        if (depth >= json::kMaxDepth)
            throw JsonTypeError("the document is nested deeper than " + std::to_string(json::kMaxDepth) + " levels");
        ++depth;
    }

    AllSchemesDecoding& out;
    const DecodedSchemeSink& each;
    SchemeTextPool pool;
    json::DocumentBuilder entry;  // the entry being read
    std::size_t depth = 0;        // objects and arrays open
    bool responseKey = false;     // the last key of the top object was "response"
    bool inResponse = false;      // within the top object's "response" object
    bool inList = false;          // within a list of that object
    bool building = false;        // within an entry
};

}  // namespace

AllSchemesDecoding decodeAllSchemes(const QByteArray& body, const DecodedSchemeSink& each) {
    AllSchemesDecoding out;
    AllSchemesReader reader(out, each);
    try {
        try {
            Json::sax_parse(body.constBegin(), body.constEnd(), &reader);
        } catch (const nlohmann::json::exception& e) {
            throw JsonTypeError(json::parseErrorText(e));
        }
        if (!reader.rootKind || std::string_view(reader.rootKind) != "object")
            throw JsonTypeError(std::string("all-schemes reply: expected object, got ") +
                                (reader.rootKind ? reader.rootKind : "null"));
    } catch (const std::exception& e) {
        qDebug().noquote()
            << QStringLiteral("[_parseAllSettingsJson] decode error: %1").arg(QString::fromUtf8(e.what()));
        return AllSchemesDecoding{};
    }
    out.decoded = true;
    return out;
}

AllSchemesDecoding decodeAndCacheAllSchemes(const QByteArray& body, const QString& folder) {
    CacheBatch batch(folder);
    QList<CacheBatch::Failure> failures;
    const DecodedSchemeSink cache = [&](DecodedScheme& entry) {
        const Json document = std::move(entry.document);
        entry.document = Json();
        if (folder.isEmpty()) return;
        QString error;
        if (!batch.stage(entry.hw, entry.sw, json::dump(document), &error))
            failures.append({entry.hw, entry.sw, error});
    };
    AllSchemesDecoding decoded = decodeAllSchemes(body, cache);
    if (decoded.decoded)
        failures += batch.commit();
    else
        failures.clear();
    for (const CacheBatch::Failure& failure : failures)
        log(QStringLiteral("[saveSettingsForDevice] ERROR: %1 / %2: %3").arg(failure.hw, failure.sw, failure.error));
    return decoded;
}

}  // namespace morvel::schemes
