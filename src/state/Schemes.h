#pragma once
// The settings-scheme work that needs no application state: cache file names, reading and writing
// cache files, and decoding the all-schemes reply. The decoding and the cache reads run on
// background workers; none of these functions touches `Data`.

#include "model/Json.h"
#include "model/SettingModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace morvel::schemes {

// "<hw>_<sw>.json" with both trimmed and in lower case, or "" when that name is not safe to use
// as a file of the cache folder. Versions come from the server and the devices, so a name is
// refused unless each part is non-empty, holds only the characters a-z 0-9 . _ - +, does not
// start with "." and contains no "..", and the whole name is at most 128 characters.
QString cacheFileName(const QString& hw, const QString& sw);

// The scheme name of a cache file: the file name without everything from its last full stop,
// split at its last underscore into "<hw> / <sw>"; the rest itself when it has no underscore.
// kite_hv2_1.3.5.json gives "kite_hv2 / 1.3.5", kite_hv2_default.json "kite_hv2 / default".
QString nameFromFileName(const QString& fileName);

// Writes the document as the cache file of hw and sw in the folder, replacing the file as a whole
// (a failed write leaves the previous file); a file that already holds exactly that content is
// left as it is. An entry of that name that is a link is replaced by the file, never written
// through. False, with the reason in *error, when the name is not safe or the file cannot be
// written.
bool writeCacheFile(const QString& folder, const QString& hw, const QString& sw, const Json& document,
                    QString* error = nullptr);

// A set of cache files written as one. Each file is compared with the one in the folder and written
// only when its content differs. What is written goes first to a hidden file beside it whose name
// does not end in ".json", so no reader ever takes it for a cache file; commit() brings all of them
// to the disk with one sync and only then lets each take its file's place, so a file cut short
// (the program stopped mid-write) never stands under a cache file's name. What was not committed
// is removed when the batch goes. A new batch first removes the hidden files that were left: at
// once those whose writing process is no longer running, any other once it is ten minutes old.
// Until then those of a running process stay (another instance may be about to commit them).
// Used by one thread at a time.
class CacheBatch {
public:
    explicit CacheBatch(QString folder);
    ~CacheBatch();
    CacheBatch(const CacheBatch&) = delete;
    CacheBatch& operator=(const CacheBatch&) = delete;

    // Stages the document's bytes as the cache file of hw and sw. True when staged or when the
    // file already holds them; false, with the reason in *error, when the name is not safe or the
    // bytes cannot be written.
    bool stage(const QString& hw, const QString& sw, const QByteArray& bytes, QString* error = nullptr);

    struct Failure {
        QString hw;
        QString sw;
        QString error;
    };
    // Syncs the staged files and moves each into place; the ones that could not be.
    QList<Failure> commit();

    // How many files are staged and not yet committed.
    qsizetype pending() const { return staged.size(); }

    // The part of stage() that may run on several threads at once: the name check, the comparison
    // with the file in the folder and the writing of the hidden file. add() then stages it, on the
    // batch's own thread, as stage() would have; what is never added is removed by its owner.
    struct Prepared {
        QString hw;
        QString sw;
        QString target;     // "" when the name is refused
        QString temporary;  // "" when nothing was written
        bool unchanged = false;
        QString error;
    };
    // `scratch`, when given, is the buffer the file is read into for the comparison, kept by a
    // caller that prepares many files.
    static Prepared prepare(const QString& folder, const QString& hw, const QString& sw, QByteArrayView bytes,
                            QByteArray* scratch = nullptr);
    bool add(Prepared prepared, QString* error = nullptr);

private:
    struct Staged {
        QString hw;
        QString sw;
        QString temporary;
        QString target;
    };
    QString folder;
    QList<Staged> staged;
};

// The cache file of the folder whose name, in lower case, is exactly `fileName`; "" when none.
// Links are not cache files.
QString findCacheFile(const QString& folder, const QString& fileName);

// Reads one cache file into a scheme named after the file (a file as the cache writes it straight
// from its text, any other through the parser, with the same result); throws JsonTypeError or
// std::runtime_error when the file cannot be read or is not a scheme document. Only a regular
// file of at most 16 MiB is read: a link, a FIFO or a device is refused without reading it.
// With a pool, the texts are shared with the other schemes read through it.
std::shared_ptr<FinalSettings> readCacheFile(const QString& path, SchemeTextPool* pool = nullptr);

// One scheme of the cache folder.
struct CachedScheme {
    QString name;  // from the file name; FinalSettings::name is set to it
    std::shared_ptr<FinalSettings> scheme;
};

// Every ".json" regular file of the folder (not recursive, links left out), in name order. A file
// that cannot be read is skipped with the log line "[loadAllSettingsLocally] error parsing <path>: <error>",
// logged in name order once all files are read. The files are read on several threads at once, each
// taking a run of neighbouring files, with their texts shared through one pool; `threads` (when not 0)
// stands for the number of cores, 1 reads them all on the calling thread.
QList<CachedScheme> readCacheFolder(const QString& folder, unsigned threads = 0);

// One usable version entry of the all-schemes reply, already built into a scheme.
struct DecodedScheme {
    QString hw;                             // trimmed, case as delivered
    QString sw;                             // trimmed, case as delivered
    std::optional<QString> version;         // the text form of the scheme's version, when given
    Json document;                          // the scheme document, for the cache file (see below)
    std::shared_ptr<FinalSettings> scheme;  // name "<hw> / <sw>", version set when given
};

struct AllSchemesDecoding {
    QList<DecodedScheme> schemes;
    bool decoded = false;  // the reply was a JSON object
    QStringList errors;    // one text per entry that was skipped because it could not be read
};

// Called with each entry, in the reply's order, on the calling thread; it may take the entry's
// document (the entry is kept without it).
using DecodedSchemeSink = std::function<void(DecodedScheme& entry)>;

// Decodes the all-schemes reply (UTF-8): each version entry is built into its scheme on its own,
// so the reply is never held as a tree. The entries are found with a scan of the reply's structure
// and built on several threads at once; a reply whose entries that scan cannot place is read in
// one pass instead, with the same results. Entries that are not usable (no object, an "error"
// other than "none", no hardware or firmware version) are skipped; an entry whose scheme document
// cannot be read is skipped on its own, with its reason in `errors`, and the others are kept. A
// reply that is not a JSON object, or that breaks off or goes wrong anywhere, gives no entries
// (whatever `each` was given before) and writes "[_parseAllSettingsJson] decode error: <error>"
// to the debug output. The schemes share most of their texts. Without `each`, every entry keeps
// its document.
AllSchemesDecoding decodeAllSchemes(const QByteArray& body, const DecodedSchemeSink& each = {});

// The worker's whole all-schemes job: decodes the reply and caches each entry's document in the
// folder (none when the folder is ""), writing only the files whose content changed and those
// only when the whole reply was read. An entry written in the plain form is built straight from its
// text, without a document tree; any other is parsed, with the same result. Each entry's file is
// compared and written (as a hidden file of the batch) on the thread that built the entry. Entries
// are kept without their documents. A file that could not be written is logged as
// "[saveSettingsForDevice] ERROR: <hw> / <sw>: <error>".
AllSchemesDecoding decodeAndCacheAllSchemes(const QByteArray& body, const QString& folder);

// The text form of a scheme version: a string as it is, a number or boolean as text, anything
// else as its JSON text; none for a missing or null value.
std::optional<QString> versionText(const Json& value);

}  // namespace morvel::schemes
