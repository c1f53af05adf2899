#pragma once
// One entry of a sensor catalogue (the simple, CAN bus, BLE, CAN-Log and tachograph catalogues
// that ship with the application) and the row model of the catalogue tables.

#include "Json.h"

#include <QList>
#include <QString>

#include <tsl/ordered_map.h>

#include <cstdint>
#include <string_view>

namespace morvel {

// Value labels of a catalogue entry: value text to label, in document order.
using SensorValueNames = tsl::ordered_map<QString, QString>;

class Sensors {
public:
    std::int64_t globalID = 0;  // catalogue id; 2800, 2801, 2802 are the fuel-level templates
    QString ipsName;            // default sensor name
    QString sensorNameUA;
    QString sensorNameEN;
    std::int64_t viewFunction = 0;       // ViewFunction code
    std::int64_t extNum = 0;             // source number
    std::int64_t transformFunction = 0;  // TransformFunction code
    std::int64_t sensorFunction = 0;     // function code (14 = BLE)
    QString unit;
    double offset = 0;
    double resolution = 0;
    std::int64_t startPos = 0;  // start bit
    std::int64_t lenth = 0;     // length in bits
    double dataRangeDown = 0;
    double dataRangeUp = 0;
    QString fullPgn;  // PGN or identifier text; becomes a new sensor's pgn
    double value = 0;
    QString hexValue;
    std::int64_t holdTime = 0;
    std::int64_t averaging = 0;
    SensorValueNames valeNames;
    QList<std::int64_t> availableModeFunction;

    // Reads one catalogue object. Integer fields must be JSON integers, text fields strings,
    // "pgn" an integer (its value is not kept), "availableModeFunction" a list of integers;
    // otherwise JsonTypeError is thrown. Real fields take a number or a numeric string and give
    // 0 for anything else. Missing keys and nulls give the defaults.
    static Sensors fromJson(const Json& obj);

    // A blank entry: ipsName "Unknown", everything else empty or 0.
    static Sensors empty();

    // The value labels as a JSON object (document order kept).
    Json valeNamesToJson() const;

    // "Sensor(<globalID>, <ipsName>, <unit>)", for diagnostics.
    QString toString() const;

    bool operator==(const Sensors&) const = default;
};

// One row of a catalogue table.
struct ProxieSensor {
    Sensors sensor;
    bool isChecked = false;
};

// Lenient readers shared by the catalogue and the decoded scan records.
namespace json {
// A number, or a string read as a decimal number (blanks around it allowed; unreadable gives 0);
// missing, null or any other type gives 0. Never throws for a member of an object.
double looseReal(const Json& obj, std::string_view key);
// Any JSON value as text: strings as they are, numbers and booleans in their text form,
// null as "", arrays and objects as compact JSON.
QString anyToText(const Json& value);
}  // namespace json

}  // namespace morvel
