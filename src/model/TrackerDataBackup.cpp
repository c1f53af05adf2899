// The backup writer of a device record: the current document layout and the older one.

#include "Backup.h"

#include "Log.h"
#include "Numbers.h"
#include "Parsers.h"
#include "Sensors.h"
#include "SettingModel.h"

#include <QHash>

#include <algorithm>
#include <exception>
#include <limits>
#include <vector>

namespace morvel {

namespace {

// Both writers leave this setting's value out: settingsToJsonNew writes it as "", and toJsonLegacy
// drops the key.
const QString kTokenSetting = QStringLiteral("0008");
// Dropped by toJsonLegacy only; settingsToJsonNew writes its value like any other setting.
const QString kHiddenSetting = QStringLiteral("0009");

// An empty or unreadable text is written as 0, so a sensor field "" or "abc" becomes 0 in the
// backup.
std::int64_t integerOrZero(const QString& text) { return parseInteger(text).value_or(0); }

// The text form of a scheme value: strings as they are, numbers and booleans in their text form,
// none as "null", lists and objects as compact JSON.
QString schemeValueText(const Json& v) {
    // Turns a scheme default of any JSON kind into text, so a setting the device lacks still gets
    // a value.
    if (v.is_null()) return QStringLiteral("null");
    if (v.is_array() || v.is_object()) return QString::fromUtf8(json::dump(v));
    return json::asText(v);
}

// The hardware code and the firmware version of a "<hw> / <sw>" text.
QString hardwareCodeOf(const QString& hwVer) { return hwVer.section(QLatin1Char('/'), 0, 0).trimmed(); }
QString firmwareVersionOf(const QString& hwVer) {
    // "aster_hv3 / 1.2.0" gives "1.2.0"; a text without "/" gives "".
    if (!hwVer.contains(QLatin1Char('/'))) return {};
    return hwVer.section(QLatin1Char('/'), 1, 1).trimmed();
}

// The group number in a name "g_<n>": the integer after the last "_", 0 when it does not read.
std::int64_t groupNumberOf(const QString& name) {
    // "g_12" gives 12 and "g_x" gives 0; a name with no "_" is parsed whole.
    const qsizetype at = name.lastIndexOf(QLatin1Char('_'));
    return parseInteger(at < 0 ? name : name.mid(at + 1)).value_or(0);
}

// Merges the device's sensor record with its catalogue entry. Numeric fields become integers
// through integerOrZero, and the limits are normalised by parseSensorLimit.
Json sensorEntry(const TrackerSensors& s, const Sensors& c, bool ipsNameIsUnique) {
    const std::int64_t globalId = integerOrZero(s.globalId);
    const std::int64_t sensorId = integerOrZero(s.sensorId);
    Json e = Json::object();
    e["globalId"] = globalId;
    e["sensorId"] = sensorId;
    e["viewFunction"] = integerOrZero(s.viewFunction);
    e["extNum"] = integerOrZero(s.extNum);
    e["transformFunction"] = integerOrZero(s.transformFunction);
    e["sensorFunction"] = integerOrZero(s.sensorFunction);
    e["modeFunction"] = integerOrZero(s.modeFunction);
    e["ipsName"] = json::toStd(s.ipsName);
    e["lowerLimit"] = parseSensorLimit(s.lowerLimit);
    e["upperLimit"] = parseSensorLimit(s.upperLimit);
    e["pgn"] = json::toStd(s.pgn);
    e["startPos"] = integerOrZero(s.startPos);
    e["lenth"] = integerOrZero(s.lenth);
    e["holdTime"] = integerOrZero(s.holdTime);
    e["averaging"] = integerOrZero(s.averaging);
    e["value"] = json::toStd(s.value);
    // The largest sensorId is written unchanged instead of overflowing on + 1.
    e["sensorIdPlusOne"] = sensorId == std::numeric_limits<std::int64_t>::max() ? sensorId : sensorId + 1;
    // The same value as "globalId", written again under this spelling.
    e["globalID"] = globalId;
    e["sensorsNameUA"] = json::toStd(c.sensorNameUA);
    e["sensorsNameEN"] = json::toStd(c.sensorNameEN);
    e["unit"] = json::toStd(c.unit);
    e["offset"] = c.offset;
    e["resolution"] = c.resolution;
    e["dataRangeDown"] = c.dataRangeDown;
    e["dataRangeUp"] = c.dataRangeUp;
    e["fullPgn"] = json::toStd(c.fullPgn);
    e["serverValue"] = c.value;
    e["hexValue"] = json::toStd(c.hexValue);
    e["valeNames"] = c.valeNamesToJson();
    Json modes = Json::array();
    for (const std::int64_t m : c.availableModeFunction) modes.push_back(m);
    e["availableModeFunction"] = std::move(modes);
    e["ipsNameIsUnique"] = ipsNameIsUnique;
    return e;
}

}  // namespace

Json settingsToJsonNew(const TrackerData& device, const FinalSettings& scheme) {
    struct Group {
        QString name;
        Json entries = Json::array();
    };
    std::vector<Group> groups;
    QHash<QString, std::size_t> indexOf;
    for (const auto& setting : scheme.settings) {
        if (!setting) continue;
        QString value;
        // A value comes from one of three places, in this order: the token setting always gets "",
        // then the device's own value, then the scheme's default.
        if (setting->id == kTokenSetting) {
            value = QString();  // the account token never goes into a backup
        } else if (const auto it = device.settings.find(setting->id); it != device.settings.end()) {
            value = it->second;
        } else {
            value = schemeValueText(setting->defValue);
        }
        const QString name = QStringLiteral("g_") + QString::number(setting->group);
        // indexOf maps a group name to its position in groups. A new name is appended, so groups
        // keep first-seen order before the sort, and entries keep scheme order within a group.
        auto found = indexOf.constFind(name);
        if (found == indexOf.constEnd()) {
            found = indexOf.insert(name, groups.size());
            groups.push_back(Group{name});
        }
        groups[*found].entries.push_back(setting->toJson(value));
    }
    // The sort compares group numbers, not names, so "g_2" comes before "g_10". Being stable, it
    // keeps first-seen order for equal numbers, e.g. several names that read as 0.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return groupNumberOf(a.name) < groupNumberOf(b.name); });
    Json out = Json::object();
    for (auto& g : groups) out[json::toStd(g.name)] = std::move(g.entries);
    return out;
}

Json sensorsToJsonNew(const TrackerData& device, const QList<Sensors>& catalogue,
                      const QHash<QString, bool>& selection) {
    SensorList selected;
    QHash<QString, int> nameCount;
    for (const auto& s : device.sensors) {
        // A sensor counts only when selection maps its ipsName to true; a name missing from
        // selection counts as unselected.
        if (!s || !selection.value(s->ipsName, false)) continue;
        selected.append(s);
        // Only selected sensors are counted, so ipsNameIsUnique is judged among the selected
        // sensors alone.
        ++nameCount[s->ipsName];
    }
    Json out = Json::array();
    for (const auto& s : selected) {
        try {
            const auto globalId = parseInteger(s->globalId);
            // A sensor whose globalId does not parse, or that has no catalogue entry, is left out
            // without a log entry; the first catalogue entry with a matching globalID is used.
            if (!globalId) continue;
            const auto entry = std::find_if(catalogue.begin(), catalogue.end(),
                                            [&](const Sensors& c) { return c.globalID == *globalId; });
            if (entry == catalogue.end()) continue;
            out.push_back(sensorEntry(*s, *entry, nameCount.value(s->ipsName) == 1));
        } catch (const std::exception& e) {
            log(QStringLiteral("[TrackerData.sensorsToJsonNew] ERR: ") + QString::fromUtf8(e.what()));
        }
    }
    return out;
}

Json toJsonNew(const TrackerData& device, bool includeSettings, bool includeSensors, const FinalSettings& scheme,
               const QList<Sensors>& catalogue, const QHash<QString, bool>& selection, const QDateTime& now) {
    // Hardware and firmware come from the live status, not from device.version, e.g. "aster_hv3 /
    // 1.2" gives hw "aster_hv3" and sw "1.2".
    const QString hwVer = device.statuses.hwVer;
    Json time = Json::object();
    time["human"] = json::toStd(now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
    time["unix"] = static_cast<std::int64_t>(now.toMSecsSinceEpoch());
    Json meta = Json::object();
    meta["sw"] = json::toStd(firmwareVersionOf(hwVer));
    meta["hw"] = json::toStd(hardwareCodeOf(hwVer));
    meta["schema"] = json::toStd(scheme.version);
    meta["table_uuid"] = "desktop";
    meta["imei"] = json::toStd(device.imei);
    meta["time"] = std::move(time);

    Json doc = Json::object();
    doc["meta"] = std::move(meta);
    // An excluded part is written as an empty array, while included settings form an object keyed
    // by group name.
    doc["settings"] = includeSettings ? settingsToJsonNew(device, scheme) : Json::array();
    doc["sensors"] = includeSensors ? sensorsToJsonNew(device, catalogue, selection) : Json::array();
    return doc;
}

// ---------------------------------------------------------------------------------------------

QString legacySensorsText(const SensorList& sensors) {
    QStringList pieces;
    for (const auto& s : sensors) {
        if (!s) continue;
        // The limits as integers: a limit typed with a decimal comma would split the entry.
        TrackerSensors entry = *s;
        // Integer limits keep a decimal comma such as "12,6" out of the text, where it would split
        // the entry at ",".
        entry.lowerLimit = QString::number(parseSensorLimit(s->lowerLimit));
        entry.upperLimit = QString::number(parseSensorLimit(s->upperLimit));
        pieces.append(entry.toString());
    }
    QString text = pieces.join(QLatin1Char(','));
    // Spaces and brackets are removed from the whole text, field values included, so an ipsName
    // "Fuel 1" is stored as "Fuel1".
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('['));
    text.remove(QLatin1Char(']'));
    return text;
}

SensorList legacySensorsFromText(const QString& text) {
    SensorList out;
    // Each ","-separated piece must yield at least 15 ";"-separated fields; an empty text gives
    // one empty piece, which fromFields refuses.
    const QStringList pieces = text.split(QLatin1Char(','));
    for (QString piece : pieces) {
        piece.remove(QLatin1Char(' '));
        const QStringList f = piece.split(QLatin1Char(';'));
        auto s = TrackerSensors::fromFields(f);
        if (!s) continue;
        // Every restored sensor gets value "0", where fromFields leaves "".
        s->value = QStringLiteral("0");
        out.append(std::move(s));
    }
    return out;
}

Json toJsonLegacy(const TrackerData& device) {
    Json settings = Json::object();
    // Settings are written in the map's insertion order, with values as plain text.
    for (const auto& [id, value] : device.settings) {
        if (id == kTokenSetting || id == kHiddenSetting) continue;
        settings[json::toStd(id)] = json::toStd(value);
    }
    Json doc = Json::object();
    doc["version"] = json::toStd(device.version);
    doc["settings"] = std::move(settings);
    doc["sensors"] = json::toStd(legacySensorsText(device.sensors));
    return doc;
}

}  // namespace morvel
