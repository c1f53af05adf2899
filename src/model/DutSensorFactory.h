#pragma once
// Builds fuel-level (DUT/FLS) sensors from a bus address and the catalogue template of their kind.

#include "TrackerData.h"

#include <QString>

#include <memory>
#include <optional>

namespace morvel {

class Sensors;

// The kinds of fuel-level sensor; each value is the catalogue id of its template.
enum class DutSensorType {
    fuelLevel = 2801,
    fuelLevelFiltered = 2802,
    temperature = 2800,
};

// The catalogue id of the kind's template (2801, 2802, 2800).
int dutGlobalId(DutSensorType type);

// The constructor's input.
struct DutSensorDraft {
    int address = 0;  // bus address, 1 to 254
    DutSensorType type = DutSensorType::fuelLevel;
};

// A refused argument: its name and the reason, shown to the user by the caller.
struct ArgumentError {
    QString name;
    QString message;

    // "Invalid argument (<name>): <message>"
    QString toString() const;

    bool operator==(const ArgumentError&) const = default;
};

// Either the built sensor or the argument error that prevented it.
struct DutBuildResult {
    std::shared_ptr<TrackerSensors> sensor;
    std::optional<ArgumentError> error;

    bool ok() const { return sensor != nullptr; }
};

class DutSensorFactory {
public:
    static constexpr int kMaxDutSensors = 10;
    static constexpr int kMinAddress = 1;
    static constexpr int kMaxAddress = 254;

    // 10 minus the sensors whose extNum reads as an integer from 81 to 85; never below 0.
    static int availableSlots(const SensorList& sensors);

    // The fuel-level sensor at the draft's address, built from the template of the draft's kind.
    // Refuses an address outside 1..254 ("address") and a template of another kind
    // ("template.globalID"); nothing is built then.
    static DutBuildResult build(const DutSensorDraft& draft, const Sensors& templ);
};

}  // namespace morvel
