#pragma once
// The settings-scheme work that needs no application state: cache file names, reading and writing
// cache files, and decoding the all-schemes reply. The decoding and the cache reads run on
// background workers; none of these functions touches `Data`.

#include "Json.h"
#include "SettingModel.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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
// (a failed write leaves the previous file). An entry of that name that is a link is replaced by
// the file, never written through. False, with the reason in *error, when the name is not safe or
// the file cannot be written.
bool writeCacheFile(const QString& folder, const QString& hw, const QString& sw, const Json& document,
                    QString* error = nullptr);

// The cache file of the folder whose name, in lower case, is exactly `fileName`; "" when none.
// Links are not cache files.
QString findCacheFile(const QString& folder, const QString& fileName);

// Reads one cache file into a scheme named after the file; throws JsonTypeError or
// std::runtime_error when the file cannot be read or is not a scheme document. Only a regular
// file of at most 16 MiB is read: a link, a FIFO or a device is refused without reading it.
std::shared_ptr<FinalSettings> readCacheFile(const QString& path);

// One scheme of the cache folder.
struct CachedScheme {
    QString name;  // from the file name; FinalSettings::name is set to it
    std::shared_ptr<FinalSettings> scheme;
};

// Every ".json" regular file of the folder (not recursive, links left out), in name order. A file
// that cannot be read is skipped with the log line "[loadAllSettingsLocally] error parsing <path>: <error>".
QList<CachedScheme> readCacheFolder(const QString& folder);

// One usable version entry of the all-schemes reply, already built into a scheme.
struct DecodedScheme {
    QString hw;                             // trimmed, case as delivered
    QString sw;                             // trimmed, case as delivered
    std::optional<QString> version;         // the text form of the scheme's version, when given
    Json document;                          // the scheme document, for the cache file
    std::shared_ptr<FinalSettings> scheme;  // name "<hw> / <sw>", version set when given
};

struct AllSchemesDecoding {
    QList<DecodedScheme> schemes;
    bool decoded = false;  // the reply was a JSON object
    QStringList errors;    // one text per entry that was skipped because it could not be read
};

// Decodes the all-schemes reply (UTF-8). Entries that are not usable (no object, an "error" other
// than "none", no hardware or firmware version) are skipped; an entry whose scheme document
// cannot be read is skipped on its own, with its reason in `errors`, and the others are kept.
// A reply that is not a JSON object gives no entries and writes
// "[_parseAllSettingsJson] decode error: <error>" to the debug output.
AllSchemesDecoding decodeAllSchemes(const QByteArray& body);

// The text form of a scheme version: a string as it is, a number or boolean as text, anything
// else as its JSON text; none for a missing or null value.
std::optional<QString> versionText(const Json& value);

}  // namespace morvel::schemes
