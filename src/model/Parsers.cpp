/*
 * Turns tracker reply lines into TrackerStatuses, SettingsMap and SensorList records, and parses
 * and orders user-supplied values. Each reader splits on ':' and picks fields by position. A line
 * too short for its fields is skipped or yields empty texts instead of throwing. sortKeys orders
 * ids by the value of their hex digits without converting them to numbers, so ids of any length
 * compare.
 */
#include "Parsers.h"

#include "Log.h"
#include "Numbers.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace morvel {

namespace {

constexpr qsizetype kInfoMinParts = 25;
constexpr qsizetype kInfoTrafficParts = 27;
constexpr qsizetype kDataFields = 4;

bool isDecimalInteger(const QString& text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) ++i;
    // A lone sign or empty text is not an integer.
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
    }
    return true;
}

// A byte count of the INFO line as mebibytes; "0.0000" when it is not an integer.
QString trafficFromPart(const QString& part) {
    if (const auto n = parseInteger(part)) return mebibytesText(static_cast<double>(*n));
    // An integer beyond the 64-bit range is still an integer: read it as a real.
    if (isDecimalInteger(part)) {
        // Only digit strings reach parseReal here, so "99999999999999999999" is read as roughly
        // 1e20 instead of falling through to "0.0000".
        if (const auto r = parseReal(part)) return mebibytesText(*r);
    }
    return QStringLiteral("0.0000");
}

// The hexadecimal digits of an id without leading zeros, upper-cased; "" for zero or non-hex.
QString hexSortKey(const QString& id) {
    if (id.isEmpty()) return {};
    for (const QChar c : id) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex) return {};
    }
    qsizetype start = 0;
    while (start < id.size() && id[start] == u'0') ++start;
    // Leading zeros are stripped, so "00FF" and "ff" both give "FF", and an all-zero id gives ""
    // just like a non-hex one.
    return id.mid(start).toUpper();
}

}  // namespace

TrackerStatuses statusFromString(const QString& line) {
    TrackerStatuses s;
    if (line.isEmpty()) return s;
    const QStringList p = line.split(u':');
    // Parts 0, 1 and 7 are never read.
    if (p.size() < kInfoMinParts) return s;
    s.imei = p[2];
    s.imsi = p[3];
    s.hwVer = p[4] + QStringLiteral(" / ") + p[5];
    s.mcuVer = p[6];
    s.sim = p[8];
    s.gsm = p[9];
    s.rssi = p[10];
    s.opName = p[11];
    s.gprs = p[12];
    s.gprsIp = p[13];
    s.ntp = p[14];
    s.connect = p[15];
    s.server = p[16] + u':' + p[17];
    s.date = p[18];
    s.gpsSync = p[19];
    s.gpsPos = p[20] + QStringLiteral(", ") + p[21];
    s.hdop = p[22];
    s.satt = p[23];
    s.worktime = p[24];
    // A line of 25 or 26 parts reports "0" for traffic rather than "0.0000".
    if (p.size() >= kInfoTrafficParts) {
        s.upload = trafficFromPart(p[25]);
        s.download = trafficFromPart(p[26]);
    } else {
        s.upload = QStringLiteral("0");
        s.download = QStringLiteral("0");
    }
    return s;
}

SettingsMap settingsFromStringTEST(const QStringList& lines) {
    SettingsMap map;
    try {
        for (const QString& line : lines) {
            const qsizetype colon = line.indexOf(u':');
            if (colon < 0) continue;
            const QString rest = line.mid(colon + 1).trimmed();
            // For "SETT:0101=5" the rest is "0101=5", giving id "0101" and value "5". The fifth
            // character is skipped whatever it is.
            if (rest.size() < 5) continue;
            map.insert_or_assign(rest.left(4), rest.mid(5));
        }
    } catch (const std::exception& e) {
        log(QStringLiteral("[settingsFromStringTEST]: ") + QString::fromUtf8(e.what()));
    }
    return map;
}

SensorList sensorsFromString(const QStringList& sensorLines, const QStringList& dataLines) {
    SensorList sensors;
    if (sensorLines.isEmpty()) return sensors;
    try {
        for (const QString& line : sensorLines) {
            if (!line.startsWith(QLatin1String("SENS:"))) continue;
            const QStringList f = line.mid(5).split(u':');
            auto s = TrackerSensors::fromFields(f);
            // Dropped rows are not counted, so data line i pairs with the i-th kept sensor.
            if (!s) continue;
            sensors.append(std::move(s));
        }
        // Pairing is by index alone. Data lines beyond the sensor count are ignored, and a
        // non-DATA line at position i leaves sensor i unchanged.
        for (qsizetype i = 0; i < dataLines.size() && i < sensors.size(); ++i) {
            const QString& line = dataLines[i];
            if (!line.startsWith(QLatin1String("SENS:DATA:"))) continue;
            const QStringList f = line.mid(10).split(u':');
            if (f.size() < kDataFields) continue;
            sensors[i]->value = f[3];
        }
        log(QStringLiteral("[sensorsFromString] ALL OK: parsed %1 sensors").arg(sensors.size()));
    } catch (const std::exception& e) {
        log(QStringLiteral("[sensorsFromString] ERROR: ") + QString::fromUtf8(e.what()));
    }
    return sensors;
}

std::int64_t parseSensorLimit(const QString& text) {
    const QString t = text.trimmed();
    // Integer text is read whole first, keeping full 64-bit precision that a double would lose.
    if (const auto n = parseInteger(t)) return *n;
    QString decimal = t;
    decimal.replace(u',', u'.');
    // std::round rounds half away from zero: "2,5" gives 3 and "-2.5" gives -3.
    if (const auto r = parseReal(decimal)) return clampToInt64(std::round(*r));
    return 0;
}

void sortKeys(QStringList& keys) {
    QList<std::pair<QString, QString>> keyed;
    keyed.reserve(keys.size());
    for (const QString& k : keys) keyed.append({hexSortKey(k), k});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // Leading zeros are gone, so a shorter key means a smaller value. At equal length, text
        // order matches hex order because the keys are upper-cased.
        if (a.first.size() != b.first.size()) return a.first.size() < b.first.size();
        return a.first < b.first;
    });
    for (qsizetype i = 0; i < keys.size(); ++i) keys[i] = keyed[i].second;
}

}  // namespace morvel
