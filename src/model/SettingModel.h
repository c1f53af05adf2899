#pragma once
// A settings scheme: the description of every setting of one hardware and firmware version,
// with the translated names, descriptions, units, options, group titles and error messages.

#include "Json.h"

#include <QList>
#include <QString>

#include <tsl/ordered_map.h>

#include <cstdint>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvel {

// Texts keyed by text, in document order (options, group titles, error messages).
using SchemeTextMap = tsl::ordered_map<QString, QString>;

class SettingTexts;

// One store of texts for reading many schemes at once: every text read through it is kept once
// and shared by every setting that holds it, and so is every setting's whole set of translations.
// Versions of one hardware share nearly all their texts, so a set of schemes read through one pool
// keeps each text once. The texts it gave stay valid after it goes.
class SchemeTextPool {
public:
    SchemeTextPool() = default;
    // A pool for one thread standing in front of a shared one: it gives the shared pool's texts,
    // asking it (and waiting for its lock) only for a text this thread has not met yet. Versions
    // read by one thread share nearly all their texts, so the threads seldom meet in the shared
    // pool. Used by one thread only; `shared` outlives it.
    explicit SchemeTextPool(SchemeTextPool& shared) : shared(&shared) {}
    SchemeTextPool(const SchemeTextPool&) = delete;
    SchemeTextPool& operator=(const SchemeTextPool&) = delete;

    // Safe to use from several threads at once (unless the pool stands in front of another): the
    // entries of one reply are read side by side and still share one set of texts.
    QString text(std::string_view utf8);
    // The translations equal to these that the pool already holds, else these, now held.
    SettingTexts texts(const SettingTexts& texts);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // The texts are spread over shards by their hash, each with its own lock, so that threads
    // seldom wait for each other.
    struct Shard {
        std::mutex lock;
        std::unordered_map<std::string, QString, Hash, std::equal_to<>> strings;
        std::unordered_map<std::size_t, std::vector<std::shared_ptr<const void>>> translations;
    };
    static constexpr std::size_t kShards = 16;
    std::array<Shard, kShards> shards;
    SchemeTextPool* shared = nullptr;  // the pool this one stands in front of
    friend class SettingTexts;
};

// The translations of one setting: language code -> {"name", "desc", "unit", "options"}, kept as
// plain records. Reads like the JSON object it comes from: every lookup gives what that object
// would give, and toJson() gives the object back, member for member and in its order. A document
// of another shape (a member of another kind, a text that is not a string) is kept as it came.
// Copies share one record, which is never changed in place.
class SettingTexts {
public:
    SettingTexts();
    SettingTexts(const Json& i18n, SchemeTextPool* pool = nullptr);  // NOLINT: reads like the JSON it holds

    bool is_object() const { return true; }  // a map of languages, as the JSON object was
    bool empty() const;
    Json toJson() const;

    // The text member ("name", "desc" or "unit") of the language's entry, when the entry is an
    // object and the member a string.
    std::optional<QString> text(const QString& lang, std::string_view member) const;
    // The "options" member of the language's entry as value text -> label text, when the entry and
    // the member are objects.
    std::optional<SchemeTextMap> options(const QString& lang) const;

    bool operator==(const SettingTexts& other) const;
    friend bool operator==(const SettingTexts& texts, const Json& document) { return texts.toJson() == document; }

    struct Body;
    // Translations from their record form (which must have at least one entry), shared through the
    // pool as the reading of their JSON object would be.
    static SettingTexts fromRecord(Body record, SchemeTextPool* pool);

private:
    std::shared_ptr<const Body> body;
    friend class SchemeTextPool;
};

// A JSON value made from translations is the object they came from ({"i18n": texts} in a document).
inline void to_json(Json& out, const SettingTexts& texts) { out = texts.toJson(); }

class SettingModel {
public:
    // (The flags stand together, so that a record takes no room between its members.)
    QString id;              // four-digit setting id ("0004", "0008", ...)
    QString key;             // symbolic name, shown when no translated name exists
    QString type;            // editor kind
    QString valRegex;        // validation pattern of the value
    Json value;              // value given by the scheme (null: none); editors store the current value here
    Json defValue;           // default value (null: none)
    std::int64_t group = 0;  // group number; its title is in the scheme's groups
    std::int64_t order = 0;  // order within the group
    SettingTexts i18n;       // language code -> {"name", "desc", "unit", "options"}
    bool use = false;        // the setting is in use for this version
    bool secure = false;
    bool eye = false;   // the value is hidden behind a show/hide control
    bool unit = false;  // (the unit text itself is in i18n)
    bool needSave = false;
    bool needReboot = false;

    // Reads one setting object. Text fields must be strings, boolean fields booleans, "group" and
    // "order" integers (else JsonTypeError); "value" and "def_value" are kept as they are;
    // a non-object "i18n" gives an empty map. Missing keys and nulls give the defaults. With a
    // pool, the texts are shared with every other setting read through it.
    static SettingModel fromJson(const Json& obj, SchemeTextPool* pool = nullptr);

    // The backup entry of the setting, with the given text as "value" (12 members).
    Json toJson(const QString& valueText) const;

    // Texts in one language. The name falls back to key; the others give none when absent.
    QString getName(const QString& lang) const;
    std::optional<QString> getDescription(const QString& lang) const;
    std::optional<QString> getUnit(const QString& lang) const;
    std::optional<SchemeTextMap> getOptions(const QString& lang) const;

    // The 15 fields joined by " | ", for diagnostics.
    QString toString() const;

    bool operator==(const SettingModel&) const = default;
};

class FinalSettings {
public:
    QString name = QStringLiteral("default");  // set to the device version "<hw> / <sw>" by its loader
    // Shared entries: every device of the same version refers to the very same setting records,
    // and the settings screen stores current values in them. The records read from one document
    // stand in one block, which lasts as long as any of them is referred to.
    QList<std::shared_ptr<SettingModel>> settings;
    QString version = QStringLiteral("1.0.0");
    Json groups = Json::object();  // language code -> {group number: title}
    Json errors = Json::object();  // language code -> {error code: message}

    FinalSettings() = default;
    FinalSettings(Json errors, Json groups, QList<std::shared_ptr<SettingModel>> settings);

    // Reads a scheme document {"i18n": {"groups", "errors"}, "settings": {...}}. Missing or
    // ill-formed "i18n", "groups", "errors" or "settings" give empty maps or lists and a member of
    // "settings" that is not an object is skipped; a setting of the wrong types throws
    // JsonTypeError, as does a document that is not an object. With a pool, the texts are shared
    // with every other scheme read through it.
    static FinalSettings fromJson(const Json& document, SchemeTextPool* pool = nullptr);
    // A scheme of these records, which then stand in one block.
    static FinalSettings fromRecords(Json errors, Json groups, std::vector<SettingModel> records);

    // Group number (as text) to title, and error code to message, in one language; empty when absent.
    SchemeTextMap getGroups(const QString& lang) const;
    SchemeTextMap getErrors(const QString& lang) const;

    // The first setting with that id, or null.
    std::shared_ptr<SettingModel> find(const QString& id) const;

    // "FinalSettings{settings: <list>, groups: <map>, errors: <map>}", for diagnostics.
    QString toString() const;
};

}  // namespace morvel
