#include "SettingModel.h"

#include "Sensors.h"

#include <QStringList>

namespace morvel {

namespace {

// The member of the i18n entry of one language, when that entry is an object; else null.
const Json* translated(const Json& i18n, const QString& lang, std::string_view member) {
    if (!i18n.is_object()) return nullptr;
    const auto entry = i18n.find(json::toStd(lang));
    if (entry == i18n.end() || !entry->is_object()) return nullptr;
    const auto it = entry->find(member);
    return it == entry->end() ? nullptr : &*it;
}

std::optional<QString> translatedText(const Json& i18n, const QString& lang, std::string_view member) {
    const Json* v = translated(i18n, lang, member);
    if (!v || !v->is_string()) return std::nullopt;
    return json::asStr(*v);
}

SchemeTextMap textMap(const Json& obj) {
    SchemeTextMap m;
    for (const auto& [k, v] : obj.items()) m[json::toQString(k)] = json::anyToText(v);
    return m;
}

SchemeTextMap languageEntry(const Json& byLanguage, const QString& lang) {
    if (!byLanguage.is_object()) return {};
    const auto it = byLanguage.find(json::toStd(lang));
    if (it == byLanguage.end() || !it->is_object()) return {};
    return textMap(*it);
}

Json objectMember(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return Json::object();
    const auto it = obj.find(key);
    return (it != obj.end() && it->is_object()) ? *it : Json::object();
}

QString dumpText(const Json& v) {
    return json::toQString(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

SettingModel SettingModel::fromJson(const Json& obj) {
    json::requireObject(obj, "setting");
    SettingModel s;
    s.id = json::str(obj, "id");
    s.use = json::boolean(obj, "use");
    s.key = json::str(obj, "key");
    s.type = json::str(obj, "type");
    if (const auto it = obj.find("value"); it != obj.end()) s.value = *it;
    if (const auto it = obj.find("def_value"); it != obj.end()) s.defValue = *it;
    s.secure = json::boolean(obj, "secure");
    s.eye = json::boolean(obj, "eye");
    s.valRegex = json::str(obj, "val_regex");
    s.group = json::integer(obj, "group");
    s.order = json::integer(obj, "order");
    s.unit = json::boolean(obj, "unit");
    s.needSave = json::boolean(obj, "need_save");
    s.needReboot = json::boolean(obj, "need_reboot");
    s.i18n = objectMember(obj, "i18n");
    return s;
}

Json SettingModel::toJson(const QString& valueText) const {
    Json o = Json::object();
    o["id"] = json::toStd(id);
    o["type"] = json::toStd(type);
    o["key"] = json::toStd(key);
    o["value"] = json::toStd(valueText);
    o["def_value"] = defValue;
    o["secure"] = secure;
    o["eye"] = eye;
    o["val_regex"] = json::toStd(valRegex);
    o["unit"] = unit;
    o["need_save"] = needSave;
    o["need_reboot"] = needReboot;
    o["i18n"] = i18n;
    return o;
}

QString SettingModel::getName(const QString& lang) const { return translatedText(i18n, lang, "name").value_or(key); }

std::optional<QString> SettingModel::getDescription(const QString& lang) const {
    return translatedText(i18n, lang, "desc");
}

std::optional<QString> SettingModel::getUnit(const QString& lang) const { return translatedText(i18n, lang, "unit"); }

std::optional<SchemeTextMap> SettingModel::getOptions(const QString& lang) const {
    const Json* v = translated(i18n, lang, "options");
    if (!v || !v->is_object()) return std::nullopt;
    return textMap(*v);
}

QString SettingModel::toString() const {
    const QStringList fields{
        id,
        flag(use),
        key,
        type,
        dumpText(value),
        dumpText(defValue),
        flag(secure),
        flag(eye),
        valRegex,
        QString::number(group),
        QString::number(order),
        flag(unit),
        flag(needSave),
        flag(needReboot),
        dumpText(i18n),
    };
    return fields.join(QStringLiteral(" | "));
}

FinalSettings::FinalSettings(Json errors, Json groups, QList<std::shared_ptr<SettingModel>> settings)
    : settings(std::move(settings)), groups(std::move(groups)), errors(std::move(errors)) {}

FinalSettings FinalSettings::fromJson(const Json& document) {
    json::requireObject(document, "settings scheme");
    const Json i18n = objectMember(document, "i18n");
    QList<std::shared_ptr<SettingModel>> settings;
    if (const auto it = document.find("settings"); it != document.end() && it->is_object()) {
        for (const auto& [name, member] : it->items()) {
            if (!member.is_object()) continue;
            settings.append(std::make_shared<SettingModel>(SettingModel::fromJson(member)));
        }
    }
    return FinalSettings(objectMember(i18n, "errors"), objectMember(i18n, "groups"), std::move(settings));
}

SchemeTextMap FinalSettings::getGroups(const QString& lang) const { return languageEntry(groups, lang); }

SchemeTextMap FinalSettings::getErrors(const QString& lang) const { return languageEntry(errors, lang); }

std::shared_ptr<SettingModel> FinalSettings::find(const QString& id) const {
    for (const auto& s : settings)
        if (s && s->id == id) return s;
    return nullptr;
}

QString FinalSettings::toString() const {
    QStringList list;
    for (const auto& s : settings) list << (s ? s->toString() : QStringLiteral("null"));
    return QStringLiteral("FinalSettings{settings: [%1], groups: %2, errors: %3}")
        .arg(list.join(QStringLiteral(", ")), dumpText(groups), dumpText(errors));
}

}  // namespace morvel
