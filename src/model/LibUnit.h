#pragma once
// A sensor found in decoded bus scan data, as the decode server describes it, and the decoders
// that the decode server offers for each kind of scan.

#include "Json.h"

#include <QList>
#include <QString>

#include <tsl/ordered_map.h>

#include <cstdint>
#include <optional>

namespace morvel {

// The decoders of the decode server; name() is what a decode request sends.
enum class ScanDecoder {
    fmsdecoder,      // lines of a CAN scan
    bledecoder,      // lines of a BLE scan
    canlogdecoder,   // lines of a CAN-Log scan
    can2fmsdecoder,  // lines of a CAN2 scan
};

// "fmsdecoder", "bledecoder", ...
QString scanDecoderName(ScanDecoder decoder);
// "ScanDecoder.fmsdecoder", ...
QString toString(ScanDecoder decoder);
// The decoder of that exact name, or none.
std::optional<ScanDecoder> scanDecoderFromName(const QString& name);

// Value labels of a decoded sensor: value to label, in the order of the reply.
using ScanValueNames = tsl::ordered_map<double, QString>;

class LibUnitEntity {
public:
    std::int64_t globalID = 0;  // catalogue id of the sensor
    QString ipsName;            // short sensor name
    QString sensorNameUA = QStringLiteral("Невідомий");
    QString sensorNameEN = QStringLiteral("Unknown");
    std::int64_t viewFunction = 0;
    std::int64_t extNum = 0;
    std::int64_t transformFunction = 0;
    std::int64_t sensorFunction = 0;
    QString unit;
    double offset = 0;
    double resolution = 0;
    std::int64_t pgn = 0;
    std::int64_t startPos = 0;
    std::int64_t lenth = 0;
    double dataRangeDown = 0;
    double dataRangeUp = 0;
    QString fullPgn;
    double value = 0;  // the decoded value
    QString hexValue;  // the raw value in hexadecimal
    std::int64_t holdTime = 0;
    std::int64_t averaging = 0;
    ScanValueNames valeNames;
    QList<std::int64_t> availableModeFunction;

    // The 23 fields in order joined by ";", for diagnostics.
    QString toString() const;

    bool operator==(const LibUnitEntity&) const = default;
};

// A decoded sensor read from one object of the decode server's reply.
class LibUnitModel : public LibUnitEntity {
public:
    // Integer fields must be JSON integers (a real such as 65265.0 is refused), text fields
    // strings, "availableModeFunction" a list of integers: otherwise JsonTypeError is thrown and
    // the whole entry fails. Decimal fields take a number or a numeric string, else 0. A faulty
    // "valeNames" is logged and leaves the labels empty; the rest of the entry is still read.
    static LibUnitModel fromJson(const Json& obj);
};

}  // namespace morvel
