/*
 * Reads sensor catalogue entries from JSON and writes their value labels back out. Ids, codes and
 * texts use the strict readers of Json.h, while the real-valued fields use the lenient looseReal.
 * fromJson fills a Sensors field by field from one object, and empty() gives the placeholder
 * entry. The two json helpers are also used by SettingModel.cpp to turn options, group titles and
 * error messages into text.
 */
#include "Sensors.h"

#include "Numbers.h"

namespace morvel {

namespace json {

double looseReal(const Json& obj, std::string_view key) {
    requireObject(obj, "object");
    const auto it = obj.find(key);
    if (it == obj.end()) return 0.0;
    if (it->is_number()) return it->get<double>();
    // The string is trimmed before parsing, so " 12.5 " gives 12.5, while text parseReal cannot
    // read, such as "abc", falls back to 0.
    if (it->is_string()) return parseReal(asStr(*it, key).trimmed()).value_or(0.0);
    return 0.0;
}

QString anyToText(const Json& value) {
    if (value.is_null()) return {};
    if (value.is_string() || value.is_number() || value.is_boolean()) return asText(value);
    // Compact dump (no indent); the replace handler substitutes invalid UTF-8 instead of throwing.
    return toQString(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace json

// Each field is read in turn, and a wrong-typed field throws where it is met, so no half-filled
// entry is ever returned.
Sensors Sensors::fromJson(const Json& obj) {
    json::requireObject(obj, "sensor");
    Sensors s;
    s.globalID = json::integer(obj, "globalID");
    s.ipsName = json::str(obj, "ipsName");
    s.sensorNameUA = json::str(obj, "sensorNameUA");
    s.sensorNameEN = json::str(obj, "sensorNameEN");
    s.viewFunction = json::integer(obj, "viewFunction");
    s.extNum = json::integer(obj, "extNum");
    s.transformFunction = json::integer(obj, "transformFunction");
    s.sensorFunction = json::integer(obj, "sensorFunction");
    s.unit = json::str(obj, "unit");
    s.offset = json::looseReal(obj, "offset");
    s.resolution = json::looseReal(obj, "resolution");
    (void)json::integer(obj, "pgn");  // checked for its type only; fullPgn carries the identifier
    s.startPos = json::integer(obj, "startPos");
    s.lenth = json::integer(obj, "lenth");
    s.dataRangeDown = json::looseReal(obj, "dataRangeDown");
    s.dataRangeUp = json::looseReal(obj, "dataRangeUp");
    s.fullPgn = json::str(obj, "fullPgn");
    s.value = json::looseReal(obj, "value");
    s.hexValue = json::str(obj, "hexValue");
    s.holdTime = json::integer(obj, "holdTime");
    s.averaging = json::integer(obj, "averaging");
    // Each label goes through anyToText, so a number or nested value still becomes a label text.
    for (const auto& [k, v] : json::object(obj, "valeNames").items())
        s.valeNames[json::toQString(k)] = json::anyToText(v);
    for (const Json& m : json::array(obj, "availableModeFunction"))
        s.availableModeFunction.append(json::asInteger(m, "availableModeFunction"));
    return s;
}

Sensors Sensors::empty() {
    Sensors s;
    s.ipsName = QStringLiteral("Unknown");
    return s;
}

Json Sensors::valeNamesToJson() const {
    Json o = Json::object();
    for (const auto& [k, v] : valeNames) o[json::toStd(k)] = json::toStd(v);
    return o;
}

QString Sensors::toString() const { return QStringLiteral("Sensor(%1, %2, %3)").arg(globalID).arg(ipsName, unit); }

}  // namespace morvel
