#pragma once
// A settings scheme of 300 settings in 10 groups of 30 (text, secret text, whole and real numbers
// with units, drop-downs, long word-wrapped names and descriptions) and values for it, some of them
// invalid: what the settings tab shows in the benchmarks.
#include "model/Json.h"

#include <QString>

#include <string>

namespace morvel::benchdata {

constexpr int kGroups = 10;
constexpr int kPerGroup = 30;
inline const QString kSettingsVersion = QStringLiteral("kite_hv2 / 1.2");

inline QString idOf(int i) { return QStringLiteral("%1").arg(i + 1, 4, 10, QChar(u'0')); }

inline Json settingsSchemeDocument() {
    Json settings = Json::object();
    Json groupsEn = Json::object(), groupsUk = Json::object();
    for (int g = 1; g <= kGroups; ++g) {
        groupsEn[std::to_string(g)] = "Group of settings number " + std::to_string(g);
        groupsUk[std::to_string(g)] = "Група налаштувань номер " + std::to_string(g);
    }
    for (int i = 0; i < kGroups * kPerGroup; ++i) {
        const std::string id = json::toStd(idOf(i));
        const int kind = i % 6;
        const char* type = kind == 0 || kind == 1   ? "text"
                           : kind == 2 || kind == 5 ? "int"
                           : kind == 3              ? "float"
                                                    : "select";
        // Every third name is long enough to wrap in the name column.
        std::string name = "Setting " + id;
        if (i % 3 == 0) name += " with a long name that wraps over more than one line of the row";
        Json en{{"name", name}, {"desc", "What setting " + id + " does, in a few words"}};
        Json uk{{"name", "Налаштування " + id}, {"desc", "Що робить налаштування " + id}};
        if (kind == 2 || kind == 3) {
            en["unit"] = "s";
            uk["unit"] = "с";
        }
        if (kind == 4) {
            en["options"] = {{"x_0", "Off"}, {"x_1", "Online"}, {"x_2", "Buffered"}};
            uk["options"] = {{"x_0", "Вимкнено"}, {"x_1", "Онлайн"}, {"x_2", "Буфер"}};
        }
        Json s{{"id", id},
               {"use", true},
               {"key", "key_" + id},
               {"type", type},
               {"val_regex", kind == 5 ? "^\\d{1,3}$" : ""},
               {"group", i / kPerGroup + 1},
               {"order", kPerGroup - i % kPerGroup},
               {"i18n", {{"en", en}, {"uk", uk}}}};
        if (kind == 1) {
            s["secure"] = true;
            s["eye"] = true;
        }
        if (kind == 0) s["def_value"] = "gps.example.net";
        settings[id] = s;
    }
    return Json{{"i18n",
                 {{"groups", {{"en", groupsEn}, {"uk", groupsUk}}},
                  {"errors", {{"en", {{"wrong_value", "Wrong value"}, {"cant_be_empty", "Can't be empty"}}}}}}},
                {"settings", settings}};
}

inline QString settingValueOf(int i) {
    switch (i % 6) {
    case 0:
        return i % 12 == 0 ? QString() : QStringLiteral("gps.example.net");  // some empty: a message
    case 1:
        return QStringLiteral("s3cret");
    case 2:
        return QString::number(i * 7);
    case 3:
        return QStringLiteral("12.5");
    case 4:
        return QString::number(i % 3);
    default:
        return i % 2 ? QStringLiteral("1234") : QStringLiteral("12");  // some too long: a message
    }
}

}  // namespace morvel::benchdata
