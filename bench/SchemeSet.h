#pragma once
// A set of settings schemes at the size of a real one: 300 versions (15 hardware versions of 20
// firmware versions each) of 300 settings, where the versions of one hardware share most of their
// settings and texts; and an account's devices of those versions. Shared by the benchmarks.
#include "model/Json.h"

#include <QByteArray>
#include <QString>

#include <iterator>
#include <string>

namespace morvel::benchdata {

constexpr int kHardware = 15;
constexpr int kVersionsPerHardware = 20;
constexpr int kSettings = 300;

const char* const kWords[] = {"period",  "server", "address", "timeout", "speed",   "filter",   "angle",
                              "voltage", "input",  "output",  "counter", "mileage", "tracking", "report",
                              "sleep",   "wake",   "signal",  "level",   "limit",   "event"};

inline std::string word(int i) { return kWords[static_cast<std::size_t>(i) % std::size(kWords)]; }

// One setting of a hardware's base set; `variant` stands for a change of one version.
inline Json setting(int hw, int s, int variant) {
    const std::string id = std::to_string(1000 + s);
    // Three settings in ten are named differently on this hardware; the rest as on every hardware.
    const std::string own = s % 10 < 3 ? " (hw " + std::to_string(hw) + ")" : "";
    const std::string changed = variant ? " since " + std::to_string(variant) : "";
    Json en{{"name", "The " + word(s) + " " + word(s / 7) + own},
            {"desc", "Sets the " + word(s) + " of the " + word(s / 3) + " " + word(s / 11) +
                         " used when the tracker reports its " + word(s / 5) + own + changed}};
    Json uk{
        {"name", "Параметр " + word(s) + " " + word(s / 7) + own},
        {"desc", "Задає " + word(s) + " для " + word(s / 3) + ", коли трекер надсилає " + word(s / 5) + own + changed}};
    if (s % 5 == 0) {
        en["unit"] = "s";
        uk["unit"] = "с";
    }
    if (s % 10 == 1) {
        Json options = Json::object();
        Json optionsUk = Json::object();
        for (int o = 0; o < 4; ++o) {
            options[std::to_string(o)] = "Mode " + word(o + s);
            optionsUk[std::to_string(o)] = "Режим " + word(o + s);
        }
        en["options"] = options;
        uk["options"] = optionsUk;
    }
    return Json{{"id", id},
                {"use", s % 13 != 0},
                {"key", "setting_" + word(s) + "_" + id},
                {"type", s % 10 == 1 ? "select" : "string"},
                {"value", std::to_string(30 + variant)},
                {"def_value", std::to_string(60 + s % 7)},
                {"secure", s % 50 == 0},
                {"eye", s % 50 == 0},
                {"val_regex", s % 3 ? "^[0-9]{1,5}$" : "^.{0,32}$"},
                {"group", 1 + s % 5},
                {"order", s},
                {"unit", s % 5 == 0},
                {"need_save", true},
                {"need_reboot", s % 7 == 0},
                {"i18n", {{"en", en}, {"uk", uk}}}};
}

// A version's document: its hardware's settings, of which each version changes a few (one in
// twenty), the newer versions more.
inline Json schemeDocument(int hw, int version) {
    Json doc{{"i18n",
              {{"groups",
                {{"en", {{"1", "General"}, {"2", "Server"}, {"3", "Inputs"}, {"4", "Power"}, {"5", "Tracking"}}},
                 {"uk", {{"1", "Загальні"}, {"2", "Сервер"}, {"3", "Входи"}, {"4", "Живлення"}, {"5", "Трекінг"}}}}},
               {"errors",
                {{"en", {{"wrong_value", "Wrong value"}, {"too_long", "Too long"}}},
                 {"uk", {{"wrong_value", "Неправильне значення"}, {"too_long", "Задовге"}}}}}}}};
    Json items = Json::object();
    for (int s = 0; s < kSettings; ++s) {
        const int variant = (s + version) % 20 == 0 ? version : 0;
        items["setting_" + std::to_string(1000 + s)] = setting(hw, s, variant);
    }
    doc["settings"] = std::move(items);
    return doc;
}

// The settings-scheme server's reply with every version of the set.
inline QByteArray allSchemesReply() {
    Json list = Json::array();
    for (int h = 0; h < kHardware; ++h)
        for (int v = 0; v < kVersionsPerHardware; ++v)
            list.push_back(Json{{"hw_version", "hw" + std::to_string(h) + "_hv1"},
                                {"sw_version", "1." + std::to_string(v)},
                                {"template", {{"error", "none"}, {"version", v}, {"response", schemeDocument(h, v)}}}});
    return json::dump(Json{{"response", {{"all", std::move(list)}}}});
}

// The device server's list of an account's n devices, each of a version of the set; a third of them
// offline, which third moving with `round`.
inline QByteArray accountDevices(int n, int round = 0) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) {
        list.push_back(Json{{"imei", json::toStd(QStringLiteral("35%1").arg(i, 13, 10, QChar(u'0')))},
                            {"hw", "hw" + std::to_string(i % kHardware) + "_hv1"},
                            {"sw", "1." + std::to_string(i % kVersionsPerHardware)},
                            {"description", "Truck " + std::to_string(i) + " of fleet " + std::to_string(i % 37)},
                            {"folder", "Fleet " + std::to_string(i % 50)},
                            {"status", (i + round) % 3 ? "online" : "offline"},
                            {"timestamp", "2024-05-01 10:00:00"},
                            {"mcu", "0.9"},
                            {"password", nullptr}});
    }
    return json::dump(list);
}

}  // namespace morvel::benchdata
