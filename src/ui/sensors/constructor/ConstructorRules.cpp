/*
 * Decides the fuel-level constructor's inputs without touching widgets. An address is parsed and
 * checked against the factory's bounds, the offered kinds come from one fixed list, and each kind
 * maps to a label in the current language. The kind's catalogue template is found by the global id
 * of that kind.
 */
#include "ConstructorRules.h"

#include "model/Numbers.h"
#include "kit/AppLocalizations.h"

namespace morvel {

std::optional<int> parseDutAddress(const QString& text) {
    const std::optional<std::int64_t> value = parseInteger(text);
    // An out-of-range value is rejected while still 64-bit, so the narrowing cast below never
    // truncates: "99999999999" parses but comes back as none.
    if (!value || *value < DutSensorFactory::kMinAddress || *value > DutSensorFactory::kMaxAddress) return std::nullopt;
    return int(*value);
}

const QList<DutSensorType>& dutKinds() {
    // The list is built once, on the first call, so the returned reference stays valid for the
    // program's life.
    static const QList<DutSensorType> kinds{DutSensorType::fuelLevel, DutSensorType::fuelLevelFiltered,
                                            DutSensorType::temperature};
    return kinds;
}

QString dutKindLabel(DutSensorType type) {
    const AppLocalizations& t = AppLocalizations::current();
    switch (type) {
    case DutSensorType::fuelLevel:
        return t.fuelLevelLabel();
    case DutSensorType::fuelLevelFiltered:
        return t.fuelLevelFilteredLabel();
    case DutSensorType::temperature:
        return t.temperaturesLabel();
    }
    // Reached only for a value outside the three listed kinds, which gets an empty label.
    return {};
}

std::optional<Sensors> findDutTemplate(const QList<Sensors>& catalogue, DutSensorType type) {
    const std::int64_t id = dutGlobalId(type);
    // The catalogue is walked from the back, so when several entries share the id, the last one is
    // returned.
    for (auto it = catalogue.crbegin(); it != catalogue.crend(); ++it)
        if (it->globalID == id) return *it;
    return std::nullopt;
}

}  // namespace morvel
