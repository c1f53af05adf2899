/*
 * Maps ScanDecoder values to and from their wire names through the single kDecoders table, and
 * reads one decoded sensor object into LibUnitModel. fromJson fills each field with a json helper,
 * so any helper that throws abandons the whole entry. readValueNames is the exception: it catches
 * and logs its own failure and returns no labels. toString writes the fields back out, with reals
 * passed through writeRealWithPoint so whole values keep a point.
 */
#include "LibUnit.h"

#include "Log.h"
#include "Numbers.h"
#include "Sensors.h"

#include <QStringList>

namespace morvel {

namespace {

struct DecoderName {
    ScanDecoder decoder;
    const char* name;
};

// Both name lookups search this table linearly, so a decoder listed here can be named and parsed,
// and one left out gets an empty name.
constexpr DecoderName kDecoders[] = {
    {ScanDecoder::fmsdecoder, "fmsdecoder"},
    {ScanDecoder::bledecoder, "bledecoder"},
    {ScanDecoder::canlogdecoder, "canlogdecoder"},
    {ScanDecoder::can2fmsdecoder, "can2fmsdecoder"},
};

// Integer members of a decoded entry: a JSON integer or nothing. A real, even a whole one, is refused.
std::int64_t strictInteger(const Json& obj, std::string_view key) {
    // A floating JSON number is refused before json::integer sees it, so 65265.0 throws while
    // 65265 passes through.
    const auto it = obj.find(key);
    if (it != obj.end() && it->is_number_float())
        throw JsonTypeError(std::string(key) + ": expected integer, got number");
    return json::integer(obj, key);
}

QString textOr(const Json& obj, std::string_view key, const QString& fallback) {
    return json::has(obj, key) ? json::str(obj, key) : fallback;
}

ScanValueNames readValueNames(const Json& obj) {
    ScanValueNames names;
    if (!json::has(obj, "valeNames")) return names;
    try {
        for (const auto& [k, v] : json::object(obj, "valeNames").items()) {
            // Keys are trimmed and read as reals, and a key that does not parse becomes 0. A later
            // key with the same number overwrites the earlier label in place: "1" and "1.0" share
            // one entry.
            const double number = parseReal(json::toQString(k).trimmed()).value_or(0.0);
            names[number] = json::anyToText(v);
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("[LibUnitModel.fromJson] error: %1").arg(QString::fromUtf8(e.what())));
        // Labels read before the failure are dropped too, so the map is all or nothing.
        names.clear();
    }
    return names;
}

QString realText(double v) { return writeRealWithPoint(v); }

}  // namespace

QString scanDecoderName(ScanDecoder decoder) {
    for (const auto& d : kDecoders)
        if (d.decoder == decoder) return QString::fromLatin1(d.name);
    // Reached only for a decoder missing from kDecoders.
    return {};
}

QString toString(ScanDecoder decoder) { return QStringLiteral("ScanDecoder.") + scanDecoderName(decoder); }

std::optional<ScanDecoder> scanDecoderFromName(const QString& name) {
    for (const auto& d : kDecoders)
        if (name == QLatin1String(d.name)) return d.decoder;
    return std::nullopt;
}

QString LibUnitEntity::toString() const {
    QStringList labels;
    for (const auto& [k, v] : valeNames) labels << realText(k) + QStringLiteral(": ") + v;
    QStringList modes;
    for (const auto m : availableModeFunction) modes << QString::number(m);
    const QStringList fields{
        QString::number(globalID),
        ipsName,
        sensorNameUA,
        sensorNameEN,
        QString::number(viewFunction),
        QString::number(extNum),
        QString::number(transformFunction),
        QString::number(sensorFunction),
        unit,
        realText(offset),
        realText(resolution),
        QString::number(pgn),
        QString::number(startPos),
        QString::number(lenth),
        realText(dataRangeDown),
        realText(dataRangeUp),
        fullPgn,
        realText(value),
        hexValue,
        QString::number(holdTime),
        QString::number(averaging),
        QStringLiteral("{") + labels.join(QStringLiteral(", ")) + QStringLiteral("}"),
        QStringLiteral("[") + modes.join(QStringLiteral(", ")) + QStringLiteral("]"),
    };
    return fields.join(u';');
}

LibUnitModel LibUnitModel::fromJson(const Json& obj) {
    json::requireObject(obj, "decoded sensor");
    LibUnitModel u;
    // Because this is read first, a faulty label map is logged even when a later field throws.
    u.valeNames = readValueNames(obj);
    u.globalID = strictInteger(obj, "globalID");
    u.ipsName = json::str(obj, "ipsName");
    // Passing the current value as the fallback keeps LibUnitEntity's default names when the key
    // is absent.
    u.sensorNameUA = textOr(obj, "sensorNameUA", u.sensorNameUA);
    u.sensorNameEN = textOr(obj, "sensorNameEN", u.sensorNameEN);
    u.viewFunction = strictInteger(obj, "viewFunction");
    u.extNum = strictInteger(obj, "extNum");
    u.transformFunction = strictInteger(obj, "transformFunction");
    u.sensorFunction = strictInteger(obj, "sensorFunction");
    u.unit = json::str(obj, "unit");
    u.offset = json::looseReal(obj, "offset");
    u.resolution = json::looseReal(obj, "resolution");
    u.pgn = strictInteger(obj, "pgn");
    u.startPos = strictInteger(obj, "startPos");
    u.lenth = strictInteger(obj, "lenth");
    u.dataRangeDown = json::looseReal(obj, "dataRangeDown");
    u.dataRangeUp = json::looseReal(obj, "dataRangeUp");
    u.fullPgn = json::str(obj, "fullPgn");
    u.value = json::looseReal(obj, "value");
    u.hexValue = json::str(obj, "hexValue");
    u.holdTime = strictInteger(obj, "holdTime");
    u.averaging = strictInteger(obj, "averaging");
    // Each element goes through json::asInteger, so one bad element throws and discards the whole
    // entry.
    for (const Json& m : json::array(obj, "availableModeFunction"))
        u.availableModeFunction.append(json::asInteger(m, "availableModeFunction"));
    return u;
}

}  // namespace morvel
