// The rules that keep a device's sensor table valid: at most 100 sensors, IPS names unique
// without regard to case, at most 25 BLE sensors and a limited number of BLE transmitters.

#include "Json.h"
#include "Log.h"
#include "Numbers.h"
#include "Parsers.h"
#include "TrackerData.h"

#include <limits>

namespace morvel {

namespace {

bool isBle(const TrackerSensors& s) { return s.sensorFunction == TrackerData::kBleFunction; }

std::int64_t integerOrZero(const QString& text) { return parseInteger(text).value_or(0); }

// The name for suffix n: the head of `base` that leaves room for the suffix within 7 characters.
QString fitName(const QString& base, const QString& suffix) {
    const qsizetype keep = std::max<qsizetype>(0, TrackerData::kMaxIpsNameLength - suffix.size());
    return (base.left(keep) + suffix).left(TrackerData::kMaxIpsNameLength);
}

}  // namespace

bool TrackerData::containsIpsName(const QString& name) const {
    const QString wanted = name.trimmed().toLower();
    for (const auto& s : sensors) {
        if (s && s->ipsName.trimmed().toLower() == wanted) return true;
    }
    return false;
}

int TrackerData::bleSensorsCount() const {
    int count = 0;
    for (const auto& s : sensors) {
        if (s && isBle(*s)) ++count;
    }
    return count;
}

QSet<QString> TrackerData::uniqueBleMacs() const {
    QSet<QString> macs;
    for (const auto& s : sensors) {
        if (s && isBle(*s)) macs.insert(s->pgn);
    }
    return macs;
}

int TrackerData::maxBleUniqueMacs() const { return is4G() ? kMaxBleMacs4G : kMaxBleMacsOther; }

AddSensorResult TrackerData::canAddSensor(const TrackerSensors& sensor) const {
    if (sensors.size() >= kMaxSensors) return AddSensorResult::maxTotalSensorsReached;
    if (containsIpsName(sensor.ipsName)) return AddSensorResult::duplicateIpsName;
    if (!isBle(sensor)) return AddSensorResult::success;
    if (bleSensorsCount() >= kMaxBleSensors) return AddSensorResult::maxBleSensorsReached;
    const QSet<QString> macs = uniqueBleMacs();
    if (macs.size() >= maxBleUniqueMacs() && !macs.contains(sensor.pgn)) return AddSensorResult::maxBleMacReached;
    return AddSensorResult::success;
}

AddSensorResult TrackerData::addSensor(const TrackerSensors& sensor) {
    const AddSensorResult result = canAddSensor(sensor);
    if (result != AddSensorResult::success) return result;
    auto added = sensor.copy();
    added->sensorId = QString::number(sensors.size());
    sensors.append(std::move(added));
    return AddSensorResult::success;
}

QString TrackerData::generateUniqueIpsName(const QString& base) const {
    const QString cut = base.left(kMaxIpsNameLength);
    if (!containsIpsName(cut)) return cut;
    // Names for n up to 999999 are all different, so a free one is found within
    // (number of sensors + 1) steps for any table this side of a million sensors.
    QString candidate;
    for (std::int64_t n = 1; n < std::numeric_limits<std::int64_t>::max(); ++n) {
        candidate = fitName(cut, QStringLiteral("_") + QString::number(n));
        if (!containsIpsName(candidate)) return candidate;
    }
    return candidate;
}

QString TrackerData::generateSequentialIpsName(const QString& prefix, std::int64_t startIndex) const {
    // A suffix of 8 digits or more would make the name longer than 7 characters; such names are
    // cut to 7 like every other generated name.
    QString candidate;
    for (std::int64_t n = startIndex;; ++n) {
        candidate = fitName(prefix, QString::number(n));
        if (!containsIpsName(candidate) || n == std::numeric_limits<std::int64_t>::max()) return candidate;
    }
}

void TrackerData::updateSensorsID() {
    for (qsizetype i = 0; i < sensors.size(); ++i) {
        if (!sensors[i]) {
            log(QStringLiteral("[updateSensorsID] ERROR: no sensor record at position %1").arg(i));
            return;
        }
        sensors[i]->sensorId = QString::number(i);
    }
}

void TrackerData::replaceSensors(SensorList list) {
    sensors.clear();
    for (const auto& s : list) {
        if (s) sensors.append(s->copy());
    }
    updateSensorsID();
}

void TrackerData::mergeSensors(SensorList list) {
    for (const auto& s : list) {
        if (s) sensors.append(s->copy());
    }
    updateSensorsID();
}

Json TrackerData::sensorsToJson() const {
    Json list = Json::array();
    for (const auto& s : sensors) {
        if (!s) continue;
        Json e = Json::object();
        e["globalId"] = integerOrZero(s->globalId);
        e["sensorId"] = integerOrZero(s->sensorId);
        e["viewFunction"] = integerOrZero(s->viewFunction);
        e["extNum"] = integerOrZero(s->extNum);
        e["transformFunction"] = integerOrZero(s->transformFunction);
        e["sensorFunction"] = integerOrZero(s->sensorFunction);
        e["modeFunction"] = integerOrZero(s->modeFunction);
        e["ipsName"] = json::toStd(s->ipsName);
        e["lowerLimit"] = parseSensorLimit(s->lowerLimit);
        e["upperLimit"] = parseSensorLimit(s->upperLimit);
        e["pgn"] = json::toStd(s->pgn);
        e["startPos"] = integerOrZero(s->startPos);
        e["lenth"] = integerOrZero(s->lenth);
        e["holdTime"] = integerOrZero(s->holdTime);
        e["averaging"] = integerOrZero(s->averaging);
        list.push_back(std::move(e));
    }
    return list;
}

}  // namespace morvel
