/*
 * Builds the nested partition lookup from a parsed document, one level at a time. Config holds
 * hardware codes, each HW holds CPU versions, each CpuMap holds MCU versions, and each McuMap
 * holds named partitions with their sensor ids. The readLevel template fills each level's map by
 * calling the next level's fromJson on every member that is an object, so one call to
 * Config::fromJson reads the whole tree. Lookups walk down the same levels, and a miss at any
 * level gives an empty value rather than an error.
 */
#include "PartitionMap.h"

namespace morvel {

namespace {

// The members of obj[key] that are objects, in document order; nothing when obj[key] is not an object.
template <typename Record, typename Map>
void readLevel(const Json& obj, std::string_view key, Map& into) {
    if (!obj.is_object()) return;
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_object()) return;
    for (const auto& [name, value] : it->items()) {
        if (!value.is_object()) continue;
        into.insert_or_assign(json::toQString(name), Record::fromJson(value));
    }
}

}  // namespace

PartitionMap PartitionMap::fromJson(const Json& obj) {
    PartitionMap result;
    if (!obj.is_object()) return result;
    const auto it = obj.find("sensors");
    // A missing "sensors" key, or one that is not an array, gives a partition with no sensors.
    // Only a non-text element inside the array is refused, by the throw below.
    if (it == obj.end() || !it->is_array()) return result;
    for (const Json& item : *it) {
        if (!item.is_string()) throw JsonTypeError(std::string("sensors: expected string, got ") + item.type_name());
        result.sensors.append(json::toQString(item.get_ref<const std::string&>()));
    }
    return result;
}

QString PartitionMap::toString() const {
    // For example, sensors "12" and "40" give "[12, 40]", and no sensors give "[]".
    return QStringLiteral("[") + sensors.join(QStringLiteral(", ")) + QStringLiteral("]");
}

McuMap McuMap::fromJson(const Json& obj) {
    McuMap result;
    readLevel<PartitionMap>(obj, "partitionMap", result.partitionMap);
    return result;
}

PartitionMap McuMap::partition(const QString& name) const {
    const auto it = partitionMap.find(name);
    // An unknown name gives a partition with no sensors, which looks the same as a listed
    // partition that is empty.
    return it == partitionMap.end() ? PartitionMap{} : it->second;
}

QString McuMap::toString() const {
    QStringList parts;
    for (const auto& [name, partition] : partitionMap) parts.append(name + QStringLiteral(": ") + partition.toString());
    return QStringLiteral("{") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
}

CpuMap CpuMap::fromJson(const Json& obj) {
    CpuMap result;
    readLevel<McuMap>(obj, "mcuMap", result.mcuMap);
    return result;
}

McuMap CpuMap::getPartitionMap(const QString& mcu) const {
    const auto it = mcuMap.find(mcu);
    return it == mcuMap.end() ? McuMap{} : it->second;
}

HW HW::fromJson(const Json& obj) {
    HW result;
    readLevel<CpuMap>(obj, "cpuMap", result.cpuMap);
    return result;
}

McuMap HW::getPartitionMap(const QString& cpu, const QString& mcu) const {
    // A listed CPU is used even when it lacks this mcu; the result is then an empty McuMap, with
    // no fall back to "default".
    if (const auto it = cpuMap.find(cpu); it != cpuMap.end()) return it->second.getPartitionMap(mcu);
    const QString fallback = QStringLiteral("default");
    // For example, with cpu "7" unlisted and mcu "3", this returns
    // cpuMap["default"].mcuMap["default"]; the mcu asked for plays no part.
    if (const auto it = cpuMap.find(fallback); it != cpuMap.end()) return it->second.getPartitionMap(fallback);
    return {};
}

Config Config::fromJson(const Json& document) {
    // Checked before anything is read, so a document that is not an object throws, while a lower
    // level of the wrong shape only gives an empty map.
    json::requireObject(document, "partition map");
    Config result;
    readLevel<HW>(document, "hwMap", result.hwMap);
    return result;
}

McuMap Config::getPartition(const QString& hw, const QString& cpu, const QString& mcu) const {
    const auto it = hwMap.find(hw);
    return it == hwMap.end() ? McuMap{} : it->second.getPartitionMap(cpu, mcu);
}

QString Config::toString() const {
    QStringList parts;
    for (const auto& [code, hardware] : hwMap) {
        QStringList cpus;
        for (const auto& [cpu, cpuEntry] : hardware.cpuMap) {
            QStringList mcus;
            for (const auto& [mcu, mcuEntry] : cpuEntry.mcuMap)
                mcus.append(mcu + QStringLiteral(": ") + mcuEntry.toString());
            cpus.append(cpu + QStringLiteral(": {") + mcus.join(QStringLiteral(", ")) + QStringLiteral("}"));
        }
        parts.append(code + QStringLiteral(": {") + cpus.join(QStringLiteral(", ")) + QStringLiteral("}"));
    }
    // For example, hardware "A", CPU "1", MCU "2" and partition "can" holding sensor "5" give
    // "hwMap: {A: {1: {2: {can: [5]}}}}".
    return QStringLiteral("hwMap: {") + parts.join(QStringLiteral(", ")) + QStringLiteral("}");
}

}  // namespace morvel
