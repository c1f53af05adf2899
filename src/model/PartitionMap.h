#pragma once
// The hardware partition map (settings/config.json): for each hardware code, CPU firmware version
// and MCU firmware version, the partitions (feature sets) that the firmware holds and the catalogue
// sensors each of them allows.
//
// Reading is lenient about shape: a level key that is missing or not an object gives an empty map,
// and members that are not objects are skipped. The one refusal is a "sensors" array holding
// anything but texts, and a document that is not an object; both throw JsonTypeError.

#include "Json.h"

#include <QString>
#include <QStringList>

#include <tsl/ordered_map.h>

namespace morvel {

// The catalogue ids that one partition allows (decimal global ids, as texts).
class PartitionMap {
public:
    QStringList sensors;

    static PartitionMap fromJson(const Json& obj);
    QString toString() const;
};

// The partitions of one hardware, CPU and MCU combination, by partition name ("standard", "can",
// "can2", "ble", "fls", "canlog", "tacho", ...), in document order. Empty: no partition-dependent
// sensor category.
class McuMap {
public:
    tsl::ordered_map<QString, PartitionMap> partitionMap;

    static McuMap fromJson(const Json& obj);
    bool has(const QString& partition) const { return partitionMap.find(partition) != partitionMap.end(); }
    // The partition of that name; none gives an empty one.
    PartitionMap partition(const QString& name) const;
    bool isEmpty() const { return partitionMap.empty(); }
    QString toString() const;
};

// One CPU firmware version: its MCU versions. "default" is the MCU entry of the CPU entry "default".
class CpuMap {
public:
    tsl::ordered_map<QString, McuMap> mcuMap;

    static CpuMap fromJson(const Json& obj);
    // The entry of exactly that MCU version, or an empty McuMap.
    McuMap getPartitionMap(const QString& mcu) const;
};

// One hardware code: its CPU versions; "default" serves the CPU versions that are not listed.
class HW {
public:
    tsl::ordered_map<QString, CpuMap> cpuMap;

    static HW fromJson(const Json& obj);
    // The listed CPU version's entry for mcu; for an unlisted CPU version the "default" CPU entry's
    // "default" MCU entry, whatever mcu is; else an empty McuMap.
    McuMap getPartitionMap(const QString& cpu, const QString& mcu) const;
};

// The whole document.
class Config {
public:
    tsl::ordered_map<QString, HW> hwMap;

    // Throws JsonTypeError when the document is not an object or a "sensors" array holds a non-text.
    static Config fromJson(const Json& document);
    // The partitions of the combination; an unknown hardware code gives an empty McuMap.
    // Callers pass the version's text before the first "/" as hw, the text between the first and the
    // second "/" as cpu (each without blanks), and the device's MCU version as mcu.
    McuMap getPartition(const QString& hw, const QString& cpu, const QString& mcu) const;
    QString toString() const;
};

}  // namespace morvel
