#pragma once
// A settings scheme: the description of every setting of one hardware and firmware version,
// with the translated names, descriptions, units, options, group titles and error messages.

#include "Json.h"

#include <QList>
#include <QString>

#include <tsl/ordered_map.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace morvel {

// Texts keyed by text, in document order (options, group titles, error messages).
using SchemeTextMap = tsl::ordered_map<QString, QString>;

class SettingModel {
public:
    QString id;        // four-digit setting id ("0004", "0008", ...)
    bool use = false;  // the setting is in use for this version
    QString key;       // symbolic name, shown when no translated name exists
    QString type;      // editor kind
    Json value;        // value given by the scheme (null: none); editors store the current value here
    Json defValue;     // default value (null: none)
    bool secure = false;
    bool eye = false;        // the value is hidden behind a show/hide control
    QString valRegex;        // validation pattern of the value
    std::int64_t group = 0;  // group number; its title is in the scheme's groups
    std::int64_t order = 0;  // order within the group
    bool unit = false;       // (the unit text itself is in i18n)
    bool needSave = false;
    bool needReboot = false;
    Json i18n = Json::object();  // language code -> {"name", "desc", "unit", "options"}

    // Reads one setting object. Text fields must be strings, boolean fields booleans, "group" and
    // "order" integers (else JsonTypeError); "value" and "def_value" are kept as they are;
    // a non-object "i18n" gives an empty map. Missing keys and nulls give the defaults.
    static SettingModel fromJson(const Json& obj);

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
    // and the settings screen stores current values in them.
    QList<std::shared_ptr<SettingModel>> settings;
    QString version = QStringLiteral("1.0.0");
    Json groups = Json::object();  // language code -> {group number: title}
    Json errors = Json::object();  // language code -> {error code: message}

    FinalSettings() = default;
    FinalSettings(Json errors, Json groups, QList<std::shared_ptr<SettingModel>> settings);

    // Reads a scheme document {"i18n": {"groups", "errors"}, "settings": {...}}. Missing or
    // ill-formed "i18n", "groups", "errors" or "settings" give empty maps or lists and a member of
    // "settings" that is not an object is skipped; a setting of the wrong types throws
    // JsonTypeError, as does a document that is not an object.
    static FinalSettings fromJson(const Json& document);

    // Group number (as text) to title, and error code to message, in one language; empty when absent.
    SchemeTextMap getGroups(const QString& lang) const;
    SchemeTextMap getErrors(const QString& lang) const;

    // The first setting with that id, or null.
    std::shared_ptr<SettingModel> find(const QString& id) const;

    // "FinalSettings{settings: <list>, groups: <map>, errors: <map>}", for diagnostics.
    QString toString() const;
};

}  // namespace morvel
