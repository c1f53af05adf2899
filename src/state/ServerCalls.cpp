/*
 * Implements the shared helpers of the device-server calls: which reply statuses count as a known
 * device, a failure text that is never empty, reading an optional member with a fallback, and
 * building one sensor record from an entry of the server's table, where most fields fall back to
 * "0" through textOr.
 */
#include "ServerCalls.h"

#include "model/Parsers.h"

namespace morvel::calls {

bool acceptedStatus(const QString& status) {
    return status == QLatin1String("OK") || status == QLatin1String("OFFLINE");
}

// An exception whose what() is empty gives "unknown error", so a log line always carries a reason.
QString errorText(const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

QString textOr(const Json& obj, std::string_view key, const QString& absent) {
    return json::has(obj, key) ? json::text(obj, key) : absent;
}

TrackerSensorsPtr sensorFromServerEntry(const Json& entry) {
    json::requireObject(entry, "sensor");
    const QString zero = QStringLiteral("0");
    auto s = std::make_shared<TrackerSensors>();
    s->globalId = json::text(entry, "globalId");
    s->sensorId = json::text(entry, "sensorId");
    s->ipsName = json::text(entry, "ipsName");
    s->pgn = json::text(entry, "pgn");
    s->viewFunction = textOr(entry, "viewFunction", zero);
    s->extNum = textOr(entry, "extNum", zero);
    s->transformFunction = textOr(entry, "transformFunction", zero);
    s->sensorFunction = textOr(entry, "sensorFunction", zero);
    s->modeFunction = textOr(entry, "modeFunction", zero);
    s->startPos = textOr(entry, "startPos", zero);
    s->lenth = textOr(entry, "lenth", zero);
    s->holdTime = textOr(entry, "holdTime", zero);
    s->averaging = textOr(entry, "averaging", zero);
    // A missing limit reaches parseSensorLimit as an empty string; the parsed number is turned
    // back into text, so a stored limit is always in QString::number's form.
    s->lowerLimit = QString::number(parseSensorLimit(textOr(entry, "lowerLimit", QString())));
    s->upperLimit = QString::number(parseSensorLimit(textOr(entry, "upperLimit", QString())));
    return s;
}

}  // namespace morvel::calls
