#pragma once
// What the application state's device-server calls share: the request of one call, the query that
// names a device, the status words of a reply, and the sensor entries of the server's tables.

#include "model/DeviceServer.h"
#include "model/Json.h"
#include "model/TrackerData.h"

#include <exception>
#include <string_view>

namespace morvel::calls {

inline const QString kServerSource = QStringLiteral("SERVER");
inline const QString kComSource = QStringLiteral("COM");

using deviceserver::imeiQuery;
using deviceserver::request;

// A reply "status" of a device the server knows: "OK" or "OFFLINE".
bool acceptedStatus(const QString& status);

// The text of a failure, never empty.
QString errorText(const std::exception& e);

// A member as text; missing or null gives `absent`.
QString textOr(const Json& obj, std::string_view key, const QString& absent);

// One entry of the server's sensor table: ids, name and PGN "" when missing, the other fields "0",
// the limits read as a user would type them. The value is left for the caller.
TrackerSensorsPtr sensorFromServerEntry(const Json& entry);

}  // namespace morvel::calls
