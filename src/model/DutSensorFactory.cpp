/*
 * Builds fuel-level sensor records from a bus address and a catalogue template, and counts how
 * many of the ten sensor slots are still free. availableSlots counts the existing sensors whose
 * extNum falls in the DUT range. build first checks the address and that the template's globalID
 * matches the chosen kind. It then copies the template's numeric fields into the record as strings
 * and fixes the remaining fields to constant values.
 */
#include "DutSensorFactory.h"

#include "Numbers.h"
#include "Sensors.h"

namespace morvel {

namespace {

// A sensor takes a slot when its extNum parses as an integer inside this inclusive range; an
// extNum that does not parse takes none.
constexpr std::int64_t kFirstDutSource = 81;
constexpr std::int64_t kLastDutSource = 85;

// For address 12: fuelLevel gives "fL12S", fuelLevelFiltered gives "fL12FS", and temperature gives
// "fTfls12". A value outside the enum gives an empty name.
QString dutIpsName(DutSensorType type, int address) {
    const QString a = QString::number(address);
    switch (type) {
    case DutSensorType::fuelLevel:
        return QStringLiteral("fL") + a + QStringLiteral("S");
    case DutSensorType::fuelLevelFiltered:
        return QStringLiteral("fL") + a + QStringLiteral("FS");
    case DutSensorType::temperature:
        return QStringLiteral("fTfls") + a;
    }
    return {};
}

}  // namespace

// The enum values are themselves the catalogue ids, so the cast is the id.
int dutGlobalId(DutSensorType type) { return static_cast<int>(type); }

QString ArgumentError::toString() const {
    return QStringLiteral("Invalid argument (") + name + QStringLiteral("): ") + message;
}

// Null entries are skipped. Three sensors in range leave 7 slots; twelve leave 0, clamped rather
// than negative.
int DutSensorFactory::availableSlots(const SensorList& sensors) {
    int used = 0;
    for (const auto& s : sensors) {
        if (!s) continue;
        const auto ext = parseInteger(s->extNum);
        if (ext && *ext >= kFirstDutSource && *ext <= kLastDutSource) ++used;
    }
    return used >= kMaxDutSensors ? 0 : kMaxDutSensors - used;
}

DutBuildResult DutSensorFactory::build(const DutSensorDraft& draft, const Sensors& templ) {
    if (draft.address < kMinAddress || draft.address > kMaxAddress) {
        return {nullptr, ArgumentError{QStringLiteral("address"), QStringLiteral("Must be between 1 and 254.")}};
    }
    const int globalId = dutGlobalId(draft.type);
    if (templ.globalID != globalId) {
        return {nullptr, ArgumentError{QStringLiteral("template.globalID"),
                                       QStringLiteral("Does not match the selected DUT sensor type.")}};
    }
    auto s = std::make_shared<TrackerSensors>();
    s->globalId = QString::number(globalId);
    s->sensorId = QStringLiteral("101");
    // Temperature sensors always get view function 1; the other kinds keep the template's value.
    s->viewFunction =
        draft.type == DutSensorType::temperature ? QStringLiteral("1") : QString::number(templ.viewFunction);
    s->extNum = QString::number(templ.extNum);
    s->transformFunction = QString::number(templ.transformFunction);
    s->sensorFunction = QString::number(templ.sensorFunction);
    s->modeFunction = QStringLiteral("3");
    s->ipsName = dutIpsName(draft.type, draft.address);
    s->lowerLimit = QStringLiteral("0");
    s->upperLimit = QStringLiteral("0");
    // The address is stored as upper-case hex: address 200 gives "C8".
    s->pgn = QString::number(draft.address, 16).toUpper();
    s->startPos = QString::number(templ.startPos);
    s->lenth = QString::number(templ.lenth);
    s->holdTime = QString::number(templ.holdTime);
    s->averaging = QString::number(templ.averaging);
    s->value = QStringLiteral("0");
    return {std::move(s), std::nullopt};
}

}  // namespace morvel
