/*
 * Turns a hex payload into the rows of a bit grid and holds the rest of the raw bit-range editor
 * as free functions over texts, with no shared state. tapBit yields start and length texts that
 * BitRange::fromTexts reads back and checkRange vets. buildRawSensor then takes its codes from
 * rawCodes and its id from the held template or rawTemplateGlobalId. proposeRawIpsName finds the
 * device's last sensor of the kind through isRawKindSensor, which uses those same template ids.
 */
#include "RawBitGrid.h"

#include "model/Numbers.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

namespace morvel {

namespace {

const QString kBle = QStringLiteral("BLE");
const QString kCan = QStringLiteral("CAN");
const QString kCan2 = QStringLiteral("CAN2");
const QString kCanLog = QStringLiteral("CANLOG");

// The fallback id of a sensor whose kind is not known.
constexpr std::int64_t kUnknownKindId = 10000;

bool isHexDigit(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

std::int64_t integerOrZero(const QString& text) { return parseInteger(text).value_or(0); }

}  // namespace

PayloadPairs splitPayload(const QString& hex) {
    PayloadPairs out;
    // Rounds the size down to even: "ABC" gives the pair "AB" and the dropped digit 'C', and an
    // empty text gives neither.
    const qsizetype whole = hex.size() / 2 * 2;
    for (qsizetype i = 0; i < whole; i += 2) out.pairs << hex.mid(i, 2);
    if (whole < hex.size()) out.droppedDigit = hex.back();
    return out;
}

QList<GridRow> gridRows(const QString& hex, const QString& scanType, bool reverse) {
    QStringList pairs = splitPayload(hex).pairs;
    if (reverse) std::reverse(pairs.begin(), pairs.end());
    const bool bleLabels = scanType == kBle;
    QList<GridRow> rows;
    rows.reserve(pairs.size());
    for (int r = 0; r < pairs.size(); ++r) {
        GridRow row;
        row.pair = pairs[r];
        row.firstBit = r * 8;
        // With four pairs reversed on a CAN kind, row 0 shows the last pair and is labelled 3. BLE
        // labels by row in both orders, and firstBit always follows the row.
        row.byteNumber = bleLabels || !reverse ? r : int(pairs.size()) - 1 - r;
        if (isHexDigit(row.pair[0]) && isHexDigit(row.pair[1])) {
            const int value = row.pair.toInt(nullptr, 16);
            // Most significant bit first: "A5" is 165, giving 1,0,1,0,0,1,0,1. Each pair has
            // exactly two characters, so pair[1] is always in range.
            for (int c = 0; c < 8; ++c) row.bits[c] = (value >> (7 - c)) & 1;
        }
        rows << row;
    }
    return rows;
}

bool offersByteOrder(const QString& scanType) { return scanType == kCan || scanType == kCan2 || scanType == kBle; }

BitRange BitRange::fromTexts(const QString& start, const QString& length) {
    return {integerOrZero(start), integerOrZero(length)};
}

TapOutcome tapBit(std::optional<int> firstTapped, int bit) {
    // A first tap on 5 waits on 5 with start "5" and length "1". A second tap on 2 clears the wait
    // and gives start "2" and length "4", which is bits 2 to 5.
    if (!firstTapped) return {bit, QString::number(bit), QStringLiteral("1")};
    const int low = std::min(*firstTapped, bit);
    const int high = std::max(*firstTapped, bit);
    return {std::nullopt, QString::number(low), QString::number(high - low + 1)};
}

RangeProblem checkRange(const BitRange& range) {
    if (range.length > 64) return RangeProblem::longerThan64;
    if (range.length < 1) return RangeProblem::shorterThan1;
    // The length is 1 to 64 here, so only a start near the top of the range could overflow.
    if (range.start > kRawPacketBits - range.length) return RangeProblem::beyondPacket;
    return RangeProblem::none;
}

RawCodes rawCodes(std::int64_t bits, const QString& scanType, bool reverse) {
    const QStringList candidates = TransformFunction::listbyLength(bits);
    QString chosen = candidates.value(0);
    // The first candidate is taken, except that BLE in reverse takes the second when exactly two
    // are offered. An unknown name falls back to us8, and a transform with no views falls back to
    // u8.
    if (scanType == kBle && reverse && candidates.size() == 2) chosen = candidates[1];
    const TransformFunction transform = TransformFunction::fromName(chosen).value_or(TransformFunction::us8);
    const QList<ViewFunction> views = ViewFunction::getAvailableViewFunctions(transform);
    return {transform, views.isEmpty() ? ViewFunction(ViewFunction::u8) : views.first()};
}

RawCatalogue rawCatalogueOf(const QString& scanType) {
    if (scanType == kBle) return RawCatalogue::ble;
    if (scanType == kCan || scanType == kCan2) return RawCatalogue::can;
    if (scanType == kCanLog) return RawCatalogue::canLog;
    return RawCatalogue::none;
}

std::optional<std::int64_t> rawTemplateGlobalId(const QString& scanType, bool reverse) {
    if (scanType == kBle) return reverse ? 9999 : 10000;
    if (scanType == kCan) return reverse ? 4999 : 5000;
    if (scanType == kCan2) return reverse ? 4997 : 4998;
    if (scanType == kCanLog) return 8500;
    return std::nullopt;
}

std::optional<Sensors> findRawTemplate(const QList<Sensors>& catalogue, std::int64_t globalId) {
    for (const Sensors& entry : catalogue)
        if (entry.globalID == globalId) return entry;
    return std::nullopt;
}

bool isRawKindSensor(const TrackerSensors& sensor, const QString& scanType) {
    // For BLE the function code alone suffices. Otherwise the global id must parse and equal the
    // kind's template id in either order, so an unknown kind never matches.
    if (scanType == kBle && sensor.sensorFunction == TrackerData::kBleFunction) return true;
    const std::optional<std::int64_t> id = parseInteger(sensor.globalId);
    if (!id) return false;
    for (bool reverse : {false, true})
        if (rawTemplateGlobalId(scanType, reverse) == id) return true;
    return false;
}

QString rawNamePrefix(const QString& scanType) {
    if (scanType == kBle) return QStringLiteral("ble");
    if (scanType == kCan || scanType == kCan2) return QStringLiteral("spn");
    if (scanType == kCanLog) return QStringLiteral("cl");
    return {};
}

QString proposeRawIpsName(const TrackerData& device, const QString& scanType) {
    QString prefix = rawNamePrefix(scanType);
    TrackerSensorsPtr last;
    for (const auto& s : device.sensors)
        if (s && isRawKindSensor(*s, scanType)) last = s;
    if (last) {
        // A lazy prefix and trailing digits: "ble7" gives "ble" and 7, so the proposal uses 8. A
        // name of digits only has an empty prefix and falls back to the kind's prefix with 0.
        static const QRegularExpression numbered(QStringLiteral("^(.*?)(\\d+)$"));
        const QRegularExpressionMatch m = numbered.match(last->ipsName);
        if (m.hasMatch() && !m.captured(1).isEmpty()) {
            // A run of digits too long for a number starts from the largest one.
            const std::int64_t n = parseInteger(m.captured(2)).value_or(std::numeric_limits<std::int64_t>::max() - 1);
            const std::int64_t next = n < std::numeric_limits<std::int64_t>::max() ? n + 1 : n;
            return device.generateSequentialIpsName(m.captured(1), next);
        }
        // A name without trailing digits, such as "temp", becomes the prefix with number 0.
        if (!m.hasMatch() && !last->ipsName.isEmpty()) prefix = last->ipsName;
    }
    return device.generateSequentialIpsName(prefix, 0);
}

TrackerSensors buildRawSensor(const RawSensorForm& form) {
    const BitRange range = BitRange::fromTexts(form.start, form.length);
    // The codes follow the parsed length, while startPos and lenth keep the texts as typed.
    const RawCodes codes = rawCodes(range.length, form.scanType, form.reverse);
    const auto number = [](std::int64_t v) { return QString::number(v); };
    TrackerSensors s;
    // Without a template or a known kind, the id falls back to kUnknownKindId.
    s.globalId = form.templ ? number(form.templ->globalID)
                            : number(rawTemplateGlobalId(form.scanType, form.reverse).value_or(kUnknownKindId));
    s.sensorId = QStringLiteral("101");
    s.viewFunction = number(codes.view.code());
    s.extNum = form.templ ? number(form.templ->extNum) : QStringLiteral("0");
    s.transformFunction = number(codes.transform.code());
    s.sensorFunction = form.scanType == kBle ? TrackerData::kBleFunction : QStringLiteral("12");
    s.modeFunction = QStringLiteral("3");
    s.ipsName = form.ipsName;
    s.lowerLimit = QStringLiteral("0");
    s.upperLimit = QStringLiteral("0");
    s.pgn = form.pgn;
    s.startPos = form.start;
    s.lenth = form.length;
    s.holdTime = form.templ ? number(form.templ->holdTime) : QStringLiteral("0");
    s.averaging = form.templ ? number(form.templ->averaging) : QStringLiteral("0");
    s.value = QStringLiteral("0");
    return s;
}

}  // namespace morvel
