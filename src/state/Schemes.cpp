#include "Schemes.h"

#include "model/BoundedFile.h"
#include "model/JsonBuilder.h"
#include "model/Log.h"
#include "model/PlainJson.h"
#include "model/WholeFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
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

// Whether the regular file at path (not a link) holds exactly these bytes. The file is read into
// `scratch`, which a caller comparing many files keeps from one to the next.
bool holdsExactly(const QString& path, QByteArrayView bytes, QByteArray& scratch) {
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() != bytes.size()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
    const qsizetype chunk = qMin<qsizetype>(bytes.size(), 1 << 20);
    if (scratch.size() < chunk) scratch.resize(chunk);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.read(scratch.data(), qMin<qsizetype>(chunk, bytes.size() - done));
        if (n <= 0 || std::memcmp(scratch.constData(), bytes.data() + done, static_cast<std::size_t>(n)) != 0)
            return false;
        done += n;
    }
    char extra = 0;
    return file.read(&extra, 1) == 0;
}

bool holdsExactly(const QString& path, QByteArrayView bytes) {
    QByteArray scratch;
    return holdsExactly(path, bytes, scratch);
}

// The cache entry of that name is a link or anything but a regular file: it is removed, so that
// the new file replaces it and nothing is written through it. False when it cannot be removed.
bool clearOddEntry(const QString& path) {
    const QFileInfo existing(path);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile())) return QFile::remove(path);
    return true;
}

// Files being written carry this ending, so no reader takes them for cache files. Their names
// are ".<cache file name>.<id of the writing process>-<random>.part".
const QString kPartSuffix = QStringLiteral(".part");
// A file being written that is older than this was left by a program that stopped mid-write.
constexpr qint64 kStalePartSeconds = 600;

QString partFileName(const QString& name) {
    return QStringLiteral(".%1.%2-%3%4")
        .arg(name, QString::number(QCoreApplication::applicationPid()),
             QString::number(QRandomGenerator::global()->generate64(), 36), kPartSuffix);
}

// The id of the process that wrote a file being written, from its name; none for a name without
// one (as older versions wrote them).
std::optional<qint64> writerOf(const QString& fileName) {
    if (!fileName.endsWith(kPartSuffix)) return std::nullopt;
    const QString stem = fileName.chopped(kPartSuffix.size());
    const QString tail = stem.mid(stem.lastIndexOf(u'.') + 1);
    const qsizetype dash = tail.indexOf(u'-');
    // At most 18 digits: more than any process id has, fewer than a qint64 could overflow on.
    if (dash <= 0 || dash > 18) return std::nullopt;
    for (qsizetype i = 0; i < dash; ++i)
        if (tail[i] < u'0' || tail[i] > u'9') return std::nullopt;
    return tail.left(dash).toLongLong();
}

// True when no process of that id is running; a process that may be running, or one this system
// cannot tell of, counts as running.
bool processGone(qint64 pid) {
#ifdef Q_OS_UNIX
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#else
    (void)pid;
    return false;
#endif
}

// Removes the files being written that no one will finish: those of a process that is gone at
// once, any other (of a name without a process, or of a process id taken since by another
// program) once it is older than kStalePartSeconds. What a running process writes stays, be it
// this one or another instance of the program.
void removeStaleParts(const QString& folder) {
    const QFileInfoList parts = QDir(folder).entryInfoList(QStringList{QStringLiteral(".*") + kPartSuffix},
                                                           QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-kStalePartSeconds);
    for (const QFileInfo& part : parts) {
        const std::optional<qint64> writer = writerOf(part.fileName());
        if ((writer && processGone(*writer)) || part.lastModified().toUTC() < before) QFile::remove(part.filePath());
    }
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
    if (const std::optional<QString> written = files::writeWhole(path, bytes, Links::Refuse)) return fail(*written);
    return true;
}

CacheBatch::CacheBatch(QString folder) : folder(std::move(folder)) {
    if (!this->folder.isEmpty()) removeStaleParts(this->folder);
}

CacheBatch::~CacheBatch() {
    for (const Staged& file : staged) QFile::remove(file.temporary);
}

bool CacheBatch::stage(const QString& hw, const QString& sw, const QByteArray& bytes, QString* error) {
    return add(prepare(folder, hw, sw, bytes), error);
}

CacheBatch::Prepared CacheBatch::prepare(const QString& folder, const QString& hw, const QString& sw,
                                         QByteArrayView bytes, QByteArray* scratch) {
    Prepared out{hw, sw, {}, {}, false, {}};
    const QString name = cacheFileName(hw, sw);
    if (name.isEmpty()) {
        out.error = QStringLiteral("refused an unsafe cache file name");
        return out;
    }
    const QDir dir(folder);
    out.target = dir.filePath(name);
    QByteArray ownScratch;
    if (holdsExactly(out.target, bytes, scratch ? *scratch : ownScratch)) {
        out.unchanged = true;
        return out;
    }
    const QString temporary = dir.filePath(partFileName(name));
    QFile file(temporary);
    // NewOnly: a new file or none, so an entry planted under that name is never written through.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        out.error = temporary + QStringLiteral(": ") + file.errorString();
        return out;
    }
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
        out.error = temporary + QStringLiteral(": ") + reason;
        return out;
    }
    out.temporary = temporary;
    return out;
}

bool CacheBatch::add(Prepared prepared, QString* error) {
    if (!prepared.error.isEmpty()) {
        if (error) *error = prepared.error;
        return false;
    }
    if (prepared.unchanged) return true;
    // A file staged before under the same name (the reply named the version twice) gives way.
    for (qsizetype i = 0; i < staged.size(); ++i) {
        if (staged[i].target != prepared.target) continue;
        QFile::remove(staged[i].temporary);
        staged.remove(i);
        break;
    }
    staged.append(
        {std::move(prepared.hw), std::move(prepared.sw), std::move(prepared.temporary), std::move(prepared.target)});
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
    std::shared_ptr<FinalSettings> scheme;
    // A file as the cache writes it is read straight from its text; any other through the parser.
    plainjson::Reader reader(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())));
    if (std::optional<FinalSettings> plain = plainjson::readScheme(reader, pool); plain && reader.atEnd())
        scheme = std::make_shared<FinalSettings>(std::move(*plain));
    else
        scheme = std::make_shared<FinalSettings>(FinalSettings::fromJson(json::parse(*bytes), pool));
    scheme->name = nameFromFileName(QFileInfo(path).fileName());
    return scheme;
}

namespace {

// Below this many items a job runs on the calling thread alone.
constexpr std::size_t kEntriesPerThread = 8;
constexpr unsigned kMostThreads = 8;

// How many threads share a job of `count` items: one per kEntriesPerThread items, at most one per
// core and at most kMostThreads; `wanted`, when not 0, in place of the number of cores.
std::size_t threadsFor(std::size_t count, unsigned wanted) {
    const unsigned cores = wanted ? wanted : std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(count / kEntriesPerThread, 1, std::min(cores, kMostThreads));
}

// Runs run(from, to) over [0, count) in `threads` runs of neighbouring items, one run per thread,
// the first on the calling thread; returns when all are done.
template <typename Run>
void inRuns(std::size_t count, std::size_t threads, const Run& run) {
    if (threads <= 1) {
        run(std::size_t{0}, count);
        return;
    }
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    const std::size_t share = (count + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(run, std::min(count, t * share), std::min(count, (t + 1) * share));
    run(std::size_t{0}, std::min(count, share));
    for (std::thread& thread : pool) thread.join();
}

}  // namespace

QList<CachedScheme> readCacheFolder(const QString& folder, unsigned threads) {
    QStringList paths;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    paths.reserve(entries.size());
    for (const QFileInfo& entry : entries)
        if (entry.filePath().toLower().endsWith(QStringLiteral(".json"))) paths.append(entry.filePath());

    const std::size_t count = static_cast<std::size_t>(paths.size());
    std::vector<std::shared_ptr<FinalSettings>> read(count);
    std::vector<QString> errors(count);
    // One pool for all threads, each thread with its own front to it: versions of one hardware
    // stand next to each other in name order, so a run of neighbouring files shares its texts.
    SchemeTextPool texts;
    const auto run = [&](std::size_t from, std::size_t to) {
        SchemeTextPool front(texts);
        for (std::size_t i = from; i < to; ++i) {
            try {
                read[i] = readCacheFile(paths[static_cast<qsizetype>(i)], &front);
            } catch (const std::exception& e) {
                errors[i] = QString::fromUtf8(e.what());
            }
        }
    };
    inRuns(count, threadsFor(count, threads), run);

    // Logged and kept in name order, however the files were shared out.
    QList<CachedScheme> out;
    out.reserve(static_cast<qsizetype>(count));
    for (std::size_t i = 0; i < count; ++i) {
        if (read[i]) {
            const QString name = read[i]->name;
            out.append({name, std::move(read[i])});
        } else {
            log(QStringLiteral("[loadAllSettingsLocally] error parsing %1: %2")
                    .arg(paths[static_cast<qsizetype>(i)], errors[i]));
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

// What became of one version entry of the reply: a scheme, a reason it could not be read, or
// neither (an entry that is not usable is skipped silently).
struct EntryOutcome {
    std::optional<DecodedScheme> scheme;
    std::optional<QString> error;
};

// Builds one version entry of the reply into its scheme.
EntryOutcome buildEntry(Json& element, SchemeTextPool& pool) {
    EntryOutcome out;
    QString hw;
    QString sw;
    try {
        hw = json::text(element, "hw_version").trimmed();
        sw = json::text(element, "sw_version").trimmed();
        const auto tpl = element.find("template");
        if (tpl == element.end() || !tpl->is_object()) return out;
        const auto error = tpl->find("error");
        if (error == tpl->end() || !error->is_string() || error->get_ref<const std::string&>() != "none") return out;
        const auto document = tpl->find("response");
        if (document == tpl->end() || !document->is_object()) return out;
        if (hw.isEmpty() || sw.isEmpty()) return out;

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
        out.scheme = std::move(entry);
    } catch (const std::exception& e) {
        out.error = QStringLiteral("%1 / %2: %3").arg(hw, sw, QString::fromUtf8(e.what()));
    }
    return out;
}

void takeEntry(Json& element, AllSchemesDecoding& out, SchemeTextPool& pool, const DecodedSchemeSink& each) {
    EntryOutcome outcome = buildEntry(element, pool);
    if (outcome.error) out.errors.append(*outcome.error);
    if (!outcome.scheme) return;
    if (each) each(*outcome.scheme);
    out.schemes.append(std::move(*outcome.scheme));
}

// A version entry read straight from its text, when it is written in the plain form and is
// usable, with the same result buildEntry() gives for it (without the document: `document` is the
// document's text, and `asWritten` tells whether that text is also the writer's). None for anything
// else, which is then read with the parser.
std::optional<DecodedScheme> readPlainEntry(std::string_view text, SchemeTextPool& pool, std::string_view& document,
                                            bool& asWritten) {
    plainjson::Reader r(text);
    std::optional<QString> hw;
    std::optional<QString> sw;
    std::optional<QString> version;
    std::optional<FinalSettings> scheme;
    bool sawTemplate = false;
    bool errorNone = false;
    std::vector<std::string_view> keys;
    const auto once = [&keys](std::string_view key) {
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) return false;
        keys.push_back(key);
        return true;
    };
    const auto readText = [&r](std::optional<QString>& out) {
        std::string_view v;
        if (r.peek() != '"' || !r.string(v)) return false;
        out = QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
        return true;
    };
    bool more = false;
    if (!r.take('{') || r.take('}')) return std::nullopt;
    do {
        std::string_view k;
        if (!r.key(k) || !once(k)) return std::nullopt;
        bool ok = false;
        if (k == "hw_version") {
            ok = readText(hw);
        } else if (k == "sw_version") {
            ok = readText(sw);
        } else if (k == "template") {
            sawTemplate = true;
            ok = r.take('{') && !r.take('}');
            bool moreInTemplate = false;
            std::vector<std::string_view> templateKeys;
            while (ok) {
                std::string_view t;
                if (!r.key(t) || std::find(templateKeys.begin(), templateKeys.end(), t) != templateKeys.end()) {
                    ok = false;
                    break;
                }
                templateKeys.push_back(t);
                if (t == "error") {
                    std::string_view v;
                    ok = r.peek() == '"' && r.string(v);
                    errorNone = ok && v == "none";
                } else if (t == "version") {
                    Json v;
                    ok = r.value(v);
                    if (ok) version = versionText(v);
                } else if (t == "response") {
                    r.peek();
                    const std::size_t begin = r.position();
                    scheme = plainjson::readScheme(r, &pool, &asWritten);
                    ok = scheme.has_value();
                    if (ok) document = text.substr(begin, r.position() - begin);
                } else {
                    ok = r.skip();
                }
                if (!ok) break;
                if (!r.next('}', moreInTemplate)) ok = false;
                if (!moreInTemplate) break;
            }
            if (!ok) return std::nullopt;
        } else {
            ok = r.skip();
        }
        if (!ok || !r.next('}', more)) return std::nullopt;
    } while (more);
    if (!r.atEnd() || !sawTemplate || !errorNone || !scheme || !hw || !sw) return std::nullopt;
    DecodedScheme entry;
    entry.hw = hw->trimmed();
    entry.sw = sw->trimmed();
    if (entry.hw.isEmpty() || entry.sw.isEmpty()) return std::nullopt;
    entry.version = version;
    entry.scheme = std::make_shared<FinalSettings>(std::move(*scheme));
    entry.scheme->name = entry.hw + QStringLiteral(" / ") + entry.sw;
    if (entry.version) entry.scheme->version = *entry.version;
    return entry;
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
            ++entriesSeen;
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
    // How many entries were read.
    std::size_t entriesSeen = 0;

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

// Where the version entries of the reply stand in it, found with a scan of its structure alone
// (strings, brackets and the keys of the top object), and the reply with each entry replaced by
// "{}". The scan follows the reader above; it leaves the checking of the text to the parser, which
// reads the rest on its own and each entry on its own: the reply is a well-formed document exactly
// when the rest and every entry are. None when the scan cannot place the entries by itself (a top
// key written with escapes, a document nested too deep or not closed): the reader above reads it.
struct ReplyLayout {
    std::vector<std::pair<qsizetype, qsizetype>> entries;  // [begin, end) of each entry object
    QByteArray rest;
};

std::optional<ReplyLayout> layoutOf(const QByteArray& body) {
    ReplyLayout out;
    const char* const p = body.constData();
    const qsizetype n = body.size();
    std::size_t depth = 0;
    bool responseKey = false;
    bool inResponse = false;
    bool inList = false;
    qsizetype entry = -1;  // where the entry being stepped over began
    qsizetype copied = 0;  // how much of the body is in `rest`
    out.rest.reserve(4096);
    for (qsizetype i = 0; i < n; ++i) {
        switch (p[i]) {
        case '"': {
            // The closing quote is the first one after an even run of backslashes (the string's
            // texts are most of the reply, and are stepped over a quote at a time).
            const qsizetype begin = ++i;
            for (;;) {
                const void* quote = i < n ? std::memchr(p + i, '"', static_cast<std::size_t>(n - i)) : nullptr;
                if (!quote) return std::nullopt;
                i = static_cast<const char*>(quote) - p;
                qsizetype slashes = 0;
                while (i - 1 - slashes >= begin && p[i - 1 - slashes] == '\\') ++slashes;
                if (slashes % 2 == 0) break;
                ++i;
            }
            if (entry < 0 && depth == 1) {
                qsizetype next = i + 1;
                while (next < n && (p[next] == ' ' || p[next] == '\t' || p[next] == '\n' || p[next] == '\r')) ++next;
                if (next < n && p[next] == ':') {
                    if (std::memchr(p + begin, '\\', static_cast<std::size_t>(i - begin))) return std::nullopt;
                    responseKey = std::string_view(p + begin, static_cast<std::size_t>(i - begin)) == "response";
                }
            }
            break;
        }
        case '{':
            if (++depth > json::kMaxDepth) return std::nullopt;
            if (entry >= 0) break;
            if (depth == 4 && inResponse && inList)
                entry = i;
            else if (depth == 2 && responseKey)
                inResponse = true;
            break;
        case '}':
            if (depth == 0) return std::nullopt;
            if (entry >= 0) {
                if (depth == 4) {
                    out.entries.emplace_back(entry, i + 1);
                    out.rest.append(p + copied, entry - copied);
                    out.rest.append("{}");
                    copied = i + 1;
                    entry = -1;
                }
            } else if (depth == 2) {
                inResponse = false;
            }
            --depth;
            break;
        case '[':
            if (++depth > json::kMaxDepth) return std::nullopt;
            if (entry < 0 && depth == 3 && inResponse) inList = true;
            break;
        case ']':
            if (depth == 0) return std::nullopt;
            if (entry < 0 && depth == 3) inList = false;
            --depth;
            break;
        default:
            break;
        }
    }
    if (entry >= 0 || depth != 0) return std::nullopt;
    out.rest.append(p + copied, n - copied);
    return out;
}

// The one-pass reading of the reply: each entry is built as the reader reaches it.
AllSchemesDecoding decodeInOnePass(const QByteArray& body, const DecodedSchemeSink& each) {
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

// The document as json::dump() writes it, appended to `out`.
void dumpInto(const Json& document, std::string& out) {
    nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char>(out), ' ',
                                              nlohmann::json::error_handler_t::replace);
    writer.dump(document, false, false, 0);
}

// The scheme document of an entry, as it stands in the reply: the object under "template" and
// "response". Empty when either key is missing, repeated or written with escapes.
std::string_view documentText(std::string_view entry) {
    std::size_t depth = 0;
    std::string_view wanted = "template";
    std::size_t found = 0;  // objects entered on the way to the document
    std::size_t begin = std::string_view::npos;
    bool take = false;  // the value after the key just read is the next step
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const char c = entry[i];
        if (c == '"') {
            const std::size_t start = ++i;
            bool escaped = false;
            while (i < entry.size() && entry[i] != '"') {
                if (entry[i] == '\\') {
                    escaped = true;
                    ++i;
                }
                ++i;
            }
            if (i >= entry.size()) return {};
            if (depth == found + 1 && begin == std::string_view::npos) {
                std::size_t next = i + 1;
                while (next < entry.size() && std::isspace(static_cast<unsigned char>(entry[next]))) ++next;
                if (next < entry.size() && entry[next] == ':') {
                    const std::string_view key = entry.substr(start, i - start);
                    if (escaped) return {};
                    if (key == wanted) {
                        if (take) return {};  // the key stands twice
                        take = true;
                    } else {
                        take = false;
                    }
                }
            }
        } else if (c == '{' || c == '[') {
            ++depth;
            if (c == '{' && take && depth == found + 2) {
                take = false;
                if (++found == 2) {
                    begin = i;
                } else {
                    wanted = "response";
                }
            }
        } else if (c == '}' || c == ']') {
            if (depth == 0) return {};
            --depth;
            if (begin != std::string_view::npos && depth == found) return entry.substr(begin, i + 1 - begin);
        }
    }
    return {};
}

// Whether json::dump() of the document read from this text gives the text back: no space between
// tokens, no escape but those the writer uses, no number but a plain integer. (Repeated keys, which
// the writer would also not give back, are told by the builder.)
bool writtenAsDumped(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] != '\\') continue;
                if (++i >= text.size()) return false;
                switch (text[i]) {
                case '"':
                case '\\':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    break;
                default:
                    return false;
                }
            }
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            if (c == '-' && i + 1 < text.size() && text[i + 1] == '0') return false;  // "-0" is written "0"
            std::size_t digits = 0;
            std::size_t j = i + (c == '-' ? 1 : 0);
            for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) ++digits;
            if (digits == 0 || digits > 18) return false;
            if (j < text.size() && (text[j] == '.' || text[j] == 'e' || text[j] == 'E')) return false;
            i = j - 1;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            return false;
        }
    }
    return true;
}

// Buffers a thread keeps from one entry to the next.
struct Scratch {
    std::string text;  // the entry's document as text
    QByteArray file;   // its cache file, for the comparison
    // The scheme document of the entry being worked on, as it stands in the reply (empty when it
    // cannot be told), and whether that text may be the one the writer gives of it: false when
    // reading it gave way to a repeated key.
    std::string_view document;
    bool asWritten = false;
};

// The entries of the reply built on several threads at once, each thread taking a run of
// neighbouring entries (versions of one hardware stand together and share their texts, which each
// thread keeps once). With `withDocuments` each entry keeps its document; without, an entry
// written in the plain form is built straight from its text, and its document is left to the
// text. `work` runs on the thread that built the entry, with the entry's index;
// `sized` is told the number of entries before any work starts. None when the reply is not a
// well-formed reply of the expected kind, or its entries cannot be placed without reading it in
// one pass: nothing of it is to be used then.
template <typename Sized, typename Work>
std::optional<std::vector<EntryOutcome>> decodeOnThreads(const QByteArray& body, bool withDocuments, Sized sized,
                                                         Work work) {
    std::optional<ReplyLayout> layout = layoutOf(body);
    if (!layout) return std::nullopt;
    {
        // The rest of the reply, with the entries left out, read by the reader the one-pass
        // reading uses: it checks the text and tells where it found the entries.
        AllSchemesDecoding none;
        AllSchemesReader reader(none, {});
        try {
            Json::sax_parse(layout->rest.constBegin(), layout->rest.constEnd(), &reader);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!reader.rootKind || std::string_view(reader.rootKind) != "object" ||
            reader.entriesSeen != layout->entries.size() || !none.schemes.isEmpty() || !none.errors.isEmpty())
            return std::nullopt;
    }
    layout->rest.clear();
    const std::size_t count = layout->entries.size();
    sized(count);
    std::vector<EntryOutcome> outcomes(count);
    std::atomic<bool> broken{false};
    // One pool for all threads: texts that versions share are held once for the whole set.
    SchemeTextPool texts;
    const auto run = [&](std::size_t from, std::size_t to) {
        json::DocumentBuilder builder;
        Scratch scratch;
        SchemeTextPool front(texts);
        for (std::size_t i = from; i < to && !broken.load(std::memory_order_relaxed); ++i) {
            const auto [begin, end] = layout->entries[i];
            const std::string_view text(body.constData() + begin, static_cast<std::size_t>(end - begin));
            try {
                if (!withDocuments) {
                    if (std::optional<DecodedScheme> plain =
                            readPlainEntry(text, front, scratch.document, scratch.asWritten)) {
                        outcomes[i].scheme = std::move(plain);
                        work(i, *outcomes[i].scheme, scratch);
                        continue;
                    }
                }
                builder = json::DocumentBuilder();
                Json::sax_parse(text.begin(), text.end(), &builder);
                Json element = std::move(builder.result);
                scratch.asWritten = builder.repeatedKeys == 0;
                scratch.document = scratch.asWritten ? documentText(text) : std::string_view();
                outcomes[i] = buildEntry(element, front);
                if (outcomes[i].scheme) work(i, *outcomes[i].scheme, scratch);
            } catch (const std::exception&) {
                broken = true;
            }
        }
    };
    inRuns(count, threadsFor(count, 0), run);
    if (broken) return std::nullopt;
    return outcomes;
}

}  // namespace

AllSchemesDecoding decodeAllSchemes(const QByteArray& body, const DecodedSchemeSink& each) {
    std::optional<std::vector<EntryOutcome>> outcomes = decodeOnThreads(
        body, true, [](std::size_t) {}, [](std::size_t, DecodedScheme&, Scratch&) {});
    if (!outcomes) return decodeInOnePass(body, each);
    AllSchemesDecoding out;
    out.decoded = true;
    for (EntryOutcome& outcome : *outcomes) {
        if (outcome.error) out.errors.append(*outcome.error);
        if (!outcome.scheme) continue;
        if (each) each(*outcome.scheme);
        out.schemes.append(std::move(*outcome.scheme));
    }
    return out;
}

AllSchemesDecoding decodeAndCacheAllSchemes(const QByteArray& body, const QString& folder) {
    CacheBatch batch(folder);
    QList<CacheBatch::Failure> failures;
    AllSchemesDecoding decoded;
    std::vector<std::optional<CacheBatch::Prepared>> prepared;
    const auto removeUnused = qScopeGuard([&prepared] {
        for (const auto& file : prepared)
            if (file && !file->temporary.isEmpty()) QFile::remove(file->temporary);
    });
    // The document of each entry is written out, compared with its file and dropped on the
    // thread that built it.
    std::optional<std::vector<EntryOutcome>> outcomes = decodeOnThreads(
        body, false, [&prepared](std::size_t count) { prepared.resize(count); },
        [&](std::size_t index, DecodedScheme& entry, Scratch& scratch) {
            Json document = std::move(entry.document);
            entry.document = Json();
            if (folder.isEmpty()) return;
            // A reply written as the cache files are gives each file's text as it stands.
            std::string_view text = scratch.document;
            if (!scratch.asWritten || text.empty() || !writtenAsDumped(text)) {
                if (document.is_null()) {
                    // Built straight from its text: the document is read from that text.
                    json::DocumentBuilder builder;
                    Json::sax_parse(scratch.document.begin(), scratch.document.end(), &builder);
                    document = std::move(builder.result);
                }
                scratch.text.clear();
                dumpInto(document, scratch.text);
                text = scratch.text;
            }
            prepared[index] =
                CacheBatch::prepare(folder, entry.hw, entry.sw,
                                    QByteArrayView(text.data(), static_cast<qsizetype>(text.size())), &scratch.file);
        });
    if (outcomes) {
        decoded.decoded = true;
        for (std::size_t i = 0; i < outcomes->size(); ++i) {
            EntryOutcome& outcome = (*outcomes)[i];
            if (outcome.error) decoded.errors.append(*outcome.error);
            if (!outcome.scheme) continue;
            if (std::optional<CacheBatch::Prepared>& file = prepared[i]) {
                QString error;
                if (!batch.add(std::move(*file), &error))
                    failures.append({outcome.scheme->hw, outcome.scheme->sw, error});
                file.reset();
            }
            decoded.schemes.append(std::move(*outcome.scheme));
        }
    } else {
        const DecodedSchemeSink cache = [&](DecodedScheme& entry) {
            const Json document = std::move(entry.document);
            entry.document = Json();
            if (folder.isEmpty()) return;
            QString error;
            if (!batch.stage(entry.hw, entry.sw, json::dump(document), &error))
                failures.append({entry.hw, entry.sw, error});
        };
        decoded = decodeInOnePass(body, cache);
    }
    if (decoded.decoded)
        failures += batch.commit();
    else
        failures.clear();
    for (const CacheBatch::Failure& failure : failures)
        log(QStringLiteral("[saveSettingsForDevice] ERROR: %1 / %2: %3").arg(failure.hw, failure.sw, failure.error));
    return decoded;
}

}  // namespace morvel::schemes
