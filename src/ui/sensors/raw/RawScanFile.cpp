/*
 * Splits raw scan lines into fields, formats their rows and converts between lines and the
 * "<TYPE>.json" file. Writing keeps one member per id, and a hash gives each id's slot so that a
 * repeat overwrites it in place. Reading parses the whole document before filtering. Because of
 * that, a value that is not a text yields only an error, while a member failing the kind's limits
 * only lands in skipped.
 */
#include "RawScanFile.h"

#include "model/Json.h"
#include "model/Numbers.h"
#include "model/WholeFile.h"
#include "model/TrackerData.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace morvel {

namespace {

bool isUpperHex(const QString& text) {
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); });
}

}  // namespace

RawLine parseRawLine(const QString& line) {
    // Fields past the fourth are ignored: "SCAN:AABB:130:0102" gives id "AABB", n "130" and hex
    // "0102".
    const QStringList f = line.split(u':');
    return {f.value(1), f.value(2), f.value(3)};
}

// n "130" gives 3; a text that is not a number gives -127.
qint64 rawRssi(const RawLine& line) { return parseInteger(line.n).value_or(0) - 127; }

// A width of 1000 gives 33 characters; 300 gives -2, which is raised to 0.
int rawDataCut(int windowWidth) { return std::max(0, (windowWidth - 340) / 20); }

QString rawDataText(const QString& hex, int cut) {
    // A payload of exactly cut characters is also shortened. With cut 0, any payload, even an
    // empty one, shows only "...".
    if (hex.size() >= cut) return hex.left(cut) + QStringLiteral("...");
    return hex;
}

bool rawLineMatches(const RawLine& line, const QString& search) {
    return search.isEmpty() || line.id.contains(search) || line.hex.contains(search);
}

int rawIdLength(const QString& scanType) {
    if (scanType == QStringLiteral("BLE")) return 12;
    if (scanType == QStringLiteral("CAN") || scanType == QStringLiteral("CAN2") || scanType == QStringLiteral("CANLOG"))
        return 8;
    return 0;
}

// The most a line of the scan carries: a CAN frame's 8 bytes, a BLE advertisement's 64.
int rawPayloadDigits(const QString& scanType) {
    if (scanType == QStringLiteral("CAN") || scanType == QStringLiteral("CAN2")) return 16;
    if (scanType == QStringLiteral("BLE")) return 128;
    if (scanType == QStringLiteral("CANLOG")) return 64;
    return 0;
}

bool rawIdFits(const QString& id, const QString& scanType) {
    const int length = rawIdLength(scanType);
    // The length check keeps an unknown kind, whose length is 0, from passing, since isUpperHex
    // holds for the empty text.
    return length > 0 && id.size() == length && isUpperHex(id);
}

bool rawPayloadFits(const QString& hex, const QString& scanType) {
    return !hex.isEmpty() && hex.size() % 2 == 0 && hex.size() <= rawPayloadDigits(scanType) && isUpperHex(hex);
}

bool decodedPayloadFits(const QString& hex, const QString& scanType) {
    return hex.isEmpty() || rawPayloadFits(hex, scanType);
}

QByteArray rawScanFileBytes(const QStringList& rawLines) {
    Json file = Json::object();
    // The object's member list used as the plain vector it is: an id's place is found in a hash,
    // not by a search of the members before it, which for a long scan would take hours.
    Json::object_t::Container& members = file.get_ref<Json::object_t&>();
    QHash<QString, qsizetype> placeOf;
    placeOf.reserve(rawLines.size());
    members.reserve(std::size_t(rawLines.size()));
    for (const QString& line : rawLines) {
        const RawLine l = parseRawLine(line);
        // An id seen before keeps its place and takes the later payload.
        if (const auto seen = placeOf.constFind(l.id); seen != placeOf.constEnd()) {
            // Ids A, B, A with payloads X, Y, Z give {"A":"Z","B":"Y"}.
            members[std::size_t(*seen)].second = json::toStd(l.hex);
        } else {
            placeOf.insert(l.id, qsizetype(members.size()));
            members.emplace_back(json::toStd(l.id), Json(json::toStd(l.hex)));
        }
    }
    return json::dump(file);
}

std::optional<QString> writeRawScanFile(const QString& path, const QStringList& rawLines) {
    return files::writeWhole(path, rawScanFileBytes(rawLines), Links::Follow);
}

QString rawScanFileName(const QString& scanType) { return scanType + QStringLiteral(".json"); }

bool rawFileOfType(const QString& path, const QString& scanType) {
    const QString name = QFileInfo(path).fileName();
    // "CAN.old.json" counts as "CAN".
    return name.section(u'.', 0, 0) == scanType;
}

RawFileRead readRawScanFile(const QByteArray& bytes, const QString& scanType) {
    RawFileRead out;
    try {
        const Json doc = json::parse(bytes);
        json::requireObject(doc);
        QList<std::pair<QString, QString>> members;
        for (const auto& [name, value] : doc.items()) {
            // Throwing here, before any line is made, means the file is taken whole or not at all.
            if (!value.is_string()) throw JsonTypeError("a member value is not a text");
            members.append({json::toQString(name), json::asStr(value, name)});
        }
        for (const auto& [name, value] : members) {
            // n is written as 0, so such a line shows an RSSI of -127.
            if (rawIdFits(name, scanType) && rawPayloadFits(value, scanType))
                out.lines << QStringLiteral("SCAN:%1:0:%2").arg(name, value);
            else
                out.skipped << name;
        }
    } catch (const std::exception& e) {
        // Drops the lines and names gathered so far, leaving only the error.
        out = {};
        out.error = QString::fromUtf8(e.what());
    }
    return out;
}

bool decodedSensorFits(const LibUnitEntity& entity, const QString& scanType) {
    // Only the IPS name is set on an otherwise default sensor, so fieldUnfitForLine judges that
    // name.
    TrackerSensors probe;
    probe.ipsName = entity.ipsName;
    return rawIdFits(entity.fullPgn, scanType) && !probe.fieldUnfitForLine() &&
           decodedPayloadFits(entity.hexValue, scanType);
}

}  // namespace morvel
