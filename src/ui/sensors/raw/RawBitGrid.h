#pragma once
// The raw bit-range editor decided without widgets: a payload as a grid of bits in either byte
// order, the two-tap selection, the limits of a range, the codes of the sensor that reads it, the
// catalogue template of each bus kind and the IPS name the editor proposes.

#include "model/Sensors.h"
#include "model/TrackerData.h"
#include "model/ViewFunctions.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

namespace morvel {

// The payload cut into pairs of hex digits from the left. A last single digit is dropped and
// reported in `droppedDigit`.
struct PayloadPairs {
    QStringList pairs;
    std::optional<QChar> droppedDigit;
};
PayloadPairs splitPayload(const QString& hex);

// One displayed byte of the grid.
struct GridRow {
    int byteNumber = 0;          // the "D<n>" label's number
    QString pair;                // the two digits as given (the VAL cell)
    std::array<bool, 8> bits{};  // most significant first; all clear when the pair is not hex
    int firstBit = 0;            // the index of bits[0]
};

// The displayed bytes: the pairs, reversed in the order "Reverse"; row r holds the bits r * 8 to
// r * 8 + 7. The label names the row for "BLE" and the byte's place in the payload for the CAN
// kinds. A dropped odd digit is left out before the order is applied.
QList<GridRow> gridRows(const QString& hex, const QString& scanType, bool reverse);

// Whether the kind offers the byte-order switch ("CAN", "CAN2" and "BLE").
bool offersByteOrder(const QString& scanType);

// A range of bits typed as texts: a text that is not a decimal integer counts as 0.
struct BitRange {
    std::int64_t start = 0;
    std::int64_t length = 0;

    static BitRange fromTexts(const QString& start, const QString& length);
    // The last bit, or -1 when the length is below 1.
    std::int64_t end() const { return length < 1 ? -1 : start + length - 1; }
    bool selects(std::int64_t bit) const { return length >= 1 && bit >= start && bit <= end(); }
};

// The state of the two-tap selection and the field texts it leaves.
struct TapOutcome {
    std::optional<int> firstTapped;
    QString start;
    QString length;
};
// A tap on bit `bit`: the first tap selects that bit alone and waits for the second; the second
// selects from the smaller to the larger of the two.
TapOutcome tapBit(std::optional<int> firstTapped, int bit);

// What the editor refuses before it builds a sensor.
enum class RangeProblem { none, longerThan64, shorterThan1, beyondPacket };
RangeProblem checkRange(const BitRange& range);
inline constexpr std::int64_t kRawPacketBits = 256;

// The transform and view of a sensor of `bits` bits of the kind in the byte order.
struct RawCodes {
    TransformFunction transform;
    ViewFunction view;
};
RawCodes rawCodes(std::int64_t bits, const QString& scanType, bool reverse);

// Which catalogue of the state holds a kind's templates.
enum class RawCatalogue { ble, can, canLog, none };
RawCatalogue rawCatalogueOf(const QString& scanType);
// The catalogue id of the kind's template in the byte order ("CANLOG" has one order only); none
// for an unknown kind.
std::optional<std::int64_t> rawTemplateGlobalId(const QString& scanType, bool reverse);
// The first entry of the catalogue with that id.
std::optional<Sensors> findRawTemplate(const QList<Sensors>& catalogue, std::int64_t globalId);

// Whether the device sensor was cut out of raw data of the kind: its global id is one of the
// kind's template ids, or, for "BLE", its function is "14".
bool isRawKindSensor(const TrackerSensors& sensor, const QString& scanType);
// "ble", "spn", "cl"; "" for an unknown kind.
QString rawNamePrefix(const QString& scanType);
// The IPS name the editor proposes for the next sensor of the kind on the device.
QString proposeRawIpsName(const TrackerData& device, const QString& scanType);

// What the user typed, and the template held.
struct RawSensorForm {
    QString scanType{};
    bool reverse = false;
    std::optional<Sensors> templ{};
    QString ipsName{};
    QString pgn{};
    QString start{};
    QString length{};
};
// The sensor the editor adds. Without a template the global id is the kind's own template id
// (so that the sensor counts as one of its kind), and the source number, hold time and averaging
// are "0".
TrackerSensors buildRawSensor(const RawSensorForm& form);

}  // namespace morvel
