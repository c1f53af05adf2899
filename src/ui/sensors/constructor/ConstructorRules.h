#pragma once
// The fuel-level constructor decided without widgets: the network address it accepts, the kinds
// it offers and the catalogue template of each kind.

#include "model/DutSensorFactory.h"
#include "model/Sensors.h"

#include <QList>
#include <QString>

#include <optional>

namespace morvel {

// The text as a decimal integer from 1 to 254; none for anything else (empty, blanks, 0, 255 and
// more).
std::optional<int> parseDutAddress(const QString& text);

// The kinds offered, in order.
const QList<DutSensorType>& dutKinds();
// The kind's label in the current language.
QString dutKindLabel(DutSensorType type);

// The template of a kind: the last catalogue entry with the kind's id.
std::optional<Sensors> findDutTemplate(const QList<Sensors>& catalogue, DutSensorType type);

}  // namespace morvel
