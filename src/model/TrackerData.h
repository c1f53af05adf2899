#pragma once
// The records of one tracker: the device with its settings and sensor table, its live status,
// one entry of its sensor table, its SIM card's data plan, a tachograph test result, and the
// constant table of device models.
//
// Devices and sensors are shared, mutable records: the device list, the selected device and the
// rows of the screens refer to the very same objects through std::shared_ptr.

#include "Json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <tsl/ordered_map.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace morvel {

// Catalogue entry and decoded scan entry, declared by their own headers.
class Sensors;
class LibUnitEntity;

// Setting id ("0004") to value, in insertion order; a replaced key keeps its place.
// (std::hash<QString> comes from <QHash>.)
using SettingsMap = tsl::ordered_map<QString, QString>;

// ---------------------------------------------------------------------------------------------

// The live status of a tracker. Every field is a text, "" until filled.
struct TrackerStatuses {
    QString imei;
    QString imsi;
    QString hwVer;  // "<hardware code> / <firmware version>"
    QString mcuVer;
    QString sim;
    QString rssi;
    QString opName;
    QString gsm;
    QString gprs;
    QString gprsIp;
    QString ntp;
    QString connect;
    QString server;  // "<host>:<port>"
    QString date;
    QString gpsSync;
    QString gpsPos;  // "<latitude>, <longitude>"
    QString hdop;
    QString satt;
    QString worktime;
    QString upload;    // mebibytes with four decimals
    QString download;  // mebibytes with four decimals

    // Reads the device server's status object. Throws JsonTypeError when `obj` is not an object
    // or a member holds an array or object.
    static TrackerStatuses fromJson(const Json& obj);

    // True when all 17 identity and state fields (all but imsi, worktime, upload, download) are "".
    bool isEmpty() const;
    // True only when all of those 17 fields are non-empty.
    bool isNotEmpty() const;

    // The 21 fields joined by ";".
    QString toString() const;

    bool operator==(const TrackerStatuses&) const = default;
};

// Writes a byte count as mebibytes with exactly four decimals ("2.0000").
QString mebibytesText(double bytes);

// ---------------------------------------------------------------------------------------------

// One entry of a device's sensor table. All fields are texts exactly as the device reports them.
struct TrackerSensors {
    QString globalId;
    QString sensorId;
    QString viewFunction;
    QString extNum;
    QString transformFunction;
    QString sensorFunction;
    QString modeFunction;
    QString ipsName;
    QString lowerLimit;
    QString upperLimit;
    QString pgn;
    QString startPos;
    QString lenth;
    QString holdTime;
    QString averaging;
    QString value;

    // Reads a sensor object; the limits are normalised by parseSensorLimit ("12,6" gives "13").
    // Throws JsonTypeError when `obj` is not an object or a member holds an array or object.
    static std::shared_ptr<TrackerSensors> fromJson(const Json& obj);
    // A sensor not yet in a table (sensorId "101", mode "3", limits "0") made from a catalogue
    // entry or from a decoded scan entry.
    static std::shared_ptr<TrackerSensors> fromCatalogSensor(const Sensors& entry);
    static std::shared_ptr<TrackerSensors> fromScannedSensor(const LibUnitEntity& entity);

    // A record from the first 15 fields of a sensor line, in the device's order; none when fewer
    // are given. The value stays "".
    static std::shared_ptr<TrackerSensors> fromFields(const QStringList& fields);

    // A new record with the same 16 field values.
    std::shared_ptr<TrackerSensors> copy() const;

    // The first 15 fields joined by ";" (the value is left out).
    QString toString() const;

    // The 15 fields a sensor line carries, in the device's order (the value is left out).
    QStringList lineFields() const;
    // The name of the first of those fields that a sensor line cannot carry as it is ("ipsName"):
    // one holding the line's separators ":" or ";" (it would shift every field after it) or a
    // control character such as CR or LF (it would end the line). None when every field fits.
    std::optional<QString> fieldUnfitForLine() const;

    bool operator==(const TrackerSensors&) const = default;
};

// Whether the text holds a control character (CR, LF, tab, NUL, DEL, ...).
bool holdsControlCharacter(const QString& text);

using TrackerSensorsPtr = std::shared_ptr<TrackerSensors>;
using SensorList = QList<TrackerSensorsPtr>;

// ---------------------------------------------------------------------------------------------

// The SIM card's data plan as the device server reports it.
struct EmnifyInfo {
    QString description;
    QString simOperator;
    QString volume;
    QString volumeTX;
    QString volumeRX;
    QString sms;
    QString smsTX;
    QString smsRX;
    QString smsLimit = QStringLiteral("10");
    QString trafficLimit = QStringLiteral("30");
    QString id;
    QString status;

    // "EmnifyInfo(description: <v>, simOperator: <v>, ..., status: <v>)"
    QString toString() const;

    bool operator==(const EmnifyInfo&) const = default;
};

// The result of a tachograph test.
struct TachoTest {
    QString canActivity;
    QString tachoId;
    QString authStatus;

    bool operator==(const TachoTest&) const = default;
};

// ---------------------------------------------------------------------------------------------

// One row of the device model table.
struct DeviceModelInfo {
    QString modelName;
    QString imagePath;
    bool is4G = false;

    // The row for the hardware code of a version text ("<hw> / <sw>" or only "<hw>"): the text
    // before the first "/", trimmed and lower-cased. None when the code is not in the table.
    static std::optional<DeviceModelInfo> fromHardwareVersion(const QString& version);

    bool operator==(const DeviceModelInfo&) const = default;
};

// The constant table of device models by lower-case hardware code.
struct DeviceModelTable {
    static const QList<std::pair<QString, DeviceModelInfo>>& rows();
    static std::optional<DeviceModelInfo> find(const QString& hardwareCode);
};

// ---------------------------------------------------------------------------------------------

// The outcome of adding a sensor to a device's table.
enum class AddSensorResult {
    success,
    maxTotalSensorsReached,
    maxBleSensorsReached,
    maxBleMacReached,
    duplicateIpsName,
};

// One tracker.
class TrackerData {
public:
    // Limits of a device's sensor table.
    static constexpr int kMaxSensors = 100;
    static constexpr int kMaxBleSensors = 25;
    static constexpr int kMaxBleMacs4G = 3;
    static constexpr int kMaxBleMacsOther = 5;
    static constexpr int kMaxIpsNameLength = 7;
    // The function code of a BLE sensor.
    static inline const QString kBleFunction = QStringLiteral("14");

    // The constructor's arguments, to be given by name:
    // TrackerData({.imei = ..., .version = ..., ...}).
    struct Fields {
        QString imei{};
        QString version{};
        TrackerStatuses statuses{};
        SensorList sensors{};
        QString source{};
        QString description{};
        QString folder{};
        QString status{};
        QString timestamp{};
        QString uuid{};
    };

    explicit TrackerData(Fields fields);
    static std::shared_ptr<TrackerData> create(Fields fields);

    // (The texts the device list's search reads of every device on each keystroke stand together.)
    QString imei;
    QString version;
    QString source;  // "SERVER" or "COM"; read through isServer() and isCom()
    QString description;
    QString folder;
    TrackerStatuses statuses;
    SettingsMap settings;
    SettingsMap originalSettings;
    SensorList sensors;
    QString status;  // "online" / "offline"
    QString timestamp;
    std::optional<EmnifyInfo> emnifyInfo;
    QString uuid;
    std::optional<TachoTest> tachoTest;
    QStringList settingKeys;

    // Where the device lives: an account device of the device server, or a device on a COM port.
    // The source is read without regard to case, here and nowhere else.
    bool isServer() const { return isServerSource(source); }
    bool isCom() const { return isComSource(source); }
    static bool isServerSource(const QString& source) {
        return source.compare(QLatin1String("SERVER"), Qt::CaseInsensitive) == 0;
    }
    static bool isComSource(const QString& source) {
        return source.compare(QLatin1String("COM"), Qt::CaseInsensitive) == 0;
    }
    // The same entry of the device list: the same IMEI from the same source.
    bool isSameEntry(const TrackerData& other) const { return imei == other.imei && source == other.source; }

    // Model table lookups by the hardware code of `version`.
    std::optional<DeviceModelInfo> modelInfo() const;
    QString displayModelName() const;  // the whole version when the model is unknown
    QString iconPath() const;          // "assets/images/kite.png" when the model is unknown
    bool is4G() const;

    // imei, source, status and timestamp joined by ";".
    QString toString() const;

    // --- Sensor-list rules -------------------------------------------------------------------

    // Whether the sensor could be added; changes nothing.
    AddSensorResult canAddSensor(const TrackerSensors& sensor) const;
    // Appends a copy of the sensor (sensorId = the count before) when canAddSensor allows it.
    // The caller's record is left unchanged.
    AddSensorResult addSensor(const TrackerSensors& sensor);

    // Whether some sensor has this IPS name, compared trimmed and without regard to case.
    bool containsIpsName(const QString& name) const;
    // The base cut to 7 characters, or, when taken, the base shortened and followed by "_1",
    // "_2", ... so that the name has at most 7 characters and is free.
    QString generateUniqueIpsName(const QString& base) const;
    // prefix + n for n = startIndex, startIndex + 1, ..., the prefix shortened so that the name
    // has at most 7 characters; the first free name.
    QString generateSequentialIpsName(const QString& prefix, std::int64_t startIndex = 0) const;

    int bleSensorsCount() const;
    QSet<QString> uniqueBleMacs() const;
    int maxBleUniqueMacs() const;

    // Replace the table by, or append to it, copies of the given sensors, then renumber.
    // Neither applies the limits.
    void replaceSensors(SensorList list);
    void mergeSensors(SensorList list);
    // Sets each sensor's sensorId to its position in the table.
    void updateSensorsID();

    // The table in the form of the server upload: one object per sensor with integer fields.
    Json sensorsToJson() const;
};

using TrackerDataPtr = std::shared_ptr<TrackerData>;

}  // namespace morvel
